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
#include "testpaths.h"

namespace {

// Endpoints are decimal here and hexadecimal in the trace: 129 is 0x81, the bulk-in endpoint, and
// 2 is 0x02. The reset flag makes the open claim the interface a second time, which the stall test
// counts.
const char kOpenDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint>"
    "<flag>OS_USBPIPEFLAGS_OPENUSBRESET</flag></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe><endpoint>2</endpoint></pipe></osusbopen>";

class OsUsbOnBus : public ::testing::Test {
 protected:
  // Only names the bus and trace files; a test writes the bus file itself, before Init, since the
  // search reads its devices from there.
  OsUsbOnBus()
      : m_services(1), m_envTrace("QVM_OPENUSB_TRACE", (m_services.Tmp() / "openusb.trace").c_str()),
        m_envDevices("QVM_OPENUSB_DEVICES", (m_services.Tmp() / "bus").c_str()) {
    const std::string strHome = m_services.Tmp() / "home";
    m_strHome = strHome;
    m_services.Set(OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
    std::filesystem::create_directories(strHome + "/openusb");
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strHome + "/openusb/libopenusb.so");
    chmod((strHome + "/openusb").c_str(), 0755);
    chmod((strHome + "/openusb/libopenusb.so").c_str(), 0755);
  }
  // Search, open description and open of the scanner the bus file describes.
  EOSSTS Open(const std::string& a_strBus) {
    // Stops at the first step that fails and returns its status, so a test can tell a failed
    // search from a failed open.
    testsupport::WriteFile(m_services.Tmp() / "bus", a_strBus);
    EOSSTS eossts = m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if ((eossts = m_osusb.FindFirstConnected(&m_find, "models")) != OS_STS_SUCCESS) return eossts;
    if ((eossts = m_osusb.LoadOsUsbOpen(kOpenDoc, &m_open)) != OS_STS_SUCCESS) return eossts;
    // The request names its device by a pointer to the search result. m_find is a member so that
    // it stays valid as long as the device is open.
    m_open.pvHandle = &m_find;
    return m_osusb.OpenAndLock(&m_open, true);
  }
  // The trace lines that hold a text.
  size_t Count(const std::string& a_str) {
    const std::string strTrace = testsupport::ReadFile(m_services.Tmp() / "openusb.trace");
    size_t n = 0;
    // Counts occurrences over the whole test so far, so expected numbers are running totals. A
    // text without its length, such as "bulk ep=0x81", counts requests of every size on that
    // endpoint.
    for (size_t i = strTrace.find(a_str); i != std::string::npos; i = strTrace.find(a_str, i + 1)) n++;
    return n;
  }
  EOSSTS Io(EOSUSBIOCTL a_code, unsigned char* a_pu8, unsigned long a_ul) {
    // A value no test expects, so that a count of 0 must have been written by the call.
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
  // The lock file's name is made of vendor id, product id and serial number, so two scanners of
  // one model get separate locks.
  EXPECT_EQ(stat((m_services.DeviceFolder() + "/usb7a505d01SER42.lock").c_str(), &st), 0);
  // With a null record the wire of the open device is named.
  EXPECT_STREQ(m_osusb.GetWire(nullptr), "USBSCAN/2.0");
  std::vector<unsigned char> v(100000);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, v.data(), v.size()), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 100000u);
  // The 100000 bytes are split into six requests of 16384, which is 98304, and a last one for the
  // remaining 1696.
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81 len=16384"), 6u);
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81 len=1696"), 1u);
  // The counted pattern went on across the requests.
  EXPECT_EQ(v[16384], (unsigned char)(16384 & 0xff));
  EXPECT_EQ(v[99999], (unsigned char)(99999 & 0xff));
  uint32_t u32 = 0;
  unsigned char au8Packet[63] = {};
  // The size is returned in the first four bytes of the buffer while the done count is 0, so a
  // caller can't judge by the count whether an answer came.
  ASSERT_EQ(Io(OS_USBIOCTL_GETCHUNKSIZEBULKOUT, au8Packet, 63), OS_STS_SUCCESS);
  memcpy(&u32, au8Packet, 4);
  EXPECT_EQ(u32, 512u);
  EXPECT_EQ(m_ulDone, 0u);
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_EQ(Count("openusb_close_device"), 1u);
  EXPECT_EQ(Count("openusb_set_default_timeout 1 0 10 -> 0"), 1u);
}

// A device that sends less than was asked has nothing more for this transfer, so 100 bytes end it
// with success. Another request would wait for data that isn't coming.
TEST_F(OsUsbOnBus, ShortReadEndsTheTransfer) {
  ASSERT_EQ(Open("device 7a50 5d01 S1\nscript 1 bulkin-short 100\n"), OS_STS_SUCCESS);
  std::vector<unsigned char> v(100000);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, v.data(), v.size()), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 100u);
  // Without a length in the text, this also rules out a follow-up request for the remaining bytes.
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81"), 1u);
}

// The bus file makes three bulk writes time out, exactly as many as the transport attempts. The
// first call therefore uses them all up and fails, and the second goes through at once.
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
  // No write is under way, so the cancel is remembered and takes effect on the next one.
  ASSERT_EQ(Io(OS_USBIOCTL_CANCELIOBULKOUT, nullptr, 0), OS_STS_SUCCESS);
  EXPECT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 10), OS_STS_CANCEL);
  EXPECT_EQ(m_ulDone, 0u);
  // The cancel is noticed before the library is called; a count above 0 would mean that data could
  // have reached the scanner.
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x02"), 0u);
}

TEST_F(OsUsbOnBus, WithoutSixteenKilobyteLimitNorReportedSizeRequestsStaySixteenKilobytes) {
  // Switches the fixed limit off before the open, while the bus file reports a largest request of
  // 0. A size of 0 can't split anything, so the transport falls back to 16384.
  m_services.Set(OS_CFGTAG_FORCE_OPENUSB16K, "0");
  ASSERT_EQ(Open("device 7a50 5d01 S4\nmaxbulk 1 0\n"), OS_STS_SUCCESS);
  std::vector<unsigned char> v(40000);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, v.data(), v.size()), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 40000u);
  // 40000 bytes take two full requests and one of 7232.
  EXPECT_EQ(Count("openusb_xfer_aio bulk ep=0x81"), 3u);
}

TEST_F(OsUsbOnBus, EmptyBusFindsNothing) {
  // The bus file exists but describes no device, so Open ends at the search and never reaches the
  // open description.
  EXPECT_EQ(Open(""), OS_STS_NOTFOUND);
}

namespace {

// What the kind-1 callback saw (written on the reader's thread).
struct InterruptSeen {
  // Guards both vectors: the callback appends on the reader's thread while the test looks at them.
  std::mutex mutex;
  // A copied record keeps only the pointer to its data, so tests read the bytes from the entry of
  // vData with the same index.
  std::vector<OsUsbCallback> vRecords;
  std::vector<std::vector<unsigned char>> vData;
};

EOSSTS OnInterrupt(void* a_pv) {
  OsUsbCallback* p = (OsUsbCallback*)a_pv;
  // pvArgument is the pointer that was given to RegisterCallback.
  InterruptSeen* pseen = (InterruptSeen*)p->pvArgument;
  std::lock_guard<std::mutex> guard(pseen->mutex);
  pseen->vRecords.push_back(*p);
  const unsigned char* pu8 = (const unsigned char*)p->pvData;
  // A call without data adds an empty entry, which keeps vData and vRecords in step.
  pseen->vData.emplace_back(pu8, pu8 + (pu8 ? p->u64Data : 0));
  return OS_STS_SUCCESS;
}

// Endpoint 131 is 0x83. The pause flag is what keeps the interrupt pipe: a description without it
// has the pipe removed at the open.
const char kInterruptDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_INTERRUPT</eosusbpipe><endpoint>131</endpoint>"
    "<flag>OS_USBPIPEFLAGS_PAUSE</flag></pipe></osusbopen>";

}  // namespace

// Follows one interrupt request through its life: register the callback, arm with a buffer,
// receive a packet, cancel, arm again and close. The refused arms in between must not disturb the
// reader.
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
      // The lock is held only for the look and released before yielding, so the callback can get
      // in.
      std::lock_guard<std::mutex> guard(seen.mutex);
      if (!seen.vRecords.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "no interrupt callback";
    std::this_thread::yield();
  }
  {
    std::lock_guard<std::mutex> guard(seen.mutex);
    const OsUsbCallback& r = seen.vRecords[0];
    // Equal to the size of OsUsbCallback that the layout test fixes.
    EXPECT_EQ(r.u64Size, 400u);
    EXPECT_EQ(r.eosusbpipe, (uint32_t)OS_USBPIPE_INTERRUPT);
    EXPECT_EQ(r.eosusbcallback, 1u);
    EXPECT_EQ(r.u64Data, 8u);
    EXPECT_EQ(r.u32Final, 0u);
    // The default time-out of 120000 ms is handed on, as the test sets no other.
    EXPECT_EQ(r.u32Timeout, 120000u);
    EXPECT_EQ(r.posusb, &m_osusb);
    EXPECT_EQ(seen.vData[0], (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
  // Cancelled while the reader waits in its next read: the abort reaches the library.
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("openusb_xfer_wait intr ep=0x83") >= 2; }));
  // The bus has one packet, so the second wait in the trace is a read that won't finish by itself.
  // Cancelling earlier could hit the reader between two reads, where no abort is needed.
  EXPECT_EQ(Io(OS_USBIOCTL_CANCELIOINTERRUPT, nullptr, 0), OS_STS_SUCCESS);
  EXPECT_GE(Count("openusb_abort ep=0x83"), 1u);
  EXPECT_TRUE(m_services.Log().Has("usb>>> InterruptThread canceled..."));
  // Armed again after the cancel, then closed while reading.
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_SUCCESS);
  // The close must come before the end of the test body: the reader's callback writes to seen, a
  // local that goes away before m_osusb does.
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_TRUE(m_services.Log().Has("usb>>> InterruptThread exiting..."));
}

// With the pause flag taken out the open drops the interrupt pipe and starts no reader thread, so
// a later arm fails with a message of its own.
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
  // The values in order of arrival: 2 when the device goes, 1 when it is back.
  std::vector<uint32_t> v;
};

}  // namespace

namespace {

// Both callbacks of a device library: packets and connection changes. The
// library says it is ready again once told that the device is back.
struct DeviceLibrary {
  // Has to be set before the connection callback is registered, because that callback calls
  // through it.
  COsUsb* posusb = nullptr;
  InterruptSeen interrupt;
  ConnectionSeen connection;
  // Polls a condition for up to 20 seconds and returns false when time runs out. The condition
  // runs with both mutexes held, so it may read both lists together but must not lock either mutex
  // itself.
  template <class F>
  bool WaitFor(F a_fnDone) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < tEnd) {
      {
        // The callbacks take one of the two mutexes each and never both, so holding the pair here
        // can't deadlock with them.
        std::lock_guard<std::mutex> guard1(interrupt.mutex), guard2(connection.mutex);
        if (a_fnDone()) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
};

EOSSTS OnLibraryConnection(void* a_pv) {
  OsUsbCallback* p = (OsUsbCallback*)a_pv;
  DeviceLibrary* plib = (DeviceLibrary*)p->pvArgument;
  // Called before the mutex is taken, so the transport isn't entered under the test's own lock.
  // The value is recorded afterwards, so a test that sees it knows the ready call has returned.
  if (p->eosusbconnection == OS_USBCONNECTION_CONNECTED) plib->posusb->DeviceIsReady();
  std::lock_guard<std::mutex> guard(plib->connection.mutex);
  plib->connection.v.push_back(p->eosusbconnection);
  return OS_STS_SUCCESS;
}

EOSSTS OnLibraryInterrupt(void* a_pv) {
  OsUsbCallback* p = (OsUsbCallback*)a_pv;
  DeviceLibrary* plib = (DeviceLibrary*)p->pvArgument;
  std::lock_guard<std::mutex> guard(plib->interrupt.mutex);
  plib->interrupt.vRecords.push_back(*p);
  const unsigned char* pu8 = (const unsigned char*)p->pvData;
  // The reader's final call comes without data and is stored as an empty entry.
  plib->interrupt.vData.emplace_back(pu8, pu8 + (pu8 ? p->u64Data : 0));
  return OS_STS_SUCCESS;
}

}  // namespace

// Arms the interrupt request once, pulls the device out and plugs it in under another id. The
// transport has to report both changes, open the new id by itself and go on delivering packets for
// the same request.
TEST_F(OsUsbOnBus, ReplugUnderANewIdReopensWithTheInterruptRequestKept) {
  // One packet before the re-plug, one after it.
  testsupport::WriteFile(m_services.Tmp() / "bus",
                         "device 7a50 5d01 S7\ninterrupt 1 0101010101010101\ninterrupt 1 0202020202020202 1\n");
  ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.FindFirstConnected(&m_find, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(kInterruptDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  DeviceLibrary lib;
  lib.posusb = &m_osusb;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_UNDEFINED, OS_USBCALLBACK_CONNECTIONCHANGED, OnLibraryConnection, &lib),
            OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_INTERRUPT, OS_USBCALLBACK_INTERRUPTDATA, OnLibraryInterrupt, &lib),
            OS_STS_SUCCESS);
  unsigned char au8[8] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_SUCCESS);
  // Waits for the packet sent before the re-plug, so that the records counted later are known to
  // come after it.
  ASSERT_TRUE(lib.WaitFor([&lib] { return lib.interrupt.vRecords.size() == 1; }));
  // RTLD_NOLOAD returns the copy the transport has already loaded and never loads another, so the
  // plug function below acts on the same bus. The handle still counts as a reference and is given
  // back at the end.
  void* pvLib = dlopen((m_strHome + "/openusb/libopenusb.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(pvLib, nullptr);
  auto pfnPlug = (int32_t (*)(uint64_t, int32_t))dlsym(pvLib, "openusb_standin_plug");
  ASSERT_NE(pfnPlug, nullptr);
  // Pulled out: reported, the reader's final call, requests answer offline.
  ASSERT_EQ(pfnPlug(1, 0), 0);
  // Two things happen on different threads in no fixed order, so both are awaited: the connection
  // report and the reader's final call, its second record after the packet.
  ASSERT_TRUE(lib.WaitFor([&lib] { return lib.connection.v.size() == 1 && lib.interrupt.vRecords.size() == 2; }));
  unsigned char au8In[16] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, au8In, 16), OS_STS_DISCONNECTED);
  // The interrupt request holds the device lock through the outage.
  EXPECT_EQ(m_osusb.IsLocked(), 1);
  // Plugged in again: the bus gives it id 2; no re-arm is needed.
  ASSERT_EQ(pfnPlug(1, 1), 0);
  // The third record is the packet held back until the re-plug; it arrives without another arm.
  ASSERT_TRUE(lib.WaitFor([&lib] { return lib.connection.v.size() == 2 && lib.interrupt.vRecords.size() == 3; }));
  {
    std::lock_guard<std::mutex> guard1(lib.interrupt.mutex), guard2(lib.connection.mutex);
    EXPECT_EQ(lib.connection.v, (std::vector<uint32_t>{2, 1}));
    // The final call is marked as such and carries no data, which tells the library that reading
    // has stopped for now.
    EXPECT_EQ(lib.interrupt.vRecords[1].u32Final, 1u);
    EXPECT_EQ(lib.interrupt.vRecords[1].u64Data, 0u);
    EXPECT_EQ(lib.interrupt.vRecords[2].u32Final, 0u);
    // Eight bytes of value 2, the second packet of the bus file.
    EXPECT_EQ(lib.interrupt.vData[2], std::vector<unsigned char>(8, 2));
  }
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, au8In, 16), OS_STS_SUCCESS);
  EXPECT_EQ(m_osusb.IsLocked(), 1);
  // Each id is opened exactly once: the old one isn't tried again, and the new one isn't opened
  // twice.
  EXPECT_EQ(Count("openusb_open_device 1 0 -> 0"), 1u);
  EXPECT_EQ(Count("openusb_open_device 2 0 -> 0"), 1u);
  // Still armed: a second arm is refused.
  EXPECT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_FAIL);
  // Ends the callbacks while lib, which they write to, still exists; only then is the extra
  // library reference released.
  m_osusb.Close(false, "test", __LINE__);
  dlclose(pvLib);
}

namespace {

// A control request: the setup packet's fields little-endian.
std::vector<unsigned char> SetupPacket(uint8_t a_u8Type, uint8_t a_u8Request, uint16_t a_u16Value, uint16_t a_u16Index,
                                 uint16_t a_u16Length) {
  // Low byte first, as USB sends it: type 0x80, request 6, value 0x0100, index 0 and length 18
  // become 80 06 00 01 00 00 12 00.
  return {a_u8Type, a_u8Request, (unsigned char)a_u16Value, (unsigned char)(a_u16Value >> 8),
          (unsigned char)a_u16Index, (unsigned char)(a_u16Index >> 8), (unsigned char)a_u16Length,
          (unsigned char)(a_u16Length >> 8)};
}

}  // namespace

TEST_F(OsUsbOnBus, ControlRequestsReachTheDeviceAndItsAnswersComeBack) {
  ASSERT_EQ(Open("device 7a50 5d01 C1\nregister 1 0020 cafe\n"), OS_STS_SUCCESS);
  // Each case is one request with the answer and the trace line it must leave. In the descriptor
  // case the ids appear low byte first: 0x7a50 as 50 7a and 0x5d01 as 01 5d.
  struct Case {
    std::vector<unsigned char> vSetup;
    std::vector<unsigned char> vData;   // written (OUT) or the buffer's size in bytes (IN)
    EOSSTS eossts;
    std::vector<unsigned char> vAnswer; // what an IN request reads
    const char* szTrace;                // what the device recorded
  } const acases[] = {
      {SetupPacket(0x40, 0x0c, 0x0010, 0, 3), {1, 2, 3}, OS_STS_SUCCESS, {},
       "control type=0x40 request=0x0c value=0x0010 index=0x0000 length=3"},
      {SetupPacket(0xc0, 0x0c, 0x0010, 0, 8), std::vector<unsigned char>(8), OS_STS_SUCCESS, {1, 2, 3},
       "control type=0xc0 request=0x0c value=0x0010 index=0x0000 length=8"},
      {SetupPacket(0xc0, 0x0d, 0x0020, 0, 2), std::vector<unsigned char>(2), OS_STS_SUCCESS, {0xca, 0xfe},
       "control type=0xc0 request=0x0d value=0x0020 index=0x0000 length=2"},
      // wLength above the caller's buffer: the buffer bounds the request.
      {SetupPacket(0x82, 0x00, 0, 0x81, 64), std::vector<unsigned char>(2), OS_STS_SUCCESS, {0, 0},
       "control type=0x82 request=0x00 value=0x0000 index=0x0081 length=2"},
      {SetupPacket(0x80, 0x06, 0x0100, 0, 18), std::vector<unsigned char>(18), OS_STS_SUCCESS,
       {18, 1, 0, 2, 0, 0, 0, 64, 0x50, 0x7a, 0x01, 0x5d, 0, 0, 0, 0, 0, 1},
       "control type=0x80 request=0x06 value=0x0100 index=0x0000 length=18"},
      // A request the device does not know stalls.
      {SetupPacket(0xc0, 0x7f, 0x0099, 0, 4), std::vector<unsigned char>(4), OS_STS_FAIL, {},
       "control type=0xc0 request=0x7f value=0x0099 index=0x0000 length=4"},
  };
  // The order of the cases matters, since all run on one open device: the second reads back the
  // three bytes the first one stored at value 0x0010.
  for (const Case& c : acases) {
    // Ioctl takes writable buffers and a read fills them, so the constant table is copied.
    std::vector<unsigned char> vCommand = c.vSetup, vData = c.vData;
    m_ulDone = 99;
    EXPECT_EQ(m_osusb.Ioctl(OS_USBIOCTL_CONTROL, vCommand.data(), vCommand.size(), vData.data(), vData.size(),
                            &m_ulDone, 0),
              c.eossts)
        << c.szTrace;
    // Checked for the stalled request as well: it did reach the device, which then refused it.
    EXPECT_EQ(Count(c.szTrace), 1u) << c.szTrace;
    if (c.eossts != OS_STS_SUCCESS) continue;
    // The top bit of the request type marks a read. There the count bounds the answer, such as 3
    // bytes of the 8 asked for; for a write it is the number of bytes sent.
    if (c.vSetup[0] & 0x80) {
      EXPECT_EQ(std::vector<unsigned char>(vData.begin(), vData.begin() + (long)m_ulDone), c.vAnswer) << c.szTrace;
    } else {
      EXPECT_EQ(m_ulDone, c.vData.size()) << c.szTrace;
    }
  }
  EXPECT_TRUE(m_services.Log().Has("USBCTL:"));
  // A command that holds no setup packet reaches nothing.
  unsigned char au8Short[4] = {0xc0, 0x0c, 0x10, 0};
  // A setup packet has eight bytes, so four are refused before the library is called.
  EXPECT_EQ(m_osusb.Ioctl(OS_USBIOCTL_CONTROL, au8Short, 4, nullptr, 0, &m_ulDone, 0), OS_STS_FAIL);
  // Still the six requests of the table, so the short command added none.
  EXPECT_EQ(Count("control type="), 6u);
}

namespace {

// The same pipes as kOpenDoc without the reset flag, so the open isn't asked to claim the
// interface a second time.
const char kPlainDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe><endpoint>2</endpoint></pipe></osusbopen>";

}  // namespace

TEST_F(OsUsbOnBus, StalledPipeIsClearedAtOpenAndByResetAll) {
  // A crashed session left bulk-in halted; the open re-claims the interface
  // (the description asks for it, there being no halt clearing), which
  // clears it.
  ASSERT_EQ(Open("device 7a50 5d01 R1\nstall 1 81\n"), OS_STS_SUCCESS);
  EXPECT_EQ(Count("halt cleared ep=0x81 (configuration)"), 1u);
  // One claim belongs to every open, the other is the re-claim that clears the halt.
  EXPECT_EQ(Count("openusb_claim_interface"), 2u);
  unsigned char au8[16] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8, 16), OS_STS_SUCCESS);
  // Halted again (SET_FEATURE): reads fail until resetall re-claims.
  std::vector<unsigned char> vHalt = SetupPacket(0x02, 0x03, 0, 0x81, 0);
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_CONTROL, vHalt.data(), 8, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  EXPECT_NE(Io(OS_USBIOCTL_BULKIN, au8, 16), OS_STS_SUCCESS);
  EXPECT_EQ(Count("stalled ep=0x81"), 1u);
  unsigned char u8Reclaim = 1;
  // The command byte 1 asks for the re-claim. The later call without a command skips it, which
  // leaves the pipe halted.
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_RESETALL, &u8Reclaim, 1, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  EXPECT_TRUE(m_services.Log().Has("usb>>> IOCTL_RESET_PIPE is running for the scanlld..."));
  EXPECT_TRUE(m_services.Log().Has("usb>>> ClaimInterface...0 0"));
  EXPECT_EQ(Count("halt cleared ep=0x81 (configuration)"), 2u);
  // Two claims from the open and one from this reset.
  EXPECT_EQ(Count("openusb_claim_interface"), 3u);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8, 16), OS_STS_SUCCESS);
  // Without the legacy interface the halt pass is skipped.
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_CONTROL, vHalt.data(), 8, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_RESETALL, nullptr, 0, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  EXPECT_TRUE(m_services.Log().Has("usb>>> Reset (skipped)...1"));
  // The reset returned success although it was skipped, so only the read shows that the halt is
  // still there.
  EXPECT_NE(Io(OS_USBIOCTL_BULKIN, au8, 16), OS_STS_SUCCESS);
}

TEST_F(OsUsbOnBus, WithTheLegacyInterfaceEachPipesHaltIsCleared) {
  // Must be set before the open, which already clears halts. With it each endpoint is cleared by
  // itself, so neither a re-claim nor the reset flag in the description is needed.
  m_services.Set(OS_CFGTAG_FORCE_USBRESET32, "1");
  testsupport::WriteFile(m_services.Tmp() / "bus", "device 7a50 5d01 R2\nstall 1 81\nstall 1 02\n");
  ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.FindFirstConnected(&m_find, "models"), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(kPlainDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  // No re-claim: each halted endpoint cleared on its own.
  EXPECT_EQ(Count("openusb_claim_interface"), 1u);
  EXPECT_EQ(Count("halt cleared ep=0x81 (usb_clear_halt)"), 1u);
  EXPECT_EQ(Count("halt cleared ep=0x02 (usb_clear_halt)"), 1u);
  unsigned char au8[4] = {1, 2, 3, 4};
  // A write that succeeds proves the halt on 0x02 was really lifted at the open.
  ASSERT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 4), OS_STS_SUCCESS);
  std::vector<unsigned char> vHalt = SetupPacket(0x02, 0x03, 0, 0x02, 0);
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_CONTROL, vHalt.data(), 8, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  EXPECT_NE(Io(OS_USBIOCTL_BULKOUT, au8, 4), OS_STS_SUCCESS);
  // No command byte here: on this route the reset clears the halt without being asked for a
  // re-claim.
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_RESETALL, nullptr, 0, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  EXPECT_EQ(Count("halt cleared ep=0x02 (usb_clear_halt)"), 2u);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 4), OS_STS_SUCCESS);
  // GET_STATUS tells the endpoint is free.
  std::vector<unsigned char> vStatus = SetupPacket(0x82, 0x00, 0, 0x02, 2);
  // Filled with 9 so that the 0 must come from the device; the lowest bit of the first status byte
  // is the halt.
  unsigned char au8Status[2] = {9, 9};
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_CONTROL, vStatus.data(), 8, au8Status, 2, &m_ulDone, 0), OS_STS_SUCCESS);
  EXPECT_EQ(au8Status[0], 0);
}

namespace {

// Interrupt data over a bulk endpoint of a second interface, named by a
// bulk-interrupt pipe (the device's interrupt endpoint is another).
const char kBulkInterruptBus[] =
    "device 7a50 5d01 B1\nendpoint 1 81 bulk 512\nendpoint 1 02 bulk 512\nendpoint 1 84 intr 8\n"
    "endpoint 1 85 bulk 64 1\n";
// Endpoint 133 is 0x85, which the bus file places on interface 1. The two flags, 0x01 and 0x10,
// add up to the 0x11 seen in the dump.
const char kBulkInterruptDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>2</eosusbpipe><endpoint>2</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKINTERRUPT</eosusbpipe><endpoint>133</endpoint>"
    "<flag>OS_USBPIPEFLAGS_PAUSE</flag><flag>OS_USBPIPEFLAGS_BULKINTERRUPT</flag></pipe></osusbopen>";

}  // namespace

// The description names pipe 7, but the open moves the entry onto the interrupt pipe. Callback,
// arm and cancel therefore use the ordinary interrupt codes, and only the library calls underneath
// are bulk transfers.
TEST_F(OsUsbOnBus, InterruptDataComeOverABulkEndpointOfAnotherInterface) {
  testsupport::WriteFile(m_services.Tmp() / "bus", kBulkInterruptBus);
  ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.FindFirstConnected(&m_find, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(kBulkInterruptDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  EXPECT_TRUE(m_services.Log().Has("usb>>> ---------- Interface 1 ----------"));
  // The pipe table's dump: the entry moved onto the interrupt pipe, its flag kept.
  EXPECT_TRUE(m_services.Log().Has("DMP : Pipe:                   ....OS_USBPIPE_INTERRUPT"));
  EXPECT_TRUE(m_services.Log().Has("DMP : Flag:                   ....0x11"));
  InterruptSeen seen;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_INTERRUPT, OS_USBCALLBACK_INTERRUPTDATA, OnInterrupt, &seen),
            OS_STS_SUCCESS);
  unsigned char au8[8] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, 8), OS_STS_SUCCESS);
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(seen.mutex);
      if (!seen.vRecords.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "no interrupt callback";
    std::this_thread::yield();
  }
  // The request is as long as the armed buffer, 8 bytes, and not the endpoint's 64.
  EXPECT_GE(Count("openusb_xfer_aio bulk ep=0x85 len=8"), 1u);
  // The device's real interrupt endpoint, 0x84, is left alone.
  EXPECT_EQ(Count("openusb_xfer_wait intr"), 0u);
  {
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_EQ(seen.vRecords[0].u64Data, 8u);
  }
  EXPECT_EQ(Io(OS_USBIOCTL_CANCELIOINTERRUPT, nullptr, 0), OS_STS_SUCCESS);
  // Closed here because the callback writes to the local seen.
  m_osusb.Close(false, "test", __LINE__);
}

// This bus file lists no endpoints, so the device lacks 0x85. The open fails as a whole instead of
// going on without interrupt data; the 7 in the message is the bulk-interrupt pipe's id.
TEST_F(OsUsbOnBus, BulkInterruptPipeWithoutItsEndpointFailsTheOpen) {
  testsupport::WriteFile(m_services.Tmp() / "bus", "device 7a50 5d01 B2\n");
  ASSERT_EQ(m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.FindFirstConnected(&m_find, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(kBulkInterruptDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  EXPECT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("usb>>> unrecognized pipe...7"));
}

namespace {

const char kLockPipesBus[] =
    "device 7a50 5d01 L1\nendpoint 1 81 bulk 512\nendpoint 1 02 bulk 512\nendpoint 1 84 bulk 512\n"
    "endpoint 1 05 bulk 512\n";
// Endpoint 132 is 0x84, so the lock tasks have a pair of endpoints separate from the data pair
// 0x81 and 0x02.
const char kLockPipesDoc[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>1</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>2</eosusbpipe><endpoint>2</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKIN</eosusbpipe><endpoint>132</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKOUT</eosusbpipe><endpoint>5</endpoint></pipe></osusbopen>";

// Kept outside the fixture because the transport's sleep hook is a plain function pointer and
// can't carry an object.
std::vector<int> s_vWaits;
void RecordWait(int a_iMs) { s_vWaits.push_back(a_iMs); }

// The open of a scanner with lock pipes; the transport's waits recorded.
class OsUsbLockPipes : public OsUsbOnBus {
 protected:
  void SetUp() override {
    // Replaces the transport's sleep, so waits of 1000 ms are recorded and cost no time. The old
    // function is saved because the pointer is global.
    s_vWaits.clear();
    m_pfnSleep = g_pfnOsUsbSleep;
    g_pfnOsUsbSleep = RecordWait;
  }
  // Without this, tests that run later in the same process would no longer wait at all.
  void TearDown() override { g_pfnOsUsbSleep = m_pfnSleep; }
  EOSSTS OpenWith(const std::string& a_strScript) {
    testsupport::WriteFile(m_services.Tmp() / "bus", kLockPipesBus + a_strScript);
    EOSSTS eossts = m_osusb.Init(OS_USBWIRE_USB, nullptr, nullptr, nullptr);
    if (eossts == OS_STS_SUCCESS) eossts = m_osusb.FindFirstConnected(&m_find, "models");
    if (eossts == OS_STS_SUCCESS) eossts = m_osusb.LoadOsUsbOpen(kLockPipesDoc, &m_open);
    m_open.pvHandle = &m_find;
    // An earlier failure is returned unchanged, and the open isn't tried.
    return eossts == OS_STS_SUCCESS ? m_osusb.OpenAndLock(&m_open, true) : eossts;
  }
  void (*m_pfnSleep)(int) = nullptr;
};

}  // namespace

TEST_F(OsUsbLockPipes, FirstTaskAsksForTheInquiryLaterOnesDoNot) {
  ASSERT_EQ(OpenWith(""), OS_STS_SUCCESS);
  // The open itself takes the scanner's lock, so the first task is there before the test asks for
  // one.
  EXPECT_EQ(Count("lock task resourcelock getinquiry=1"), 1u);
  ASSERT_EQ(m_osusb.Unlock(), OS_STS_SUCCESS);
  EXPECT_EQ(Count("lock task resourceunlock"), 1u);
  ASSERT_EQ(m_osusb.Lock(0), OS_STS_SUCCESS);
  // The inquiry data was fetched by the first task, so taking the lock again on the same open
  // device doesn't ask for it.
  EXPECT_EQ(Count("lock task resourcelock getinquiry=0"), 1u);
  // The lock pipes carried the tasks; the data pipes still loop back.
  unsigned char au8[4] = {1, 2, 3, 4}, au8In[4] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_BULKOUT, au8, 4), OS_STS_SUCCESS);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8In, 4), OS_STS_SUCCESS);
  EXPECT_EQ(memcmp(au8, au8In, 4), 0);
}

// Busy is tried three times with a wait between attempts but none after the last, hence 3 tasks
// and 2 waits. A single busy succeeds at the second task. Notowner and an unknown word end the
// open after one task. A granted lock that names another vendor id, 0x1234 here, counts as a lost
// device.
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
    // Emptied for each case, because the task count would otherwise include those of the cases
    // before.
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
    // Unlock tasks aren't counted, as "resourceunlock" doesn't contain this text.
    EXPECT_EQ(Count("lock task resourcelock"), c.sizetTasks) << c.szScript;
    EXPECT_EQ(s_vWaits, c.vWaits) << c.szScript;
    // A refused handshake leaves the device lock file free for others.
    if (c.eossts != OS_STS_SUCCESS) {
      // Tried from another process, which sees the lock as other programs do. osusb still exists
      // at this point, so it was the failed open that released the lock, not the destructor.
      OsChild child({std::string(testsupport::TestBinDir()) + "/os_cosusb_lock_helper", "try", m_services.DeviceFolder(), "L1"});
      EXPECT_EQ(child.ReadLine(), "0") << c.szScript;
    }
  }
  EXPECT_TRUE(m_services.Log().Has("VID/PID mismatch: vid=0x1234/0x7a50"));
}

TEST_F(OsUsbOnBus, DeviceInformationIsTheOpenDevicesDeviceListText) {
  ASSERT_EQ(Open("device 7a50 5d01 INFO7 Maker Scanner\n"), OS_STS_SUCCESS);
  // Without a buffer: the size to give.
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_SCANPROBE, nullptr, 0, nullptr, 0, &m_ulDone, 0), OS_STS_SUCCESS);
  // Asking without a buffer is no error: the count then tells how much room to provide.
  EXPECT_EQ(m_ulDone, 8192u);
  // Filled with 0xff, so the zero that ends the string below must have been written by the call.
  std::vector<unsigned char> v(8192, 0xff);
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_SCANPROBE, nullptr, 0, v.data(), v.size(), &m_ulDone, 0), OS_STS_SUCCESS);
  const std::string str((const char*)v.data());
  // The count includes the terminating zero.
  EXPECT_EQ(m_ulDone, str.size() + 1);
  EXPECT_NE(str.find("INFO7"), std::string::npos) << str;
  // The device element at the left margin, its children one level in.
  EXPECT_EQ(str.rfind("<device>", 0), 0u) << str;
  // The group is the name that Open gave to the search.
  EXPECT_NE(str.find("\n\t<group>models</group>"), std::string::npos) << str;
  EXPECT_NE(str.find("\n\t\t<vid>0x7a50</vid>"), std::string::npos) << str;
  EXPECT_NE(str.find("\n</device>"), std::string::npos) << str;
  EXPECT_TRUE(m_services.Log().Has("GetScanprobe: <"));
}
