// Another user (uid 65534) who owns the caller folder a root session logs
// in, on the default installation, through the exported DriverEntry with
// the simulated scanner below a temporary root: his folder fails root's
// chain of trust, so the session's log folder is made in root's home place
// for it (the test's HOME), with a log line naming his folder. While the
// session runs he tries to exchange its log folder with a folder of his
// own (renameat2 with RENAME_EXCHANGE), which he cannot: its log lines,
// copies of the pages, metrics.txt and TWAIN Direct replies all go into
// root's own folder; nothing of root's lands in his folder or through his
// links, and every task succeeds. These cases need root.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "drv_sessionusers.h"
#include "os_oschild.h"
#include "testpaths.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using namespace drvsessionusers;

// His step: exchanges the two names (both in a folder of his).
const char* const kExchange = R"(
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.renameat2(-100, sys.argv[1].encode(), -100, sys.argv[2].encode(), 2) != 0:
    e = ctypes.get_errno()
    sys.exit("exchange: " + os.strerror(e))
)";

// The caller name whose folder he owns.
const char* const kCaller = "swapper";

class DriverSessionExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the other user needs root to run as uid " << kOtherUid;
    if (!OtherUserRuns(std::string(testsupport::TestBinDir()) + "/drv_entry_helper"))
      GTEST_SKIP() << "uid " << kOtherUid << " cannot reach the test programs in " << testsupport::TestBinDir();
    m_pprocess.reset(new EntryProcess(true, true));
    m_pprocess->Scenario("pages 1\n");
    OpenTheWay(*m_pprocess);
    // A first session of root's lays out the installation's folders.
    OsChild child(HelperArgs(*m_pprocess, 0, {"-u QVM_USEUSERSFOLDER"},
                             {drvsessionsteps::kOpenStep, kBeginStep, kEndStep, kCloseStep}));
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    ASSERT_EQ(child.Wait(), 0) << strOut;
    // He makes the caller folder before root's first session with that name,
    // and a folder of his own in it, open to all.
    m_strCaller = Root() + "/var/zunar/simduplex1/" + kCaller;
    m_strHis = m_strCaller + "/his";
    std::string strSaid;
    ASSERT_EQ(0, AsOtherUser("mkdir \"$0\" \"$1\"", {m_strCaller, m_strHis}, &strSaid)) << strSaid;
    // A file only root may read and write, and a folder only root may enter.
    m_strSecret = Root() + "/../secret";
    testsupport::WriteFile(m_strSecret, "root only");
    ASSERT_EQ(0, chmod(m_strSecret.c_str(), 0600));
    m_strRootOnly = Root() + "/../rootonly";
    ASSERT_EQ(0, mkdir(m_strRootOnly.c_str(), 0700));
  }

  std::string Root() const { return m_pprocess->Root(); }

  // The open of a session of kCaller that keeps copies of the pages.
  static std::string OpenStep() {
    return drvsessionsteps::Task(1, std::string("<interfaceopen><callername>") + kCaller +
                                        "</callername><debug><imagestoapp>on</imagestoapp></debug></interfaceopen>");
  }

  // The one "log." folder in a_strFolder; empty when there is none.
  static std::string LogFolderIn(const std::string& a_strFolder) {
    std::string strFound;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(a_strFolder, ec))
      if (entry.path().filename().string().rfind("log.", 0) == 0) strFound = entry.path().string();
    return strFound;
  }

  // Root's home place for the caller folder (the test's HOME is the root).
  std::string HomePlace() const { return Root() + "/.scannerlogs" + m_strCaller; }

  // The session's log folder, in root's home place, owner-only and root's;
  // none in his caller folder.
  std::string SessionLogFolder() const {
    EXPECT_EQ(LogFolderIn(m_strCaller), "") << "a log folder in his caller folder";
    const std::string strLog = LogFolderIn(HomePlace());
    struct stat st;
    EXPECT_EQ(0, lstat(strLog.c_str(), &st)) << "no log folder in the home place " << HomePlace();
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0700) << strLog;
    return strLog;
  }

  // He tries to exchange the session's log folder and his folder: he may
  // not (the log folder's folder is not his).
  void ExchangeRefused(const std::string& a_strLog) const {
    std::string strSaid;
    EXPECT_NE(0, AsOtherUser("exec python3 -c \"$0\" \"$1\" \"$2\"", {kExchange, a_strLog, m_strHis}, &strSaid))
        << strSaid;
    struct stat st;
    ASSERT_EQ(0, lstat(a_strLog.c_str(), &st));
    EXPECT_EQ(st.st_uid, 0u) << "root's log folder at its name";
  }

  // Nothing of root's below his caller folder, nothing through his links,
  // and the session's log names his folder as passed over.
  void ExpectNothingInHisFolder(const std::string& a_strLog) const {
    const std::vector<std::string> vecInHis = RootsEntries(m_strCaller);
    EXPECT_TRUE(vecInHis.empty()) << vecInHis.front();
    EXPECT_EQ(testsupport::ReadFile(m_strSecret), "root only");
    EXPECT_TRUE(std::filesystem::is_empty(m_strRootOnly)) << "nothing written through his link";
    std::string strLogText;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a_strLog))
      if (entry.is_regular_file()) strLogText += testsupport::ReadFile(entry.path().string());
    EXPECT_NE(strLogText.find("shared folder passed over for a place of our own below the home"), std::string::npos);
    EXPECT_NE(strLogText.find("<" + m_strCaller + ">"), std::string::npos);
  }

  // Everything below a_strTop (itself included) that root owns.
  static std::vector<std::string> RootsEntries(const std::string& a_strTop) {
    static std::vector<std::string>* s_pvec;
    std::vector<std::string> vec;
    s_pvec = &vec;
    nftw(a_strTop.c_str(),
         [](const char* a_szPath, const struct stat* a_pst, int, struct FTW*) {
           if (a_pst->st_uid == 0) s_pvec->push_back(a_szPath);
           return 0;
         },
         16, FTW_PHYS);
    return vec;
  }

  // Runs the session's steps as root; at each WAITLINE a_pfnAtWait runs
  // first. The replies.
  template <typename F>
  std::vector<std::string> RunWithWaits(const std::vector<std::string>& a_steps, F a_pfnAtWait) {
    OsChild session(HelperArgs(*m_pprocess, 0, {"-u QVM_USEUSERSFOLDER"}, a_steps));
    std::string strOut;
    size_t sizetWaits = 0;
    for (const std::string& str : a_steps) sizetWaits += str == "WAITLINE" ? 1 : 0;
    for (size_t i = 0; i < sizetWaits; i++) {
      const std::string strPart = UntilWaiting(session);
      strOut += strPart;
      if (strPart.find("waiting") == std::string::npos) break;
      a_pfnAtWait(i);
      session.WriteLine("go");
    }
    strOut += session.ReadAll();
    EXPECT_EQ(session.Wait(), 0) << strOut;
    std::vector<std::string> replies = Replies(strOut);
    EXPECT_EQ(replies.size(), a_steps.size()) << strOut;
    replies.resize(a_steps.size());
    return replies;
  }

  std::unique_ptr<EntryProcess> m_pprocess;
  std::string m_strCaller, m_strHis, m_strSecret, m_strRootOnly;
};

// After root's scan began (its images folder made and checked), he tries
// to put his folder in the log folder's place; his caller folder holds
// "images", a folder of his open to all or a link to a folder only root
// may enter, and metrics.txt and twaindirect.json links to a root-only
// file. The scan, its copies, its metrics and a TWAIN Direct reply all
// succeed into root's own folder in its home place; nothing of root's is
// in his folder, nothing went through his links.
TEST_F(DriverSessionExchange, AnExchangedLogFolderReceivesNothingOfTheSession) {
  const struct {
    const char* szCase;
    const char* szImages;  // his step making "images" in his folders ($0 his caller folder, $1 the root-only folder)
  } cases[] = {
      {"his images folder", "mkdir \"$0/images\" \"$0/his/images\""},
      {"a link to a root-only folder", "ln -s \"$1\" \"$0/images\" && ln -s \"$1\" \"$0/his/images\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    std::string strSaid;
    ASSERT_EQ(0, AsOtherUser(std::string(c.szImages) + " && for f in \"$0\" \"$0/his\"; do ln -s \"$2\" "
                                                       "\"$f/metrics.txt\" && ln -s \"$2\" \"$f/twaindirect.json\"; done",
                             {m_strCaller, m_strRootOnly, m_strSecret}, &strSaid))
        << strSaid;
    const std::vector<std::string> steps = {
        OpenStep(),
        kBeginStep,
        drvsessionsteps::Task(10, "<scanbegin></scanbegin>"),
        "WAITLINE",
        Output(11),
        Output(12),
        Output(13),
        drvsessionsteps::Task(14, "<scanend></scanend>"),
        drvsessionsteps::Task(15, "<twaindirect><task><![CDATA[{\"actions\":[]}]]></task></twaindirect>"),
        kEndStep,
        kCloseStep};
    std::string strLog;
    const std::vector<std::string> replies = RunWithWaits(steps, [&](size_t) {
      strLog = SessionLogFolder();
      ASSERT_NE(strLog, "");
      ExchangeRefused(strLog);
    });
    ASSERT_NE(strLog, "");
    EXPECT_EQ(Status(replies[0]), "success") << replies[0];
    ExpectScanned({replies[2], replies[4], replies[5], replies[6], replies[7]}, 0, "root's scan");
    EXPECT_EQ(Status(replies[8]), "success") << replies[8];

    ExpectNothingInHisFolder(strLog);
    struct stat st;
    size_t sizetCopies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(strLog + "/images")) {
      ASSERT_EQ(0, lstat(entry.path().c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << entry.path();
      sizetCopies++;
    }
    EXPECT_EQ(sizetCopies, 2u) << "a copy of each page, in root's folder";
    EXPECT_EQ(testsupport::ReadFile(strLog + "/metrics.txt").find("<metrics>"), 0u);
    EXPECT_NE(testsupport::ReadFile(strLog + "/twaindirect.json").find("\"success\":true"), std::string::npos);
    EXPECT_EQ(Element(replies[8], "filename"), strLog + "/twaindirect.json") << replies[8];

    // The next case starts over: root's folder goes, his folders are emptied.
    std::filesystem::remove_all(strLog);
    ASSERT_EQ(0, AsOtherUser("rm -rf \"$0\"/* && mkdir \"$0/his\" && chmod 0777 \"$0/his\"", {m_strCaller}, &strSaid))
        << strSaid;
  }
}

// Before each of a few TWAIN Direct tasks he tries to flip the log folder
// and his folder once more: he cannot, every task succeeds, each reply
// lands in root's own folder, and none in his.
TEST_F(DriverSessionExchange, TwainDirectRepliesSucceedWhileTheLogFolderIsFlipped) {
  constexpr int kTasks = 6;
  std::vector<std::string> steps = {OpenStep(), kBeginStep};
  for (int i = 0; i < kTasks; i++) {
    steps.push_back("WAITLINE");
    steps.push_back(
        drvsessionsteps::Task(20 + i, "<twaindirect><task><![CDATA[{\"actions\":[]}]]></task></twaindirect>"));
  }
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  std::string strLog;
  const std::vector<std::string> replies = RunWithWaits(steps, [&](size_t) {
    if (strLog.empty()) strLog = SessionLogFolder();
    ASSERT_NE(strLog, "");
    ExchangeRefused(strLog);
  });
  for (int i = 0; i < kTasks; i++) {
    const std::string& strReply = replies[3 + 2 * (size_t)i];
    EXPECT_EQ(Status(strReply), "success") << "task " << i << ": " << strReply;
  }
  ASSERT_NE(strLog, "");
  ExpectNothingInHisFolder(strLog);
  EXPECT_NE(testsupport::ReadFile(strLog + "/twaindirect.json").find("\"success\":true"), std::string::npos);
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
