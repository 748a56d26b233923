// os_cosmonitoronline_test.cpp: the service's online flag seen from another
// process: on line while the service holds its lock, off line when the
// service is gone, and a stale file after five seconds of checks (counted,
// not slept).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosmonitoronline.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "os_otheruser.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// The service is told apart by its program name, looked for among all the
// machine's processes: the helper runs under a name of this process's own, so
// that another test's copy of it running meanwhile is not taken for the service.
const std::string kHelperName = "os_discovery_helper_" + std::to_string(getpid());

std::vector<int> s_vWaits;
void RecordWait(int a_iMilliseconds) { s_vWaits.push_back(a_iMilliseconds); }

class MonitorOnline : public ::testing::Test {
 protected:
  MonitorOnline() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)), m_env("QVM_RIMTSTASZPSCANNERSERVICE", kHelperName.c_str()) {
    m_strHelper = m_tmp / kHelperName;
    EXPECT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_discovery_helper").c_str(), m_strHelper.c_str()), 0);
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_USERNAME, "alice");
    s_vWaits.clear();
    m_pfnSleep = g_pfnOsMonitorOnlineSleep;
    g_pfnOsMonitorOnlineSleep = RecordWait;
  }
  ~MonitorOnline() override {
    g_pfnOsMonitorOnlineSleep = m_pfnSleep;
    delete m_posmem;
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_env;
  void (*m_pfnSleep)(int);
  std::string m_strHelper;
};

TEST_F(MonitorOnline, AClientSeesTheServiceOnLineOffLineAndStale) {
  COsMonitorOnline client(3);
  EXPECT_FALSE(client.IsOnline());
  EXPECT_TRUE(m_log.Has("zpscannerservice is offline...<alice>"));
  OsChild service({m_strHelper, "online", m_tmp.path()});
  ASSERT_EQ(service.ReadLine(), "online");
  EXPECT_TRUE(client.IsOnline());
  EXPECT_TRUE(s_vWaits.empty());
  // A service killed leaves its file unlocked; another stand-in process
  // keeps the service "running".
  OsChild other({m_strHelper, "pnp", m_tmp.path(), "<device></device>"});
  ASSERT_EQ(other.ReadLine().substr(0, 5), "added");
  service.Kill();
  EXPECT_FALSE(client.IsOnline());
  EXPECT_TRUE(m_log.Has("zpscannerservice is offline...(not locked, stale file)"));
  EXPECT_EQ(std::accumulate(s_vWaits.begin(), s_vWaits.end(), 0), 5000);
  other.CloseInput();
  EXPECT_EQ(other.Wait(), 0);
}

// Another test's program of the service's real name may run anywhere on the
// machine; while the environment names the stand-in, that one is not the
// service.
TEST_F(MonitorOnline, AProgramOfTheRealNameElsewhereIsNotTheStandIn) {
  testsupport::TempDir tmpOther;
  const std::string strReal = tmpOther / "zpscannerservice";
  ASSERT_EQ(symlink((std::string(testsupport::TestBinDir()) + "/os_discovery_helper").c_str(), strReal.c_str()), 0);
  OsChild elsewhere({strReal, "pnp", tmpOther.path(), "<device></device>"});
  ASSERT_EQ(elsewhere.ReadLine().substr(0, 5), "added");
  COsMonitorOnline client(3);
  EXPECT_FALSE(COsMonitorOnline::IsZpScannerServiceRunning());
  EXPECT_FALSE(client.IsOnline());
  EXPECT_TRUE(m_log.Has("zpscannerservice is offline...<alice>"));
  EXPECT_TRUE(s_vWaits.empty());
  elsewhere.CloseInput();
  EXPECT_EQ(elsewhere.Wait(), 0);
}

TEST_F(MonitorOnline, TheServiceSideHoldsOneFlag) {
  COsMonitorOnline service(kOsMonitorModeService);
  EXPECT_FALSE(service.IsOnline());
  EXPECT_EQ(service.SetOnline(), OS_STS_SUCCESS);
  EXPECT_TRUE(service.IsOnline());
  EXPECT_NE(service.SetOnline(), OS_STS_SUCCESS);
  EXPECT_TRUE(m_log.Has("We're already online..."));
  const std::string strFile = m_tmp / "zpscannerservice/lists/online";
  EXPECT_TRUE(testsupport::RunCommand("test -f " + strFile) == 0);
  service.SetOffline();
  EXPECT_FALSE(testsupport::RunCommand("test -f " + strFile) == 0);
  COsMonitorOnline odd(7);
  EXPECT_FALSE(odd.IsOnline());
  EXPECT_TRUE(m_log.Has("Unrecognized monitor mode...7"));
  EXPECT_TRUE(m_log.Has("zpscannerservice is offline...(no object)"));
}

// Another user (uid 65534) puts a link to a root-only file, or a file of
// his, at the flag's name in the sticky lists folder before the service
// goes on line: the service locks a file of its own in its place (the
// linked file left as it was), and removes only that file when it goes.
TEST_F(MonitorOnline, TheServiceNeverTakesALinkOrAnotherUsersFileForItsFlag) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant as uid 65534 (setpriv)";
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  const std::string strFile = m_tmp / "zpscannerservice/lists/online", strPrecious = m_tmp / "precious";
  testsupport::WriteFile(strPrecious, "root's own");
  ASSERT_EQ(chmod(strPrecious.c_str(), 0600), 0);
  for (const bool blLink : {true, false}) {
    SCOPED_TRACE(blLink);
    COsMonitorOnline service(kOsMonitorModeService);
    // The lists folder as an earlier layout left it, open to every user's names.
    ASSERT_EQ(chmod((m_tmp / "zpscannerservice/lists").c_str(), 01777), 0);
    ASSERT_EQ(AsOtherUser(blLink ? std::vector<std::string>{"ln", "-s", strPrecious, strFile}
                                 : std::vector<std::string>{"touch", strFile}),
              0);
    EXPECT_EQ(service.SetOnline(), OS_STS_SUCCESS);
    struct stat st;
    ASSERT_EQ(lstat(strFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(stat(strPrecious.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(testsupport::ReadFile(strPrecious), "root's own");
    service.SetOffline();
    EXPECT_NE(lstat(strFile.c_str(), &st), 0);
  }
}

// A lock on the first byte of a_strPath that another user's process (uid
// 65534) takes and holds until the object goes: a read lock on the file as
// it is (he may read the flag), or with a_blPlant a write lock on a file of
// his made at the name first.
class OtherUsersFlagLock {
 public:
  OtherUsersFlagLock(const std::string& a_strPath, bool a_blPlant)
      : m_child([a_strPath, a_blPlant](OsChild& a_parent) {
          const bool blUser = setgroups(0, nullptr) == 0 && setgid(kOtherUid) == 0 && setuid(kOtherUid) == 0;
          const int iFd = blUser ? open(a_strPath.c_str(), a_blPlant ? O_RDWR | O_CREAT : O_RDONLY, 0666) : -1;
          struct flock flockByte;
          memset(&flockByte, 0, sizeof(flockByte));
          flockByte.l_type = a_blPlant ? F_WRLCK : F_RDLCK;
          flockByte.l_whence = SEEK_SET;
          flockByte.l_len = 1;
          a_parent.WriteLine(iFd >= 0 && fcntl(iFd, F_SETLK, &flockByte) == 0 ? "y" : "n");
          a_parent.ReadLine(-1);  // until the test lets go
          return 0;
        }),
        m_blHeld(m_child.ReadLine() == "y") {}
  bool Held() const { return m_blHeld; }

 private:
  OsChild m_child;
  bool m_blHeld;
};

// Another user (uid 65534) locks the flag's first byte whenever he can: a
// flag of his own planted in a lists folder an earlier layout left open to
// all, the flag a killed service left, and, after a clean stop, a flag of
// his if he could make one. The service goes on line at every start, the
// folder is closed to his names from the first, and clients see the
// service's lock.
TEST_F(MonitorOnline, TheServiceGoesOnLineAtEveryStartWhateverAnotherUserLocks) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root to lock as uid 65534";
  ASSERT_EQ(chmod(m_tmp.path().c_str(), 0755), 0);
  const std::string strLists = m_tmp / "zpscannerservice/lists", strFlag = strLists + "/online";
  ASSERT_EQ(mkdir((m_tmp / "zpscannerservice").c_str(), 0700), 0);
  ASSERT_EQ(chmod((m_tmp / "zpscannerservice").c_str(), 01777), 0);
  ASSERT_EQ(mkdir(strLists.c_str(), 0700), 0);
  ASSERT_EQ(chmod(strLists.c_str(), 01777), 0);
  std::unique_ptr<OtherUsersFlagLock> plock(new OtherUsersFlagLock(strFlag, true));
  ASSERT_TRUE(plock->Held()) << "his flag in the open folder";
  for (const char* szStart : {"over his flag", "after a kill", "after a clean stop"}) {
    SCOPED_TRACE(szStart);
    OsChild service({m_strHelper, "online", m_tmp.path()});
    ASSERT_EQ(service.ReadLine(), "online");
    EXPECT_TRUE(COsMonitorOnline::FlagIsLocked());
    struct stat st;
    ASSERT_EQ(stat(strLists.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "closed to other users' names";
    ASSERT_EQ(lstat(strFlag.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0u && (st.st_mode & 07777) == 0644u) << std::oct << st.st_mode;
    plock.reset();
    if (!strcmp(szStart, "over his flag")) {
      service.Kill();
      plock.reset(new OtherUsersFlagLock(strFlag, false));
      EXPECT_TRUE(plock->Held()) << "he reads the flag the killed service left";
      EXPECT_FALSE(COsMonitorOnline::FlagIsLocked()) << "his read lock is no service's";
    } else if (!strcmp(szStart, "after a kill")) {
      service.CloseInput();
      EXPECT_EQ(service.Wait(), 0);
      EXPECT_NE(lstat(strFlag.c_str(), &st), 0) << "a clean stop removes the flag";
      plock.reset(new OtherUsersFlagLock(strFlag, true));
      EXPECT_FALSE(plock->Held()) << "he makes no name in the lists folder";
    }
  }
}

}  // namespace
