// The USB library binding: where the library is found, which candidates are
// refused, the names bound, and the library's use by Init and destruction
// (seen in the stand-in library's trace).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os_copenusb.h"
#include "os_cosusb_fixture.h"
#include "testpaths.h"

namespace {

class OpenUsbBinding : public ::testing::Test {
 protected:
  OpenUsbBinding()
      : m_services(1), m_envTrace("QVM_OPENUSB_TRACE", (m_services.Tmp() / "openusb.trace").c_str()),
        m_envDevices("QVM_OPENUSB_DEVICES", nullptr) {
    m_strHome = m_services.Tmp() / "home";
    m_services.Set(OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
  }
  // Places the stand-in as HomeDirectory/openusb/libopenusb.so with a mode.
  void Install(mode_t a_modeFile, mode_t a_modeFolder = 0755, mode_t a_modeHome = 0755) {
    std::filesystem::create_directories(m_strHome + "/openusb");
    const std::string strLib = m_strHome + "/openusb/libopenusb.so";
    // A new file each time (a library still mapped must not change under it).
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strLib + ".new", std::filesystem::copy_options::overwrite_existing);
    chmod((strLib + ".new").c_str(), a_modeFile);
    std::filesystem::rename(strLib + ".new", strLib);
    chmod((m_strHome + "/openusb").c_str(), a_modeFolder);
    chmod(m_strHome.c_str(), a_modeHome);
  }
  std::string Trace() { return testsupport::ReadFile(m_services.Tmp() / "openusb.trace"); }

  UsbServices m_services;
  testsupport::ScopedEnv m_envTrace, m_envDevices;
  std::string m_strHome;
};

}  // namespace

TEST_F(OpenUsbBinding, HomeCopyIsLoadedBoundAndInitialised) {
  Install(0755);
  {
    COpenUsb openusb;
    EXPECT_TRUE(openusb.IsInitialised());
    EXPECT_EQ(openusb.Path(), m_strHome + "/openusb/libopenusb.so");
    EXPECT_EQ(openusb.Bound(), 46);
    EXPECT_NE(openusb.Function("openusb_xfer_aio"), nullptr);
    EXPECT_EQ(openusb.Function("usb_clear_halt"), nullptr);
    EXPECT_NE(Trace().find("openusb_init 0 -> 0"), std::string::npos) << Trace();
  }
  EXPECT_NE(Trace().find("openusb_set_debug 1 0 0 none"), std::string::npos) << Trace();
  EXPECT_NE(Trace().find("openusb_fini 1 known=1"), std::string::npos) << Trace();
  m_services.Set(OS_CFGTAG_FORCE_USBRESET32, "1");
  COpenUsb openusb48;
  EXPECT_EQ(openusb48.Bound(), 48);
  EXPECT_EQ(COpenUsb::Names(false, nullptr, 0), 46);
  EXPECT_EQ(COpenUsb::Names(true, nullptr, 0), 48);
}

// A folder above the library's that others may write (without the sticky
// bit) lets them swap the library's folder: refused too.
TEST_F(OpenUsbBinding, WritableCandidatesAreRefused) {
  struct Case {
    mode_t modeFile, modeFolder, modeHome;
    bool blSafe;
  } const acases[] = {
      {0755, 0755, 0755, true},  {0775, 0755, 0755, false}, {0757, 0755, 0755, false},
      {0755, 0775, 0755, false}, {0755, 0777, 0755, false}, {0755, 0755, 0777, false},
      {0755, 0755, 01777, true},
  };
  for (const Case& c : acases) {
    Install(c.modeFile, c.modeFolder, c.modeHome);
    EXPECT_EQ(OpenUsbCandidateIsSafe((m_strHome + "/openusb/libopenusb.so").c_str()), c.blSafe)
        << std::oct << c.modeFile << " " << c.modeFolder << " " << c.modeHome;
    COpenUsb openusb;
    EXPECT_EQ(openusb.IsInitialised(), c.blSafe) << std::oct << c.modeFile << " " << c.modeFolder << " " << c.modeHome;
  }
  chmod(m_strHome.c_str(), 0755);
  EXPECT_TRUE(m_services.Log().Has("dlopen for openusb failed..."));
  EXPECT_FALSE(OpenUsbCandidateIsSafe((m_strHome + "/openusb/nosuch.so").c_str()));
}

TEST_F(OpenUsbBinding, InitUsesTheLibraryOnlyForRealDevices) {
  Install(0755);
  {
    COsUsb osusb;
    ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, nullptr, kSimOptions, nullptr), OS_STS_SUCCESS);
  }
  EXPECT_EQ(Trace(), "");
  {
    COsUsb osusb;
    ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
    EXPECT_NE(Trace().find("openusb_set_debug 1 2 0 callback"), std::string::npos) << Trace();
  }
  EXPECT_NE(Trace().find("openusb_fini 1 known=1"), std::string::npos) << Trace();
}
