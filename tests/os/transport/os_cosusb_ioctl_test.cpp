// The requests of a device library on a simulated USB scanner: per-code
// checks, retries of timed-out writes, callback kinds, pipe records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os_cosusb_fixture.h"

// The simulator's entry takes the thread of the request (always null here).
class COsThread;

namespace {

// A scanner whose writes time out; it counts the requests per code.
std::vector<uint32_t> s_vCodes;
// Plays the scanner: each request that reaches it is noted by code before the outcome is chosen,
// so a test can count the attempts. A timed-out bulk-out leaves the transferred count untouched.
EOSSTS TimingOut(EOSUSBIOCTL a_eosusbioctl, unsigned long, void*, unsigned long, void*, unsigned long a_ulData,
                 unsigned long* a_pulTransferred, unsigned long, OsUsbCallback*, COsThread*) {
  s_vCodes.push_back(a_eosusbioctl);
  if (a_eosusbioctl == OS_USBIOCTL_BULKOUT) return OS_STS_TIMEOUT;
  // A reader that reports more than its room is held to the room.
  *a_pulTransferred = a_ulData + 100;
  return OS_STS_SUCCESS;
}

// Each test starts with an open simulated scanner whose requests go to TimingOut. The order in
// SetUp matters: Init, then the simulator's registration, then the open.
class OsUsbIoctl : public ::testing::Test {
 protected:
  void SetUp() override {
    s_vCodes.clear();
    ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, kSimOptions, nullptr), OS_STS_SUCCESS);
    // RegisterCallback takes a function of one pointer, so the ten-parameter simulator is cast on
    // the way in. It has to be called with its real signature, which is why its parameters must
    // match what the transport passes.
    ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_UNDEFINED, OS_USBCALLBACK_SIMULATION, (EOSSTS(*)(void*))(void*)TimingOut,
                                       nullptr),
              OS_STS_SUCCESS);
    // The found record is a member because open is local to SetUp: the pointer in pvHandle stays
    // valid for the whole test.
    m_find = TestFind("IO1");
    OsUsbOpen open{};
    open.pvHandle = &m_find;
    open.u8NoDeviceLock = 1;
    ASSERT_EQ(m_osusb.OpenAndLock(&open, true), OS_STS_SUCCESS);
  }
  EOSSTS Io(EOSUSBIOCTL a_code, void* a_pvCmd, unsigned long a_ulCmd, void* a_pvData, unsigned long a_ulData) {
    // A count no test expects, so a request that forgot to write the count would show up as 99.
    m_ulDone = 99;
    return m_osusb.Ioctl(a_code, (unsigned char*)a_pvCmd, a_ulCmd, (unsigned char*)a_pvData, a_ulData, &m_ulDone, 0);
  }
  // Declared before the transport so that the memory manager and the log are built first and
  // destroyed last.
  UsbServices m_services;
  COsUsb m_osusb;
  OsUsbFind m_find{};
  unsigned long m_ulDone = 0;
};

}  // namespace

TEST_F(OsUsbIoctl, TimedOutWriteIsTriedThreeTimes) {
  unsigned char au8[10] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKOUT, nullptr, 0, au8, 10), OS_STS_TIMEOUT);
  // One first attempt and two repeats reach the simulator, and the caller then gets the last
  // time-out.
  EXPECT_EQ(s_vCodes, std::vector<uint32_t>(3, OS_USBIOCTL_BULKOUT));
  EXPECT_TRUE(m_services.Log().Has("usb>>> bulk write failed: 5"));
}

TEST_F(OsUsbIoctl, ReadCountIsBoundedByTheBuffer) {
  unsigned char au8[10] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, nullptr, 0, au8, 10), OS_STS_SUCCESS);
  // The simulator claims 10 + 100 = 110 bytes; the caller must see 10.
  EXPECT_EQ(m_ulDone, 10u);
}

TEST_F(OsUsbIoctl, SizeChecksOfTheSmallRecords) {
  unsigned char au8[16] = {};
  struct Case {
    EOSUSBIOCTL code;
    unsigned long ulCmd, ulData;
    EOSSTS eossts;
    const char* szLog;
  } const acases[] = {
      {OS_USBIOCTL_TIMEOUTBULKOUT, 3, 0, OS_STS_FAIL, "timeout command value must be exactly four bytes in size...3"},
      {OS_USBIOCTL_TIMEOUTBULKOUT, 4, 8, OS_STS_FAIL, "timeout data return must be exactly four bytes in size...8"},
      {OS_USBIOCTL_RETRYBULKIN, 4, 0, OS_STS_FAIL, "retry command value must be exactly eight bytes in size...4"},
      {OS_USBIOCTL_RETRYBULKIN, 8, 4, OS_STS_FAIL, "retry data return must be exactly eight bytes in size...4"},
      {OS_USBIOCTL_GETCHUNKSIZEBULKIN, 0, 5, OS_STS_FAIL, "getchunksize data return must be 4 or 8 bytes in size...5"},
      {OS_USBIOCTL_SETMINIMUMDATAXFER, 0, 8, OS_STS_FAIL, "minimumdataxfer must be 4 bytes in size...8"},
      {OS_USBIOCTL_INTERRUPT, 0, 8, OS_STS_FAIL, "the Interrupt Thread wasn't created..."},
      {(EOSUSBIOCTL)36, 0, 0, OS_STS_FAIL, "usb>>> Unrecognized a_eosusbioctl...36"},
      {OS_USBIOCTL_UNDEFINED, 0, 0, OS_STS_FAIL, "usb>>> unrecognized a_eosusbioctl...0"},
  };
  // A size of zero goes with a null pointer, any other with au8, whose 16 bytes cover the largest
  // size in the table. Where a row tests the data size, its command size is valid, so the first
  // check passes and the second is reached.
  for (const Case& c : acases) {
    EXPECT_EQ(Io(c.code, c.ulCmd ? au8 : nullptr, c.ulCmd, c.ulData ? au8 : nullptr, c.ulData), c.eossts) << c.szLog;
    EXPECT_TRUE(m_services.Log().Has(c.szLog));
  }
  unsigned char au8Retry[8] = {1, 2, 3, 4, 5, 6, 7, 8}, au8Back[8] = {};
  // The data returned are the values just set, not the earlier ones, unlike SetTimeout, which
  // hands back the previous value.
  EXPECT_EQ(Io(OS_USBIOCTL_RETRYBULKIN, au8Retry, 8, au8Back, 8), OS_STS_SUCCESS);
  EXPECT_EQ(memcmp(au8Retry, au8Back, 8), 0);
  uint64_t u64 = 0;
  // The eight-byte form is used here, so the whole of u64 is written; 8 is both the chunk size and
  // the byte count.
  EXPECT_EQ(Io(OS_USBIOCTL_GETCHUNKSIZEINTERRUPT, nullptr, 0, &u64, 8), OS_STS_SUCCESS);
  EXPECT_EQ(u64, 8u);
  EXPECT_EQ(m_ulDone, 8u);
  EXPECT_EQ(Io(OS_USBIOCTL_SCANBEGIN, nullptr, 0, nullptr, 0), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 8u);
  EXPECT_EQ(Io(OS_USBIOCTL_CANCELIOINTERRUPT, nullptr, 0, nullptr, 0), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 0u);
}

TEST_F(OsUsbIoctl, CallbackKindsAndTimeouts) {
  // Kinds 0 and 9 lie just outside the accepted range of 1 to 8.
  for (uint32_t u32Kind : {0u, 9u}) {
    EXPECT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_BULKIN, (EOSUSBCALLBACK)u32Kind, nullptr, nullptr), OS_STS_FAIL);
    EXPECT_TRUE(m_services.Log().Has("usb>>> unrecognized a_eosusbcallback..." + std::to_string(u32Kind)));
  }
  // A null function is accepted for each valid kind. The loop also takes the simulation kind,
  // which leaves bulk-in without a simulator for the check below.
  for (uint32_t u32Kind = 1; u32Kind <= 8; u32Kind++)
    EXPECT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_BULKIN, (EOSUSBCALLBACK)u32Kind, nullptr, nullptr), OS_STS_SUCCESS);
  // SetTimeout returns the value it replaces: first the initial 120000, then the 7 set one line
  // earlier.
  EXPECT_EQ(m_osusb.SetTimeout(OS_USBPIPE_BULKOUT, 7), 120000);
  EXPECT_EQ(m_osusb.SetTimeout(OS_USBPIPE_BULKOUT, 8), 7);
  // The simulator registered above was replaced for bulk-in only.
  unsigned char au8[4] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, nullptr, 0, au8, 4), OS_STS_DISCONNECTED);
  EXPECT_EQ(Io(OS_USBIOCTL_IMAGEFRONT, nullptr, 0, au8, 4), OS_STS_SUCCESS);
}

TEST_F(OsUsbIoctl, DisconnectCloseKeepsTheDeviceForAReconnect) {
  // After a close with true the object still knows its device, so a request reports a disconnect;
  // after the close with false the same request is a plain failure.
  m_osusb.Close(true, "test", __LINE__);
  unsigned char au8[4] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, nullptr, 0, au8, 4), OS_STS_DISCONNECTED);
  EXPECT_TRUE(m_services.Log().Has("usb>>> device is offline..."));
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, nullptr, 0, au8, 4), OS_STS_FAIL);
}
