// Fuzz target: any bytes imported as a profile package into a temporary
// target folder. Nothing may be made outside the target's parent, no working
// or backup folder may stay, and the target is either untouched or replaced
// whole by what the package holds.
#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "db_profilepackage.h"
#include "os_cosmem.h"
#include "tempdir.h"

namespace {

void RemoveTree(const std::string& a_str) {
  nftw(a_str.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// The sorted names of a folder, joined by "/".
std::string Names(const std::string& a_dir) {
  std::string s;
  struct dirent** ppd = nullptr;
  int n = scandir(a_dir.c_str(), &ppd, nullptr, alphasort);
  for (int i = 0; i < n; i++) {
    if (strcmp(ppd[i]->d_name, ".") && strcmp(ppd[i]->d_name, "..")) s += std::string(ppd[i]->d_name) + "/";
    free(ppd[i]);
  }
  free(ppd);
  return s;
}

std::string Read(const std::string& a_path) {
  std::string s;
  if (FILE* p = fopen(a_path.c_str(), "rb")) {
    char ach[4096];
    for (size_t n; (n = fread(ach, 1, sizeof(ach), p)) > 0;) s.append(ach, n);
    fclose(p);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  static const std::string s_strTop = s_tempdir.path().empty() ? "/tmp" : s_tempdir.path();
  const std::string strRun = s_strTop + "/run";
  RemoveTree(strRun);
  mkdir(strRun.c_str(), 0700);
  mkdir((strRun + "/home").c_str(), 0700);
  mkdir((strRun + "/home/profiles").c_str(), 0700);
  mkdir((strRun + "/sibling").c_str(), 0700);
  FILE* p = fopen((strRun + "/home/profiles/a.profile").c_str(), "wb");
  if (!p) return 0;
  fputs("keep", p);
  fclose(p);
  p = fopen((strRun + "/pkg").c_str(), "wb");
  if (!p) return 0;
  fwrite(a_pu8Data, 1, a_sizetData, p);
  fclose(p);

  EOSSTS sts = DbProfilePackageImport((strRun + "/pkg").c_str(), (strRun + "/home/profiles").c_str());

  // Only the target may change; the folders of the import are gone.
  if (Names(strRun) != "home/pkg/sibling/") abort();
  if (Names(strRun + "/home") != "profiles/") abort();
  if (!Names(strRun + "/sibling").empty()) abort();
  if (Names(s_strTop) != "run/") abort();
  if (sts != 0) {
    if (Names(strRun + "/home/profiles") != "a.profile/" || Read(strRun + "/home/profiles/a.profile") != "keep")
      abort();
  }
  RemoveTree(strRun);
  return 0;
}
