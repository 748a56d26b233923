// Fuzz target: any text read as an INI profile and converted; the XML text
// must be one well-formed document (checked strictly here: balanced tags,
// no markup characters outside CDATA, single-quoted attributes).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db_profileini.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "tempdir.h"

namespace {

bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// True when the text is one element with well-formed content.
bool WellFormed(const char* a_sz, size_t a_n) {
  std::vector<std::string> open;
  int roots = 0;
  size_t i = 0;
  while (i < a_n) {
    if (!strncmp(a_sz + i, "<![CDATA[", 9)) {
      const char* end = strstr(a_sz + i + 9, "]]>");
      if (!end || open.empty()) return false;
      i = (size_t)(end - a_sz) + 3;
    } else if (a_sz[i] == '<') {
      bool blClose = a_sz[i + 1] == '/';
      size_t j = i + 1 + (blClose ? 1 : 0), k = j;
      while (k < a_n && NameChar(a_sz[k])) k++;
      if (k == j) return false;
      std::string name(a_sz + j, k - j);
      if (!blClose && !strncmp(a_sz + k, " i='", 4)) {
        k += 4;
        while (k < a_n && a_sz[k] != '\'' && a_sz[k] != '<' && a_sz[k] != '&') k++;
        if (k >= a_n || a_sz[k] != '\'') return false;
        k++;
      }
      if (k >= a_n || a_sz[k] != '>') return false;
      if (blClose) {
        if (open.empty() || open.back() != name) return false;
        open.pop_back();
      } else {
        if (open.empty() && ++roots > 1) return false;
        open.push_back(name);
      }
      i = k + 1;
    } else {
      if (a_sz[i] == '&' || a_sz[i] == '>') return false;
      if (open.empty() && a_sz[i] != '\n') return false;
      i++;
    }
  }
  return open.empty() && roots == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  static const std::string s_strTop = [] {
    const std::string str = s_tempdir.path().empty() ? "/tmp" : s_tempdir.path();
    setenv("QVM_SHGETFOLDERPATH", str.c_str(), 1);
    if (!g_poscfg) new COsCfg("qvmfuzz", OS_CFGENTITY_APPLICATION, nullptr, nullptr, false, nullptr);
    return str;
  }();
  static unsigned s_uRun = 0;
  // A new name each run: the INI reader keeps files it has read.
  const std::string strIni = s_strTop + "/in" + std::to_string(s_uRun++ % 64) + ".profile";
  FILE* p = fopen(strIni.c_str(), "wb");
  if (!p) return 0;
  fwrite(a_pu8Data, 1, a_sizetData, p);
  fclose(p);
  static char s_ach[65536];
  size_t sizet = 0;
  DbProfileIniSource src = {s_strTop.c_str(), "01000000", "SIMDUPLEX1"};
  if (DbProfileIniText(strIni.c_str(), src, s_ach, sizeof(s_ach), &sizet) == 0) {
    if (sizet != strlen(s_ach) || !WellFormed(s_ach, sizet)) abort();
  }
  unlink(strIni.c_str());
  return 0;
}
