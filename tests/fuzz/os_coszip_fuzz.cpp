// Fuzz target: arbitrary bytes as a zip archive, extracted into a private
// temporary folder that is removed afterwards. The reader must neither read
// beyond what it checked nor write outside the destination: beside it lies a
// folder with a file, and inside it a link to that folder; after each run
// nothing may have appeared, changed or gone outside the destination.
#include <ftw.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "os_coszip.h"
#include "tempdir.h"

namespace {

std::string s_strRoot;
std::set<std::string>* s_psetSeen = nullptr;

int Collect(const char* a_szPath, const struct stat*, int, struct FTW*) {
  std::string str = a_szPath;
  // The destination's own content is the reader's to shape.
  if (str.compare(0, s_strRoot.size() + 4, s_strRoot + "/out") == 0 && str.size() > s_strRoot.size() + 4) return 0;
  s_psetSeen->insert(str);
  return 0;
}

std::set<std::string> Outside(const std::string& a_strRoot) {
  std::set<std::string> set;
  s_strRoot = a_strRoot;
  s_psetSeen = &set;
  nftw(a_strRoot.c_str(), Collect, 16, FTW_PHYS);
  s_psetSeen = nullptr;
  return set;
}

std::string Read(const std::string& a_strPath) {
  std::string str;
  if (FILE* pfile = fopen(a_strPath.c_str(), "rb")) {
    char ach[256];
    for (size_t n; (n = fread(ach, 1, sizeof(ach), pfile)) > 0;) str.append(ach, n);
    fclose(pfile);
  }
  return str;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsZip* s_poszip = new COsZip();  // its 64 MiB of buffers made once
  // Each input's folder below one on a memory-backed file system (made once).
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  std::string strTemplate = s_tempdir / "input.XXXXXX";
  char* szDir = mkdtemp(&strTemplate[0]);
  if (!szDir) return 0;
  std::string strRoot = szDir;
  std::string strZip = strRoot + "/in.zip";
  std::string strOut = strRoot + "/out";
  std::string strKeep = strRoot + "/outside/keep";
  FILE* f = fopen(strZip.c_str(), "wb");
  if (f) {
    if (a_sizetData) fwrite(a_pu8Data, 1, a_sizetData, f);
    fclose(f);
    mkdir((strRoot + "/outside").c_str(), 0755);
    if (FILE* pkeep = fopen(strKeep.c_str(), "wb")) {
      fputs("keep", pkeep);
      fclose(pkeep);
    }
    if (mkdir(strOut.c_str(), 0755) == 0 && symlink("../outside", (strOut + "/link").c_str()) == 0) {
      std::set<std::string> setBefore = Outside(strRoot);
      s_poszip->Decompress(strZip.c_str(), nullptr, strOut.c_str(), nullptr, nullptr, false);
      s_poszip->Decompress(strZip.c_str(), "pw", strOut.c_str(), nullptr, nullptr, true);
      if (Outside(strRoot) != setBefore || Read(strKeep) != "keep") abort();
    }
  }
  nftw(szDir, [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
  return 0;
}
