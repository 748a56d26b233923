// os_cosusbhttp_test.cpp: the scanner's HTTP channel object: this PC's
// identity (pcid.txt), the USB framing of requests, the USB route's
// conditions and its request lock, secrets masked in the log, the raw USB
// exchange dumps (on a clock the test fixes) and the request test hook's
// file check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <map>
#include <filesystem>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb.h"
#include "os_cosusbhttp.h"
#include "os_cosusbhttp_seam.h"
#include "os_cosusbhttp_state.h"
#include "os_oslogcapture.h"
#include "os_memscope.h"
#include "os_otheruser.h"
#include "testsupport.h"

namespace {

// The memory manager the layer's allocations go through, for a test's life.
bool IsGuid(const char* a_sz) {
  GUID guid;
  return strlen(a_sz) == 36 && COsString::StrToGuid(&guid, a_sz, false);
}

}  // namespace

TEST(OsUsbHttp, ThePcIdentityIsKeptInItsFile) {
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY, tmp.path().c_str());
  const std::string strFile = tmp / "zpscannerservice/filters/pcid.txt";
  EXPECT_EQ(COsUsb::GetPcidFilePath(), strFile);
  char szFirst[64] = "", szSecond[64] = "";
  { COsUsbHttp(0xFFFFFFFFu, nullptr, nullptr, false, szFirst, sizeof(szFirst), false); }
  EXPECT_TRUE(IsGuid(szFirst)) << szFirst;
  // The GUID alone: 36 characters, no line end.
  EXPECT_EQ(testsupport::ReadFile(strFile), szFirst);
  { COsUsbHttp(0xFFFFFFFFu, nullptr, nullptr, false, szSecond, sizeof(szSecond), false); }
  EXPECT_STREQ(szSecond, szFirst);
  // A damaged file is replaced by a new identity.
  testsupport::WriteFile(strFile, "hello");
  { COsUsbHttp(0xFFFFFFFFu, nullptr, nullptr, false, szSecond, sizeof(szSecond), false); }
  EXPECT_TRUE(IsGuid(szSecond)) << szSecond;
  EXPECT_STRNE(szSecond, szFirst);
  EXPECT_EQ(testsupport::ReadFile(strFile), szSecond);
  EXPECT_TRUE(log.Has("Bad pcid (we'll try to make a new one)...<hello>"));
  // The identity is masked in the log.
  EXPECT_TRUE(log.HasNot(szSecond));
  EXPECT_TRUE(log.Has(std::string("pcid is: <") + std::string(szSecond, 4) + "****"));
}

TEST(OsUsbHttp, AFolderThatIsMadeHoldsThePcIdentityButIsNoTestFolder) {
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strFolder = tmp / "new/folder";
  char szPcid[64] = "";
  COsUsbHttp osusbhttp(0xFFFFFFFFu, strFolder.c_str(), nullptr, true, szPcid, sizeof(szPcid), false);
  EXPECT_EQ(testsupport::ReadFile(strFolder + "/pcid.txt"), szPcid);
  EXPECT_STREQ(osusbhttp.State()->szTestFolder, "");
  EXPECT_EQ(osusbhttp.State()->u32MaxButtons, 9u);
  // An existing folder is the test folder: its file names follow.
  COsUsbHttp osusbhttpTest(40, strFolder.c_str(), nullptr, true, nullptr, 0, false);
  EXPECT_EQ(osusbhttpTest.State()->szTestFolder, strFolder);
  EXPECT_EQ(osusbhttpTest.State()->szButtonsPath, strFolder + "/test.buttons");
  EXPECT_EQ(osusbhttpTest.State()->szEventsPath, strFolder + "/test.events");
  // The button table has 32 slots: a larger maximum is capped at 31.
  EXPECT_EQ(osusbhttpTest.State()->u32MaxButtons, 31u);
}

// Another user who knows the identity he put at the name could stand in
// for this PC: an identity of his (a file of his in the sticky folder, or
// a link he put there) is replaced by a new one of this user's own.
TEST(OsUsbHttp, AnIdentityAnotherUserPutThereIsReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strFolder = tmp / "filters";
  ASSERT_EQ(mkdir(strFolder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(strFolder.c_str(), 01777), 0);
  const std::string strFile = strFolder + "/pcid.txt";
  const std::string strHis = "0b9d8a54-3a8e-4c39-9f34-27b6f3a1d2e4";
  for (const bool blLink : {false, true}) {
    if (blLink) {
      testsupport::WriteFile(tmp / "his", strHis);
      ASSERT_EQ(symlink((tmp / "his").c_str(), strFile.c_str()), 0);
      ASSERT_EQ(lchown(strFile.c_str(), 65534, 65534), 0);
    } else {
      testsupport::WriteFile(strFile, strHis);
      ASSERT_EQ(chown(strFile.c_str(), 65534, 65534), 0);
    }
    char szPcid[64] = "";
    { COsUsbHttp(0xFFFFFFFFu, strFolder.c_str(), nullptr, true, szPcid, sizeof(szPcid), false); }
    EXPECT_TRUE(IsGuid(szPcid)) << szPcid;
    EXPECT_STRNE(szPcid, strHis.c_str()) << blLink;
    struct stat st;
    ASSERT_EQ(lstat(strFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << blLink;
    EXPECT_EQ(st.st_uid, 0u) << blLink;
    EXPECT_EQ(testsupport::ReadFile(strFile), szPcid) << blLink;
    if (blLink) {
      EXPECT_EQ(testsupport::ReadFile(tmp / "his"), strHis);
    }
    ASSERT_EQ(unlink(strFile.c_str()), 0);
  }
}

// A folder for the identity named below a folder of another user (uid
// 65534), who could rename what is made there, is not made and holds no
// identity of this user's.
TEST(OsUsbHttp, AnIdentityFolderBelowAnotherUsersFolderIsNeverMade) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to give a folder to uid 65534";
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strHis = tmp / "his";
  ASSERT_EQ(mkdir(strHis.c_str(), 0777), 0);
  ASSERT_EQ(chown(strHis.c_str(), kOtherUid, kOtherUid), 0);
  const std::string strFolder = strHis + "/new";
  char szPcid[64] = "x";
  { COsUsbHttp(0xFFFFFFFFu, strFolder.c_str(), nullptr, true, szPcid, sizeof(szPcid), false); }
  EXPECT_STREQ(szPcid, "");
  EXPECT_NE(access(strFolder.c_str(), F_OK), 0);
}

// The request test file counts only when its whole chain is root's or this
// user's: a file of root's own in another user's folder (he could swap it
// for his own between a look and the read) is refused.
TEST(OsUsbHttp, TheRequestTestFileInAnotherUsersFolderIsRefused) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to give a folder to uid 65534";
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strHis = tmp / "his", strFile = strHis + "/httptest.json";
  ASSERT_EQ(mkdir(strHis.c_str(), 0755), 0);
  testsupport::WriteFile(strFile, "{\"method\":\"GET\",\"uri\":\"api/config/settings\",\"timeout\":\"0\"}");
  ASSERT_EQ(chmod(strFile.c_str(), 0600), 0);
  ASSERT_EQ(chown(strHis.c_str(), kOtherUid, kOtherUid), 0);
  testsupport::ScopedEnv env("QVM_USBHTTPTEST", strFile.c_str());
  COsUsbHttp osusbhttp(0xFFFFFFFFu, tmp.path().c_str(), nullptr, true, nullptr, 0, false);
  osusbhttp.State()->posthreadMonitor = new COsThread();
  osusbhttp.State()->iMonitorStatus = 0;
  EXPECT_EQ(osusbhttp.UsbHttpTest(), OS_STS_FAIL);
  EXPECT_TRUE(log.HasNot("httptest>>> req"));
  EXPECT_TRUE(log.Has("test file refused"));
}

TEST(OsUsbHttp, RequestsAreFramedForTheUsbPipes) {
  MemScope mem;
  const char* szBody = "{\"a\":1}";
  struct Case {
    const char* szMethod;
    const char* szUrl;
    const char* szBody;
    uint8_t u8Kind;
    const char* szText;
  } const acase[] = {
      {"GET", "http://usb/api/config/settings", nullptr, 57,
       "GET http://usb/api/config/settings HTTP/1.1\r\nHost: USB\r\n\r\n"},
      {"DELETE", "http://usb/api/scanner/event?PCID=x", nullptr, 56,
       "DELETE http://usb/api/scanner/event?PCID=x HTTP/1.1\r\nHost: USB\r\nAccept: text/html, */*; q=0.01\r\n\r\n"},
      {"POST", "http://usb/api/scanner/event", szBody, 57,
       "POST http://usb/api/scanner/event HTTP/1.1\r\nHost: USB\r\nContent-Length: 7\r\nContent-Type: "
       "application/json; charset=UTF-8\r\n\r\n{\"a\":1}"},
      {"RAW", "POST /x HTTP/1.1\r\n\r\n", szBody, 57, "POST /x HTTP/1.1\r\n\r\n{\"a\":1}"},
      {"RAW", "GET /x HTTP/1.1\r\n\r\n", szBody, 57, "GET /x HTTP/1.1\r\n\r\n"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szMethod) + " " + c.szUrl);
    uint32_t u32 = 0;
    bool blUnknown = true;
    uint8_t* puch = OsUsbHttpFrame(c.szMethod, c.szUrl, c.szBody, c.szBody ? strlen(c.szBody) : 0, &u32, &blUnknown);
    ASSERT_NE(puch, nullptr);
    EXPECT_FALSE(blUnknown);
    EXPECT_EQ(u32, strlen(c.szText) + 8);
    EXPECT_EQ(puch[0] | puch[1] << 8 | puch[2] << 16 | (uint32_t)puch[3] << 24, u32);
    EXPECT_EQ(puch[4], c.u8Kind);
    EXPECT_EQ(puch[5] | puch[6] | puch[7], 0);
    EXPECT_EQ(std::string((char*)puch + 8), c.szText);
    OSMEMFREE(puch);
  }
  uint32_t u32 = 0;
  bool blUnknown = false;
  EXPECT_EQ(OsUsbHttpFrame("PUT", "http://usb/x", nullptr, 0, &u32, &blUnknown), nullptr);
  EXPECT_TRUE(blUnknown);
}

TEST(OsUsbHttp, TheUsbRouteNeedsARunningMonitorAndLetsADeleteGoOnWithoutTheLock) {
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  COsUsbHttp osusbhttp(0xFFFFFFFFu, tmp.path().c_str(), nullptr, true, nullptr, 0, false);
  OsUsbHttpState* p = osusbhttp.State();
  COsString::SStrCpy(p->szBaseUrl, sizeof(p->szBaseUrl), "http://usb");
  int iHttp = -1;
  char* szReply = nullptr;
  uint64_t u64Reply = 0;
  // Before the monitor thread exists: 1, nothing framed.
  EXPECT_EQ(osusbhttp.WriteRead("GET", "api/config/settings", nullptr, 0, &szReply, &u64Reply, 5000, false, &iHttp,
                                false),
            OS_STS_FAIL);
  EXPECT_TRUE(log.HasNot("req usb header"));
  COsThread* posthread = new COsThread();
  p->posthreadMonitor = posthread;
  p->iMonitorStatus = kOsUsbHttpStarting;
  EXPECT_EQ((int)osusbhttp.WriteRead("GET", "api/x", nullptr, 0, &szReply, &u64Reply, 5000, false, &iHttp, false),
            kOsUsbHttpStarting);
  p->iMonitorStatus = 0;
  const char* szBody = "{\"PCID\":\"0123456789\",\"SecurityPin\":\"4321\"}";
  EXPECT_EQ(osusbhttp.WriteRead("POST", "api/scanner/event", szBody, strlen(szBody), &szReply, &u64Reply, 5000, false,
                                &iHttp, false),
            OS_STS_SUCCESS);
  EXPECT_EQ(iHttp, 0);
  EXPECT_EQ(szReply, nullptr);
  const std::string strText = "POST http://usb/api/scanner/event HTTP/1.1\r\nHost: USB\r\nContent-Length: " +
                              std::to_string(strlen(szBody)) +
                              "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + szBody;
  EXPECT_TRUE(log.Has("event>>> req usb header=(" + std::to_string(strText.size() + 8) + ",57)"));
  // Secrets never reach the log.
  EXPECT_TRUE(log.HasNot("4321"));
  EXPECT_TRUE(log.HasNot("0123456789"));
  EXPECT_TRUE(log.Has("\"PCID\":\"0123******\""));
  // Another request holds the lock: a DELETE goes on after 50 busy attempts
  // and leaves that lock to its holder.
  p->lRequest = 1;
  EXPECT_EQ(osusbhttp.WriteRead("DELETE", "api/scanner/event?PCID=abc", nullptr, 0, &szReply, &u64Reply, 1000, true,
                                &iHttp, false),
            OS_STS_SUCCESS);
  EXPECT_TRUE(log.Has("OsSyncSpinLockNoWait timeout on delete (keep going)..."));
  EXPECT_TRUE(log.Has("event>>> req usb header=("));
  EXPECT_EQ(p->lRequest, 1);
  p->lRequest = 0;
  // With the lock free a DELETE takes and releases it.
  EXPECT_EQ(osusbhttp.WriteRead("DELETE", "api/scanner/event?PCID=abc", nullptr, 0, &szReply, &u64Reply, 1000, true,
                                &iHttp, false),
            OS_STS_SUCCESS);
  EXPECT_EQ(p->lRequest, 0);
  EXPECT_TRUE(log.Has(",56)"));
  // A URL that does not fit is refused before anything is framed, not cut.
  const std::string strLong = "api/scanner/event?PCID=" + std::string(1024, 'p');
  EXPECT_EQ(osusbhttp.WriteRead("DELETE", strLong.c_str(), nullptr, 0, &szReply, &u64Reply, 1000, true, &iHttp, false),
            OS_STS_FAIL);
  EXPECT_TRUE(log.HasNot("pppp"));
  EXPECT_EQ(p->lRequest, 0);
}

TEST(OsUsbHttp, SecretsAreMaskedForTheLog) {
  struct Case {
    const char* szIn;
    const char* szOut;
  } const acase[] = {
      {"{\"SecurityPin\":\"1234\",\"x\":\"1\"}", "{\"SecurityPin\":\"****\",\"x\":\"1\"}"},
      {"{\"PCID\":\"abcdefgh\"}", "{\"PCID\":\"abcd****\"}"},
      {"api/scanner/event?PCID=abcdefgh&EventSeqNum=0", "api/scanner/event?PCID=abcd****&EventSeqNum=0"},
      {"0f8fad5b-d9cb-469f-a165-70867728950e", "0f8f********************************"},
      {"nothing secret", "nothing secret"},
      {"\"SecurityPin\":\"", "\"SecurityPin\":\""},
  };
  for (const Case& c : acase) {
    char sz[128];
    OsUsbHttpMaskForLog(c.szIn, sz, sizeof(sz));
    EXPECT_STREQ(sz, c.szOut) << c.szIn;
  }
}

TEST(OsUsbHttp, TextsReachJsonEscapedAndAsUtf8) {
  struct Case {
    const char* szIn;
    const char* szOut;
  } const acase[] = {
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"tab\there", "tab\\u0009here"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},         // UTF-8 passes
      {"12\xFF\"34", "12\\u00ff\\\"34"},  // a byte that is no UTF-8
      {"\xE0\x80\x80", "\\u00e0\\u0080\\u0080"},  // an overlong form
      {"12\x7F" "34", "12\\u007f34"},              // DEL: a JSON reader's control character
      {"a\xC2\x85z", "a\\u0085z"},                // a C1 control, valid UTF-8
  };
  for (const Case& c : acase) {
    char sz[64];
    EXPECT_TRUE(OsUsbHttpJsonEscape(c.szIn, sz, sizeof(sz)));
    EXPECT_STREQ(sz, c.szOut) << c.szIn;
  }
  char szSmall[4];
  EXPECT_FALSE(OsUsbHttpJsonEscape("abcd", szSmall, sizeof(szSmall)));
  EXPECT_STREQ(szSmall, "");
}

TEST(OsUsbHttp, TheRequestTestFileIsHonouredOnlyWhenNobodyElseCanWriteIt) {
  MemScope mem;
  OsLogCapture log(1);
  BareCfg cfg;
  testsupport::TempDir tmp;
  const std::string strFile = tmp / "httptest.json";
  testsupport::WriteFile(strFile, "{\"method\":\"GET\",\"uri\":\"api/config/settings\",\"timeout\":\"0\"}");
  testsupport::ScopedEnv env("QVM_USBHTTPTEST", strFile.c_str());
  COsUsbHttp osusbhttp(0xFFFFFFFFu, tmp.path().c_str(), nullptr, true, nullptr, 0, false);
  OsUsbHttpState* p = osusbhttp.State();
  p->posthreadMonitor = new COsThread();
  p->iMonitorStatus = 0;
  chmod(strFile.c_str(), 0666);
  EXPECT_EQ(osusbhttp.UsbHttpTest(), OS_STS_FAIL);
  EXPECT_TRUE(log.HasNot("httptest>>> req"));
  EXPECT_TRUE(log.Has("test file refused"));
  chmod(strFile.c_str(), 0600);
  EXPECT_EQ(osusbhttp.UsbHttpTest(), OS_STS_SUCCESS);
  // "timeout" 0 means 5000 ms.
  EXPECT_TRUE(log.Has("event>>> req <GET> </api/config/settings> <5000>"));
  EXPECT_TRUE(log.Has("httptest>>> rsp <0> <0> <>"));
}

namespace {

// 2021-05-20 12:34:56 UTC: the dumps are named in local time.
constexpr int64_t kDumpSecond = 1621514096;
int64_t DumpClock() { return kDumpSecond; }

// The files of a folder, by name, with their contents.
std::map<std::string, std::string> Files(const std::string& a_strFolder) {
  std::map<std::string, std::string> m;
  if (!std::filesystem::is_directory(a_strFolder)) return m;
  for (const auto& entry : std::filesystem::directory_iterator(a_strFolder))
    m[entry.path().filename().string()] = testsupport::ReadFile(entry.path().string());
  return m;
}

}  // namespace

// Four dumps of one exchange kind within a second get four names; later ones
// overwrite the last. The name's time is local, its sub-second field zero.
TEST(OsUsbHttp, DumpsOfOneSecondGetFourNamesAndTheFourthIsReused) {
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, tmp.path().c_str());
  OsUsbHttpSetTestClock(DumpClock);
  const std::string strUsb = tmp / "usb";
  // Off by default, and with the value 0.
  COsUsbHttp::UsbEventDump(true, "ep2", "x", 1);
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBEVENTDUMP, "0");
  COsUsbHttp::UsbEventDump(true, "ep2", "x", 1);
  EXPECT_TRUE(Files(strUsb).empty());
  // Read with base detection: "0x10" is on.
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBEVENTDUMP, "0x10");
  for (const char* sz : {"one", "two", "three", "four", "five"}) COsUsbHttp::UsbEventDump(true, "ep2", sz, 3);
  COsUsbHttp::UsbEventDump(false, "ep/../1", "reply", 5);
  COsUsbHttp::UsbEventDump(false, "ep3", nullptr, 9);
  OsUsbHttpSetTestClock(nullptr);
  const time_t timet = (time_t)kDumpSecond;
  struct tm tmLocal;
  localtime_r(&timet, &tmLocal);
  char szStem[32];
  strftime(szStem, sizeof(szStem), "%Y%m%d%H%M%S000000", &tmLocal);
  const std::string str(szStem);
  const std::map<std::string, std::string> mExpected = {
      {str + "_ep2_send.txt", "one"},       {str + "_ep2_senda.txt", "two"},
      {str + "_ep2_sendb.txt", "thr"},      {str + "_ep2_sendc.txt", "fiv"},
      {str + "_ep_.._1_recv.txt", "reply"}, {str + "_ep3_recv.txt", "bad value: (nil) 9"},
  };
  EXPECT_EQ(Files(strUsb), mExpected);
}

// In a log folder open to all (sticky), another user (uid 65534) puts a link
// to a root folder at the dump folder's name, or a link to a root-only file
// at the first dump's name: no dump goes through either link, and the
// dump still lands in a file of its own under the next name.
TEST(OsUsbHttp, DumpsNeverGoThroughAnotherUsersLink) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  const std::string strLog = tmp / "log", strUsb = strLog + "/usb", strElsewhere = tmp / "elsewhere";
  ASSERT_EQ(mkdir(strLog.c_str(), 0755), 0);
  ASSERT_EQ(chmod(strLog.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(strElsewhere.c_str(), 0700), 0);
  testsupport::WriteFile(strElsewhere + "/precious", "root's own");
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strLog.c_str());
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USBEVENTDUMP, "1");
  OsUsbHttpSetTestClock(DumpClock);
  const time_t timet = (time_t)kDumpSecond;
  struct tm tmLocal;
  localtime_r(&timet, &tmLocal);
  char szStem[32];
  strftime(szStem, sizeof(szStem), "%Y%m%d%H%M%S000000", &tmLocal);
  const std::string strFirst = std::string(szStem) + "_ep2_send.txt";
  ASSERT_EQ(AsOtherUser({"ln", "-s", strElsewhere, strUsb}), 0);
  COsUsbHttp::UsbEventDump(true, "ep2", "one", 3);
  EXPECT_EQ(Files(strElsewhere), (std::map<std::string, std::string>{{"precious", "root's own"}}));
  ASSERT_EQ(unlink(strUsb.c_str()), 0);
  ASSERT_EQ(mkdir(strUsb.c_str(), 0755), 0);
  ASSERT_EQ(chmod(strUsb.c_str(), 01777), 0);
  ASSERT_EQ(AsOtherUser({"ln", "-s", strElsewhere + "/precious", strUsb + "/" + strFirst}), 0);
  COsUsbHttp::UsbEventDump(true, "ep2", "two", 3);
  OsUsbHttpSetTestClock(nullptr);
  EXPECT_EQ(testsupport::ReadFile(strElsewhere + "/precious"), "root's own");
  EXPECT_EQ(testsupport::ReadFile(strUsb + "/" + std::string(szStem) + "_ep2_senda.txt"), "two");
}
