// os_cosstaticip_test.cpp: the static IP monitor thread against the network
// scanner stand-in (peers/netscanner: its lock ports, and its HTTP interface
// when it serves one): probing switched off, a scanner that answers but
// cannot be identified, one served through another wire, and (over HTTP)
// added, a mismatching identity, removed. The waits go through a clock the
// test steps.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosstaticip.h"
#include "os_costhread.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// The tests run COsStaticip's monitor on a real thread against a scanner child process, and decide
// themselves how far that thread gets. StepWait replaces the monitor's wait function: it logs each
// wait and blocks until s_iAllowed reaches that wait's number, while Report stores what the
// monitor announces. These variables are shared between the threads under s_mutex. A test starts
// the scanner first, since StaticRecord copies its ports, then fills the lists, starts the thread
// and steps it with Release or Cycle.
std::mutex s_mutex;
std::condition_variable s_cv;
std::vector<int> s_vWaits;
int s_iAllowed = 0;
std::vector<OsUsbFind> s_vReports;

// The thread's waits: each is recorded and lasts until the test allows one
// more (or the thread is stopped).
void StepWait(COsThread* a_posthread, int a_iMilliseconds) {
  std::unique_lock<std::mutex> lock(s_mutex);
  s_vWaits.push_back(a_iMilliseconds);
  s_cv.notify_all();
  // The count after the push is this wait's own number, starting at 1. The first wait blocks while
  // 1 > 0 and ends once Release has set s_iAllowed to 1.
  const size_t sizetWait = s_vWaits.size();
  // A stop command does not signal s_cv, so the loop wakes every 5 ms to look at GetCommand. While
  // it sleeps the mutex is free, which lets Waits and Release in.
  while ((int)sizetWait > s_iAllowed && a_posthread->GetCommand() == OS_THREADCMD_NONE)
    s_cv.wait_for(lock, std::chrono::milliseconds(5));
}
void Report(OsUsbFind* a_posusbfind, void*) {
  std::lock_guard<std::mutex> lock(s_mutex);
  // A copy is kept, so tests can read the record after the callback has returned.
  s_vReports.push_back(*a_posusbfind);
  s_cv.notify_all();
}
size_t Waits() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_vWaits.size();
}
size_t Reports() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_vReports.size();
}

class Staticip : public ::testing::Test {
 protected:
  Staticip() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETSTATICIPRETRIES, "1");
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETSTATICIPRETRYTIMEOUT, "2000");
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_APISCANNERSTATUSTIMEOUT, "5000");
    m_pfnWaitOld = COsStaticip::s_pfnWait;
    COsStaticip::s_pfnWait = StepWait;
    // These globals outlive each fixture; left-over waits or permissions would let the next test's
    // thread run ahead.
    s_vWaits.clear();
    s_vReports.clear();
    s_iAllowed = 0;
  }
  ~Staticip() override {
    // The thread has to be gone before the wait function is put back, since it may still be
    // blocked in StepWait.
    StopThread();
    COsStaticip::s_pfnWait = m_pfnWaitOld;
    COsStaticip::s_iHttpPort = 0;
    if (m_pchild) m_pchild->CloseInput();
  }
  // Starts the scanner stand-in; false when it serves no HTTP interface.
  bool StartScanner(const std::string& a_strScript) {
    testsupport::WriteFile(m_tmp / "script", a_strScript);
    const std::string strPorts = m_tmp / "ports";
    m_pchild.reset(new OsChild({testsupport::PeerNetscanner(), m_tmp / "script", strPorts, m_tmp / "trace"}));
    // The child writes its ports to a file, so the test polls for the text before parsing it.
    EXPECT_TRUE(testsupport::PollUntil([&] { return testsupport::ReadFile(strPorts).find("lockin") != std::string::npos; }));
    const std::string strPortsText = testsupport::ReadFile(strPorts);
    sscanf(strPortsText.c_str(), "lockout %d\nlockin %d", &m_iLockOut, &m_iLockIn);
    const size_t sizetHttp = strPortsText.find("http ");
    if (sizetHttp == std::string::npos) return false;
    // The offset 5 skips "http " so that atoi starts at the number.
    COsStaticip::s_iHttpPort = atoi(strPortsText.c_str() + sizetHttp + 5);
    return true;
  }
  OsUsbFind StaticRecord(const char* a_szSerial) {
    OsUsbFind osusbfind = {};
    osusbfind.eosusbwire = OS_USBPIPE_STATICIP;
    osusbfind.lVid = 0x7a50;
    osusbfind.lPid = 0x5d01;
    strcpy(osusbfind.szSerialNumber, a_szSerial);
    strcpy(osusbfind.szFolder, "m100");
    strcpy(osusbfind.szGroup, "models");
    strcpy(osusbfind.szIpDns, "127.0.0.1");
    // Without StartScanner both ports are still 0, which is enough for the test that never probes.
    snprintf(osusbfind.szLockPortOut, sizeof(osusbfind.szLockPortOut), "%d", m_iLockOut);
    snprintf(osusbfind.szLockPortIn, sizeof(osusbfind.szLockPortIn), "%d", m_iLockIn);
    return osusbfind;
  }
  void StartThread() {
    // The context points at the fixture's own lists, so they must outlive the thread; StopThread
    // in the destructor sees to that.
    OsStaticipContext context = {&m_filter, &m_connected, Report, nullptr, true, "netmodel"};
    m_pstaticip.reset(new COsStaticip(context));
    m_pthread.reset(new COsThread());
    ASSERT_EQ(m_pthread->Start("staticipmonitor", COsStaticip::StaticipLaunchpad, m_pstaticip.get()), OS_STS_SUCCESS);
    ASSERT_TRUE(testsupport::PollUntil([&] { return m_pstaticip->IsStarted(); }));
  }
  // Lets the thread through the waits it has begun.
  size_t Release() {
    EXPECT_TRUE(testsupport::PollUntil([&] { return Waits() > 0; }));
    // The count is read before s_mutex is taken, because Waits locks the same non-recursive mutex.
    const size_t sizetWaits = Waits();
    std::lock_guard<std::mutex> lock(s_mutex);
    s_iAllowed = (int)sizetWaits;
    s_cv.notify_all();
    return sizetWaits;
  }
  // Lets the thread through its next wait and waits until it is in the one after.
  void Cycle() {
    const size_t sizetWaits = Release();
    // A new wait on record means the work between the two waits is done. With one wait logged,
    // Release allows 1 and this returns once the count is 2.
    ASSERT_TRUE(testsupport::PollUntil([&] { return Waits() > sizetWaits; }));
  }
  void StopThread() {
    // The thread goes first because it runs on the COsStaticip object freed next.
    m_pthread.reset();
    m_pstaticip.reset();
  }

  // Deleted after the members below (their lists free through it).
  std::unique_ptr<COsMem> m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  std::unique_ptr<OsChild> m_pchild;
  COsDeviceList m_filter, m_connected;
  std::unique_ptr<COsStaticip> m_pstaticip;
  std::unique_ptr<COsThread> m_pthread;
  void (*m_pfnWaitOld)(COsThread*, int);
  int m_iLockOut = 0, m_iLockIn = 0;
};

TEST_F(Staticip, ProbingSwitchedOffMarksEveryStaticScannerConnected) {
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_NETSTATICIPPROBE, "0");
  OsUsbFind osusbfind = StaticRecord("SN1");
  ASSERT_TRUE(m_filter.LinkCreate(&osusbfind));
  StartThread();
  // Release and not Cycle: with probing off the thread ends after this wait, so a second one would
  // never come.
  Release();  // the first 10 s
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_pthread->GetState() == OS_THREADSTATE_STOPPED; }));
  // The thread has stopped, so the vector can be read without the mutex.
  EXPECT_EQ(s_vWaits, std::vector<int>({10000}));
  OsUsbFind* p = m_filter.LinkGetFirstAndLock("test", __FILE__, __LINE__, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->u8Connected, 1);
  m_filter.LinkUnlock();
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(Staticip, AScannerServedThroughAnotherWireIsTakenFromItsStaticTwin) {
  StartScanner("");
  OsUsbFind osusbfindNet = StaticRecord("SN1");
  osusbfindNet.eosusbwire = OS_USBWIRE_ETHER;
  OsUsbFind osusbfindStatic = StaticRecord("SN1");
  osusbfindStatic.u8Connected = 1;
  ASSERT_TRUE(m_connected.LinkCreate(&osusbfindNet));
  // Same serial as the record before it, but marked connected. It is linked second, which is why
  // LinkGetNext below finds the static one.
  ASSERT_TRUE(m_connected.LinkCreate(&osusbfindStatic));
  StartThread();
  Cycle();  // the first 10 s, then the first cycle (no wait)
  ASSERT_TRUE(testsupport::PollUntil([] { return Reports() == 1; }));
  EXPECT_EQ(s_vReports[0].u32Pnp, (uint32_t)OS_USBMONITORACTION_REMOVED);
  EXPECT_EQ(s_vReports[0].eosusbwire, OS_USBPIPE_STATICIP);
  OsUsbFind* p = m_connected.LinkGetFirstAndLock("test", __FILE__, __LINE__, true);
  EXPECT_EQ(m_connected.LinkGetNext(p)->u8Connected, 0);
  m_connected.LinkUnlock();
  // Cycle left the thread blocked in its second wait, so nothing is being added while this
  // compares.
  EXPECT_EQ(s_vWaits, std::vector<int>({10000, 15000}));
}

TEST_F(Staticip, AScannerThatAnswersButCannotBeIdentifiedIsNotReported) {
  StartScanner("answer GET api/ 404 100\n");
  COsStaticip::s_iHttpPort = COsStaticip::s_iHttpPort ? COsStaticip::s_iHttpPort : 1;
  OsUsbFind osusbfind = StaticRecord("SN1");
  ASSERT_TRUE(m_filter.LinkCreate(&osusbfind));
  OsUsbFind osusbfindGone = StaticRecord("SN2");
  strcpy(osusbfindGone.szLockPortOut, "1");
  ASSERT_TRUE(m_filter.LinkCreate(&osusbfindGone));
  StartThread();
  Cycle();
  EXPECT_TRUE(m_log.Has("staticip>>> failed to collect data for...<m100> <SN1>"));
  EXPECT_TRUE(m_log.HasNot("<SN2>"));
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(Staticip, OverHttpAScannerIsAddedRemovedOnceAndAStrangerIsNot) {
  const std::string strSettings = "settings {\"SystemStatus\":{\"Vid\":\"7a50\",\"Pid\":\"5d01\",\"SerialNum\":\"SN1\"}}\n";
  if (!StartScanner(strSettings)) GTEST_SKIP() << "the scanner stand-in serves no HTTP interface";
  OsUsbFind osusbfind = StaticRecord("SN1");
  ASSERT_TRUE(m_filter.LinkCreate(&osusbfind));
  // SN9 has the same address and ports as SN1, so it reaches the same scanner, whose settings say
  // SN1. That mismatch must give the log line below and no report.
  OsUsbFind osusbfindOther = StaticRecord("SN9");
  ASSERT_TRUE(m_filter.LinkCreate(&osusbfindOther));
  StartThread();
  Cycle();
  ASSERT_TRUE(testsupport::PollUntil([] { return Reports() >= 1; }));
  // Cycle has already seen the whole pass finish, so a wrong second report for SN9 would be
  // counted here.
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(s_vReports[0].u32Pnp, (uint32_t)OS_USBMONITORACTION_ADDED);
  EXPECT_STREQ(s_vReports[0].szSerialNumber, "SN1");
  EXPECT_STREQ(s_vReports[0].szIpv4, "127.0.0.1");
  EXPECT_STREQ(s_vReports[0].szIpDns, "127.0.0.1");
  EXPECT_TRUE(m_log.Has("staticip>>> rerun the connection tool for...<m100> <SN9>"));
  // Connected and still answering: nothing more.
  Cycle();
  EXPECT_EQ(Reports(), 1u);
  // The scanner goes: reported removed once.
  m_pchild->CloseInput();
  EXPECT_EQ(m_pchild->Wait(), 0);
  // Emptied here, so the destructor does not close the input of a child that has already ended.
  m_pchild.reset();
  Cycle();
  // The second pass finds the scanner still gone; the total must stay at 2, one added and one
  // removed.
  Cycle();
  EXPECT_EQ(Reports(), 2u);
  EXPECT_EQ(s_vReports[1].u32Pnp, (uint32_t)OS_USBMONITORACTION_REMOVED);
  EXPECT_STREQ(s_vReports[1].szSerialNumber, "SN1");
}

}  // namespace
