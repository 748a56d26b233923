// testplaces.cpp: every test program's own stand-ins for the places the
// product writes by default: the user's home (HOME, XDG_CONFIG_HOME, where
// the product keeps ~/.scannerlogs and its hidden folders and the programs
// its log scripts run keep their settings) and the shared root that
// otherwise lies below the machine's /var (QVM_SHGETFOLDERPATH). They are
// made in a fresh folder below $TMPDIR (or /tmp) before anything else of the
// program runs, and removed at its exit; a test that needs other places
// sets its own. Also "python3" on PATH: the interpreter the build runs
// (testpaths.h), not a version manager's shim in front of it, whose shell
// scripts cost each of the tests' many calls about a second of processor
// time. Programs a test starts inherit all of it: a test program started
// by another (QVM_TEST_PLACES set) keeps its parent's. Linked into every
// program that links the test support (tests/CMakeLists.txt names
// QvmTestPlaces to the linker, so the static library's object is always
// taken).
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testpaths.h"

extern "C" {
// Named to the linker (-u) so that every test program takes this object.
extern const char QvmTestPlaces[];
const char QvmTestPlaces[] = "testplaces";
}

namespace {

// The folder this process made, and the process that made it (a forked
// copy that exits runs the exit handlers too and must leave it).
char s_szTop[512];
pid_t s_pidMaker;

void RemovePlaces() {
  if (!s_szTop[0] || getpid() != s_pidMaker) return;
  nftw(s_szTop, [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// Early: before the program's own static objects, which may read them.
__attribute__((constructor(101))) void MakePlaces() {
  if (getenv("QVM_TEST_PLACES")) return;
  const char* szBase = getenv("TMPDIR");
  const std::string strTemplate = std::string(szBase && *szBase ? szBase : "/tmp") + "/qvmplaces.XXXXXX";
  if (strTemplate.size() >= sizeof(s_szTop)) return;
  snprintf(s_szTop, sizeof(s_szTop), "%s", strTemplate.c_str());
  if (!mkdtemp(s_szTop)) {
    s_szTop[0] = '\0';
    return;
  }
  s_pidMaker = getpid();
  atexit(RemovePlaces);
  const std::string strTop = s_szTop, strHome = strTop + "/home", strShared = strTop + "/shared";
  mkdir(strHome.c_str(), 0700);
  mkdir((strHome + "/.config").c_str(), 0700);
  mkdir(strShared.c_str(), 0700);
  const char* szPython = testsupport::Python();
  if (szPython[0] == '/' && access(szPython, X_OK) == 0 && mkdir((strTop + "/bin").c_str(), 0700) == 0 &&
      symlink(szPython, (strTop + "/bin/python3").c_str()) == 0) {
    const char* szPath = getenv("PATH");
    setenv("PATH", (strTop + "/bin" + (szPath && *szPath ? std::string(":") + szPath : std::string())).c_str(), 1);
  }
  setenv("HOME", strHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (strHome + "/.config").c_str(), 1);
  unsetenv("XDG_DESKTOP_DIR");
  setenv("QVM_SHGETFOLDERPATH", strShared.c_str(), 1);
  setenv("QVM_TEST_PLACES", s_szTop, 1);
}

}  // namespace
