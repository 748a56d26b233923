// Sessions beside other processes and other users on one machine, through
// the exported DriverEntry with the simulated scanner installed below a
// temporary root: a process that holds the lock of the session's driver
// event block while it scans, and two users scanning with the default
// installation's shared folders, one after the other and at once. The other
// user is uid 65534 (setpriv), so those cases need root.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "drv_sessionusers.h"
#include "os_oschild.h"
#include "testpaths.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;
using namespace drvsessionusers;

// ---- A foreign holder of the driver event's lock ---------------------------------------------

// A process that takes the lock of the session's driver event block and
// keeps it, while the session scans: the scan's images still come, delayed
// by one wait of the lock's time-out at most (one failure logged, the later
// signals of the scan left out), and once the holder has gone the next scan
// signals again. Another user cannot even open the block (owner-only) and
// delays nothing.
TEST(DriverSessionUsers, AHolderOfTheDriverEventLockDelaysAScanByOneTimeOutAtMost) {
  struct Case {
    unsigned uHolderUid;
    const char* szLocked;  // what the holder says
    size_t sizetFailures;  // signals the first scan gives up
  };
  const Case acase[] = {{0, "locked 0", 1}, {kOtherUid, "locked -1", 0}};
  for (const Case& c : acase) {
    if (c.uHolderUid != 0 && geteuid() != 0) {
      std::cout << "skipped: another user's holder needs root to run as uid " << kOtherUid << "\n";
      continue;
    }
    if (c.uHolderUid != 0 && !OtherUserRuns(std::string(testsupport::TestBinDir()) + "/os_costhread_helper")) {
      std::cout << "skipped: uid " << kOtherUid << " cannot reach the test programs in " << testsupport::TestBinDir() << "\n";
      continue;
    }
    SCOPED_TRACE("holder uid " + std::to_string(c.uHolderUid));
    EntryProcess process(true, true);
    process.Scenario("pages 1\n");
    OpenTheWay(process);
    std::vector<std::string> steps = {kOpenStep, kBeginStep, "WAITLINE"};
    for (const std::string& str : Scan(10)) steps.push_back(str);
    steps.push_back("WAITLINE");
    for (const std::string& str : Scan(20)) steps.push_back(str);
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    OsChild session(HelperArgs(process, 0, {}, steps));
    std::string strOut = UntilWaiting(session);
    ASSERT_NE(strOut.find("waiting"), std::string::npos) << strOut;

    const std::vector<std::string> vecBlocks = FilesNamed(process.Root(), "event_DriverEvent_");
    ASSERT_EQ(vecBlocks.size(), 1u) << "the session's driver event block";
    struct stat st;
    ASSERT_EQ(0, stat(vecBlocks[0].c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "one user's processes share it";
    std::vector<std::string> vecHolder = {std::string(testsupport::TestBinDir()) + "/os_costhread_helper", "sync-lockblock",
                                          vecBlocks[0]};
    if (c.uHolderUid != 0)
      vecHolder.insert(vecHolder.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(c.uHolderUid),
                                           "--regid=" + std::to_string(c.uHolderUid), "--clear-groups"});
    std::unique_ptr<OsChild> pholder(new OsChild(vecHolder));
    ASSERT_EQ(pholder->ReadLine(60000), c.szLocked);

    session.WriteLine("go");
    strOut += UntilWaiting(session);
    const std::string strFirst = process.FilesText();
    pholder->Kill();
    pholder.reset();
    session.WriteLine("go");
    strOut += session.ReadAll();
    EXPECT_EQ(session.Wait(), 0) << strOut;

    const std::vector<std::string> replies = Replies(strOut);
    ASSERT_EQ(replies.size(), steps.size()) << strOut;
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    ExpectScanned(replies, 3, "the scan beside the holder");
    ExpectScanned(replies, 9, "the scan after it");
    EXPECT_EQ(Status(replies[14]), "success") << replies[14];
    EXPECT_EQ(Status(replies[15]), "success") << replies[15];
    const std::string strGiveUp = "sync>>> block lock held too long, giving up...<" + vecBlocks[0] + ">";
    const std::string strFailed = "EventSet failed, the driver event is not signalled until the next scan...";
    EXPECT_EQ(Count(strFirst, strGiveUp), c.sizetFailures) << "one wait for the held lock in the scan";
    EXPECT_EQ(Count(strFirst, strFailed), c.sizetFailures);
    const std::string strAll = process.FilesText();
    EXPECT_EQ(Count(strAll, strGiveUp), c.sizetFailures) << "the scan after the holder signals again";
    EXPECT_EQ(Count(strAll, strFailed), c.sizetFailures);
  }
}

// ---- Two users, the default installation ------------------------------------------------------

// One user's whole session: open, begin, one scan, end and close.
std::vector<std::string> SessionSteps(bool a_blBarrier) {
  std::vector<std::string> steps;
  if (a_blBarrier) steps.push_back("WAITLINE");
  steps.insert(steps.end(), {kOpenStep, kBeginStep});
  for (const std::string& str : Scan(10)) steps.push_back(str);
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  return steps;
}

void ExpectSession(OsChild& a_child, const std::string& a_strOut, bool a_blBarrier, const std::string& a_strWho) {
  EXPECT_EQ(a_child.Wait(), 0) << a_strWho << ": " << a_strOut;
  const std::vector<std::string> replies = Replies(a_strOut);
  const size_t sizetFirst = a_blBarrier ? 1 : 0;
  ASSERT_EQ(replies.size(), SessionSteps(a_blBarrier).size()) << a_strWho << ": " << a_strOut;
  EXPECT_EQ(Status(replies[sizetFirst]), "success") << a_strWho << ": " << replies[sizetFirst];
  EXPECT_EQ(Status(replies[sizetFirst + 1]), "success") << a_strWho << ": " << replies[sizetFirst + 1];
  ExpectScanned(replies, sizetFirst + 2, a_strWho);
  EXPECT_EQ(Status(replies[sizetFirst + 7]), "success") << a_strWho << ": " << replies[sizetFirst + 7];
  EXPECT_EQ(Status(replies[sizetFirst + 8]), "success") << a_strWho << ": " << replies[sizetFirst + 8];
}

// The default installation (no useusersfolder): every user's sessions share
// the folders below the root. Root and another user scan the simulated
// scanner one after the other, then at once: each session gets its images.
// Each user's scans go into a history of his own, in a folder of his own
// inside the scanner's data folder; each user's lock of his device data
// is his own too, owner-only in his own folder of the data folder.
TEST(DriverSessionUsers, TwoUsersScanOneAfterTheOtherAndAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "the second user needs root to run as uid " << kOtherUid;
  if (!OtherUserRuns(std::string(testsupport::TestBinDir()) + "/drv_entry_helper"))
    GTEST_SKIP() << "uid " << kOtherUid << " cannot reach the test programs in " << testsupport::TestBinDir();
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  OpenTheWay(process);
  // The other user's scanner trace goes to a folder of its own.
  const std::string strOther = process.Root().substr(0, process.Root().rfind('/')) + "/other";
  ASSERT_EQ(0, mkdir(strOther.c_str(), 0700));
  ASSERT_EQ(0, chown(strOther.c_str(), kOtherUid, kOtherUid));
  const struct {
    unsigned uUid;
    std::vector<std::string> env;
  } auser[] = {{0, {"-u QVM_USEUSERSFOLDER"}},
               {kOtherUid, {"-u QVM_USEUSERSFOLDER", "QVM_SIMSCANNER_TRACE=" + strOther + "/simscanner.trace"}}};
  for (const auto& user : auser) {
    OsChild child(HelperArgs(process, user.uUid, user.env, SessionSteps(false)));
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    ExpectSession(child, strOut, false, "alone, uid " + std::to_string(user.uUid));
  }
  std::vector<std::unique_ptr<OsChild>> children;
  for (const auto& user : auser) {
    children.emplace_back(new OsChild(HelperArgs(process, user.uUid, user.env, SessionSteps(true))));
    ASSERT_EQ(UntilWaiting(*children.back()), "reply 1 7\nwaiting\n");
  }
  for (auto& pchild : children) pchild->WriteLine("go");
  for (size_t i = 0; i < children.size(); i++) {
    const std::string strOut = "reply 1 7\nwaiting\n" + children[i]->ReadAll();
    ExpectSession(*children[i], strOut, true, "at once, uid " + std::to_string(auser[i].uUid));
  }
  // One history per user, each his own and owner-only, in his own folder.
  const std::vector<std::string> vecHistory = FilesNamed(process.Root(), "SIMDUPLEX1_");
  ASSERT_EQ(vecHistory.size(), 2u);
  for (const std::string& str : vecHistory) {
    struct stat st;
    ASSERT_EQ(0, stat(str.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << str;
    const std::string strFolder = str.substr(0, str.rfind('/'));
    EXPECT_EQ(strFolder.substr(strFolder.rfind('/') + 1), ".user." + std::to_string(st.st_uid)) << str;
    ASSERT_EQ(0, stat(strFolder.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0700u) << strFolder;
  }
  const std::vector<std::string> vecLock = FilesNamed(process.Root(), "data.lock");
  ASSERT_EQ(vecLock.size(), 2u);
  for (const std::string& str : vecLock) {
    struct stat st;
    ASSERT_EQ(0, stat(str.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << str;
    const std::string strFolder = str.substr(0, str.rfind('/'));
    EXPECT_EQ(strFolder.substr(strFolder.rfind('/') + 1), ".user." + std::to_string(st.st_uid)) << str;
  }
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
