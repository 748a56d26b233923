// Events and mutexes: private events, named members shared through the sync
// block file, groups, table limits, dead owners and peers in other processes,
// refused names, and the dumps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os_costhread_testenv.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point a_tp) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_tp).count();
}

bool Exists(const std::string& a_strPath) {
  struct stat st;
  return lstat(a_strPath.c_str(), &st) == 0;
}

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }
  // A file of the test's folder; a block's name ("event_", "group_",
  // "mutex_") lies in this user's own sync folder below it (made here when
  // missing, as the first block would make it).
  std::string File(const std::string& a_strName) {
    for (const char* szPrefix : {"event_", "group_", "mutex_"}) {
      if (a_strName.rfind(szPrefix, 0) != 0) continue;
      const std::string strOwn = testsupport::OwnSyncFolder(m_tmp.path());
      mkdir(strOwn.c_str(), 0700);
      return strOwn + "/" + a_strName;
    }
    return m_tmp / a_strName;
  }

  // Starts the helper with its output on a pipe and reads its first line.
  std::unique_ptr<COsThread> Helper(const char* a_szMode, const char* a_szArg1, const char* a_szArg2 = nullptr,
                                    const char* a_szArg3 = nullptr) {
    std::unique_ptr<COsThread> child(new COsThread());
    std::string strHelper = testenv::HelperPath();
    EXPECT_EQ(OS_STS_SUCCESS, child->Spawn(OS_SPAWNFLAGS_STDIO, strHelper.c_str(), strHelper.c_str(), a_szMode,
                                           a_szArg1, a_szArg2, a_szArg3, nullptr));
    return child;
  }
  static std::string Line(COsThread& a_child, int a_iMs = 10000) {
    char sz[256];
    size_t sizet = 0;
    if (a_child.SpawnReadLine(sz, sizeof(sz), &sizet, a_iMs) != OS_STS_SUCCESS) return "(none)";
    return std::string(sz);
  }

  testsupport::TempDir m_tmp;
};

// The sync folder is held once found: renaming it away and putting another
// folder at its name (an exchange by whoever owns the common folder; as
// root another user's folder) sends no later block of this process
// elsewhere, and each name goes from the folder it was made in.
TEST_F(SyncTest, BlocksStayInTheHeldFolderWhenItsNameIsExchanged) {
  COsSync first;
  ASSERT_EQ(OS_STS_SUCCESS, first.EventCreate("Held1", nullptr, false));
  const std::string strOwn = testsupport::OwnSyncFolder(m_tmp.path());
  ASSERT_TRUE(Exists(strOwn + "/event_Held1"));
  const std::string strMoved = m_tmp / "moved";
  ASSERT_EQ(0, rename(strOwn.c_str(), strMoved.c_str()));
  ASSERT_EQ(0, mkdir(strOwn.c_str(), 0700));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(strOwn.c_str(), 65534, 65534));
  }
  COsSync second, opener;
  ASSERT_EQ(OS_STS_SUCCESS, second.EventCreate("Held2", nullptr, false));
  ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen("Held1"));
  EXPECT_EQ(OS_STS_SUCCESS, first.EventSet());
  EXPECT_EQ(OS_STS_SUCCESS, opener.EventWait(1000, nullptr, 0));
  EXPECT_TRUE(Exists(strMoved + "/event_Held2"));
  EXPECT_FALSE(Exists(strOwn + "/event_Held2"));
  EXPECT_FALSE(Exists(strOwn + "/event_Held1"));
  EXPECT_EQ(OS_STS_SUCCESS, opener.EventClose());
  EXPECT_EQ(OS_STS_SUCCESS, first.EventClose());
  EXPECT_EQ(OS_STS_SUCCESS, second.EventClose());
  EXPECT_FALSE(Exists(strMoved + "/event_Held1"));
  EXPECT_FALSE(Exists(strMoved + "/event_Held2"));
  // No other folder of this user's was made for the later blocks.
  const std::string strStem = "sync." + std::to_string(geteuid()) + ".";
  for (const auto& entry : std::filesystem::directory_iterator(m_tmp.path()))
    EXPECT_NE(0u, entry.path().filename().string().rfind(strStem, 0)) << entry.path();
}

TEST_F(SyncTest, PrivateEventIsConsumedByOneWait) {
  COsSync ossync;
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventCreate(nullptr, nullptr, false));
  EXPECT_EQ(OS_SYNCTYPE_EVENT, ossync.GetType());
  EXPECT_EQ(OS_STS_SUCCESS, ossync.EventSet());
  EXPECT_EQ(OS_STS_SUCCESS, ossync.EventWait(0, nullptr, 0));
  EXPECT_EQ(OS_STS_TIMEOUT, ossync.EventWait(0, nullptr, 0));
  // A reset clears a pending signal.
  ossync.EventSet();
  ossync.EventReset();
  EXPECT_EQ(OS_STS_TIMEOUT, ossync.EventWait(20, nullptr, 0));
  // A name buffer of size 0 is refused.
  char sz[8];
  EXPECT_EQ(OS_STS_FAIL, ossync.EventWait(0, sz, 0));
}

TEST_F(SyncTest, ArgumentAndStateRefusals) {
  COsSync ossync;
  EXPECT_EQ(OS_STS_FAIL, ossync.EventWait(0, nullptr, 0));  // never created
  EXPECT_EQ(OS_STS_FAIL, ossync.EventSet());
  EXPECT_EQ(OS_STS_FAIL, ossync.EventCreate(nullptr, "G", false));  // group without a name
  EXPECT_TRUE(testenv::Logged("sync>>> cannot specify a group for an unnamed event..."));
  EXPECT_EQ(OS_STS_FAIL, ossync.MutexCreate(nullptr, nullptr));     // unnamed mutex
  EXPECT_EQ(OS_STS_FAIL, ossync.EventOpen(""));
  EXPECT_EQ(OS_STS_SUCCESS, ossync.EventClose());  // nothing to close
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventCreate(nullptr, nullptr, false));
  EXPECT_EQ(OS_STS_FAIL, ossync.EventCreate(nullptr, nullptr, false));  // in use
  EXPECT_EQ(OS_STS_FAIL, ossync.MutexClaim(0, nullptr, 0));             // not a mutex
  EXPECT_TRUE(testenv::Logged("sync>>> sync type isn't a mutex...1"));
  EXPECT_EQ(OS_STS_FAIL, ossync.MutexClose());
  EXPECT_EQ(OS_STS_FAIL, ossync.MutexRelease("x"));
  EXPECT_EQ(OS_STS_SUCCESS, ossync.EventClose());
  // Closed objects are reusable.
  EXPECT_EQ(OS_STS_SUCCESS, ossync.EventCreate(nullptr, nullptr, false));
  EXPECT_EQ(OS_STS_FAIL, ossync.SimpleEventOpen("", true));
  COsSync other;
  EXPECT_EQ(OS_STS_FAIL, other.SimpleEventOpen(nullptr, false));
}

TEST_F(SyncTest, NamedEventFileLivesWithItsLastUser) {
  std::string strFile = File("event_X");
  {
    COsSync creator, opener;
    ASSERT_EQ(OS_STS_SUCCESS, creator.EventCreate("X", nullptr, false));
    struct stat st;
    ASSERT_EQ(0, stat(strFile.c_str(), &st));
    EXPECT_EQ(5328, st.st_size);
    EXPECT_EQ(0600u, st.st_mode & 0777u);  // one user's processes share it
    ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen("X"));
    char szName[16] = "";
    EXPECT_EQ(OS_STS_SUCCESS, opener.GetName(szName, sizeof(szName)));
    EXPECT_STREQ("X", szName);
    EXPECT_EQ(OS_STS_SUCCESS, creator.EventSet());
    EXPECT_EQ(OS_STS_SUCCESS, opener.EventWait(1000, szName, sizeof(szName)));
    EXPECT_STREQ("X", szName);
    // A second create of a live named event joins it.
    COsSync joiner;
    EXPECT_EQ(OS_STS_SUCCESS, joiner.EventCreate("X", nullptr, false));
    EXPECT_EQ(OS_STS_SUCCESS, opener.EventClose());
    EXPECT_EQ(OS_STS_SUCCESS, creator.EventClose());
    EXPECT_TRUE(Exists(strFile));  // the joiner still uses it
    EXPECT_EQ(OS_STS_SUCCESS, joiner.EventClose());
    EXPECT_FALSE(Exists(strFile));
  }
  // Opening a name whose file is missing fails.
  COsSync late;
  EXPECT_EQ(OS_STS_FAIL, late.EventOpen("X"));
  EXPECT_TRUE(testenv::Logged("sync>>> fopen failed...<" + strFile + ">"));
  EXPECT_TRUE(testenv::Logged("sync>>> Open failed..."));
}

TEST_F(SyncTest, ClosingJoinerLeavesTheBlockToTheOthers) {
  // Processes that join a live event by creating it, signal it and close:
  // each signal reaches the creator, and the name stays for the next one.
  COsSync creator;
  ASSERT_EQ(OS_STS_SUCCESS, creator.EventCreate("J", nullptr, false));
  for (int i = 0; i < 2; i++) {
    std::unique_ptr<COsThread> child = Helper("sync-join", m_tmp.path().c_str(), "J");
    EXPECT_EQ("created 0\n", Line(*child)) << i;
    EXPECT_EQ("set 0\n", Line(*child)) << i;
    EXPECT_EQ("closed 0\n", Line(*child)) << i;
    EXPECT_EQ(OS_STS_SUCCESS, child->SpawnWait(5000));
    EXPECT_EQ(OS_STS_SUCCESS, creator.EventWait(2000, nullptr, 0)) << i;
    EXPECT_TRUE(Exists(File("event_J"))) << i;
  }
  COsSync opener;
  EXPECT_EQ(OS_STS_SUCCESS, opener.EventOpen("J"));
}

TEST_F(SyncTest, SimultaneousCreatesShareOneBlock) {
  // Workers create, open and close one event and one mutex name at the same
  // moment with nobody else holding them, and join a hub event of this
  // process: no step fails, no count taken under the mutex is lost, and
  // every hub signal arrives.
  constexpr int kWorkers = 3;
  constexpr int kRounds = 150;
  COsSync hubs[kWorkers], acks[kWorkers];
  std::vector<std::unique_ptr<COsThread>> workers;
  for (int k = 0; k < kWorkers; k++) {
    std::string strK = std::to_string(k);
    ASSERT_EQ(OS_STS_SUCCESS, hubs[k].EventCreate(("hub" + strK).c_str(), nullptr, false));
    workers.push_back(Helper("sync-rounds", m_tmp.path().c_str(), strK.c_str(), std::to_string(kRounds).c_str()));
  }
  for (int k = 0; k < kWorkers; k++) {
    ASSERT_EQ("ready 0\n", Line(*workers[k]));
    ASSERT_EQ(OS_STS_SUCCESS, acks[k].EventOpen(("ack" + std::to_string(k)).c_str()));
  }
  std::atomic<bool> blStop{false};
  std::vector<std::thread> answerers;
  for (int k = 0; k < kWorkers; k++)
    answerers.emplace_back([&, k] {
      while (!blStop)
        if (hubs[k].EventWait(100, nullptr, 0) == OS_STS_SUCCESS) acks[k].EventSet();
    });
  for (int k = 0; k < kWorkers; k++) {
    EXPECT_EQ("done " + std::to_string(kRounds) + " \n", Line(*workers[k], 120000)) << k;
    EXPECT_EQ(OS_STS_SUCCESS, workers[k]->SpawnWait(5000));
  }
  blStop = true;
  for (std::thread& t : answerers) t.join();
  std::string strCounter = testsupport::ReadFile(File("counter"));
  long long llCount = 0;
  ASSERT_EQ(sizeof(llCount), strCounter.size());
  memcpy(&llCount, strCounter.data(), sizeof(llCount));
  EXPECT_EQ(kWorkers * kRounds, llCount);
  EXPECT_FALSE(Exists(File("event_race")));
  EXPECT_FALSE(Exists(File("mutex_racemx")));
}

TEST_F(SyncTest, LeftOverFileNeedsReplace) {
  {
    // A creator that ends without closing leaves its file behind.
    std::unique_ptr<COsThread> child = Helper("sync-create", m_tmp.path().c_str(), "Y");
    ASSERT_EQ("created 0\n", Line(*child));
    // Both signals sent; a child that the kill has already ended is reaped
    // at once, one still ending is not yet.
    const EOSSTS eossts = child->SpawnStop(0);
    EXPECT_TRUE(eossts == OS_STS_TIMEOUT || eossts == OS_STS_SUCCESS) << eossts;
    EXPECT_EQ(OS_STS_SUCCESS, child->SpawnWait(5000));
  }
  ASSERT_TRUE(Exists(File("event_Y")));
  COsSync opener, creator, replacer;
  EXPECT_EQ(OS_STS_FAIL, opener.EventOpen("Y"));                // no live creator
  EXPECT_TRUE(testenv::Logged("sync>>> <Y> not found..."));
  EXPECT_EQ(OS_STS_FAIL, creator.EventCreate("Y", nullptr, false));  // join finds nobody
  EXPECT_TRUE(Exists(File("event_Y")));
  EXPECT_EQ(OS_STS_SUCCESS, replacer.SimpleEventOpen("Y", true));  // creates with replace
  EXPECT_EQ(OS_STS_SUCCESS, opener.SimpleEventOpen("Y", false));
  EXPECT_EQ(OS_STS_SUCCESS, opener.SimpleEventSet());
  EXPECT_EQ(OS_STS_SUCCESS, replacer.SimpleEventWait(1000));
}

TEST_F(SyncTest, GroupCreatorLearnsWhichMemberWasSet) {
  COsSync r, c, copen;
  ASSERT_EQ(OS_STS_SUCCESS, r.EventCreate("R", "G", false));
  ASSERT_EQ(OS_STS_SUCCESS, c.EventCreate("C", "G", false));
  EXPECT_TRUE(Exists(File("group_G")));
  EXPECT_TRUE(Exists(File("event_R")));
  EXPECT_TRUE(Exists(File("event_C")));
  char szGroup[8] = "";
  r.GetGroup(szGroup, sizeof(szGroup));
  EXPECT_STREQ("G", szGroup);
  // Opening a member maps the group through its link.
  ASSERT_EQ(OS_STS_SUCCESS, copen.EventOpen("C"));
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    copen.EventSet();
  });
  char szName[16] = "";
  EXPECT_EQ(OS_STS_SUCCESS, r.EventWait(5000, szName, sizeof(szName)));
  EXPECT_STREQ("C", szName);
  setter.join();
  // A signal given before the wait began is not lost.
  copen.EventSet();
  EXPECT_EQ(OS_STS_SUCCESS, r.EventWait(0, szName, sizeof(szName)));
  EXPECT_STREQ("C", szName);
  // A second member R while its creator lives is refused.
  COsSync r2;
  EXPECT_EQ(OS_STS_FAIL, r2.EventCreate("R", "G", false));
  EXPECT_TRUE(testenv::Logged("sync>>> <R> already exists..."));
  EXPECT_TRUE(testenv::Logged("sync>>> RegisterObject failed..."));
  EXPECT_TRUE(testenv::Logged("sync>>> Create failed..."));
  EXPECT_EQ(OS_STS_SUCCESS, r.EventClose());
  EXPECT_FALSE(Exists(File("event_R")));
  // The group lives on with C: a member created now joins the same block.
  EXPECT_TRUE(Exists(File("group_G")));
  COsSync d, dopen;
  ASSERT_EQ(OS_STS_SUCCESS, d.EventCreate("D", "G", false));
  ASSERT_EQ(OS_STS_SUCCESS, dopen.EventOpen("D"));
  EXPECT_EQ(OS_STS_SUCCESS, dopen.EventSet());
  EXPECT_EQ(OS_STS_SUCCESS, c.EventWait(1000, szName, sizeof(szName)));
  EXPECT_STREQ("D", szName);
  // The last user takes the group's names with it, also when it is an
  // opener that knows the group only through a member's name.
  EXPECT_EQ(OS_STS_SUCCESS, c.EventClose());
  EXPECT_EQ(OS_STS_SUCCESS, d.EventClose());
  EXPECT_TRUE(Exists(File("group_G")));
  EXPECT_TRUE(Exists(File("event_D")));  // dopen still uses member D
  EXPECT_TRUE(Exists(File("event_C")));  // and copen member C
  EXPECT_EQ(OS_STS_SUCCESS, copen.EventClose());
  EXPECT_FALSE(Exists(File("event_C")));
  EXPECT_EQ(OS_STS_SUCCESS, dopen.EventClose());
  EXPECT_FALSE(Exists(File("group_G")));
  EXPECT_FALSE(Exists(File("event_D")));
}

TEST_F(SyncTest, TableLimits) {
  // Eight members fill a group; the ninth is refused.
  std::vector<std::unique_ptr<COsSync>> members;
  for (int i = 0; i < 8; i++) {
    members.emplace_back(new COsSync());
    ASSERT_EQ(OS_STS_SUCCESS, members.back()->EventCreate(("M" + std::to_string(i)).c_str(), "L", false)) << i;
  }
  COsSync ninth;
  EXPECT_EQ(OS_STS_FAIL, ninth.EventCreate("M8", "L", false));
  EXPECT_TRUE(testenv::Logged("sync>>> no room for a new flag...<M8>"));
  // Sixteen objects fill a block; the seventeenth is refused.
  std::vector<std::unique_ptr<COsSync>> openers;
  for (int i = 0; i < 8; i++) {
    openers.emplace_back(new COsSync());
    ASSERT_EQ(OS_STS_SUCCESS, openers.back()->EventOpen("M0")) << i;
  }
  COsSync seventeenth;
  EXPECT_EQ(OS_STS_FAIL, seventeenth.EventOpen("M1"));
  EXPECT_TRUE(testenv::Logged("sync>>> no room for a new object...<M1>"));
  openers.clear();
  // Closed openers give their records back: the same thread may open and
  // close for ever.
  for (int i = 0; i < 40; i++) {
    COsSync opener;
    ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen("M1")) << i;
  }
  members.clear();
  EXPECT_FALSE(Exists(File("group_L")));
}

TEST_F(SyncTest, BadNamesNeverLeaveTheFolder) {
  const char* aszBad[] = {"../escape", "a/b", ".hidden", "..", "a\\b", "x\ny"};
  for (const char* sz : aszBad) {
    COsSync ossync;
    EXPECT_EQ(OS_STS_FAIL, ossync.EventCreate(sz, nullptr, false)) << sz;
    EXPECT_EQ(OS_STS_FAIL, ossync.EventCreate("ok", sz, false)) << sz;
    EXPECT_EQ(OS_STS_FAIL, ossync.MutexCreate(sz, nullptr)) << sz;
    EXPECT_EQ(OS_STS_FAIL, ossync.EventOpen(sz)) << sz;
    EXPECT_EQ(OS_STS_FAIL, ossync.SimpleEventOpen(sz, true)) << sz;
  }
  EXPECT_TRUE(testenv::Logged("sync>>> bad name...<../escape>"));
  std::string strParent = m_tmp.path() + "/..";
  EXPECT_FALSE(Exists(strParent + "/escape"));
  EXPECT_FALSE(Exists(strParent + "/event_escape"));
  // A name that does not fit a path is refused as well.
  COsSync ossync;
  EXPECT_EQ(OS_STS_FAIL, ossync.EventCreate(std::string(600, 'n').c_str(), nullptr, false));
}

TEST_F(SyncTest, PlantedLinkIsNotFollowed) {
  std::string strTarget = File("target");
  testsupport::WriteFile(strTarget, "keep");
  ASSERT_EQ(0, symlink(strTarget.c_str(), File("event_L").c_str()));
  COsSync ossync;
  EXPECT_EQ(OS_STS_FAIL, ossync.EventCreate("L", nullptr, false));
  EXPECT_EQ("keep", testsupport::ReadFile(strTarget));
}

TEST_F(SyncTest, MutexBetweenObjects) {
  COsSync owner, other;
  ASSERT_EQ(OS_STS_SUCCESS, owner.MutexCreate("MX", nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, other.MutexOpen("MX"));
  char szName[16] = "";
  ASSERT_EQ(OS_STS_SUCCESS, owner.MutexClaim(0, szName, sizeof(szName)));
  EXPECT_STREQ("MX", szName);
  EXPECT_EQ(OS_STS_SUCCESS, owner.MutexClaim(0, nullptr, 0));  // re-entrant per object
  // The owner still runs: a claim answers 5 after the first one-second poll
  // (the bound, ten times that, only guards against a hang).
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_TIMEOUT, other.MutexClaim(0, nullptr, 0));
  EXPECT_LT(MsSince(tp), 10000);
  // A release wakes the waiter, which takes the mutex (within a poll).
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    owner.MutexRelease("MX");
  });
  tp = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, other.MutexClaim(60000, nullptr, 0));
  EXPECT_LT(MsSince(tp), 11000);
  releaser.join();
  EXPECT_EQ(OS_STS_FAIL, owner.MutexRelease(""));
  EXPECT_EQ(OS_STS_FAIL, owner.EventSet());  // not an event
  EXPECT_TRUE(testenv::Logged("sync>>> sync type isn't an event...2"));
}

TEST_F(SyncTest, PollingWaitWokenAfterItsDeadlineLooksOnceMore) {
  // A polling wait sleeps until the next whole second; the wake-up given at
  // 400 ms comes after the 150 ms deadline and must still be taken.
  struct Case {
    const char* szWhat;
    bool blMutex;
  };
  static const Case s_acase[] = {{"mutex claim", true}, {"event wait of a watched process", false}};
  for (const Case& c : s_acase) {
    std::string strName = c.blMutex ? "PM" : "PE";
    COsSync waiter, waker;
    if (c.blMutex) {
      ASSERT_EQ(OS_STS_SUCCESS, waker.MutexCreate(strName.c_str(), nullptr));
      ASSERT_EQ(OS_STS_SUCCESS, waker.MutexClaim(0, nullptr, 0));
      ASSERT_EQ(OS_STS_SUCCESS, waiter.MutexOpen(strName.c_str()));
    } else {
      ASSERT_EQ(OS_STS_SUCCESS, waiter.EventCreate(strName.c_str(), nullptr, false));
      ASSERT_EQ(OS_STS_SUCCESS, waiter.EventIncludeProcessId((uint64_t)getpid(), 0));
      ASSERT_EQ(OS_STS_SUCCESS, waker.EventOpen(strName.c_str()));
    }
    // Start 30 ms after a whole second of the real-time clock.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::this_thread::sleep_for(std::chrono::nanoseconds(1030000000L - ts.tv_nsec));
    std::thread thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      if (c.blMutex)
        waker.MutexRelease(strName.c_str());
      else
        waker.EventSet();
    });
    EOSSTS eossts = c.blMutex ? waiter.MutexClaim(150, nullptr, 0) : waiter.EventWait(150, nullptr, 0);
    thread.join();
    EXPECT_EQ(OS_STS_SUCCESS, eossts) << c.szWhat;
  }
}

TEST_F(SyncTest, EventSetInOneProcessWakesAnother) {
  COsSync creator;
  ASSERT_EQ(OS_STS_SUCCESS, creator.EventCreate("XP", nullptr, false));
  std::unique_ptr<COsThread> child = Helper("sync-wait", m_tmp.path().c_str(), "XP", "60000");
  ASSERT_EQ("opened 0\n", Line(*child));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Clock::time_point tp = Clock::now();
  ASSERT_EQ(OS_STS_SUCCESS, creator.EventSet());
  EXPECT_EQ("wait 0\n", Line(*child, 60000));
  EXPECT_LT(MsSince(tp), 11000);  // within a poll; the bound guards against a hang
  EXPECT_EQ(OS_STS_SUCCESS, child->SpawnWait(5000));
  EXPECT_EQ(0u, child->SpawnExitCode());

  // And the other way round.
  std::unique_ptr<COsThread> setter = Helper("sync-set", m_tmp.path().c_str(), "XP");
  EXPECT_EQ(OS_STS_SUCCESS, creator.EventWait(5000, nullptr, 0));
  EXPECT_EQ("opened 0\n", Line(*setter));
  EXPECT_EQ(OS_STS_SUCCESS, setter->SpawnWait(5000));
}

TEST_F(SyncTest, MutexOfAKilledOwnerIsTakenOver) {
  COsSync creator;
  ASSERT_EQ(OS_STS_SUCCESS, creator.MutexCreate("MK", nullptr));
  std::unique_ptr<COsThread> child = Helper("sync-claim", m_tmp.path().c_str(), "MK");
  ASSERT_EQ("opened 0\n", Line(*child));
  ASSERT_EQ("claimed 0 MK\n", Line(*child));
  EXPECT_EQ(OS_STS_TIMEOUT, creator.MutexClaim(0, nullptr, 0));  // held by a live process
  ASSERT_EQ(0, kill((pid_t)child->SpawnProcessId(), SIGKILL));
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_SUCCESS, creator.MutexClaim(60000, nullptr, 0));
  EXPECT_LT(MsSince(tp), 11000);  // within a poll; the bound guards against a hang
}

TEST_F(SyncTest, BlockLockOfAKilledHolderIsRecovered) {
  COsSync creator, opener;
  ASSERT_EQ(OS_STS_SUCCESS, creator.EventCreate("BK", nullptr, false));
  ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen("BK"));
  std::string strFile = File("event_BK");
  std::unique_ptr<COsThread> child = Helper("sync-lockblock", strFile.c_str());
  ASSERT_EQ("locked 0\n", Line(*child));
  ASSERT_EQ(0, kill((pid_t)child->SpawnProcessId(), SIGKILL));
  EXPECT_EQ(OS_STS_SUCCESS, child->SpawnWait(5000));
  // Set and wait run on a thread so that a wedged lock fails the test
  // instead of hanging it.
  struct Result {
    COsSync* pcreator;
    COsSync* popener;
    int iSet = -1, iWait = -1;
  } result{&creator, &opener};
  COsThread thread;
  ASSERT_EQ(OS_STS_SUCCESS, thread.Start("blocklock",
                                         [](void* a_pv) -> void* {
                                           Result* p = (Result*)((COsThread*)a_pv)->GetArg();
                                           p->iSet = p->pcreator->EventSet();
                                           p->iWait = p->popener->EventWait(1000, nullptr, 0);
                                           return nullptr;
                                         },
                                         &result));
  ASSERT_EQ(OS_STS_SUCCESS, thread.ThreadWait(5000));
  EXPECT_EQ(OS_STS_SUCCESS, result.iSet);
  EXPECT_EQ(OS_STS_SUCCESS, result.iWait);
}

// Runs EventSet on a thread, so that a wedged lock fails the test instead of
// hanging it; the result, or -1 when the set did not end within a minute.
int SetGuarded(COsSync* a_possync, long long* a_pllMs) {
  struct Result {
    COsSync* possync;
    int iSet = -1;
  } result{a_possync};
  const Clock::time_point tp = Clock::now();
  COsThread thread;
  if (thread.Start("setguarded",
                   [](void* a_pv) -> void* {
                     Result* p = (Result*)((COsThread*)a_pv)->GetArg();
                     p->iSet = p->possync->EventSet();
                     return nullptr;
                   },
                   &result) != OS_STS_SUCCESS ||
      thread.ThreadWait(60000) != OS_STS_SUCCESS)
    return -1;
  *a_pllMs = MsSince(tp);
  return result.iSet;
}

// A process of the same user that takes the block lock and keeps it delays
// a set by the lock's time-out at most; the set fails, logged, and once the
// holder has gone the next set goes through.
TEST_F(SyncTest, ABlockLockHeldByAnotherProcessDelaysBySetTimeOutOnly) {
  COsSync creator, opener;
  ASSERT_EQ(OS_STS_SUCCESS, creator.EventCreate("HL", nullptr, false));
  ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen("HL"));
  std::unique_ptr<COsThread> child = Helper("sync-lockblock", File("event_HL").c_str());
  ASSERT_EQ("locked 0\n", Line(*child));
  long long llMs = 0;
  EXPECT_EQ(OS_STS_FAIL, SetGuarded(&creator, &llMs));
  EXPECT_GE(llMs, 4000);
  EXPECT_TRUE(testenv::Logged("sync>>> block lock held too long, giving up...<" + File("event_HL") + "> 5000 ms"));
  ASSERT_EQ(0, kill((pid_t)child->SpawnProcessId(), SIGKILL));
  EXPECT_EQ(OS_STS_SUCCESS, child->SpawnWait(5000));
  EXPECT_EQ(OS_STS_SUCCESS, SetGuarded(&creator, &llMs));
  EXPECT_EQ(OS_STS_SUCCESS, opener.EventWait(1000, nullptr, 0));
}

// Another user can neither take the lock of this user's block (the file is
// not his to open) nor have this user join a block he planted.
// A create named by a time takes the first name no file holds: a live
// block, a block left by an ended creator and any other file under a name
// move it on a millisecond (carried into the next year here) and stay as
// they were; a name free again is taken again; with every name held it
// gives up. Two creates of one time get two names.
TEST_F(SyncTest, AStampedCreateTakesTheFirstFreeName) {
  const OsTimeRecord ostimerecord = {2026, 12, 4, 31, 23, 59, 59, 998};
  COsSync live, opener;
  char szName[64] = "";
  ASSERT_EQ(OS_STS_SUCCESS, live.EventCreateStamped("S_", &ostimerecord, szName, sizeof(szName)));
  EXPECT_STREQ("S_20261231235959998", szName);
  ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen(szName));
  {
    // A creator that ends without closing leaves its file behind.
    std::unique_ptr<COsThread> child = Helper("sync-create", m_tmp.path().c_str(), "S_20261231235959999");
    ASSERT_EQ("created 0\n", Line(*child));
    const EOSSTS eossts = child->SpawnStop(0);
    EXPECT_TRUE(eossts == OS_STS_TIMEOUT || eossts == OS_STS_SUCCESS) << eossts;
    EXPECT_EQ(OS_STS_SUCCESS, child->SpawnWait(5000));
  }
  testsupport::WriteFile(File("event_S_20270101000000000"), "not a block");
  struct stat stBefore;
  ASSERT_EQ(0, stat(File("event_S_20261231235959998").c_str(), &stBefore));
  COsSync second, third;
  ASSERT_EQ(OS_STS_SUCCESS, second.EventCreateStamped("S_", &ostimerecord, szName, sizeof(szName)));
  EXPECT_STREQ("S_20270101000000001", szName);
  ASSERT_EQ(OS_STS_SUCCESS, third.EventCreateStamped("S_", &ostimerecord, szName, sizeof(szName)));
  EXPECT_STREQ("S_20270101000000002", szName);
  struct stat stAfter;
  ASSERT_EQ(0, stat(File("event_S_20261231235959998").c_str(), &stAfter));
  EXPECT_EQ(stBefore.st_ino, stAfter.st_ino) << "the live block is neither joined nor replaced";
  EXPECT_EQ("not a block", testsupport::ReadFile(File("event_S_20270101000000000")));
  EXPECT_EQ(OS_STS_SUCCESS, opener.EventSet());
  EXPECT_EQ(OS_STS_SUCCESS, live.EventWait(1000, nullptr, 0));

  EXPECT_EQ(OS_STS_SUCCESS, opener.EventClose());
  EXPECT_EQ(OS_STS_SUCCESS, live.EventClose());
  COsSync again;
  ASSERT_EQ(OS_STS_SUCCESS, again.EventCreateStamped("S_", &ostimerecord, szName, sizeof(szName)));
  EXPECT_STREQ("S_20261231235959998", szName);
  EXPECT_EQ(OS_STS_FAIL, again.EventCreateStamped("S_", &ostimerecord, szName, sizeof(szName))) << "in use";

  // Every name of the span held: the create gives up with nothing made.
  const OsTimeRecord ostimerecordFull = {2026, 1, 4, 1, 0, 0, 0, 0};
  static_assert(OS_SYNC_STAMP_TRIES <= 1000, "the names below are of one second");
  for (unsigned u = 0; u < OS_SYNC_STAMP_TRIES; u++) {
    char szFile[64];
    snprintf(szFile, sizeof(szFile), "event_F_20260101000000%03u", u);
    testsupport::WriteFile(File(szFile), "");
  }
  COsSync full;
  EXPECT_EQ(OS_STS_EXISTS, full.EventCreateStamped("F_", &ostimerecordFull, szName, sizeof(szName)));
  EXPECT_FALSE(Exists(File("event_F_20260101000001000")));
  char szShort[8];
  EXPECT_EQ(OS_STS_FAIL, full.EventCreateStamped("F_", &ostimerecordFull, szShort, sizeof(szShort)));
}

TEST_F(SyncTest, AnotherUserCannotHoldOrPlantABlock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
  COsSync creator, opener;
  ASSERT_EQ(OS_STS_SUCCESS, creator.EventCreate("FU", nullptr, false));
  ASSERT_EQ(OS_STS_SUCCESS, opener.EventOpen("FU"));
  const std::string strHelper = testenv::HelperPath(), strFile = File("event_FU");
  std::unique_ptr<COsThread> child(new COsThread());
  ASSERT_EQ(OS_STS_SUCCESS, child->Spawn(OS_SPAWNFLAGS_STDIO, "/usr/bin/setpriv", "/usr/bin/setpriv", "--reuid=65534",
                                         "--regid=65534", "--clear-groups", strHelper.c_str(), "sync-lockblock",
                                         strFile.c_str(), nullptr));
  EXPECT_EQ("locked -1\n", Line(*child));
  long long llMs = 0;
  EXPECT_EQ(OS_STS_SUCCESS, SetGuarded(&creator, &llMs));
  EXPECT_EQ(OS_STS_SUCCESS, opener.EventWait(1000, nullptr, 0));
  child->SpawnStop(1000);
  // A block file of the right size, but another user's and open to all.
  const std::string strPlanted = File("event_PL");
  testsupport::WriteFile(strPlanted, std::string(5328, '\0'));
  ASSERT_EQ(0, chown(strPlanted.c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(strPlanted.c_str(), 0666));
  COsSync victim;
  const Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_FAIL, victim.EventCreate("PL", nullptr, false));
  EXPECT_LT(MsSince(tp), 60000);
  EXPECT_TRUE(testenv::Logged("sync>>> not this user's own sync block...<" + strPlanted + ">"));
  COsSync opener2;
  EXPECT_EQ(OS_STS_FAIL, opener2.EventOpen("PL"));
}

TEST_F(SyncTest, WatchedProcessEndsTheWait) {
  COsSync ossync;
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventCreate("W", nullptr, false));
  COsThread child;
  std::string strHelper = testenv::HelperPath();
  ASSERT_EQ(OS_STS_SUCCESS, child.Spawn(0, strHelper.c_str(), strHelper.c_str(), "sleep", "300", nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventIncludeProcessId(child.SpawnProcessId(), 0));
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(OS_STS_GONE, ossync.EventWait(60000, nullptr, 0));
  EXPECT_LT(MsSince(tp), 13000);  // the child's 300 ms and a poll; the bound guards against a hang
  // No process with that id: refused, and the watch is cleared.
  EXPECT_EQ(OS_STS_FAIL, ossync.EventIncludeProcessId(0x7ffffff0, 0));
  EXPECT_EQ(OS_STS_TIMEOUT, ossync.EventWait(10, nullptr, 0));
  EXPECT_EQ(OS_STS_SUCCESS, ossync.EventIncludeProcessId(0, 0));
}

TEST_F(SyncTest, Dumps) {
  ASSERT_EQ(OS_STS_SUCCESS, COsSync::Dump());
  std::string strLayout = testsupport::ReadFile(File("ossync.txt"));
  EXPECT_NE(std::string::npos, strLayout.find("OsSyncGroup(5328)\r\n"));
  EXPECT_NE(std::string::npos, strLayout.find("aossyncflag..........  656  4416 [8][552]\r\n"));
  EXPECT_NE(std::string::npos, strLayout.find("pthreadcondt.........  128    48\r\n"));

  COsSync ossync, unused;
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventCreate("D", nullptr, false));
  ASSERT_EQ(OS_STS_SUCCESS, ossync.DumpShare("abc"));
  ASSERT_EQ(OS_STS_SUCCESS, unused.DumpShare(nullptr));
  std::string strShare = testsupport::ReadFile(File("ossync000_abc.txt"));
  EXPECT_NE(std::string::npos, strShare.find("u64Size................5328\r\n"));
  EXPECT_NE(std::string::npos, strShare.find("u64OsSyncStruct........Named\r\n"));
  EXPECT_NE(std::string::npos, strShare.find("00 u64OsSyncMode.......Create\r\n"));
  EXPECT_NE(std::string::npos, strShare.find("00 szName..............D\r\n"));
  EXPECT_EQ("We don't have a pointer to a group object...\r\n", testsupport::ReadFile(File("ossync001.txt")));
  EXPECT_EQ(OS_STS_FAIL, ossync.DumpShare("../x"));
}

TEST_F(SyncTest, ManyThreadsSetAndWait) {
  // One waiter, several setters: every wait is answered by a set.
  COsSync ossync;
  ASSERT_EQ(OS_STS_SUCCESS, ossync.EventCreate(nullptr, nullptr, false));
  std::vector<std::thread> setters;
  std::atomic<bool> blDone{false};
  for (int i = 0; i < 3; i++)
    setters.emplace_back([&] {
      while (!blDone) {
        ossync.EventSet();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  int iWoken = 0;
  for (int i = 0; i < 200; i++)
    if (ossync.EventWait(2000, nullptr, 0) == OS_STS_SUCCESS) iWoken++;
  blDone = true;
  for (std::thread& t : setters) t.join();
  EXPECT_EQ(200, iWoken);
}

}  // namespace
