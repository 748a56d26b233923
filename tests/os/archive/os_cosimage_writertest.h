// os_cosimage_writertest.h: the fixture of the bitmap and JFIF writer tests:
// a configuration store built as services start builds it, every folder in a
// temporary folder (the log folder there too), the log captured; writers run
// on a private image object whose description the test sets; source blocks
// are files of the temporary folder; python3 with PIL judges the output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosimage_impl.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace imagetest {

// A private image object as COsImage makes it; released as the object
// releases it (the kept view too).
struct ImplRelease {
  void operator()(COsImageImpl* a_p) const {
    COsImageImpl::ReleaseBlock(&a_p->m_pvKept);
    a_p->Destruct();
    free(a_p);
  }
};
using ImplPtr = std::unique_ptr<COsImageImpl, ImplRelease>;

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_posmem, nullptr);
    mkdir(m_strLogDir.c_str(), 0700);
    UseStore(m_tmp / "driver.so");  // no crash-report library beside it
  }
  void TearDown() override { DropStore(); }

  // A fresh store whose crash-report library is looked for beside
  // a_strDriver (it keeps what the library answered for its life).
  void UseStore(const std::string& a_strDriver) {
    m_strDriver = a_strDriver;
    ASSERT_NE(MakeStore("imagetest"), nullptr);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, m_strDriver.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_strLogDir.c_str());
  }
  // The crash-report stand-in lies beside the test programs.
  void UseCrashReportLibrary() { UseStore(std::string(testsupport::TestBinDir()) + "/imagetest_driver"); }

  // An image object holding the description of a source block.
  ImplPtr NewImage(EOSIMAGEFORMAT a_eosimageformat, EOSIMAGECOMPRESSION a_eosimagecompression, uint32_t a_u32Width,
                   uint32_t a_u32Height, uint32_t a_u32ImageSize, const std::string& a_strSource,
                   uint32_t a_u32Resolution = 300) {
    ImplPtr p(static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl))));
    p->Construct();
    p->m_lBitmapWidth = 0;
    p->m_eosimageformat = a_eosimageformat;
    p->m_eosimagecompression = a_eosimagecompression;
    p->m_u32Width = a_u32Width;
    p->m_u32Height = a_u32Height;
    p->m_u32ImageSize = a_u32ImageSize;
    p->m_u32Resolution = a_u32Resolution;
    COsString::SStrCpy(p->m_szSource, sizeof(p->m_szSource), a_strSource.c_str());
    return p;
  }

  // Runs a python3 script (the system interpreter, which has PIL); true when
  // it ends with status 0.
  bool Python(const std::string& a_strScript, std::string* a_pstrOut) {
    std::string strPath = m_tmp / "judge.py";
    testsupport::WriteFile(strPath, a_strScript);
    return testsupport::RunCommand(
               "$(test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3) " + strPath + " 2>&1",
               a_pstrOut) == 0;
  }
  // What file(1) says of a file.
  std::string FileSays(const std::string& a_strPath) {
    std::string strOut;
    testsupport::RunCommand("file -b " + a_strPath + " 2>&1", &strOut);
    return strOut;
  }
  static bool Exists(const std::string& a_strPath) {
    struct stat st;
    return stat(a_strPath.c_str(), &st) == 0;
  }
  // Names of the files in the log folder that begin with a_strPrefix.
  std::string LogFilesNamed(const std::string& a_strPrefix) {
    std::string strOut;
    testsupport::RunCommand("ls " + m_strLogDir + " | grep '^" + a_strPrefix + "' ; true", &strOut);
    return strOut;
  }

  // Temporary files left beside a_strName in the temporary folder (a writer
  // writes ".name.XXXXXX" and renames it).
  std::string LeftBeside(const std::string& a_strName) {
    std::string strOut;
    testsupport::RunCommand("ls -A " + m_tmp.path() + " | grep -F '." + a_strName + ".' ; true", &strOut);
    return strOut;
  }

  testsupport::TempDir m_tmp;
  std::string m_strLogDir = m_tmp / "log";
  std::string m_strDriver;
  OsLogCapture m_log;
  // Every folder of the store inside the temporary folder.
  testsupport::ScopedEnv m_env1{"QVM_SHGETFOLDERPATH", m_tmp.path().c_str()};
  testsupport::ScopedEnv m_env2{"HOME", m_tmp.path().c_str()};
  testsupport::ScopedEnv m_env3{"QVM_OVERRIDEINI", nullptr};
  testsupport::ScopedEnv m_env4{"QVM_LOGDIR", nullptr};
  testsupport::ScopedEnv m_env5{"QVM_DEBUG", nullptr};
};

}  // namespace imagetest
