// Fuzz target: arbitrary bytes restored as a package container into a
// fresh folder, with the dump written. Nothing may crash, and nothing may
// appear beside the destination (a name or link that led out of it).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "tempdir.h"

namespace {

// Aborts when the work folder holds anything but the input, the
// destination, the dump and the link planted in the destination's parent.
void CheckNothingEscaped(const std::string& a_dir) {
  for (const std::string& str : testsupport::FolderNames(a_dir)) {
    if (str == "in.pkg" || str == "out" || str == "ospackagedump.txt" || str == "outside") continue;
    fprintf(stderr, "written outside the destination: %s\n", str.c_str());
    abort();
  }
  for (const std::string& str : testsupport::FolderNames(a_dir + "/outside")) {
    fprintf(stderr, "written through a link: %s\n", str.c_str());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  static const std::string s_strDir = [] {
    std::string str = s_tempdir.path();
    // The dump goes to the temporary folder without a configuration store.
    if (!str.empty()) setenv("TMPDIR", str.c_str(), 1);
    return str;
  }();
  if (s_strDir.empty() || a_sizetData > (1u << 20)) return 0;
  std::string strIn = s_strDir + "/in.pkg", strOut = s_strDir + "/out", strOutside = s_strDir + "/outside";
  if (!testsupport::WriteWhole(strIn, a_pu8Data, a_sizetData)) return 0;
  mkdir(strOut.c_str(), 0700);
  mkdir(strOutside.c_str(), 0700);
  // A link inside the destination that leads out of it.
  if (symlink("../outside", (strOut + "/link").c_str()) != 0) return 0;
  COsFile file;
  file.Unpackage(strOut.c_str(), strIn.c_str(), a_sizetData % 2 == 0, nullptr, nullptr, true);
  CheckNothingEscaped(s_strDir);
  testsupport::RemoveTree(strOut);  // links removed as links
  return 0;
}
