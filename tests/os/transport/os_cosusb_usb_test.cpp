// A scanner on the stand-in USB bus, driven as a device library drives it:
// the search, the open description, the open with its device lock, chunked
// transfers (counted in the stand-in's trace), retries, cancels, the close.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_cosusb_fixture.h"
#include "os_cosusb_impl.h"
#include "os_oschild.h"

namespace {

const char kOpenDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint>"
    "<flag>OS_USBPIPEFLAGS_OPENUSBRESET</flag></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe><endpoint>2</endpoint></pipe></osusbopen>";

class OsUsbOnBus : public ::testing::Test {
 protected:
  OsUsbOnBus()
      : m_services(1), m_envTrace("QVM_OPENUSB_TRACE", (m_services.Tmp() / "openusb.trace").c_str()),
        m_envDevices("QVM_OPENUSB_DEVICES", (m_services.Tmp() / "bus").c_str()) {
    const std::string strHome = m_services.Tmp() / "home";
    m_strHome = strHome;
    m_services.Set(OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
    std::filesystem::create_directories(strHome + "/openusb");
    std::filesystem::copy_file(QVM_PEER_OPENUSB, strHome + "/openusb/libopenusb.so");
    chmod((strHome + "/openusb").c_str(), 0755);
    chmod((strHome + "/openusb/libopenusb.so").c_str(), 0755);
  }
  // Search, open description and open of the scanner the bus file describes.
  EOSSTS Open(const std::string& a_strBus) {
    testsupport::WriteFile(m_services.Tmp() / "bus", a_strBus);
    EOSSTS eossts = m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if ((eossts = m_osusb.FindFirstConnected(&m_find, "models")) != OS_STS_SUCCESS) return eossts;
    if ((eossts = m_osusb.LoadOsUsbOpen(kOpenDoc, &m_open)) != OS_STS_SUCCESS) return eossts;
    m_open.pvHandle = &m_find;
    return m_osusb.OpenAndLock(&m_open, true);
  }
  // The trace lines that hold a text.
  size_t Count(const std::string& a_str) {
    const std::string strTrace = testsupport::ReadFile(m_services.Tmp() / "openusb.trace");
    size_t n = 0;
    for (size_t i = strTrace.find(a_str); i != std::string::npos; i = strTrace.find(a_str, i + 1)) n++;
    return n;
  }
  EOSSTS Io(EOSUSBIOCTL a_code, unsigned char* a_pu8, unsigned long a_ul) {
    m_ulDone = 99;
    return m_osusb.Ioctl(a_code, nullptr, 0, a_pu8, a_ul, &m_ulDone, 0);
  }

  UsbServices m_services;
  testsupport::ScopedEnv m_envTrace, m_envDevices;
  std::string m_strHome;
  COsUsb m_osusb;
  OsUsbFind m_find{};
  OsUsbOpen m_open{};
  unsigned long m_ulDone = 0;
};

}  // namespace

TEST_F(OsUsbOnBus, OpenLocksAndReadsInSixteenKilobyteRequests) {
  ASSERT_EQ(Open("device 7a50 5d01 SER42 Maker Scanner\n"), OS_STS_SUCCESS);
  EXPECT_EQ(m_find.lVid, 0x7a50u);
  EXPECT_STREQ(m_find.szSerialNumber, "SER42");
  EXPECT_STREQ(m_find.szMfg, "Maker");
  EXPECT_EQ(m_open.aosusbopenpipe[0].eosusbpipe, (uint32_t)OS_USBPIPE_BULKIN);
  EXPECT_EQ(m_open.u8DeviceKind, 1);
  struct stat st;
  EXPECT_EQ(stat((m_services.DeviceFolder() + "/usb7a505d01SER42.lock").c_str(), &st), 0);
  EXPECT_STREQ(m_osusb.GetWire(nullptr), "USBSCAN/2.0");
  std::vector<unsigned char> v(100000);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, v.data(), v.size()), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 100000u);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81 len=16384"), 6u);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81 len=1696"), 1u);
  // The counted pattern went on across the requests.
  EXPECT_EQ(v[16384], (unsigned char)(16384 & 0xff));
  EXPECT_EQ(v[99999], (unsigned char)(99999 & 0xff));
  uint32_t u32 = 0;
  unsigned char au8Packet[63] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_GETCHUNKSIZEBULKOUT, au8Packet, 63), OS_STS_SUCCESS);
  memcpy(&u32, au8Packet, 4);
  EXPECT_EQ(u32, 512u);
  EXPECT_EQ(m_ulDone, 0u);
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_EQ(Count("openusb_close_device"), 1u);
  EXPECT_EQ(Count("openusb_set_default_timeout 1 0 10 -> 0"), 1u);
}

TEST_F(OsUsbOnBus, ShortReadEndsTheTransfer) {
  ASSERT_EQ(Open("device 7a50 5d01 S1\nscript 1 bulkin-short 100\n"), OS_STS_SUCCESS);
  std::vector<unsigned char> v(100000);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, v.data(), v.size()), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 100u);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81"), 1u);
}

TEST_F(OsUsbOnBus, WritesLoopBackAndTimedOutWritesAreRetried) {
  ASSERT_EQ(Open("device 7a50 5d01 S2\nscript 1 bulkout-timeout 3\n"), OS_STS_SUCCESS);
  unsigned char au8[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 10), OS_STS_TIMEOUT);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x02 len=10"), 3u);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 10), OS_STS_SUCCESS);
  unsigned char au8In[32] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8In, 32), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 10u);
  EXPECT_EQ(memcmp(au8In, au8, 10), 0);
}

TEST_F(OsUsbOnBus, CancelBeforeSubmitSubmitsNothing) {
  ASSERT_EQ(Open("device 7a50 5d01 S3\n"), OS_STS_SUCCESS);
  unsigned char au8[10] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_CANCELIOBULKOUT, nullptr, 0), OS_STS_SUCCESS);
  EXPECT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 10), OS_STS_CANCEL);
  EXPECT_EQ(m_ulDone, 0u);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x02"), 0u);
}

TEST_F(OsUsbOnBus, WithoutSixteenKilobyteLimitNorReportedSizeRequestsStaySixteenKilobytes) {
  m_services.Set(OS_CFGTAG_FORCE_OPENUSB16K, "0");
  ASSERT_EQ(Open("device 7a50 5d01 S4\nmaxbulk 1 0\n"), OS_STS_SUCCESS);
  std::vector<unsigned char> v(40000);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, v.data(), v.size()), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 40000u);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81"), 3u);
}

TEST_F(OsUsbOnBus, EmptyBusFindsNothing) {
  EXPECT_EQ(Open(""), OS_STS_NOTFOUND);
}

namespace {

// What the kind-1 callback saw (written on the reader's thread).
struct InterruptSeen {
  std::mutex mutex;
  std::vector<OsUsbCallback> vRecords;
  std::vector<std::vector<unsigned char>> vData;
};

EOSSTS OnInterrupt(void* a_pv) {
  OsUsbCallback* p = (OsUsbCallback*)a_pv;
  InterruptSeen* pseen = (InterruptSeen*)p->pvArgument;
  std::lock_guard<std::mutex> guard(pseen->mutex);
  pseen->vRecords.push_back(*p);
  const unsigned char* pu8 = (const unsigned char*)p->pvData;
  pseen->vData.emplace_back(pu8, pu8 + (pu8 ? p->u64Data : 0));
  return OS_STS_SUCCESS;
}

const char kInterruptDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_INTERRUPT</eosusbpipe><endpoint>131</endpoint>"
    "<flag>OS_USBPIPEFLAGS_PAUSE</flag></pipe></osusbopen>";

}  // namespace

TEST_F(OsUsbOnBus, InterruptPacketsReachTheCallbackUntilCancelled) {
  testsupport::WriteFile(m_services.Tmp() / "bus", "device 7a50 5d01 S5\ninterrupt 1 0102030405060708\n");
  ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.FindFirstConnected(&m_find, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(kInterruptDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  InterruptSeen seen;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_INTERRUPT, OS_USBCALLBACK_INTERRUPTDATA, OnInterrupt, &seen),
            OS_STS_SUCCESS);
  unsigned char au8[8] = {};
  // An arm without a buffer is refused, and the reader waits on.
  EXPECT_EQ(Io(OS_USBIOCTL_INTERRUPT, nullptr, 0), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("usb>>> the OsUsbInterrupt structure has invalid data in it..."));
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_SUCCESS);
  // A second arm while the reader runs is refused.
  EXPECT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_FAIL);
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(seen.mutex);
      if (!seen.vRecords.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "no interrupt callback";
    std::this_thread::yield();
  }
  {
    std::lock_guard<std::mutex> guard(seen.mutex);
    const OsUsbCallback& r = seen.vRecords[0];
    EXPECT_EQ(r.u64Size, 400u);
    EXPECT_EQ(r.eosusbpipe, (uint32_t)OS_USBPIPE_INTERRUPT);
    EXPECT_EQ(r.eosusbcallback, 1u);
    EXPECT_EQ(r.u64Data, 8u);
    EXPECT_EQ(r.u32Final, 0u);
    EXPECT_EQ(r.u32Timeout, 120000u);
    EXPECT_EQ(r.posusb, &m_osusb);
    EXPECT_EQ(seen.vData[0], (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
  EXPECT_EQ(Io(OS_USBIOCTL_CANCELIOINTERRUPT, nullptr, 0), OS_STS_SUCCESS);
  EXPECT_GE(Count("openusb_abort ep=0x83"), 1u);
  // Armed again after the cancel, then closed while reading.
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_SUCCESS);
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_TRUE(m_services.Log().Has("usb>>> InterruptThread exiting..."));
}

TEST_F(OsUsbOnBus, InterruptPipeWithoutUseIsDropped) {
  testsupport::WriteFile(m_services.Tmp() / "bus", "device 7a50 5d01 S6\n");
  ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.FindFirstConnected(&m_find, nullptr), OS_STS_SUCCESS);
  std::string strDoc = kInterruptDoc;
  strDoc.replace(strDoc.find("<flag>OS_USBPIPEFLAGS_PAUSE</flag>"), strlen("<flag>OS_USBPIPEFLAGS_PAUSE</flag>"), "");
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(strDoc.c_str(), &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  EXPECT_TRUE(m_services.Log().Has("Removing interrupt line (we don't need it)..."));
  unsigned char au8[8] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("usb>>> the Interrupt Thread wasn't created..."));
}

namespace {

// The connection values the kind-2 callback received.
struct ConnectionSeen {
  std::mutex mutex;
  std::vector<uint32_t> v;
};

EOSSTS OnConnection(void* a_pv) {
  OsUsbCallback* p = (OsUsbCallback*)a_pv;
  ConnectionSeen* pseen = (ConnectionSeen*)p->pvArgument;
  std::lock_guard<std::mutex> guard(pseen->mutex);
  pseen->v.push_back(p->eosusbconnection);
  return OS_STS_SUCCESS;
}

}  // namespace

TEST_F(OsUsbOnBus, RemovalAndAttachAreReportedAndTheDeviceReopens) {
  ASSERT_EQ(Open("device 7a50 5d01 S7\n"), OS_STS_SUCCESS);
  ConnectionSeen seen;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_UNDEFINED, OS_USBCALLBACK_CONNECTIONCHANGED, OnConnection, &seen),
            OS_STS_SUCCESS);
  void* pvLib = dlopen((m_strHome + "/openusb/libopenusb.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(pvLib, nullptr);
  auto pfnPlug = (int32_t (*)(uint64_t, int32_t))dlsym(pvLib, "openusb_standin_plug");
  ASSERT_NE(pfnPlug, nullptr);
  auto waitFor = [&seen](size_t a_n) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < tEnd) {
      {
        std::lock_guard<std::mutex> guard(seen.mutex);
        if (seen.v.size() >= a_n) return true;
      }
      std::this_thread::yield();
    }
    return false;
  };
  ASSERT_EQ(pfnPlug(1, 0), 0);
  ASSERT_TRUE(waitFor(1));
  unsigned char au8[16] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, au8, 16), OS_STS_DISCONNECTED);
  ASSERT_EQ(pfnPlug(1, 1), 0);
  ASSERT_TRUE(waitFor(2));
  {
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_EQ(seen.v, (std::vector<uint32_t>{2, 1}));
  }
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, au8, 16), OS_STS_SUCCESS);
  EXPECT_EQ(m_osusb.IsLocked(), 1);
  EXPECT_EQ(Count("openusb_open_device 1 0 -> 0"), 2u);
  dlclose(pvLib);
}

namespace {

const char kLockPipesBus[] =
    "device 7a50 5d01 L1\nendpoint 1 81 bulk 512\nendpoint 1 02 bulk 512\nendpoint 1 84 bulk 512\n"
    "endpoint 1 05 bulk 512\n";
const char kLockPipesDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>2</eosusbpipe><endpoint>2</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKIN</eosusbpipe><endpoint>132</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKOUT</eosusbpipe><endpoint>5</endpoint></pipe></osusbopen>";

std::vector<int> s_vWaits;
void RecordWait(int a_iMs) { s_vWaits.push_back(a_iMs); }

// The open of a scanner with lock pipes; the transport's waits recorded.
class OsUsbLockPipes : public OsUsbOnBus {
 protected:
  void SetUp() override {
    s_vWaits.clear();
    m_pfnSleep = g_pfnOsUsbSleep;
    g_pfnOsUsbSleep = RecordWait;
  }
  void TearDown() override { g_pfnOsUsbSleep = m_pfnSleep; }
  EOSSTS OpenWith(const std::string& a_strScript) {
    testsupport::WriteFile(m_services.Tmp() / "bus", kLockPipesBus + a_strScript);
    EOSSTS eossts = m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr);
    if (eossts == OS_STS_SUCCESS) eossts = m_osusb.FindFirstConnected(&m_find, "models");
    if (eossts == OS_STS_SUCCESS) eossts = m_osusb.LoadOsUsbOpen(kLockPipesDoc, &m_open);
    m_open.pvHandle = &m_find;
    return eossts == OS_STS_SUCCESS ? m_osusb.OpenAndLock(&m_open, true) : eossts;
  }
  void (*m_pfnSleep)(int) = nullptr;
};

}  // namespace

TEST_F(OsUsbLockPipes, FirstTaskAsksForTheInquiryLaterOnesDoNot) {
  ASSERT_EQ(OpenWith(""), OS_STS_SUCCESS);
  EXPECT_EQ(Count("lock task resourcelock getinquiry=1"), 1u);
  ASSERT_EQ(m_osusb.Unlock(), OS_STS_SUCCESS);
  EXPECT_EQ(Count("lock task resourceunlock"), 1u);
  ASSERT_EQ(m_osusb.Lock(0), OS_STS_SUCCESS);
  EXPECT_EQ(Count("lock task resourcelock getinquiry=0"), 1u);
  // The lock pipes carried the tasks; the data pipes still loop back.
  unsigned char au8[4] = {1, 2, 3, 4}, au8In[4] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 4), OS_STS_SUCCESS);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8In, 4), OS_STS_SUCCESS);
  EXPECT_EQ(memcmp(au8, au8In, 4), 0);
}

TEST_F(OsUsbLockPipes, AnswersOfTheScanner) {
  struct Case {
    const char* szScript;
    EOSSTS eossts;
    size_t sizetTasks;
    std::vector<int> vWaits;
  } const acases[] = {
      {"lockreply 1 busy\nlockreply 1 busy\nlockreply 1 busy\n", OS_STS_BUSY, 3, {1000, 1000}},
      {"lockreply 1 busy\n", OS_STS_SUCCESS, 2, {1000}},
      {"lockreply 1 notowner\n", (EOSSTS)16, 1, {}},
      {"lockreply 1 waking 7 5 3\nlockreply 1 waking 7 6 3\n", OS_STS_BUSY, 2, {1000}},
      {"lockreply 1 success 7 0 0 1234\n", OS_STS_DISCONNECTED, 1, {}},
      {"lockreply 1 whatever\n", OS_STS_BUSY, 1, {}},
  };
  for (const Case& c : acases) {
    s_vWaits.clear();
    testsupport::WriteFile(m_services.Tmp() / "openusb.trace", "");
    COsUsb osusb;
    testsupport::WriteFile(m_services.Tmp() / "bus", kLockPipesBus + std::string(c.szScript));
    OsUsbFind find{};
    OsUsbOpen open{};
    ASSERT_EQ(osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
    ASSERT_EQ(osusb.FindFirstConnected(&find, "models"), OS_STS_SUCCESS);
    ASSERT_EQ(osusb.LoadOsUsbOpen(kLockPipesDoc, &open), OS_STS_SUCCESS);
    open.pvHandle = &find;
    EXPECT_EQ(osusb.OpenAndLock(&open, true), c.eossts) << c.szScript;
    EXPECT_EQ(Count("lock task resourcelock"), c.sizetTasks) << c.szScript;
    EXPECT_EQ(s_vWaits, c.vWaits) << c.szScript;
    // A refused handshake leaves the device lock file free for others.
    if (c.eossts != OS_STS_SUCCESS) {
      OsChild child({std::string(QVM_TEST_BIN_DIR) + "/os_cosusb_lock_helper", "try", m_services.DeviceFolder(), "L1"});
      EXPECT_EQ(child.ReadLine(), "0") << c.szScript;
    }
  }
  EXPECT_TRUE(m_services.Log().Has("VID/PID mismatch: vid=0x1234/0x7a50"));
}
