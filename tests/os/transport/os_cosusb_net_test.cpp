// A scanner on the network, driven as a device library drives it through
// COsUsb: the stand-in network scanner (a separate process on 127.0.0.1)
// answers the lock task, reports its pipes and serves framed messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testpaths.h"
#include "testsupport.h"
#include "os_cosusb_fixture.h"
#include "os_cosusb_impl.h"
#include "os_oschild.h"

namespace {

const char kNetOpenDoc[] =
    "<osusbopen>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKIN</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKOUT</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_IMAGEFRONT</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_INTERRUPT</eosusbpipe><flag>OS_USBPIPEFLAGS_PAUSE</flag></pipe>"
    "</osusbopen>";

int s_iSleeps = 0;
void CountSleep(int) { s_iSleeps++; }

// What the callbacks saw (written on the reader's thread).
struct Seen {
  std::mutex mutex;
  std::vector<OsUsbCallback> vRecords;
  std::vector<std::vector<unsigned char>> vData;
  size_t Size() {
    std::lock_guard<std::mutex> guard(mutex);
    return vRecords.size();
  }
};

EOSSTS OnCallback(void* a_pv) {
  OsUsbCallback* p = (OsUsbCallback*)a_pv;
  Seen* pseen = (Seen*)p->pvArgument;
  std::lock_guard<std::mutex> guard(pseen->mutex);
  pseen->vRecords.push_back(*p);
  const unsigned char* pu8 = (const unsigned char*)p->pvData;
  pseen->vData.emplace_back(pu8, pu8 + (pu8 ? p->u64Data : 0));
  return OS_STS_SUCCESS;
}


class OsUsbOnNet : public ::testing::Test {
 protected:
  OsUsbOnNet() : m_services(1) {
    const std::string strHome = m_services.Tmp() / "home";
    m_services.Set(OS_CFGTAG_HOMEDIRECTORY, (m_strHome = strHome).c_str());
    std::filesystem::create_directories(strHome + "/openusb");
    std::filesystem::copy_file(testsupport::PeerOpenusb(), strHome + "/openusb/libopenusb.so");
    chmod((strHome + "/openusb").c_str(), 0755);
    chmod((strHome + "/openusb/libopenusb.so").c_str(), 0755);
    m_pfnSleep = g_pfnOsUsbSleep;
    g_pfnOsUsbSleep = CountSleep;
    s_iSleeps = 0;
  }
  ~OsUsbOnNet() override {
    m_osusb.Close(false, "test", __LINE__);
    g_pfnOsUsbSleep = m_pfnSleep;
  }
  // Starts the scanner with a script and fills the found-device record.
  void Start(const std::string& a_strScript) {
    testsupport::WriteFile(m_services.Tmp() / "script", a_strScript);
    const std::string strPorts = m_services.Tmp() / "ports";
    m_pchild.reset(new OsChild({testsupport::PeerNetscanner(), m_services.Tmp() / "script", strPorts, Trace()}));
    ASSERT_TRUE(testsupport::PollUntil([&] { return std::filesystem::exists(strPorts); }));
    int iOut = 0, iIn = 0;
    ASSERT_EQ(sscanf(testsupport::ReadFile(strPorts).c_str(), "lockout %d\nlockin %d", &iOut, &iIn), 2);
    m_find = OsUsbFind{};
    m_find.eosusbwire = OS_USBWIRE_ETHER;
    m_find.lVid = kTestVid;
    m_find.lPid = kTestPid;
    m_find.eosusbconnection = OS_USBCONNECTION_CONNECTED;
    snprintf(m_find.szGroup, sizeof(m_find.szGroup), "models");
    snprintf(m_find.szSerialNumber, sizeof(m_find.szSerialNumber), "NET1");
    snprintf(m_find.szAddress, sizeof(m_find.szAddress), "127.0.0.1");
    snprintf(m_find.szLockPortOut, sizeof(m_find.szLockPortOut), "%d", iOut);
    snprintf(m_find.szLockPortIn, sizeof(m_find.szLockPortIn), "%d", iIn);
    m_iLockPortOut = iOut;
  }
  EOSSTS Open(const std::string& a_strScript) {
    Start(a_strScript);
    EOSSTS eossts = m_osusb.Init(OS_USBWIRE_ETHER, nullptr, nullptr, nullptr);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if ((eossts = m_osusb.LoadOsUsbOpen(kNetOpenDoc, &m_open)) != OS_STS_SUCCESS) return eossts;
    m_open.pvHandle = &m_find;
    return m_osusb.OpenAndLock(&m_open, true);
  }
  std::string Trace() const { return m_services.Tmp() / "trace"; }
  size_t Count(const std::string& a_str) const {
    const std::string strTrace = testsupport::ReadFile(Trace());
    size_t n = 0;
    for (size_t i = strTrace.find(a_str); i != std::string::npos; i = strTrace.find(a_str, i + 1)) n++;
    return n;
  }
  EOSSTS Io(EOSUSBIOCTL a_code, unsigned char* a_pu8, unsigned long a_ul) {
    m_ulDone = 99;
    return m_osusb.Ioctl(a_code, nullptr, 0, a_pu8, a_ul, &m_ulDone, 0);
  }
  EOSSTS Send(const std::string& a_str) {
    return Io(OS_USBIOCTL_BULKOUT, (unsigned char*)const_cast<char*>(a_str.data()), a_str.size());
  }
  // A bulk-in read of at most a_sizet bytes: what came, or the status.
  std::string Receive(size_t a_sizet) {
    std::vector<unsigned char> v(a_sizet);
    const EOSSTS eossts = Io(OS_USBIOCTL_BULKIN, v.data(), v.size());
    return eossts == OS_STS_SUCCESS ? std::string((char*)v.data(), m_ulDone) : "status " + std::to_string(eossts);
  }
  // The waits for a socket to have bytes, so far (each is traced).
  size_t Waits() const {
    const std::string strLog = m_services.Log().Text();
    size_t n = 0;
    for (size_t i = strLog.find(kWait); i != std::string::npos; i = strLog.find(kWait, i + 1)) n++;
    return n;
  }
  static constexpr const char* kWait = ">>> socket Select(read,";

  UsbServices m_services;
  std::string m_strHome;
  void (*m_pfnSleep)(int) = nullptr;
  std::unique_ptr<OsChild> m_pchild;
  COsUsb m_osusb;
  OsUsbFind m_find{};
  OsUsbOpen m_open{};
  unsigned long m_ulDone = 0;
  int m_iLockPortOut = 0;
};

}  // namespace

TEST_F(OsUsbOnNet, MessagesCarryTheHeaderAndTheLockId) {
  ASSERT_EQ(Open("lockid 77\npipes interrupt bulkout imagefront bulkin\n"), OS_STS_SUCCESS);
  // The first lock task asks for the inquiry; the pipes are connected in the
  // order of the reply, after the two lock pipes.
  EXPECT_EQ(Count("lock inquiry=1 status=success"), 1u);
  const std::string strTrace = testsupport::ReadFile(Trace());
  const size_t aAt[] = {strTrace.find("accept lockout"), strTrace.find("accept lockin"),
                        strTrace.find("accept interrupt"), strTrace.find("accept bulkout"),
                        strTrace.find("accept imagefront"), strTrace.find("accept bulkin")};
  for (size_t i = 1; i < sizeof(aAt) / sizeof(aAt[0]); i++) EXPECT_LT(aAt[i - 1], aAt[i]) << strTrace;
  // 10 data bytes go as 26: total, version 1, header size 16, 0, lock id 77.
  ASSERT_EQ(Send("0123456789"), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 10u);
  unsigned char au8[64] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8, sizeof(au8)), OS_STS_SUCCESS);
  EXPECT_EQ(m_ulDone, 10u);
  EXPECT_EQ(std::string((char*)au8, 10), "0123456789");
  EXPECT_EQ(Count("frame bulkout 26 1a0000000100100000000000" "4d000000"), 1u) << testsupport::ReadFile(Trace());
  EXPECT_EQ(Count("badlockid"), 0u);
  // A normal close unlocks the scanner and frees the pipes.
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_EQ(Count("unlock"), 1u);
  EXPECT_TRUE(testsupport::PollUntil([&] { return Count("closed bulkin") == 1 && Count("closed lockout") == 1; }))
      << testsupport::ReadFile(Trace());
}

TEST_F(OsUsbOnNet, TheLockHandshakeFollowsTheScannersAnswers) {
  struct Case {
    const char* szScript;
    EOSSTS eossts;
    size_t nTasks;  // lock tasks the scanner saw
  };
  const Case acase[] = {
      {"lock busy\nlock busy\nlock busy\n", OS_STS_BUSY, 3},
      {"lock busy\nlock busy\n", OS_STS_SUCCESS, 3},
      {"lock waking 5 3\n", OS_STS_SUCCESS, 2},
      {"lock waking 6 3\n", OS_STS_BUSY, 1},
      {"vid 1111\n", OS_STS_DISCONNECTED, 1},
      {"lock notowner\n", (EOSSTS)16, 1},
      {"refuse bulkin\n", OS_STS_BUSY, 1},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szScript);
    std::filesystem::remove(Trace());
    std::filesystem::remove(m_services.Tmp() / "ports");
    COsUsb osusb;
    Start(c.szScript);
    ASSERT_EQ(osusb.Init(OS_USBWIRE_ETHER, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
    OsUsbOpen open{};
    ASSERT_EQ(osusb.LoadOsUsbOpen(kNetOpenDoc, &open), OS_STS_SUCCESS);
    open.pvHandle = &m_find;
    EXPECT_EQ(osusb.OpenAndLock(&open, true), c.eossts);
    EXPECT_EQ(Count("lock inquiry="), c.nTasks) << testsupport::ReadFile(Trace());
    // A refused lock leaves no lock file byte held.
    if (c.eossts != OS_STS_SUCCESS) {
      EXPECT_EQ(COsUsb::IsBusy(m_services.DeviceFolder().c_str()), 0);
    }
    osusb.Close(false, "test", __LINE__);
    m_pchild.reset();
  }
}

TEST_F(OsUsbOnNet, AnotherProcesssHandshakeHoldsThePingLockAndOrdersOurs) {
  const std::string strShared = m_services.Tmp() / "shared";
  m_services.Set(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strShared.c_str());
  m_services.Set(OS_CFGTAG_FORCE_NETPINGLOCKTIMEOUT, "30");
  // Another process is in its handshake: it holds the ping lock.
  std::unique_ptr<OsChild> pother(
      new OsChild({std::string(testsupport::TestBinDir()) + "/os_cosusb_lock_helper", "ping", strShared, "-"}));
  ASSERT_EQ(pother->ReadLine(), "held");
  EXPECT_EQ(Open(""), OS_STS_BUSY);
  EXPECT_TRUE(m_services.Log().Has("usb>>> COsUsbImpl::DeviceLock: ping failed, we're changing this to a busy...4"));
  // Nothing reached the scanner meanwhile, and no lock is left held.
  EXPECT_EQ(Count("lock inquiry="), 0u);
  EXPECT_EQ(COsUsb::IsBusy(m_services.DeviceFolder().c_str()), 0);
  // Its handshake over, ours goes through, and leaves the ping lock free.
  pother.reset();
  m_open = OsUsbOpen{};
  ASSERT_EQ(m_osusb.LoadOsUsbOpen(kNetOpenDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(m_osusb.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  EXPECT_EQ(Count("lock inquiry="), 1u);
  EXPECT_TRUE(std::filesystem::exists(strShared + "/zpscannerservice/ping/lock"));
  OsChild again({std::string(testsupport::TestBinDir()) + "/os_cosusb_lock_helper", "ping", strShared, "-"});
  EXPECT_EQ(again.ReadLine(), "held");
}

TEST_F(OsUsbOnNet, AReportedPortOutsideTheRangeLeavesItsPipeUnused) {
  ASSERT_EQ(Open("port bulkout 70000\n"), OS_STS_SUCCESS);
  EXPECT_EQ(Count("accept bulkout"), 0u);
  EXPECT_EQ(Count("accept bulkin"), 1u);
}

// A scanner asking for a read time-out of days gets the bound: the bulk-in
// pipe waits 300 s at most (the time-out read back), and the clamp is logged.
TEST_F(OsUsbOnNet, AHugeReadTimeOutOfTheScannerIsClamped) {
  ASSERT_EQ(Open("readtimeout 4000000\n"), OS_STS_SUCCESS);
  uint32_t u32 = 0;
  ASSERT_EQ(Io(OS_USBIOCTL_TIMEOUTBULKIN, (unsigned char*)&u32, sizeof(u32)), OS_STS_SUCCESS);
  EXPECT_EQ(u32, 300000u);
  EXPECT_TRUE(m_services.Log().Has("readtimeout 4000000 s clamped to 300 s"));
}

TEST_F(OsUsbOnNet, AMessageLongerThanTheBufferIsReadInPieces) {
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  ASSERT_EQ(Send("!send 100"), OS_STS_SUCCESS);
  unsigned char au8[40];
  const unsigned long aulExpect[] = {40, 40, 20};
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8, sizeof(au8)), OS_STS_SUCCESS);
    EXPECT_EQ(m_ulDone, aulExpect[i]);
    EXPECT_EQ(au8[0], (unsigned char)(40 * i));
  }
  EXPECT_TRUE(m_services.Log().Has("usb>>> size error, request greater than available...40 >= 20"));
  // The stream goes on with the next message.
  ASSERT_EQ(Send("abc"), OS_STS_SUCCESS);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8, sizeof(au8)), OS_STS_SUCCESS);
  EXPECT_EQ(std::string((char*)au8, m_ulDone), "abc");
}

// A reply (header and data in one segment) is read with one wait for the
// socket; messages that came with it are read with none. The bytes on the
// wire are the same as ever.
TEST_F(OsUsbOnNet, AReplyTakesOneWaitAndWhatCameWithItNone) {
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  ASSERT_EQ(Send("0123456789"), OS_STS_SUCCESS);
  size_t sizetWaits = Waits();
  EXPECT_EQ(Receive(64), "0123456789");
  EXPECT_EQ(Waits(), sizetWaits + 1);
  EXPECT_EQ(Count("frame bulkout 26 1a0000000100100000000000" "4d000000"), 1u) << testsupport::ReadFile(Trace());
  // Three messages in one segment, the second read in two pieces.
  ASSERT_EQ(Send("!send 5 3"), OS_STS_SUCCESS);
  sizetWaits = Waits();
  EXPECT_EQ(Receive(64), std::string("\x00\x01\x02\x03\x04", 5));
  EXPECT_EQ(Waits(), sizetWaits + 1);
  EXPECT_EQ(Receive(3), "\x05\x06\x07");
  EXPECT_EQ(Receive(64), "\x08\x09");
  EXPECT_EQ(Receive(64), "\x0a\x0b\x0c\x0d\x0e");
  EXPECT_EQ(Waits(), sizetWaits + 1);
}

// A scanner that sends its replies a byte at a time: every read still
// gets its whole message, and the one behind it starts clean.
TEST_F(OsUsbOnNet, RepliesComingAByteAtATimeAreReadWhole) {
  ASSERT_EQ(Open("dribble bulkin\n"), OS_STS_SUCCESS);
  ASSERT_EQ(Send("0123456789"), OS_STS_SUCCESS);
  EXPECT_EQ(Receive(64), "0123456789");
  ASSERT_EQ(Send("!send 3 2"), OS_STS_SUCCESS);
  EXPECT_EQ(Receive(64), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(Receive(64), "\x03\x04\x05");
  ASSERT_EQ(Send("abc"), OS_STS_SUCCESS);
  EXPECT_EQ(Receive(2), "ab");
  EXPECT_EQ(Receive(2), "c");
}

// A scanner that ends the pipe in the middle of a message: the read fails
// as a lost connection at once, not after the pipe's time-out.
TEST_F(OsUsbOnNet, APipeEndedInTheMiddleOfAMessageIsALostConnectionAtOnce) {
  ASSERT_EQ(Open("stall bulkin HALF\n"), OS_STS_SUCCESS);
  int32_t i32Timeout = 60000;
  ASSERT_EQ(m_osusb.Ioctl(OS_USBIOCTL_TIMEOUTBULKIN, (unsigned char*)&i32Timeout, sizeof(i32Timeout), nullptr, 0,
                          nullptr, 0),
            OS_STS_SUCCESS);
  ASSERT_EQ(Send("HALF5678"), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("stall bulkin 20 of 24") == 1; }));
  ASSERT_EQ(Send("!drop bulkin"), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("drop bulkin") == 1; }));
  const auto tStart = std::chrono::steady_clock::now();
  EXPECT_EQ(Receive(64), "status 7");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
  EXPECT_LT(ms, 30000);  // half the time-out: guards against a hang
  EXPECT_TRUE(m_services.Log().Has("usbpnp>>> looks like we've lost the connection..."));
}

TEST_F(OsUsbOnNet, RequestsWithoutATransferAnswerAtOnce) {
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  unsigned char au8[8] = {};
  EXPECT_EQ(Io(OS_USBIOCTL_CONTROL, au8, 8), OS_STS_FAIL);
  struct Case {
    EOSUSBIOCTL code;
    unsigned long ulSize;
    uint64_t u64;
  };
  const Case acase[] = {{OS_USBIOCTL_GETCHUNKSIZECONTROL, 4, 4096}, {OS_USBIOCTL_GETCHUNKSIZEINTERRUPT, 8, 8},
                        {OS_USBIOCTL_GETCHUNKSIZEBULKIN, 8, 0x100000}};
  for (const Case& c : acase) {
    uint64_t u64 = 0;
    ASSERT_EQ(Io(c.code, (unsigned char*)&u64, c.ulSize), OS_STS_SUCCESS);
    EXPECT_EQ(u64, c.u64);
    EXPECT_EQ(m_ulDone, c.ulSize);
  }
  // Ping: no attempt answers at once; the scanner's lock-out port answers.
  char szAddress[64] = "x";
  EXPECT_EQ(COsUsb::Ping("127.0.0.1", 1, 1, 0, 1000, nullptr, szAddress, sizeof(szAddress), false,
                         OS_SOCKETTLS_OFF, ""), 1);
  EXPECT_STREQ(szAddress, "");
  EXPECT_EQ(COsUsb::Ping("127.0.0.1", m_iLockPortOut, 0, 1, 1000, nullptr, szAddress, sizeof(szAddress), false,
                         OS_SOCKETTLS_OFF, ""), 1);
  EXPECT_STREQ(szAddress, "127.0.0.1");
  EXPECT_TRUE(testsupport::PollUntil([&] { return Count("echo lockout ping") == 1; }));
}

TEST_F(OsUsbOnNet, MalformedHeadersAreALostConnection) {
  struct Case {
    const char* szKind;
    EOSSTS eossts;
    unsigned long ulDone;
  };
  const Case acase[] = {{"version", OS_STS_DISCONNECTED, 0}, {"small", OS_STS_DISCONNECTED, 0},
                        {"under", OS_STS_DISCONNECTED, 0},   {"huge", OS_STS_DISCONNECTED, 0},
                        {"extra", OS_STS_SUCCESS, 8}};
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szKind);
    ASSERT_EQ(Send(std::string("!bad ") + c.szKind), OS_STS_SUCCESS);
    unsigned char au8[16];
    memset(au8, 0xee, sizeof(au8));
    EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, au8, 8), c.eossts);
    EXPECT_EQ(m_ulDone, c.ulDone);
    EXPECT_EQ(au8[8], 0xee);  // nothing past the request
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_EQ(au8[7], 7);
    }
  }
}

TEST_F(OsUsbOnNet, ADroppedPipeIsReportedAndALaterTransferReconnects) {
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  Seen seen;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_PIPELAST, OS_USBCALLBACK_CONNECTIONCHANGED, OnCallback, &seen),
            OS_STS_SUCCESS);
  ASSERT_EQ(Send("!drop bulkin"), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("drop bulkin") == 1; }));
  unsigned char au8[16];
  EXPECT_EQ(Io(OS_USBIOCTL_BULKIN, au8, sizeof(au8)), OS_STS_DISCONNECTED);
  ASSERT_EQ(seen.Size(), 1u);
  EXPECT_EQ(seen.vRecords[0].eosusbconnection, (uint32_t)OS_USBCONNECTION_NOTCONNECTED);
  // The next transfer locks again (without the inquiry) and reopens the pipes.
  ASSERT_EQ(Send("again"), OS_STS_SUCCESS);
  ASSERT_EQ(Io(OS_USBIOCTL_BULKIN, au8, sizeof(au8)), OS_STS_SUCCESS);
  EXPECT_EQ(std::string((char*)au8, m_ulDone), "again");
  ASSERT_EQ(seen.Size(), 2u);
  EXPECT_EQ(seen.vRecords[1].eosusbconnection, (uint32_t)OS_USBCONNECTION_CONNECTED);
  EXPECT_EQ(Count("lock inquiry=0 status=success"), 1u);
  EXPECT_EQ(Count("accept bulkin"), 2u);
}

TEST_F(OsUsbOnNet, InterruptMessagesReachTheCallbackCutToTheirBuffer) {
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  Seen seen;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_INTERRUPT, OS_USBCALLBACK_INTERRUPTDATA, OnCallback, &seen),
            OS_STS_SUCCESS);
  unsigned char au8[8] = {};
  // An arm without a buffer is refused, and the reader waits on.
  EXPECT_EQ(Io(OS_USBIOCTL_INTERRUPT, nullptr, 0), OS_STS_FAIL);
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, sizeof(au8)), OS_STS_SUCCESS);
  EXPECT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, sizeof(au8)), OS_STS_FAIL);
  // 20 bytes into an 8-byte buffer: 8 delivered, the rest dropped; the next
  // message starts clean.
  ASSERT_EQ(Send("!interrupt 20"), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return seen.Size() == 1; }));
  ASSERT_EQ(Send("!interrupt 3"), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return seen.Size() == 2; }));
  {
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_EQ(seen.vRecords[0].u64Size, 400u);
    EXPECT_EQ(seen.vRecords[0].eosusbpipe, (uint32_t)OS_USBPIPE_INTERRUPT);
    EXPECT_EQ(seen.vRecords[0].eosusbcallback, 1u);
    EXPECT_EQ(seen.vData[0], (std::vector<unsigned char>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(seen.vData[1], (std::vector<unsigned char>{0, 1, 2}));
  }
  // Closed while the reader waits.
  m_osusb.Close(false, "test", __LINE__);
  EXPECT_TRUE(m_services.Log().Has("usb>>> InterruptThread exiting..."));
}

// A message the scanner queued for a pipe while it was not connected goes
// out right behind the pipe's echo: the echo check takes only the echo, and
// the message reaches the interrupt callback whole.
TEST_F(OsUsbOnNet, AMessageRightBehindTheEchoIsKeptForThePipe) {
  ASSERT_EQ(Open(""), OS_STS_SUCCESS);
  ASSERT_EQ(Send("!drop interrupt"), OS_STS_SUCCESS);
  ASSERT_EQ(Send("!interrupt 5"), OS_STS_SUCCESS);
  ASSERT_EQ(Send("!drop bulkin"), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("drop bulkin") == 1; }));
  EXPECT_EQ(Receive(16), "status 7");
  // The next transfer connects the pipes again; the interrupt pipe's echo
  // comes with the queued message behind it.
  ASSERT_EQ(Send("again"), OS_STS_SUCCESS);
  EXPECT_EQ(Receive(16), "again");
  ASSERT_TRUE(testsupport::PollUntil([&] { return Count("send interrupt 21") == 1; }));
  Seen seen;
  ASSERT_EQ(m_osusb.RegisterCallback(OS_USBPIPE_INTERRUPT, OS_USBCALLBACK_INTERRUPTDATA, OnCallback, &seen),
            OS_STS_SUCCESS);
  unsigned char au8[8] = {};
  ASSERT_EQ(Io(OS_USBIOCTL_INTERRUPT, au8, sizeof(au8)), OS_STS_SUCCESS);
  ASSERT_TRUE(testsupport::PollUntil([&] { return seen.Size() >= 1; }));
  std::lock_guard<std::mutex> guard(seen.mutex);
  EXPECT_EQ(seen.vRecords[0].u32Final, 0u);
  EXPECT_EQ(seen.vData[0], (std::vector<unsigned char>{0, 1, 2, 3, 4}));
}

TEST(OsUsbNames, LookupsTakeOnlyHostNamesAndAddresses) {
  UsbServices services(1);
  struct Case {
    const char* szHost;
    EOSSTS eossts;
    const char* szAddress;
  };
  const Case acase[] = {{"127.0.0.1", OS_STS_SUCCESS, "127.0.0.1"},
                        {"localhost", OS_STS_SUCCESS, "127.0.0.1"},
                        {"127.0.0.1]]><x>", OS_STS_BADARG, ""},
                        {"", OS_STS_BADARG, ""}};
  for (const Case& c : acase) {
    char szAddress[64] = "x";
    EXPECT_EQ(COsUsb::DnsLookup(c.szHost, szAddress, sizeof(szAddress)), c.eossts) << c.szHost;
    EXPECT_STREQ(szAddress, c.szAddress) << c.szHost;
  }
  char szName[32] = "x";
  EXPECT_EQ(COsUsb::GetDnsName("127.0.0.1", OS_USBWIRE_ETHER, "", szName, sizeof(szName), OS_SOCKETTLS_OFF),
            OS_STS_FAIL);
  EXPECT_STREQ(szName, "");
  // A static-IP discovery: a host that would break the device-list text is
  // refused; without static-IP templates nothing is found.
  COsUsb osusb;
  char szList[256] = "x";
  EXPECT_EQ(osusb.DiscoverStaticipModel("1.2.3.4]]></ipdns>", "5000", "5001", "0", szList, sizeof(szList)),
            OS_STS_SUCCESS);
  EXPECT_STREQ(szList, "");
  EXPECT_TRUE(services.Log().Has("usbpnp>>> DiscoverStaticipModel: refused host...<1.2.3.4]]></ipdns>>"));
  EXPECT_EQ(osusb.DiscoverStaticipModel("127.0.0.1", "5000", "5001", "0", szList, sizeof(szList)), OS_STS_SUCCESS);
  EXPECT_STREQ(szList, "");
  EXPECT_TRUE(services.Log().Has("upbpnp>>> DiscoverStaticipModel: no staticip's found..."));
}

TEST_F(OsUsbOnNet, APnpListChangeAndAReopenFollowTheDevice) {
  Start("");
  COsUsbImpl impl;
  ASSERT_TRUE(impl.Constructor(nullptr, false, OS_USBMONITORMODE_NONE));
  ASSERT_EQ(impl.Init(OS_USBWIRE_ETHER | OS_USBWIRE_WIFI, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(impl.LoadOsUsbOpen(kNetOpenDoc, &m_open), OS_STS_SUCCESS);
  m_open.pvHandle = &m_find;
  ASSERT_EQ(impl.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
  Seen seen;
  ASSERT_EQ(impl.RegisterCallback(OS_USBPIPE_PIPELAST, OS_USBCALLBACK_CONNECTIONCHANGED, (void*)OnCallback, &seen),
            OS_STS_SUCCESS);
  auto transfer = [&impl](const char* a_sz) {
    unsigned long ulDone = 0;
    std::string str = a_sz;
    if (impl.IoctlSocket(OS_USBIOCTL_BULKOUT, nullptr, 0, (unsigned char*)&str[0], str.size(), &ulDone, false, 0))
      return std::string("write failed");
    unsigned char au8[32];
    if (impl.IoctlSocket(OS_USBIOCTL_BULKIN, nullptr, 0, au8, sizeof(au8), &ulDone, false, 0))
      return std::string("read failed");
    return std::string((char*)au8, ulDone);
  };
  // The probe does not list the device on line: it is disconnected and its
  // lock released until it is seen again; a transfer reconnects it.
  EXPECT_EQ(impl.MonitorPnpList(nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(seen.Size(), 1u);
  EXPECT_EQ(seen.vRecords[0].eosusbconnection, (uint32_t)OS_USBCONNECTION_NOTCONNECTED);
  EXPECT_EQ(impl.IsDeviceLocked(), 0);
  EXPECT_TRUE(impl.m_p->blRelockOnReturn);
  EXPECT_EQ(transfer("one"), "one");
  ASSERT_EQ(seen.Size(), 2u);
  EXPECT_EQ(seen.vRecords[1].eosusbconnection, (uint32_t)OS_USBCONNECTION_CONNECTED);
  // Found again on another wire: rebuilt and opened again, reported gone
  // and back; the lock the open took is released, a transfer takes it again.
  OsUsbFind find = m_find;
  find.eosusbwire = OS_USBWIRE_WIFI;
  EXPECT_EQ(impl.Reopen(&find), OS_STS_SUCCESS);
  ASSERT_EQ(seen.Size(), 4u);
  EXPECT_EQ(seen.vRecords[2].eosusbconnection, (uint32_t)OS_USBCONNECTION_NOTCONNECTED);
  EXPECT_EQ(seen.vRecords[3].eosusbconnection, (uint32_t)OS_USBCONNECTION_CONNECTED);
  EXPECT_EQ(impl.m_p->posusbinfo->osusbfind.eosusbwire, (uint32_t)OS_USBWIRE_WIFI);
  EXPECT_EQ(impl.IsDeviceLocked(), 0);
  EXPECT_EQ(transfer("two"), "two") << testsupport::ReadFile(Trace());
  EXPECT_EQ(impl.IsDeviceLocked(), 1);
  impl.Destructor();
}

// A probe client (a monitor mode) follows its open network device through
// the PnP slot file: a change the probe does not find the device in
// disconnects it and releases its lock; the object's end stops the watch.
// Inside the scanner service, which follows every scanner itself, and in
// plain device use, no watch is started.
TEST_F(OsUsbOnNet, InAMonitorModeTheOpenDeviceFollowsThePnpList) {
  // The store keeps the text's address.
  static std::string s_strShared;
  const std::string& strShared = s_strShared = m_services.Tmp() / "shared";
  const std::string strPnpList = strShared + "/pnp.list";
  std::filesystem::create_directories(strShared);
  testsupport::WriteFile(strPnpList, "<devicelist></devicelist>");
  m_services.Set(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strShared.c_str());
  Start("");
  struct Case {
    EOSUSBMONITORMODE eosusbmonitormode;
    const char* szApplication;
    bool blWatch;
  } const acase[] = {{OS_USBMONITORMODE_PROBE, "scanapp", true},
                     {OS_USBMONITORMODE_PROBE, "ZpScannerService", false},
                     {OS_USBMONITORMODE_NONE, "scanapp", false}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szApplication + std::to_string((int)c.eosusbmonitormode));
    m_services.Set(OS_CFGTAG_APPLICATION, c.szApplication);
    COsUsbImpl impl;
    ASSERT_TRUE(impl.Constructor(nullptr, false, c.eosusbmonitormode));
    if (c.eosusbmonitormode != OS_USBMONITORMODE_NONE) {
      ASSERT_TRUE(impl.MonitorCreate(c.eosusbmonitormode, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, false));
    }
    ASSERT_TRUE(impl.CreateProbe(nullptr, false));
    ASSERT_EQ(impl.Init(OS_USBWIRE_ETHER | OS_USBWIRE_WIFI, nullptr, nullptr, nullptr), OS_STS_SUCCESS);
    ASSERT_EQ(impl.LoadOsUsbOpen(kNetOpenDoc, &m_open), OS_STS_SUCCESS);
    m_open.pvHandle = &m_find;
    const size_t sizetUnlocks = Count("unlock");
    ASSERT_EQ(impl.OpenAndLock(&m_open, true), OS_STS_SUCCESS);
    Seen seen;
    ASSERT_EQ(impl.RegisterCallback(OS_USBPIPE_PIPELAST, OS_USBCALLBACK_CONNECTIONCHANGED, (void*)OnCallback, &seen),
              OS_STS_SUCCESS);
    EXPECT_EQ(impl.m_p->blPnpListMonitorStarted, c.blWatch);
    if (c.blWatch) {
      testsupport::WriteFile(strPnpList, "<devicelist>\n</devicelist>");
      ASSERT_TRUE(testsupport::PollUntil([&] { return seen.Size() == 1; }));
      EXPECT_EQ(seen.vRecords[0].eosusbconnection, (uint32_t)OS_USBCONNECTION_NOTCONNECTED);
      EXPECT_TRUE(testsupport::PollUntil([&] { return Count("unlock") == sizetUnlocks + 1; }));
    }
    impl.Destructor();
    // A change after the end reaches nobody (a watch left behind would run
    // on the freed object).
    testsupport::WriteFile(strPnpList, "<devicelist></devicelist>");
    EXPECT_LE(seen.Size(), 1u);
  }
}
