// The transport's vocabulary: record layouts shared with device libraries,
// the code table and the transfer trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <regex>

#include "os_cosusb_fixture.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_tables.h"

// These records cross into separately built libraries, so a field added, moved or resized shifts
// what those libraries read. The pipe table runs from 84 to 476, which is fourteen entries of 28
// bytes.
TEST(OsUsbRecords, LayoutsAreThoseTheDeviceLibrariesBuild) {
  EXPECT_EQ(sizeof(OsUsbFind), 6200u);
  EXPECT_EQ(sizeof(OsUsbInfo), 6984u);
  EXPECT_EQ(sizeof(OsUsbOpen), 8216u);
  EXPECT_EQ(offsetof(OsUsbOpen, aosusbopenpipe), 84u);
  EXPECT_EQ(offsetof(OsUsbOpen, u8KeepOnClose), 476u);
  EXPECT_EQ(offsetof(OsUsbOpen, osusbfind), 2016u);
  EXPECT_EQ(sizeof(OsUsbCallback), 400u);
  EXPECT_EQ(sizeof(OsUsbSsidName), 131u);
  // The info begins with the found-device record.
  EXPECT_EQ(offsetof(OsUsbInfo, osusbfind), 0u);
}

TEST(OsUsbTables, CodesNamePipesAndTags) {
  struct Case {
    uint32_t u32Code;
    const char* szName;
    const char* szCommand;
    const char* szData;
    EOSUSBPIPE eosusbpipe;
  } const acases[] = {
      {0, "undefined", "USB???:", "USB???:", OS_USBPIPE_UNDEFINED},
      {1, "bulkin", "USBBIN:", "USBGET:", OS_USBPIPE_BULKIN},
      {2, "bulkout", "USBBOU:", "USBPUT:", OS_USBPIPE_BULKOUT},
      {35, "???", "USB???:", "USB???:", OS_USBPIPE_CONTROL},
      {39, "scanprobe", "USBNFO:", "USB???:", OS_USBPIPE_CONTROL},
      {50, "canceliomgrin", "USBCMI:", "USBPUT:", OS_USBPIPE_LOCKIN},
      {51, "canceliomgrout", "USBCMO:", "USBPUT:", OS_USBPIPE_LOCKOUT},
      {53, "canceliobulkoutinterrupt", "USBCKI:", "USBPUT:", OS_USBPIPE_BULKOUTINTERRUPT},
      {54, "???", "USB???:", "USB???:", OS_USBPIPE_PIPELAST},
      {999, "???", "USB???:", "USB???:", OS_USBPIPE_PIPELAST},
  };
  for (const Case& c : acases) {
    const OsUsbIoctlEntry& e = OsUsbIoctlLookup(c.u32Code);
    EXPECT_STREQ(e.szName, c.szName) << c.u32Code;
    EXPECT_STREQ(e.szCommandTag, c.szCommand) << c.u32Code;
    EXPECT_STREQ(e.szDataTag, c.szData) << c.u32Code;
    EXPECT_EQ(e.eosusbpipe, c.eosusbpipe) << c.u32Code;
  }
  uint32_t u32 = 0;
  // Names match without regard to letter case, as the open document's loader needs.
  EXPECT_TRUE(OsUsbLookupValue(s_aosusblookuppipeflags, "os_usbpipeflags_bulkinterrupt", &u32));
  EXPECT_EQ(u32, 0x10u);
  EXPECT_TRUE(OsUsbLookupValue(s_aosusblookupwire, "OS_USBPIPE_STATICIP", &u32));
  EXPECT_EQ(u32, 16u);
  // An unknown name is reported by the return value, so callers can tell it from a name whose
  // value is 0.
  EXPECT_FALSE(OsUsbLookupValue(s_aosusblookuppipe, "OS_USBPIPE_NOSUCH", &u32));
}

namespace {

// The trace lines of one request on an object with its pipes at 120000 ms.
class OsUsbTrace : public ::testing::Test {
 protected:
  OsUsbTrace() : m_services(1) {
    m_services.Set(OS_CFGTAG_DEBUG_DISPLAYLENGTH, "16");
    // The state is a member of this fixture and only lent to m_impl, which lets Log run without a
    // device being opened.
    m_impl.m_p = &m_state;
    for (int& i : m_state.aiTimeout) i = 120000;
  }
  // Takes the lent state back before m_impl is destroyed, so that its destructor finds no state to
  // work on.
  ~OsUsbTrace() override { m_impl.m_p = nullptr; }
  // The text after the tag on the line that holds it.
  std::string Line(const std::string& a_strTag) {
    const std::string strAll = m_services.Log().Text();
    // Searches from the end because the log grows through a test and the latest line with the tag
    // is wanted.
    const size_t at = strAll.rfind(a_strTag);
    if (at == std::string::npos) return "";
    // On a last line without a line end the search gives npos; the length is then huge and substr
    // stops at the end of the text.
    return strAll.substr(at, strAll.find_first_of("\r\n", at) - at);
  }
  // Each byte is printed after one space, so "USBCIN: 01 02 03 04" counts as 4.
  static size_t Bytes(const std::string& a_strLine) { return std::count(a_strLine.begin(), a_strLine.end(), ' '); }

  UsbServices m_services;
  OsUsbState m_state{};
  COsUsbImpl m_impl;
};

}  // namespace

TEST_F(OsUsbTrace, BulkReadShowsArgumentsThenTwelveBytes) {
  unsigned char au8[100];
  memset(au8, 0xab, sizeof(au8));
  m_impl.Log(OS_USBSTYLE_READ, OS_USBIOCTL_BULKIN, nullptr, 0, au8, 100, nullptr, 0);
  EXPECT_TRUE(std::regex_search(Line("USBARG:"),
                                std::regex("USBARG: ioctl:bulkin cmd:[^/]+/0 data:[^/]+/100 timeout:120000/0")))
      << Line("USBARG:");
  // Before a read completes the buffer holds nothing from the device, so only the arguments are
  // logged.
  EXPECT_EQ(Line("USBGET:"), "");
  m_impl.Log(OS_USBSTYLE_COMPLETE, OS_USBIOCTL_BULKIN, nullptr, 0, au8, 100, nullptr, 0);
  // The display length is 16, yet 12 of the 100 bytes appear. Data lines end four bytes before the
  // smaller of length and setting, which is why 8 bytes show 4 in the control test.
  EXPECT_EQ(Bytes(Line("USBGET:")), 12u) << Line("USBGET:");
}

TEST_F(OsUsbTrace, WritesShowDataBeforeNotAfter) {
  unsigned char au8Cmd[2] = {1, 2};
  unsigned char au8[4] = {9, 9, 9, 9};
  m_impl.Log(OS_USBSTYLE_COMPLETE, OS_USBIOCTL_BULKOUT, au8Cmd, 2, au8, 4, nullptr, 0);
  EXPECT_TRUE(m_services.Log().HasNot("USBPUT:"));
  m_impl.Log(OS_USBSTYLE_WRITE, OS_USBIOCTL_BULKOUT, au8Cmd, 2, au8, 4, nullptr, 7);
  // The command's bytes are shown in full; the four-byte reduction concerns data only.
  EXPECT_EQ(Line("USBBOU:"), "USBBOU: 01 02");
  // Four data bytes or fewer: the tag alone.
  EXPECT_EQ(Line("USBPUT:"), "USBPUT:");
  m_impl.Log(OS_USBSTYLE_WRITE, OS_USBIOCTL_SCANPROBE, au8Cmd, 1, nullptr, 0, nullptr, 0);
  // A probe is logged with time-out -1, although every pipe of this fixture is set to 120000.
  EXPECT_TRUE(std::regex_search(Line("USBARG: ioctl:scanprobe"), std::regex("timeout:-1/0")));
  EXPECT_EQ(Line("USBNFO:"), "USBNFO: 01");
}

// One code serves both directions, so the top bit of the first setup byte decides: 0xc0 reads and
// shows its data on completion, 0x40 writes and shows it beforehand.
TEST_F(OsUsbTrace, ControlDirectionByRequestType) {
  unsigned char au8In[8] = {0xc0, 1, 0, 0, 0, 0, 8, 0};
  unsigned char au8Out[8] = {0x40, 1, 0, 0, 0, 0, 8, 0};
  unsigned char au8Data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  m_impl.Log(OS_USBSTYLE_COMPLETE, OS_USBIOCTL_CONTROL, au8In, 8, au8Data, 8, nullptr, 0);
  EXPECT_EQ(Line("USBCIN:"), "USBCIN: 01 02 03 04");
  m_impl.Log(OS_USBSTYLE_COMPLETE, OS_USBIOCTL_CONTROL, au8Out, 8, au8Data, 8, nullptr, 0);
  EXPECT_TRUE(m_services.Log().HasNot("USBCOU:"));
  m_impl.Log(OS_USBSTYLE_WRITE, OS_USBIOCTL_CONTROL, au8Out, 8, au8Data, 8, nullptr, 0);
  EXPECT_EQ(Line("USBCOU:"), "USBCOU: 01 02 03 04");
}
