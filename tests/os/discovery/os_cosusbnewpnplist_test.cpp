// os_cosusbnewpnplist_test.cpp: a client's watch of one model's PnP list and
// event file, with the helper program standing in for the scanner service
// (it holds the "online" lock and runs under the name the test gives it):
// changes reach the callback once, re-indented lists are no change, the
// service's end is noticed, and Poll turns the list into records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosdevicelist.h"
#include "os_cosmem.h"
#include "os_cosusbnewpnplist.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const std::string kHelperName = "os_discovery_helper_np" + std::to_string(getpid());

std::mutex s_mutex;
std::vector<int> s_vWaits;
void RecordWait(int a_iMilliseconds) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vWaits.push_back(a_iMilliseconds);
}

// What the callback saw: "-" for a null text, else the text.
struct Seen {
  static EOSSTS Callback(void* a_pv, const char* a_szText) {
    Seen* p = (Seen*)a_pv;
    std::lock_guard<std::mutex> lock(p->mutex);
    p->v.push_back(a_szText ? a_szText : "-");
    return OS_STS_SUCCESS;
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return v;
  }
  std::mutex mutex;
  std::vector<std::string> v;
};

// The PnP list text of one scanner, as the service writes it; with
// a_blReindent the same list laid out otherwise.
std::string PnpList(const char* a_szSerial, bool a_blReindent = false) {
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = OS_USBWIRE_USB;
  osusbfind.lVid = 0x1a2b;
  osusbfind.lPid = 0x3c4d;
  strcpy(osusbfind.szSerialNumber, a_szSerial);
  strcpy(osusbfind.szGroup, "models");
  strcpy(osusbfind.szDeviceType, "adf");
  strcpy(osusbfind.szFolder, "m100");
  osusbfind.u8Complete = 1;
  COsDeviceList list;
  list.LinkCreate(&osusbfind);
  char* sz = COsDeviceList::CreateDeviceList(&list, false, nullptr, nullptr, 0, nullptr, false, false, nullptr, true,
                                             false, false);
  std::string str = sz ? sz : "";
  OSMEMFREE(sz);
  if (a_blReindent) {
    std::string strOut;
    for (char ch : str)
      if (ch == '\t') strOut += "  "; else if (ch == '\n') strOut += "\r\n"; else strOut += ch;
    str = strOut;
  }
  return str;
}

// "pnp:serial" of each record (the list is deleted); empty for null.
std::vector<std::string> Records(COsDeviceList* a_posdevicelist) {
  std::vector<std::string> v;
  if (!a_posdevicelist) return v;
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("test", __FILE__, __LINE__, true); p;
       p = a_posdevicelist->LinkGetNext(p))
    v.push_back(std::to_string(p->u32Pnp) + ":" + p->szSerialNumber);
  a_posdevicelist->LinkUnlock();
  delete a_posdevicelist;
  return v;
}

class NewPnpList : public ::testing::Test {
 protected:
  NewPnpList()
      : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_env("QVM_RIMTSTASZPSCANNERSERVICE", kHelperName.c_str()) {
    m_strHelper = m_tmp / kHelperName;
    EXPECT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_discovery_helper").c_str(), m_strHelper.c_str()), 0);
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "m100");
    s_vWaits.clear();
    COsUsbNewPnpList::s_pfnSleep = RecordWait;
    COsUsbNewPnpList::s_iZpsPeriodMs = 20;
  }
  ~NewPnpList() override {
    COsUsbNewPnpList::s_iZpsPeriodMs = 1000;
    delete m_posmem;
  }
  std::string Lists(const char* a_sz) const { return m_tmp / ("zpscannerservice/lists/" + std::string(a_sz)); }
  // Written whole under a new name, then renamed: the watcher never reads half.
  void Write(const char* a_szName, const std::string& a_str) { testsupport::ReplaceFile(Lists(a_szName), a_str); }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_env;
  std::string m_strHelper;
  Seen m_seen;
};

TEST_F(NewPnpList, ChangesReachTheCallbackOnceAndPollTurnsThemIntoRecords) {
  COsUsbNewPnpList osusbnewpnplist(nullptr);
  ASSERT_EQ(osusbnewpnplist.MonitorStart(Seen::Callback, &m_seen), OS_STS_SUCCESS);
  EXPECT_EQ(osusbnewpnplist.MonitorStart(Seen::Callback, &m_seen), OS_STS_FAIL);
  EXPECT_TRUE(m_seen.Get().empty());
  EXPECT_EQ(osusbnewpnplist.Poll(), nullptr);  // no service, nothing remembered

  OsChild service({m_strHelper, "online", m_tmp.path()});
  ASSERT_EQ(service.ReadLine(), "online");
  Write("m100.pnp.list", PnpList("A1"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_seen.Get().size() == 1; }));
  EXPECT_EQ(Records(osusbnewpnplist.Poll()), (std::vector<std::string>{"1:A1"}));
  EXPECT_EQ(osusbnewpnplist.Poll(), nullptr);  // twice without a change

  // The same list laid out otherwise, the same event twice: no change.
  Write("m100.pnp.list", PnpList("A1", true));
  Write("m100.events", "{\"event\":1}");
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_seen.Get().size() == 2; }));
  EXPECT_EQ(osusbnewpnplist.Poll(), nullptr);
  Write("m100.events", "{\"event\":1}");
  Write("m100.events", "{\"event\":2}");
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_seen.Get().size() == 3; }));

  // Scanner A1 gives way to B1: its removal first, then B1's arrival.
  Write("m100.pnp.list", PnpList("B1"));
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_seen.Get().size() == 4; }));
  EXPECT_EQ(Records(osusbnewpnplist.Poll()), (std::vector<std::string>{"2:A1", "1:B1"}));

  // The service killed: the list is gone at once, B1 removed.
  service.Kill();
  ASSERT_TRUE(testsupport::PollUntil([&] { return m_seen.Get().size() == 5; }));
  EXPECT_EQ(Records(osusbnewpnplist.Poll()), (std::vector<std::string>{"2:B1"}));
  EXPECT_EQ(osusbnewpnplist.Poll(), nullptr);
  osusbnewpnplist.MonitorStop();
  osusbnewpnplist.MonitorStop();
  EXPECT_EQ(m_seen.Get(), (std::vector<std::string>{"-", "{\"event\":1}", "{\"event\":2}", "-", "-"}));
}

TEST_F(NewPnpList, ScannersWhoseListsHaveTheSameSixteenBitSumAreTold) {
  // Swapping two aligned 16-bit words keeps the Internet checksum; one of the
  // two pairs' alignments does that.
  OsChild service({m_strHelper, "online", m_tmp.path()});
  ASSERT_EQ(service.ReadLine(), "online");
  COsUsbNewPnpList osusbnewpnplist(nullptr);
  bool blCollided = false;
  const char* aszPair[][2] = {{"SNabcd", "SNcdab"}, {"SNxabcd", "SNxcdab"}};
  for (auto& asz : aszPair) {
    const std::string strA = PnpList(asz[0]);
    const std::string strB = PnpList(asz[1]);
    // The sum is taken without white space.
    auto Sum = [](std::string a_str) {
      a_str.erase(std::remove_if(a_str.begin(), a_str.end(), [](char a_ch) { return isspace((unsigned char)a_ch); }),
                  a_str.end());
      return COsMem::ChecksumInternet(a_str.data(), (int)a_str.size());
    };
    blCollided |= Sum(strA) == Sum(strB);
    Write("m100.pnp.list", strA);
    Records(osusbnewpnplist.Poll());
    Write("m100.pnp.list", strB);
    EXPECT_EQ(Records(osusbnewpnplist.Poll()), (std::vector<std::string>{std::string("2:") + asz[0],
                                                                         std::string("1:") + asz[1]}));
  }
  EXPECT_TRUE(blCollided);
}

TEST_F(NewPnpList, AnUnlockedOnlineFileCostsFourTriesAndCountsAsOffLine) {
  testsupport::RunCommand("mkdir -p '" + m_tmp.path() + "/zpscannerservice/lists'");
  Write("online", "");
  Write("m100.pnp.list", PnpList("A1"));
  // A stand-in process runs, but nobody holds the lock.
  OsChild other({m_strHelper, "pnp", m_tmp.path(), "<device></device>"});
  ASSERT_EQ(other.ReadLine().substr(0, 5), "added");
  COsUsbNewPnpList osusbnewpnplist(nullptr);
  ASSERT_EQ(osusbnewpnplist.MonitorStart(Seen::Callback, &m_seen), OS_STS_SUCCESS);
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    EXPECT_EQ(std::accumulate(s_vWaits.begin(), s_vWaits.end(), 0), 2000);
  }
  osusbnewpnplist.MonitorStop();
  EXPECT_TRUE(m_seen.Get().empty());
  other.CloseInput();
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(NewPnpList, AModelNameThatIsNoPlainNameWatchesNothing) {
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "../m100");
  COsUsbNewPnpList osusbnewpnplist(nullptr);
  EXPECT_EQ(osusbnewpnplist.MonitorStart(Seen::Callback, &m_seen), OS_STS_FAIL);
  EXPECT_TRUE(m_log.Has("model folder name refused"));
}

}  // namespace
