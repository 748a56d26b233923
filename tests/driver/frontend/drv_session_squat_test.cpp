// Another user (uid 65534) against root's sessions (and, for the event
// names, an unprivileged user's too) on the default installation (no
// useusersfolder), through the exported DriverEntry with
// the simulated scanner below a temporary root: he holds the names of the
// coming driver events, plants links, folders and files in the session's
// log folder, and writes a const.ini where none is installed. Each time
// root's session goes on as usual, nothing of root's lands where he owns
// or can read it, and his const.ini is not applied. These cases need root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
using drvsessionsteps::kOpenStep;
using namespace drvsessionusers;

// The installation's folders, made by a first session of root's as any
// installation has them once it ran.
class DriverSessionSquat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the other user needs root to run as uid " << kOtherUid;
    if (!OtherUserRuns(std::string(testsupport::TestBinDir()) + "/drv_entry_helper"))
      GTEST_SKIP() << "uid " << kOtherUid << " cannot reach the test programs in " << testsupport::TestBinDir();
    m_pprocess.reset(new EntryProcess(true, true));
    m_pprocess->Scenario("pages 1\n");
    OpenTheWay(*m_pprocess);
    const std::vector<std::string> replies = Run(Session({}));
    ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  }

  // Root's session: open, begin, a_middle, end and close; the replies.
  static std::vector<std::string> Session(const std::vector<std::string>& a_middle,
                                          const std::string& a_strOpen = kOpenStep) {
    std::vector<std::string> steps = {a_strOpen, kBeginStep};
    steps.insert(steps.end(), a_middle.begin(), a_middle.end());
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    return steps;
  }
  // The steps as a_uUid (root's by default), on the default installation;
  // another user's scanner trace goes to a folder of his own.
  std::vector<std::string> Run(const std::vector<std::string>& a_steps, unsigned a_uUid = 0) {
    std::vector<std::string> env = {"-u QVM_USEUSERSFOLDER"};
    if (a_uUid != 0) {
      const std::string strOwn = Root() + "/../trace." + std::to_string(a_uUid);
      mkdir(strOwn.c_str(), 0700);
      EXPECT_EQ(0, chown(strOwn.c_str(), a_uUid, a_uUid));
      env.push_back("QVM_SIMSCANNER_TRACE=" + strOwn + "/simscanner.trace");
    }
    OsChild child(HelperArgs(*m_pprocess, a_uUid, env, a_steps));
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0) << strOut;
    std::vector<std::string> replies = Replies(strOut);
    EXPECT_EQ(replies.size(), a_steps.size()) << strOut;
    replies.resize(a_steps.size());
    return replies;
  }
  std::string Root() const { return m_pprocess->Root(); }
  // The newest session log folder below the root.
  std::string NewestLogFolder() const {
    std::string strNewest;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(Root(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string strName = it->path().filename().string();
      if (it->is_directory() && strName.rfind("log.", 0) == 0 &&
          (strNewest.empty() || strName > std::filesystem::path(strNewest).filename().string()))
        strNewest = it->path().string();
    }
    return strNewest;
  }

  std::unique_ptr<EntryProcess> m_pprocess;
};

// Whether the other user can read a_strPath.
bool OtherUserReads(const std::string& a_strPath) { return AsOtherUser("cat \"$0\" > /dev/null", {a_strPath}) == 0; }

// A second victim beside root: an unprivileged user, whom the sticky bit
// of the shared folders does not put above the other user.
constexpr unsigned kVictimUid = 4242;

// He keeps the names of the driver events of the next 20 seconds taken with
// empty files, where the blocks used to be and in the folders root's and
// the second victim's own blocks would have by their names (he makes them
// first): each victim's open still succeeds at once, under a name of its
// own, and his files and folders stay as they were.
TEST_F(DriverSessionSquat, AnotherUserHoldingTheComingEventNamesStopsNoOpen) {
  const std::string strCommon = Root() + "/var/zunar/common";
  ASSERT_TRUE(std::filesystem::is_directory(strCommon)) << strCommon;
  // Before the victims' first sessions of this version: their own sync
  // folders are not there yet, so the other user may take their names.
  std::error_code ec;
  std::filesystem::remove_all(strCommon + "/sync.0", ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string strHold = R"(
import datetime, os, sys, time
common = sys.argv[1]
start = int(time.time() * 1000)
names = []
for s in range(start // 1000, (start + 20000) // 1000 + 1):
    stamp = datetime.datetime.fromtimestamp(s, datetime.timezone.utc).strftime("%Y%m%d%H%M%S")
    names += ["event_DriverEvent_%s%03d" % (stamp, ms) for ms in range(1000)]
folders = [common]
for uid in sys.argv[2:]:
    own = os.path.join(common, "sync." + uid)
    os.mkdir(own)
    os.chmod(own, 0o777)
    folders.append(own)
for folder in folders:
    for name in names:
        open(os.path.join(folder, name), "w").close()
print(names[len(names) // 2])
)";
  const std::string strVictim = std::to_string(kVictimUid);
  std::string strHeld;
  ASSERT_EQ(0, AsOtherUser("exec python3 -c \"$0\" \"$@\"", {strHold, strCommon, "0", strVictim}, &strHeld))
      << strHeld;
  strHeld = strHeld.substr(0, strHeld.find('\n'));
  for (const unsigned uVictim : {0u, kVictimUid}) {
    SCOPED_TRACE("victim uid " + std::to_string(uVictim));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> replies = Run(Session({}), uVictim);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(Status(replies[0]), "success") << replies[0];
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    EXPECT_LT(ms.count(), 30000) << "as long as a session takes";
    const std::string strEvent = Element(replies[0], "eventname");
    EXPECT_EQ(strEvent.rfind("DriverEvent_", 0), 0u) << replies[0];
  }
  struct stat st;
  for (const std::string& strFolder : {strCommon, strCommon + "/sync.0", strCommon + "/sync." + strVictim}) {
    const std::string strFile = strFolder + "/" + strHeld;
    ASSERT_EQ(0, lstat(strFile.c_str(), &st)) << strFile;
    EXPECT_EQ(st.st_uid, kOtherUid);
    EXPECT_EQ(st.st_size, 0) << "his file stays as it was";
  }
  for (const std::string& strFolder : {strCommon + "/sync.0", strCommon + "/sync." + strVictim}) {
    ASSERT_EQ(0, lstat(strFolder.c_str(), &st));
    EXPECT_EQ(st.st_uid, kOtherUid) << strFolder << ": his folder is left to him";
  }
}

// Into the log folder of a running session (found once the session opened)
// he plants a link named as the TWAIN Direct reply's old temporary name to
// a root-only file, a file open to all as the reply itself, and the images
// folder of the copies imagestoapp keeps: the root-only file stays as it
// was, and the reply and the copies of the scanned pages are root's, in
// folders of root's that he can neither write nor read, and he reads none
// of them.
TEST_F(DriverSessionSquat, AnotherUserPlantsNothingInASessionsLogFolder) {
  const std::string strSecret = Root() + "/../secret";
  testsupport::WriteFile(strSecret, "root only");
  ASSERT_EQ(0, chmod(strSecret.c_str(), 0600));
  const std::string strOpen =
      Task(1, "<interfaceopen><callername>entrytest</callername><debug><imagestoapp>on</imagestoapp></debug>"
              "</interfaceopen>");
  std::vector<std::string> middle = {"WAITLINE",
                                     Task(5, "<twaindirect><task><![CDATA[{\"actions\":[]}]]></task></twaindirect>")};
  for (const std::string& str : Scan(10)) middle.push_back(str);
  const std::vector<std::string> steps = Session(middle, strOpen);
  OsChild session(HelperArgs(*m_pprocess, 0, {"-u QVM_USEUSERSFOLDER"}, steps));
  std::string strOut = UntilWaiting(session);
  ASSERT_NE(strOut.find("waiting"), std::string::npos) << strOut;
  const std::string strLog = NewestLogFolder();
  ASSERT_NE(strLog, "");
  std::string strPlanted;
  AsOtherUser("ln -s \"$1\" \"$0/twaindirect.json.new\"; printf theirs > \"$0/twaindirect.json\"; "
              "mkdir \"$0/images\"; ls -la \"$0\"",
              {strLog, strSecret}, &strPlanted);
  session.WriteLine("go");
  strOut += session.ReadAll();
  EXPECT_EQ(session.Wait(), 0) << strOut;
  const std::vector<std::string> replies = Replies(strOut);
  ASSERT_EQ(replies.size(), steps.size()) << strOut;
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  ExpectScanned(replies, 4, "root's scan");

  EXPECT_EQ(testsupport::ReadFile(strSecret), "root only") << strPlanted;
  const std::string strReply = Element(replies[3], "filename");
  EXPECT_EQ(strReply, strLog + "/twaindirect.json") << replies[3];
  EXPECT_NE(testsupport::ReadFile(strReply).find("\"success\":true"), std::string::npos);
  struct stat st;
  ASSERT_EQ(0, lstat(strReply.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_FALSE(OtherUserReads(strReply));
  for (const std::string& strFolder : {strLog, strLog + "/images"}) {
    ASSERT_EQ(0, lstat(strFolder.c_str(), &st)) << strFolder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << strFolder;
    EXPECT_EQ(st.st_uid, 0u) << strFolder << "\n" << strPlanted;
    EXPECT_EQ(st.st_mode & 077, 0u) << strFolder;
  }
  std::vector<std::string> vecCopies;
  for (const auto& entry : std::filesystem::directory_iterator(strLog + "/images"))
    vecCopies.push_back(entry.path().string());
  EXPECT_EQ(vecCopies.size(), 2u) << "a copy of each image the front end got";
  for (const std::string& str : vecCopies) {
    ASSERT_EQ(0, lstat(str.c_str(), &st)) << str;
    EXPECT_EQ(st.st_uid, 0u) << str;
    EXPECT_FALSE(OtherUserReads(str)) << str;
  }
}

// Where the installation has no const.ini, he writes one into the driver's
// folder (every user's sessions may make it): root's session ignores it
// (logged) and scans as usual, recording the scan he meant to keep out of
// the history. Root's own const.ini there is applied.
TEST_F(DriverSessionSquat, AnotherUsersConstIniIsNotApplied) {
  const std::string strFolder = Root() + "/var/zunar/simduplex1/driver";
  ASSERT_TRUE(std::filesystem::is_directory(strFolder)) << strFolder;
  const std::string strIni = strFolder + "/const.ini";
  ASSERT_EQ(0, AsOtherUser("printf '[dsIdentity]\\nForceHistoryOff=1\\n' > \"$0\"", {strIni}));
  struct stat st;
  ASSERT_EQ(0, lstat(strIni.c_str(), &st));
  ASSERT_EQ(st.st_uid, kOtherUid);
  EXPECT_TRUE(FilesNamed(Root(), "SIMDUPLEX1_").empty()) << "no scan yet";
  const std::vector<std::string> replies = Run(Session(Scan(10)));
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  ExpectScanned(replies, 2, "root's scan");
  EXPECT_NE(m_pprocess->FilesText().find("configuration file ignored, the file belongs to another user...<" + strIni + ">"),
            std::string::npos);
  EXPECT_EQ(FilesNamed(Root(), "SIMDUPLEX1_").size(), 1u) << "the scan is in the history";

  // The same text in root's own file is applied: the next scan is kept out.
  ASSERT_EQ(0, unlink(strIni.c_str()));
  testsupport::WriteFile(strIni, "[dsIdentity]\nForceHistoryOff=1\n");
  ASSERT_EQ(0, chmod(strIni.c_str(), 0644));
  const std::string strHistory = FilesNamed(Root(), "SIMDUPLEX1_")[0];
  const std::string strBefore = testsupport::ReadFile(strHistory);
  const std::vector<std::string> again = Run(Session(Scan(10)));
  ExpectScanned(again, 2, "root's scan with his own const.ini");
  EXPECT_EQ(testsupport::ReadFile(strHistory), strBefore);
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
