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

constexpr unsigned kOtherUid = 65534;

// A getoutput repeated past "noimageready".
std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }

// One scan of the scenario's one duplex sheet: its begin, three outputs (two images
// and the end of output) and its end; a_iFirst numbers the tasks.
std::vector<std::string> Scan(int a_iFirst) {
  return {Task(a_iFirst, "<scanbegin></scanbegin>"), Output(a_iFirst + 1), Output(a_iFirst + 2), Output(a_iFirst + 3),
          Task(a_iFirst + 4, "<scanend></scanend>")};
}

// The replies of a helper's output, by step.
std::vector<std::string> Replies(const std::string& a_strOut) {
  std::vector<std::string> replies;
  size_t i = 0;
  while (i < a_strOut.size()) {
    int iStep = 0;
    size_t sizetLength = 0;
    if (sscanf(a_strOut.c_str() + i, "reply %d %zu\n", &iStep, &sizetLength) != 2) break;
    i = a_strOut.find('\n', i) + 1;
    replies.push_back(a_strOut.substr(i, sizetLength));
    i += sizetLength + 1;
  }
  return replies;
}

// The helper's arguments for the steps, run as a_uUid (root runs it as it
// is) with the environment changes a_env ("NAME=value", or "-u NAME").
std::vector<std::string> HelperArgs(const EntryProcess& a_process, unsigned a_uUid,
                                    const std::vector<std::string>& a_env, const std::vector<std::string>& a_steps) {
  std::vector<std::string> args;
  if (a_uUid != 0) {
    const std::string strId = std::to_string(a_uUid);
    args = {"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups"};
  }
  args.push_back("/usr/bin/env");
  for (const std::string& str : a_env) {
    if (str.rfind("-u ", 0) == 0) {
      args.push_back("-u");
      args.push_back(str.substr(3));
    } else {
      args.push_back(str);
    }
  }
  args.push_back(std::string(testsupport::TestBinDir()) + "/drv_entry_helper");
  args.push_back(a_process.Lib() + "/driver.so");
  args.insert(args.end(), a_steps.begin(), a_steps.end());
  return args;
}

// The child's replies up to and including its next WAITLINE step's
// "waiting", as the helper printed them; less when it ends or stays silent
// for two minutes first.
std::string UntilWaiting(OsChild& a_child) {
  std::string strOut;
  for (;;) {
    const std::string strHead = a_child.ReadLine(120000);
    int iStep = 0;
    size_t sizetLength = 0;
    if (sscanf(strHead.c_str(), "reply %d %zu", &iStep, &sizetLength) != 2) return strOut;
    // The body is the next lines up to its length (each read adds at least
    // the line end, so this ends).
    std::string strBody = a_child.ReadLine(120000);
    for (size_t i = 0; strBody.size() < sizetLength && i <= sizetLength; i++)
      strBody += "\n" + a_child.ReadLine(120000);
    strOut += strHead + "\n" + strBody + "\n";
    if (strBody == "waiting") return strOut;
  }
}

// Every file below a_strTop whose name begins with a_strPrefix.
std::vector<std::string> FilesNamed(const std::string& a_strTop, const std::string& a_strPrefix) {
  static std::vector<std::string>* s_pvec;
  static const std::string* s_pstrPrefix;
  std::vector<std::string> vec;
  s_pvec = &vec;
  s_pstrPrefix = &a_strPrefix;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat*, int a_iType, struct FTW* a_pftw) {
         if (a_iType == FTW_F && std::string(a_szPath + a_pftw->base).rfind(*s_pstrPrefix, 0) == 0)
           s_pvec->push_back(a_szPath);
         return 0;
       },
       16, FTW_PHYS);
  return vec;
}

size_t Count(const std::string& a_str, const std::string& a_strWhat) {
  size_t n = 0;
  for (size_t at = a_str.find(a_strWhat); at != std::string::npos; at = a_str.find(a_strWhat, at + 1)) n++;
  return n;
}

// The replies of one Scan(): two images, the end of output, the scan's end.
void ExpectScanned(const std::vector<std::string>& a_replies, size_t a_sizetAt, const std::string& a_strWho) {
  ASSERT_GE(a_replies.size(), a_sizetAt + 5) << a_strWho;
  EXPECT_EQ(Status(a_replies[a_sizetAt]), "success") << a_strWho << ": " << a_replies[a_sizetAt];
  for (size_t i = 1; i <= 2; i++) {
    EXPECT_EQ(Status(a_replies[a_sizetAt + i]), "success") << a_strWho << ": " << a_replies[a_sizetAt + i];
    EXPECT_NE(Element(a_replies[a_sizetAt + i], "imagefilename"), "") << a_strWho << ": " << a_replies[a_sizetAt + i];
  }
  EXPECT_EQ(Status(a_replies[a_sizetAt + 3]), "endofoutput") << a_strWho << ": " << a_replies[a_sizetAt + 3];
  EXPECT_EQ(Status(a_replies[a_sizetAt + 4]), "success") << a_strWho << ": " << a_replies[a_sizetAt + 4];
}

// Lets a_uUid reach the files below the test's folder (the folders
// above the root, made owner-only, opened for reading and searching).
void OpenTheWay(const EntryProcess& a_process) {
  const std::string strTop = a_process.Root().substr(0, a_process.Root().rfind('/'));
  chmod(strTop.c_str(), 0755);
  chmod(a_process.Root().c_str(), 0755);
}

// Whether the other user can run a_strProgram: a build tree below a folder
// only its owner may enter (a clone in a private temporary folder) keeps
// that user out, and the cases that need it are then skipped.
bool OtherUserRuns(const std::string& a_strProgram) {
  const std::string strId = std::to_string(kOtherUid);
  OsChild child({"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups", "/usr/bin/test", "-x",
                 a_strProgram});
  child.CloseInput();
  child.ReadAll();
  return child.Wait() == 0;
}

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
// The scanner's history, made by root's first scan, stays root's alone (the
// other user's scans are not added to it: its write is refused, logged).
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
  // The scanner's history is the first user's own; the lock of its data
  // folder is every user's.
  const std::vector<std::string> vecHistory = FilesNamed(process.Root(), "SIMDUPLEX1_");
  ASSERT_EQ(vecHistory.size(), 1u);
  struct stat st;
  ASSERT_EQ(0, stat(vecHistory[0].c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 0u);
  const std::vector<std::string> vecLock = FilesNamed(process.Root(), "data.lock");
  ASSERT_EQ(vecLock.size(), 1u);
  ASSERT_EQ(0, stat(vecLock[0].c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
