// driver.so keeps its OS layer to itself: a program that carries its own OS
// layer and exports its symbols (as this one does) loads the library and
// starts the library's services, and neither side's process-wide objects,
// identity block or module marker stand in for the other's.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_osservices.h"
#include "testpaths.h"
#include "testsupport.h"

// This program's own identity block; the library must go on reading its own.
const char* g_szOsXml =
    "<arguments><uniquename>hostprogram</uniquename><entity>application</entity><loglevel>1</loglevel></arguments>";

namespace {

// Paths below a_strRoot whose name holds a_strText.
std::vector<std::string> Named(const std::string& a_strRoot, const std::string& a_strText) {
  static std::vector<std::string>* s_pfound;
  static std::string s_strText;
  std::vector<std::string> found;
  s_pfound = &found;
  s_strText = a_strText;
  nftw(a_strRoot.c_str(),
       [](const char* a_szPath, const struct stat*, int, struct FTW*) {
         if (std::string(a_szPath).find(s_strText) != std::string::npos) s_pfound->push_back(a_szPath);
         return 0;
       },
       16, FTW_PHYS);
  return found;
}

TEST(DriverIdentity, TheLibrarysServicesAreItsOwn) {
  testsupport::TempDir tmp;
  const std::string strRoot = tmp / "root";
  const std::string strHome = tmp / "home";
  mkdir(strRoot.c_str(), 0755);
  mkdir(strHome.c_str(), 0755);
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
  for (const char* psz : {"QVM_DEBUG", "QVM_NOLOGGING", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_DEBUGDIR",
                          "QVM_OSSERVICESARGUMENTS", "QVM_OSSERVICESARGUMENTSUNICODE",
                          "QVM_OSSERVICESARGUMENTSDISABLED", "QVM_USEUSERSFOLDERLOCAL", "QVM_ASSERT"})
    env.emplace_back(new testsupport::ScopedEnv(psz, nullptr));
  env.emplace_back(new testsupport::ScopedEnv("QVM_SHGETFOLDERPATH", strRoot.c_str()));
  env.emplace_back(new testsupport::ScopedEnv("HOME", strHome.c_str()));
  env.emplace_back(new testsupport::ScopedEnv("QVM_USEUSERSFOLDER", "1"));
  env.emplace_back(new testsupport::ScopedEnv("XDG_CONFIG_HOME", strHome.c_str()));

  void* pvLibrary = dlopen(testsupport::DriverSo(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pvLibrary, nullptr) << dlerror();
  auto pfnStart = reinterpret_cast<void (*)(const char*)>(dlsym(pvLibrary, "OsServicesStart"));
  auto pfnStop = reinterpret_cast<void (*)()>(dlsym(pvLibrary, "OsServicesStop"));
  ASSERT_NE(pfnStart, nullptr);
  ASSERT_NE(pfnStop, nullptr);

  pfnStart(nullptr);
  // The library's objects are its own: this program's stay unmade.
  EXPECT_EQ(g_posmem, nullptr);
  EXPECT_EQ(g_posstring, nullptr);
  EXPECT_EQ(g_poslog, nullptr);
  EXPECT_EQ(g_poscfg, nullptr);
  EXPECT_EQ(g_poslocale, nullptr);
  pfnStop();
  // It started as "driver", not under this program's identity.
  EXPECT_TRUE(Named(tmp.path(), "hostprogram").empty());
  dlclose(pvLibrary);
}

}  // namespace
