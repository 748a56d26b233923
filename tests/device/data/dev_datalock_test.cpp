// The user's data lock per holder: increments of accumulators.xml from
// two processes, and from two threads of one process each with its own
// holder, are never lost; a serial number that is no plain name reaches no
// path; counts whose lock is held are kept past their process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "dev_datalock.h"
#include "os_barecfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "testsupport.h"

namespace {

// Each write is flushed to the disk; a waiter gives up after 10 s, so each
// side's whole run stays far below that.
constexpr int kIncrements = 100;

class DataLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_posmem) m_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, m_tmp.path().c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "model");
  }
  std::string Accumulators() const { return testsupport::ReadFile(m_tmp.path() + "/model/data/S1/accumulators.xml"); }

  // a_iTimes increments of the multifeed count by one, each under the lock.
  static bool Increment(int a_iTimes) {
    DevDataLockHolder holder;
    DevDataSetAccumulators set{};
    snprintf(set.szSerialnumber, sizeof(set.szSerialnumber), "S1");
    set.blMultifeed = true;
    set.iMultifeed = 1;
    for (int i = 0; i < a_iTimes; i++)
      if (DevDataWriteAccumulators(&holder, &set, true, nullptr, DB_ID_FIRMWARE_ENUM_NONE) != 0) return false;
    return holder.iFd == -1;
  }

  testsupport::TempDir m_tmp;
  BareCfg m_cfg;
  COsMem* m_posmem = nullptr;
};

const char* const kTwoHundred =
    "<accumulators>\n\t<multifeedcount>200</multifeedcount>\n\t<paperjamcount>0</paperjamcount>\n"
    "\t<othererrorcount>0</othererrorcount>\n</accumulators>";

TEST_F(DataLock, TwoProcessesIncrementWithoutLoss) {
  pid_t apid[2];
  for (pid_t& pid : apid) {
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(Increment(kIncrements) ? 0 : 1);
  }
  for (pid_t pid : apid) {
    int iStatus = -1;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
  }
  EXPECT_EQ(Accumulators(), kTwoHundred);
}

// Each thread has its own holder, as the scan thread and a DataEntry task
// of one device-data object do.
TEST_F(DataLock, TwoHoldersInOneProcessExcludeEachOther) {
  bool ablOk[2] = {false, false};
  std::thread a([&] { ablOk[0] = Increment(kIncrements); });
  std::thread b([&] { ablOk[1] = Increment(kIncrements); });
  a.join();
  b.join();
  EXPECT_TRUE(ablOk[0] && ablOk[1]);
  EXPECT_EQ(Accumulators(), kTwoHundred);
}

TEST_F(DataLock, UnsafeSerialNumbersReachNoPath) {
  for (const char* sz : {"", "*", "../x", "a/b", "..", "S1\r"}) {
    DevDataLockHolder holder;
    DevDataSetAccumulators set{};
    snprintf(set.szSerialnumber, sizeof(set.szSerialnumber), "%s", sz);
    set.blPaperjam = true;
    set.iPaperjam = 1;
    EXPECT_NE(DevDataWriteAccumulators(&holder, &set, false, nullptr, DB_ID_FIRMWARE_ENUM_NONE), 0) << sz;
    DevDataPlace place;
    EXPECT_FALSE(DevDataPlaceOpen((m_tmp.path() + "/model/data").c_str(), sz[0] ? sz : "*", true, &place)) << sz;
    EXPECT_EQ(holder.iFd, -1);
  }
  EXPECT_FALSE(testsupport::PathExists((m_tmp.path() + "/model/x").c_str()));
  EXPECT_FALSE(testsupport::PathExists((m_tmp.path() + "/model/data/accumulators.xml").c_str()));
}

// Scan-end counts while another holder keeps the user's lock: a process
// that ends meanwhile keeps them in files of the user's own, which outlive
// it; the next write of that scanner's counts, a scan end without errors
// too, adds them once, to what was there.
TEST_F(DataLock, ScanEndCountsWhoseLockIsHeldOutliveTheirProcessAndAreWrittenLater) {
  DevDataLockHolder holder;
  DevDataSetAccumulators set{};
  snprintf(set.szSerialnumber, sizeof(set.szSerialnumber), "S1");
  set.blMultifeed = true;
  set.iMultifeed = 5;
  ASSERT_EQ(DevDataWriteAccumulators(&holder, &set, false, nullptr, DB_ID_FIRMWARE_ENUM_NONE), 0);
  const std::string strOwn = m_tmp.path() + "/model/data/.user." + std::to_string(geteuid());
  const int iFd = open((strOwn + "/data.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(iFd, 0);
  ASSERT_EQ(0, flock(iFd, LOCK_SH));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DevDataLockHolder holderChild;
    DevDataSetAccumulators setChild = set;
    setChild.iMultifeed = 2;
    DevDataIncrementAccumulators(&holderChild, &setChild, nullptr, DB_ID_FIRMWARE_ENUM_NONE, 1);
    setChild.iMultifeed = 1;
    setChild.blPaperjam = true;
    setChild.iPaperjam = 3;
    DevDataIncrementAccumulators(&holderChild, &setChild, nullptr, DB_ID_FIRMWARE_ENUM_NONE, 1);
    _exit(holderChild.iFd == -1 ? 0 : 1);
  }
  int iStatus = -1;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
  EXPECT_NE(Accumulators().find("<multifeedcount>5</multifeedcount>"), std::string::npos) << "nothing past the lock";
  EXPECT_EQ(testsupport::RunCommand("test $(ls -A " + strOwn + " | grep -c '^kept\\.S1\\.') = 2"), 0);
  close(iFd);
  DevDataSetAccumulators setNone{};
  snprintf(setNone.szSerialnumber, sizeof(setNone.szSerialnumber), "S1");
  DevDataIncrementAccumulators(&holder, &setNone, nullptr, DB_ID_FIRMWARE_ENUM_NONE, 1);
  EXPECT_EQ(Accumulators(),
            "<accumulators>\n\t<multifeedcount>8</multifeedcount>\n\t<paperjamcount>3</paperjamcount>\n"
            "\t<othererrorcount>0</othererrorcount>\n</accumulators>");
  DevDataIncrementAccumulators(&holder, &setNone, nullptr, DB_ID_FIRMWARE_ENUM_NONE, 1);
  EXPECT_NE(Accumulators().find("<multifeedcount>8</multifeedcount>"), std::string::npos) << "written once";
  EXPECT_EQ(holder.iFd, -1);
}

}  // namespace
