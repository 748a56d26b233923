// Fuzz target: any bytes imported as a profile package into a temporary
// target folder. Nothing may be made outside the target's parent, no working
// or backup folder may stay, and the target is either untouched or replaced
// whole by what the package holds.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db_profilepackage.h"
#include "fuzz_files.h"
#include "os_cosmem.h"
#include "tempdir.h"

namespace {

// The sorted names of a folder, joined by "/".
std::string Names(const std::string& a_dir) {
  std::string s;
  for (const std::string& str : testsupport::FolderNames(a_dir)) s += str + "/";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  static const std::string s_strTop = s_tempdir.path().empty() ? "/tmp" : s_tempdir.path();
  const std::string strRun = s_strTop + "/run";
  testsupport::RemoveTree(strRun);
  mkdir(strRun.c_str(), 0700);
  mkdir((strRun + "/home").c_str(), 0700);
  mkdir((strRun + "/home/profiles").c_str(), 0700);
  mkdir((strRun + "/sibling").c_str(), 0700);
  if (!testsupport::WriteWhole(strRun + "/home/profiles/a.profile", "keep", 4) ||
      !testsupport::WriteWhole(strRun + "/pkg", a_pu8Data, a_sizetData))
    return 0;

  EOSSTS sts = DbProfilePackageImport((strRun + "/pkg").c_str(), (strRun + "/home/profiles").c_str());

  // Only the target may change; the folders of the import are gone.
  if (Names(strRun) != "home/pkg/sibling/") abort();
  if (Names(strRun + "/home") != "profiles/") abort();
  if (!Names(strRun + "/sibling").empty()) abort();
  if (Names(s_strTop) != "run/") abort();
  if (sts != 0) {
    if (Names(strRun + "/home/profiles") != "a.profile/" ||
        testsupport::ReadWhole(strRun + "/home/profiles/a.profile") != "keep")
      abort();
  }
  testsupport::RemoveTree(strRun);
  return 0;
}
