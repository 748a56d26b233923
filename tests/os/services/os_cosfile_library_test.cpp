// Tests of the shared libraries of COsFile: loading by name (relative names
// beside this program, never from the current folder), symbol look-up with
// the handler forwarders' mangled names, and the library path helpers.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os_cosfile.h"
#include "os_cosxml.h"
#include "testpaths.h"
#include "testsupport.h"

struct SimCallback;

// Handler forwarders of the shapes the XML dispatcher and the simulator bind
// by name; this program exports them.
class CDrvProcessCommands {
 public:
  static EOSSTS CDrvProcessCommands_ExitScanbegin(OsXmlCallback* a_posxmlcallback);
};
EOSSTS CDrvProcessCommands::CDrvProcessCommands_ExitScanbegin(OsXmlCallback*) { return OS_STS_SUCCESS; }

namespace qvmscope {
class CScoped {
 public:
  static EOSSTS CScoped_EnterItem(OsXmlCallback* a_posxmlcallback);
  static EOSSTS CScoped_SimStep(SimCallback* a_psimcallback);
};
EOSSTS CScoped::CScoped_EnterItem(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CScoped::CScoped_SimStep(SimCallback*) { return OS_STS_SUCCESS; }
}  // namespace qvmscope

class CSimRunner {
 public:
  static EOSSTS CSimRunner_Create_More(SimCallback* a_psimcallback);
};
EOSSTS CSimRunner::CSimRunner_Create_More(SimCallback*) { return OS_STS_SUCCESS; }

// The simulator's two factory functions are plain functions.
EOSSTS CSimGrouper_Create(SimCallback*) { return OS_STS_SUCCESS; }
EOSSTS CSimGrouper_Destroy(SimCallback*) { return OS_STS_SUCCESS; }

extern "C" int QvmLibraryTestCSymbol() { return 5; }

namespace {

using testsupport::ScopedCwd;
using testsupport::TempDir;

const std::string s_strTestLib = std::string(testsupport::TestBinDir()) + "/qvmtestlib.so";

// The file a symbol's code was loaded from.
std::string ObjectOf(void* a_pv) {
  Dl_info dlinfo;
  if (!a_pv || !dladdr(a_pv, &dlinfo) || !dlinfo.dli_fname) return "";
  char sz[PATH_MAX];
  return realpath(dlinfo.dli_fname, sz) ? sz : dlinfo.dli_fname;
}

std::string Real(const std::string& a_str) {
  char sz[PATH_MAX];
  return realpath(a_str.c_str(), sz) ? sz : "";
}

bool CopyFile(const std::string& a_strFrom, const std::string& a_strTo) {
  std::string str = testsupport::ReadFile(a_strFrom);
  if (str.empty()) return false;
  testsupport::WriteFile(a_strTo, str);
  return true;
}

std::string Demangle(const std::string& a_strSymbol) {
  std::string strOut;
  testsupport::RunCommand("c++filt '" + a_strSymbol + "'", &strOut);
  while (!strOut.empty() && (strOut.back() == '\n' || strOut.back() == '\r')) strOut.pop_back();
  return strOut;
}

TEST(LibraryMangle, XmlForwarderMatchesCompiler) {
  COsFile file;
  void* pv = file.SharedLibraryGetProc("CDrvProcessCommands_ExitScanbegin", nullptr, OS_FILEMANGLE_XMLCALLBACK);
  EXPECT_EQ(reinterpret_cast<void*>(&CDrvProcessCommands::CDrvProcessCommands_ExitScanbegin), pv);
  // The symbol the look-up builds is exactly the one the compiler emitted.
  const std::string strSymbol = "_ZN19CDrvProcessCommands33CDrvProcessCommands_ExitScanbeginEP13OsXmlCallback";
  EXPECT_EQ(pv, dlsym(RTLD_DEFAULT, strSymbol.c_str()));
  EXPECT_EQ("CDrvProcessCommands::CDrvProcessCommands_ExitScanbegin(OsXmlCallback*)", Demangle(strSymbol));
  std::string strNm;
  testsupport::RunCommand("nm -D --defined-only '" + std::string(testsupport::TestBinDir()) +
                              "/os_cosfile_library_test' | grep -c ' " + strSymbol + "$'",
                          &strNm);
  EXPECT_EQ("1\n", strNm);
}

TEST(LibraryMangle, ScopesSimulatorAndBadNames) {
  COsFile file;
  EXPECT_EQ(reinterpret_cast<void*>(&qvmscope::CScoped::CScoped_EnterItem),
            file.SharedLibraryGetProc("qvmscope::CScoped_EnterItem", nullptr, OS_FILEMANGLE_XMLCALLBACK));
  EXPECT_EQ(reinterpret_cast<void*>(&qvmscope::CScoped::CScoped_SimStep),
            file.SharedLibraryGetProc("qvmscope::CScoped_SimStep", nullptr, OS_FILEMANGLE_SIMCALLBACK));
  // "_Create" and "_Destroy" after any class name are the simulator's factories.
  EXPECT_EQ(reinterpret_cast<void*>(&CSimGrouper_Create),
            file.SharedLibraryGetProc("CAnything_Create", nullptr, OS_FILEMANGLE_SIMCALLBACK));
  EXPECT_EQ(reinterpret_cast<void*>(&CSimGrouper_Destroy),
            file.SharedLibraryGetProc("X_Destroy", nullptr, OS_FILEMANGLE_SIMCALLBACK));
  // A longer text after the first '_' follows the general rule.
  EXPECT_EQ(reinterpret_cast<void*>(&CSimRunner::CSimRunner_Create_More),
            file.SharedLibraryGetProc("CSimRunner_Create_More", nullptr, OS_FILEMANGLE_SIMCALLBACK));
  // The XML mode never takes the factory shortcut.
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc("CAnything_Create", nullptr, OS_FILEMANGLE_XMLCALLBACK));

  EXPECT_EQ(nullptr, file.SharedLibraryGetProc("NoUnderscore", nullptr, OS_FILEMANGLE_XMLCALLBACK));
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc("scope::NoUnderscore", nullptr, OS_FILEMANGLE_SIMCALLBACK));
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc(nullptr, nullptr, OS_FILEMANGLE_NONE));
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc("QvmLibraryTestCSymbol", nullptr, (EOSFILEMANGLE)7));
  std::string strLong(600, 'A');
  strLong[5] = '_';
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc(strLong.c_str(), nullptr, OS_FILEMANGLE_XMLCALLBACK));
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc(strLong.c_str(), nullptr, OS_FILEMANGLE_NONE));
  std::string strScoped = std::string(300, 's') + "::" + std::string(300, 'C') + "_x";
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc(strScoped.c_str(), nullptr, OS_FILEMANGLE_XMLCALLBACK));

  // A C symbol, searched in the whole process with a null handle.
  EXPECT_EQ(reinterpret_cast<void*>(&QvmLibraryTestCSymbol),
            file.SharedLibraryGetProc("QvmLibraryTestCSymbol", nullptr, OS_FILEMANGLE_NONE));
  // The object's own handle needs a loaded library.
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc("QvmLibraryTestCSymbol", OS_SHAREDLIBRARY_OWNHANDLE,
                                               OS_FILEMANGLE_NONE));
}

TEST(LibraryLoad, AbsoluteAndOwnHandle) {
  COsFile file;
  EXPECT_FALSE(file.SharedLibraryInUse());
  ASSERT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad(s_strTestLib.c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  EXPECT_TRUE(file.SharedLibraryInUse());
  auto pfn = reinterpret_cast<int (*)()>(
      file.SharedLibraryGetProc("QvmTestLibAnswer", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE));
  ASSERT_NE(nullptr, pfn);
  EXPECT_EQ(42, pfn());
  auto pfnHandler = reinterpret_cast<int (*)(OsXmlCallback*)>(file.SharedLibraryGetProc(
      "qvmtest::CTestLibHandlers_EnterThing", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_XMLCALLBACK));
  ASSERT_NE(nullptr, pfnHandler);
  EXPECT_EQ(7, pfnHandler(nullptr));
  // The program's own symbols are not in the library's handle.
  EXPECT_EQ(nullptr, file.SharedLibraryGetProc("QvmLibraryTestCSymbol", OS_SHAREDLIBRARY_OWNHANDLE,
                                               OS_FILEMANGLE_NONE));

  // Mode 2 finds the loaded library; without the extension ".so" is added.
  COsFile fileExisting;
  std::string strNoExt = s_strTestLib.substr(0, s_strTestLib.size() - 3);
  EXPECT_EQ(OS_STS_SUCCESS, fileExisting.SharedLibraryLoad(strNoExt.c_str(), OS_FILEOPEN_EXISTING, nullptr, 0));
  fileExisting.SharedLibraryFree();
  EXPECT_FALSE(fileExisting.SharedLibraryInUse());
  fileExisting.SharedLibraryFree();  // harmless twice

  file.SharedLibraryFree();
  EXPECT_FALSE(file.SharedLibraryInUse());
  // Nothing holds it now: mode 2 loads nothing and fails.
  EXPECT_EQ(OS_STS_FAIL, fileExisting.SharedLibraryLoad(s_strTestLib.c_str(), OS_FILEOPEN_EXISTING, nullptr, 0));
  EXPECT_EQ(nullptr, dlopen(s_strTestLib.c_str(), RTLD_LAZY | RTLD_NOLOAD));
}

TEST(LibraryLoad, RelativeNameIsTakenBesideTheModuleNotTheCurrentFolder) {
  TempDir tmp;
  ScopedCwd cwd;
  // A decoy of the same name in the current folder must not be loaded.
  ASSERT_TRUE(CopyFile(s_strTestLib, tmp / "qvmtestlib.so"));
  ASSERT_EQ(0, chdir(tmp.path().c_str()));
  COsFile file;
  ASSERT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad("qvmtestlib", OS_FILEOPEN_CREATE, nullptr, 0));
  void* pv = file.SharedLibraryGetProc("QvmTestLibAnswer", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
  EXPECT_EQ(Real(s_strTestLib), ObjectOf(pv));
  file.SharedLibraryFree();

  // A name found only in the current folder is not found at all.
  ASSERT_TRUE(CopyFile(s_strTestLib, tmp / "onlyhere.so"));
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad("onlyhere", OS_FILEOPEN_CREATE, nullptr, 0));
  EXPECT_EQ(0, errno);
  EXPECT_FALSE(file.SharedLibraryInUse());
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad("./onlyhere.so", OS_FILEOPEN_CREATE, nullptr, 0));
  // The same file by its absolute path loads.
  ASSERT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad((tmp / "onlyhere").c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  EXPECT_EQ(Real(tmp / "onlyhere.so"),
            ObjectOf(file.SharedLibraryGetProc("QvmTestLibAnswer", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE)));
}

TEST(LibraryLoad, ExtensionsAndAlternates) {
  TempDir tmp;
  // Names with ".so" anywhere (versioned) or ".ds" get nothing appended.
  ASSERT_TRUE(CopyFile(s_strTestLib, tmp / "libv.so.1"));
  ASSERT_TRUE(CopyFile(s_strTestLib, tmp / "source.ds"));
  ASSERT_TRUE(CopyFile(s_strTestLib, tmp / "altx.so"));
  COsFile file;
  EXPECT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad((tmp / "libv.so.1").c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  file.SharedLibraryFree();
  EXPECT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad((tmp / "source.ds").c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  file.SharedLibraryFree();
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad((tmp / "source").c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  // Only the file name is judged: folders whose names hold ".so" or ".ds"
  // (a temporary folder "x.dsK3j", a user "j.sonnet") still get ".so" appended.
  for (const char* szFolder : {"x.dsK3j", "j.sonnet"}) {
    ASSERT_EQ(0, mkdir((tmp / szFolder).c_str(), 0700));
    ASSERT_TRUE(CopyFile(s_strTestLib, tmp / szFolder + "/device.so"));
    EXPECT_EQ(OS_STS_SUCCESS,
              file.SharedLibraryLoad((tmp / szFolder + "/device").c_str(), OS_FILEOPEN_CREATE, nullptr, 0))
        << szFolder;
    file.SharedLibraryFree();
  }

  // A failed load retries once with the suffix (less its '+') after the name.
  const char* szBefore = getenv("LD_LIBRARY_PATH");
  std::string strBefore = szBefore ? szBefore : "";
  EXPECT_EQ(OS_STS_SUCCESS,
            file.SharedLibraryLoad((tmp / "alt").c_str(), OS_FILEOPEN_CREATE, "+x", OS_SHAREFLAG_ALTSEARCH));
  EXPECT_EQ(Real(tmp / "altx.so"),
            ObjectOf(file.SharedLibraryGetProc("QvmTestLibAnswer", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE)));
  const char* szAfter = getenv("LD_LIBRARY_PATH");
  EXPECT_EQ(strBefore, szAfter ? szAfter : "");
  file.SharedLibraryFree();
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad((tmp / "alt").c_str(), OS_FILEOPEN_CREATE, "+y", 0));
  // A suffix without '+' is refused before anything is tried.
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad((tmp / "alt").c_str(), OS_FILEOPEN_CREATE, "x", 0));
  EXPECT_FALSE(file.SharedLibraryInUse());
  // A relative name cannot use the alternate search but still loads.
  EXPECT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad("qvmtestlib", OS_FILEOPEN_CREATE, nullptr, OS_SHAREFLAG_ALTSEARCH));
}

TEST(LibraryLoad, NoDeleteKeepsTheLibraryMappedAfterItsLastFree) {
  TempDir tmp;
  for (unsigned uFlags : {0u, OS_SHAREFLAG_NODELETE}) {
    const std::string strLib = tmp / ("keep" + std::to_string(uFlags) + ".so");
    ASSERT_TRUE(CopyFile(s_strTestLib, strLib));
    {
      COsFile file;
      ASSERT_EQ(OS_STS_SUCCESS, file.SharedLibraryLoad(strLib.c_str(), OS_FILEOPEN_CREATE, nullptr, uFlags));
      file.SharedLibraryFree();
    }
    void* pvStill = dlopen(strLib.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(uFlags != 0, pvStill != nullptr) << uFlags;
    if (pvStill) dlclose(pvStill);
  }
}

TEST(LibraryLoad, BadInput) {
  COsFile file;
  EXPECT_EQ(OS_STS_BADARG, file.SharedLibraryLoad(nullptr, OS_FILEOPEN_CREATE, nullptr, 0));
  EXPECT_EQ(OS_STS_BADARG, file.SharedLibraryLoad(s_strTestLib.c_str(), OS_FILEOPEN_ALWAYS, nullptr, 0));
  EXPECT_EQ(OS_STS_BADARG, file.SharedLibraryLoad(s_strTestLib.c_str(), (EOSFILEOPEN)0, nullptr, 0));
  EXPECT_FALSE(file.SharedLibraryInUse());
  std::string strLong = "/" + std::string(600, 'l');
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad(strLong.c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad(std::string(600, 'r').c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad("/nonexistent/lib", OS_FILEOPEN_CREATE, "+", 0));
  // A file that is not a library fails cleanly.
  TempDir tmp;
  testsupport::WriteFile(tmp / "junk.so", "not a library");
  EXPECT_EQ(OS_STS_FAIL, file.SharedLibraryLoad((tmp / "junk").c_str(), OS_FILEOPEN_CREATE, nullptr, 0));
}

TEST(LibraryPaths, Extensions) {
  struct {
    const char* szIn;
    const char* szOut;
  } acase[] = {
      {"a\\b\\lib", "a/b/lib.so"}, {"lib.SO", "lib.SO"}, {"so", "so.so"}, {"x.so", "x.so"}, {"", ".so"},
  };
  for (const auto& c : acase) {
    char sz[32];
    strcpy(sz, c.szIn);
    COsFile::PathAppendDll(sz, sizeof(sz));
    EXPECT_STREQ(c.szOut, sz) << c.szIn;
  }
  char szFull[6] = "abcde";
  COsFile::PathAppendDll(szFull, sizeof(szFull));  // no room: unchanged
  EXPECT_STREQ("abcde", szFull);
  char szExe[16] = "a\\\\b/prog";
  COsFile::PathAppendExe(szExe, sizeof(szExe));
  EXPECT_STREQ("a/b/prog", szExe);
  COsFile::PathAppendDll(nullptr, 4);
  COsFile::PathAppendExe(nullptr, 4);
}

}  // namespace
