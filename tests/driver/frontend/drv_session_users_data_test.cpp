// What users of one default installation keep in its shared data folders,
// through the exported DriverEntry and DataEntry with the simulated scanner
// below a temporary root, root and another user (uid 65534, setpriv) side by
// side: scan histories, the lock of the data folder, the diagnostic package's
// work folder and the profile import. The other user plants, squats and
// holds what he can; every user's own work still succeeds and stays his.
// These cases need root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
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

using drventrytest::EntryProcess;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using namespace drvsessionusers;

const char kSerial[] = "SIM1-000042";

std::string DataStep(const std::string& a_strBody) { return "A:<task>" + a_strBody + "</task>"; }

// An installation below a temporary root and, for each user, a folder of
// his own beside it (his files, his scanner trace).
class Users {
 public:
  Users() {
    m_process.Scenario("pages 1\n");
    OpenTheWay(m_process);
    for (unsigned u : {0u, kOtherUid}) {
      const std::string str = Own(u);
      mkdir(str.c_str(), 0700);
      if (chown(str.c_str(), u, u) != 0) ADD_FAILURE() << "chown " << str;
    }
  }
  EntryProcess& Process() { return m_process; }
  // Lets every user make names at the top of the installation root, as the
  // first user to run the driver there would.
  void OpenTheRoot() { chmod(m_process.Root().c_str(), 01777); }
  std::string Top() const { return m_process.Root().substr(0, m_process.Root().rfind('/')); }
  std::string Own(unsigned a_uUid) const { return Top() + "/user" + std::to_string(a_uUid); }
  std::string Data() const { return m_process.Root() + "/var/zunar/simduplex1/data/" + kSerial; }

  // The steps run by the entry helper as a_uUid; its replies, one per step.
  std::vector<std::string> Run(unsigned a_uUid, const std::vector<std::string>& a_steps) {
    std::vector<std::string> env = {"-u QVM_USEUSERSFOLDER"};
    if (a_uUid != 0) env.push_back("QVM_SIMSCANNER_TRACE=" + Own(a_uUid) + "/simscanner.trace");
    OsChild child(HelperArgs(m_process, a_uUid, env, a_steps));
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0) << "uid " << a_uUid << ": " << strOut;
    std::vector<std::string> replies = Replies(strOut);
    EXPECT_EQ(replies.size(), a_steps.size()) << "uid " << a_uUid << ": " << strOut;
    replies.resize(a_steps.size());
    return replies;
  }
  // A shell command line run as a_uUid; its exit status.
  int Shell(unsigned a_uUid, const std::string& a_strLine) {
    const std::string strId = std::to_string(a_uUid);
    OsChild child({"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups", "/bin/sh", "-c",
                   a_strLine});
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    const int iStatus = child.Wait();
    EXPECT_EQ(iStatus, 0) << a_strLine << ": " << strOut;
    return iStatus;
  }
  // One session of a_uUid that scans once: its replies must all succeed.
  void ScanOnce(unsigned a_uUid) {
    std::vector<std::string> steps = {kOpenStep, kBeginStep};
    for (const std::string& str : Scan(10)) steps.push_back(str);
    steps.insert(steps.end(), {kEndStep, kCloseStep});
    const std::vector<std::string> replies = Run(a_uUid, steps);
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    ExpectScanned(replies, 2, "uid " + std::to_string(a_uUid));
  }
  // The scans in a_uUid's history as DataEntry reads it back (-1 when the
  // read failed); "nodata" reads 0.
  int HistoryScans(unsigned a_uUid) {
    const std::vector<std::string> replies =
        Run(a_uUid, {DataStep("<interfaceopen></interfaceopen>"), HistoryStep(a_uUid),
                     DataStep("<interfaceclose></interfaceclose>")});
    return ScansRead(a_uUid, replies[1]);
  }
  // The data step that writes a_uUid's history to a file of his own (any
  // earlier copy removed first), and the scans in it by that step's reply
  // a_strReply (as HistoryScans counts them).
  std::string HistoryStep(unsigned a_uUid) {
    const std::string strOut = HistoryFile(a_uUid);
    unlink(strOut.c_str());
    return DataStep("<manageget><id>historyforserialnumber</id><serialnumber>" + std::string(kSerial) +
                    "</serialnumber><filename>" + strOut + "</filename></manageget>");
  }
  // The multifeed count of the scanner as a_uUid's device list shows it
  // (-1 when the list failed or does not show the scanner); with a_piScans,
  // the scans in his history read in the same data session (as HistoryScans
  // counts them).
  int MultifeedCount(unsigned a_uUid, int* a_piScans = nullptr) {
    const std::string strOut = Own(a_uUid) + "/devicelist.xml";
    unlink(strOut.c_str());
    std::vector<std::string> steps = {DataStep("<interfaceopen></interfaceopen>"),
                                      DataStep("<export><id>devicelist</id><filename>" + strOut +
                                               "</filename></export>")};
    if (a_piScans) steps.push_back(HistoryStep(a_uUid));
    steps.push_back(DataStep("<interfaceclose></interfaceclose>"));
    const std::vector<std::string> replies = Run(a_uUid, steps);
    if (a_piScans) *a_piScans = ScansRead(a_uUid, replies[2]);
    const std::string strList = testsupport::ReadFile(strOut);
    const size_t sizetAt = strList.find("<serialnumber>" + std::string(kSerial) + "</serialnumber>");
    const size_t sizetCount = strList.find("<multifeedcount>", sizetAt);
    if (Status(replies[1]) != "success" || sizetAt == std::string::npos || sizetCount == std::string::npos) return -1;
    return atoi(strList.c_str() + sizetCount + 16);
  }
  int ScansRead(unsigned a_uUid, const std::string& a_strReply) {
    if (Status(a_strReply) == "nodata") return 0;
    if (Status(a_strReply) != "success") return -1;
    return (int)Count(testsupport::ReadFile(HistoryFile(a_uUid)), "\t<scan>\n");
  }

 private:
  std::string HistoryFile(unsigned a_uUid) const { return Own(a_uUid) + "/history.xml"; }

  EntryProcess m_process{true, true};
};

off_t SizeOf(const std::string& a_strPath) {
  struct stat st;
  return lstat(a_strPath.c_str(), &st) == 0 ? st.st_size : -1;
}

// ---- Scan histories ------------------------------------------------------------------------------

// The other user runs first and owns the scanner's data folder; he plants a
// history file open to all at its name and a folder of his at the name of
// root's own history folder. Root's scans go into neither (root's history
// is his own, owner-only), each user reads his own scans and only his.
TEST(DriverSessionUsersData, PlantedHistoriesAreNeverAdoptedAndEachUserKeepsHisOwn) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  const std::string strData = users.Data();
  const std::string strPlanted = strData + "/SIMDUPLEX1_" + kSerial + ".hst";
  users.OpenTheRoot();
  const std::string strSquat = strData + "/.user.0";
  ASSERT_EQ(0, users.Shell(kOtherUid, "umask 0 && mkdir -p " + strSquat + " && chmod 1777 " + users.Process().Root() +
                                          "/var " + users.Process().Root() + "/var/zunar && touch " + strPlanted +
                                          " " + strSquat + "/SIMDUPLEX1_" + kSerial + ".hst"));
  users.ScanOnce(0);
  EXPECT_EQ(SizeOf(strPlanted), 0) << "root's scan went into the planted file";
  EXPECT_EQ(SizeOf(strSquat + "/SIMDUPLEX1_" + std::string(kSerial) + ".hst"), 0) << "root's scan went into his folder";
  EXPECT_EQ(users.HistoryScans(0), 1);
  users.ScanOnce(kOtherUid);
  users.ScanOnce(kOtherUid);
  EXPECT_EQ(users.HistoryScans(kOtherUid), 2) << "the other user's scans are recorded";
  EXPECT_EQ(users.HistoryScans(0), 1) << "and are not root's";
  // The XML copies of the histories below the scanner's folder: each user's
  // own only, nothing written beside another user's.
  for (unsigned u : {0u, kOtherUid}) {
    const std::vector<std::string> replies =
        users.Run(u, {DataStep("<interfaceopen></interfaceopen>"),
                      DataStep("<export><id>historytoxml</id><source>" + strData + "</source><destination>" +
                               users.Own(u) + "/hx</destination></export>"),
                      DataStep("<interfaceclose></interfaceclose>")});
    EXPECT_EQ(Status(replies[1]), "success") << replies[1];
    size_t sizetScans = 0;
    for (const std::string& str : FilesNamed(users.Own(u) + "/hx", "SIMDUPLEX1_"))
      sizetScans += Count(testsupport::ReadFile(str), "\t<scan>\n");
    EXPECT_EQ(sizetScans, u == 0 ? 1u : 2u) << "uid " << u;
  }
  for (const std::string& str : FilesNamed(strData, "SIMDUPLEX1_"))
    EXPECT_EQ(str.substr(str.size() - 4), ".hst") << "no copy beside a history: " << str;
  // Root's history: owner-only, in an owner-only folder of root's.
  for (const std::string& str : FilesNamed(users.Process().Root(), "SIMDUPLEX1_")) {
    struct stat st, stFolder;
    ASSERT_EQ(0, lstat(str.c_str(), &st));
    if (st.st_size == 0) continue;
    ASSERT_EQ(0, lstat(str.substr(0, str.rfind('/')).c_str(), &stFolder));
    EXPECT_EQ(st.st_mode & 077, 0u) << str;
    EXPECT_EQ(stFolder.st_mode & 07777, 0700u) << str;
    EXPECT_EQ(stFolder.st_uid, st.st_uid) << str;
  }
}

// The other user owns the scanner's data folder (he ran first) and root
// has scanned twice. He plants a history file open to all in a folder of
// root's that every user may write, moves root's history folder aside and
// that folder to its name. Root's next scan writes nothing into his file
// and leaves the folder as it was; root's earlier history keeps its bytes;
// root's history reply is truthful: his three scans.
TEST(DriverSessionUsersData, ARootFolderOpenToOthersAtTheHistorysNameIsNeverUsed) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  const std::string strData = users.Data();
  const std::string strName = "SIMDUPLEX1_" + std::string(kSerial) + ".hst";
  users.OpenTheRoot();
  ASSERT_EQ(0, users.Shell(kOtherUid, "umask 0 && mkdir -p " + strData + " && chmod 1777 " + users.Process().Root() +
                                          "/var " + users.Process().Root() + "/var/zunar"));
  users.ScanOnce(0);
  users.ScanOnce(0);
  // Root's history as it stands, wherever it is kept.
  std::string strRootHistory;
  for (const std::string& str : FilesNamed(users.Process().Root(), "SIMDUPLEX1_"))
    if (SizeOf(str) > 0) strRootHistory = str;
  ASSERT_NE(strRootHistory, "");
  const std::string strBefore = testsupport::ReadFile(strRootHistory);
  const std::string strShared = users.Process().Root() + "/var/zunar/simduplex1/userfiles";
  mkdir(strShared.c_str(), 01777);
  ASSERT_EQ(0, chmod(strShared.c_str(), 01777));
  const std::string strTrap = strData + "/.user.0/" + strName;
  ASSERT_EQ(0, users.Shell(kOtherUid, "umask 0 && touch " + strShared + "/" + strName + " && { [ ! -e " + strData +
                                          "/.user.0 ] || mv " + strData + "/.user.0 " + strData + "/aside; } && mv " +
                                          strShared + " " + strData + "/.user.0"));
  users.ScanOnce(0);
  EXPECT_EQ(SizeOf(strTrap), 0) << "root's record went into his file";
  struct stat st;
  ASSERT_EQ(0, lstat((strData + "/.user.0").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 01777u) << "root's folder taken back";
  const std::string strMoved =
      strRootHistory.find(strData + "/.user.0/") == 0 ? strData + "/aside/" + strName : strRootHistory;
  EXPECT_EQ(testsupport::ReadFile(strMoved).substr(0, strBefore.size()), strBefore) << "root's earlier history";
  // His chain of trust fails below the other user's folders: root's
  // history is kept in his home place, whole.
  EXPECT_EQ(users.HistoryScans(0), 3);
}

// Root's own history folder renamed aside during his session, after two
// scans: the next scan logs the loss at error level and the history read
// in that session does not answer success over the one scan at the name.
TEST(DriverSessionUsersData, AHistoryFolderRenamedAsideIsLoggedAndNotReadAsWhole) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  EntryProcess& process = users.Process();
  const std::string strOut = users.Own(0) + "/history.xml";
  std::vector<std::string> steps = {kOpenStep, kBeginStep};
  for (int iFirst : {10, 20}) {
    for (const std::string& str : Scan(iFirst)) steps.push_back(str);
  }
  steps.push_back("WAITLINE");
  for (const std::string& str : Scan(30)) steps.push_back(str);
  steps.insert(steps.end(), {DataStep("<interfaceopen></interfaceopen>"),
                             DataStep("<manageget><id>historyforserialnumber</id><serialnumber>" +
                                      std::string(kSerial) + "</serialnumber><filename>" + strOut +
                                      "</filename></manageget>"),
                             DataStep("<interfaceclose></interfaceclose>"), kEndStep, kCloseStep});
  OsChild session(HelperArgs(process, 0, {"-u QVM_USEUSERSFOLDER"}, steps));
  std::string strReplies = UntilWaiting(session);
  ASSERT_NE(strReplies.find("waiting"), std::string::npos) << strReplies;
  const std::string strFolder = users.Data() + "/.user.0";
  ASSERT_EQ(0, rename(strFolder.c_str(), (users.Data() + "/aside").c_str())) << strFolder;
  const std::string strLogBefore = process.FilesText();
  session.WriteLine("go");
  strReplies += session.ReadAll();
  EXPECT_EQ(session.Wait(), 0) << strReplies;
  const std::vector<std::string> replies = Replies(strReplies);
  ASSERT_EQ(replies.size(), steps.size()) << strReplies;
  ExpectScanned(replies, 2, "the first scan");
  ExpectScanned(replies, 7, "the second scan");
  ExpectScanned(replies, 13, "the scan after the rename");
  EXPECT_NE(Status(replies[19]), "success") << replies[19];
  const std::string strLoss = "E the history folder used last vanished or was replaced";
  EXPECT_EQ(Count(strLogBefore, strLoss), 0u);
  EXPECT_GE(Count(process.FilesText(), strLoss), 1u) << "the loss is logged at error level";
}

// ---- The data folder's locks ----------------------------------------------------------------------

// One session of root's with one scan whose sheet is a multifeed; its time
// in seconds.
double MultifeedSession(Users* a_pusers) {
  a_pusers->Process().Scenario("status getoutput multifeed 1\n");
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> replies =
      a_pusers->Run(0, {kOpenStep, kBeginStep, Task(10, "<scanbegin></scanbegin>"), Output(11),
                        Task(12, "<scanend></scanend>"), kEndStep, kCloseStep});
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(Status(replies[3]), "multifeed") << replies[3];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  return dSeconds;
}

// Another user holds a shared lock (one needs only read access) on every
// lock file below the data folder he can open, a data.lock of an earlier
// version's (root's, open to all) among them, while root scans with a
// multifeed: the count and the scan's record still reach root's data.
// The sessions' times are printed (the aim: a second more at most).
TEST(DriverSessionUsersData, AForeignHolderOfTheDataFolderLocksCostsNoCountAndNoRecord) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  const double dAlone = MultifeedSession(&users);
  ASSERT_EQ(users.MultifeedCount(0), 1);
  const std::string strData = users.Process().Root() + "/var/zunar/simduplex1/data";
  const std::string strOld = strData + "/data.lock";
  if (access(strOld.c_str(), F_OK) != 0) testsupport::WriteFile(strOld, "");
  ASSERT_EQ(0, chmod(strOld.c_str(), 0666));
  const std::string strId = std::to_string(kOtherUid);
  // The locks are held by the one process the test starts, until the test
  // closes its input.
  OsChild holder({"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups", "/usr/bin/python3",
                  "-c",
                  "import fcntl, os, sys\n"
                  "held = []\n"
                  "for top, _, names in os.walk(sys.argv[1]):\n"
                  "  for name in names:\n"
                  "    if name.endswith('.lock'):\n"
                  "      try:\n"
                  "        fd = os.open(os.path.join(top, name), os.O_RDONLY)\n"
                  "        fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)\n"
                  "        held.append(fd)\n"
                  "      except OSError:\n"
                  "        pass\n"
                  "print('locked', len(held), flush=True)\n"
                  "sys.stdin.read()\n",
                  strData});
  const std::string strLocked = holder.ReadLine(60000);
  ASSERT_EQ(strLocked.rfind("locked ", 0), 0u) << strLocked;
  EXPECT_NE(strLocked, "locked 0") << "he holds the old data.lock at least";
  const double dBeside = MultifeedSession(&users);
  int iScans = -1;
  EXPECT_EQ(users.MultifeedCount(0, &iScans), 2) << "the scan's multifeed is counted";
  EXPECT_EQ(iScans, 2) << "the scan beside the holder is recorded";
  std::cout << "a multifeed session took " << dAlone << " s alone and " << dBeside << " s beside his " << strLocked
            << " lock(s)\n";
  holder.CloseInput();
  holder.Wait();
}

// ---- The scanner's folder of another user ----------------------------------------------------------

// The other user scans first, so the scanner's folder in the data folder is
// his. Root scans (with a multifeed), then the other user swaps his folder
// for a link to a root-only folder, and root scans and lists the scanners
// again: nothing of root's lands in his folder or through his link, no
// temporary file stays, and root's count and history are whole.
TEST(DriverSessionUsersData, AScannerFolderOfAnotherUserNeverTakesRootsData) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  users.OpenTheRoot();
  users.ScanOnce(kOtherUid);
  const std::string strData = users.Data();
  struct stat st;
  ASSERT_EQ(0, lstat(strData.c_str(), &st));
  ASSERT_EQ(st.st_uid, kOtherUid);
  MultifeedSession(&users);
  const std::string strSecret = users.Top() + "/secret";
  ASSERT_EQ(0, mkdir(strSecret.c_str(), 0700));
  testsupport::WriteFile(strSecret + "/keep.txt", "root's own");
  const std::string strAside = strData + ".his";
  ASSERT_EQ(0, users.Shell(kOtherUid, "mv " + strData + " " + strAside + " && ln -s " + strSecret + " " + strData));
  MultifeedSession(&users);
  int iScans = -1;
  EXPECT_EQ(users.MultifeedCount(0, &iScans), 2);
  EXPECT_EQ(iScans, 2);
  EXPECT_EQ(FilesNamed(strSecret, "").size(), 1u) << "only keep.txt in the root-only folder";
  for (const std::string& str : FilesNamed(strAside, "")) {
    ASSERT_EQ(0, lstat(str.c_str(), &st));
    EXPECT_NE(st.st_uid, 0u) << "root's file in his folder: " << str;
  }
  for (const std::string& str : FilesNamed(users.Top(), ""))
    EXPECT_EQ(str.find(".tmp", str.rfind('/')), std::string::npos) << "a temporary file stayed: " << str;
}

// ---- The diagnostic package ----------------------------------------------------------------------

// The other user squats the diagnostic package's work folder of old; root
// builds a package, then the other user does: both succeed, and nothing of
// root's lands in the squatted folder.
TEST(DriverSessionUsersData, OneUsersPackageBuildNeverBlocksAnothers) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  const std::string strSquat = users.Process().Root() + "/var/zunar/simduplex1/dzlog_data";
  users.OpenTheRoot();
  ASSERT_EQ(0, users.Shell(kOtherUid, "umask 0 && mkdir -p " + strSquat + " && chmod 1777 " +
                                          users.Process().Root() + "/var " + users.Process().Root() + "/var/zunar"));
  for (unsigned u : {0u, kOtherUid, 0u}) {
    const std::string strPackage = users.Own(u) + "/diag.zip";
    const std::vector<std::string> replies =
        users.Run(u, {DataStep("<interfaceopen></interfaceopen>"),
                      DataStep("<export><id>dzlog</id><filename>" + strPackage + "</filename></export>"),
                      DataStep("<interfaceclose></interfaceclose>")});
    EXPECT_EQ(Status(replies[1]), "success") << "uid " << u << ": " << replies[1];
    EXPECT_GT(SizeOf(strPackage), 0) << "uid " << u;
  }
  EXPECT_TRUE(FilesNamed(strSquat, "").empty()) << "a file landed in the other user's folder";
}

// ---- Profile import ------------------------------------------------------------------------------

// Root's profile folder exists (root imported first); the other user's
// export and import of his own package still succeed, and root's stay so.
TEST(DriverSessionUsersData, EveryUserImportsAProfilePackage) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  for (unsigned u : {0u, kOtherUid, 0u}) {
    const std::string strPackage = users.Own(u) + "/profiles.package";
    const std::vector<std::string> replies =
        users.Run(u, {DataStep("<interfaceopen></interfaceopen>"),
                      DataStep("<export><id>profilelist</id><filename>" + strPackage + "</filename></export>"),
                      DataStep("<import><id>profilelist</id><filename>" + strPackage + "</filename></import>"),
                      DataStep("<interfaceclose></interfaceclose>")});
    EXPECT_EQ(Status(replies[1]), "success") << "uid " << u << ": " << replies[1];
    EXPECT_EQ(Status(replies[2]), "success") << "uid " << u << ": " << replies[2];
  }
}

// ---- Two users alternating -----------------------------------------------------------------------

// One turn of a_uUid in one process of his: a session that selects
// a_strSelect (none when empty), saves the profile a_strSave, scans once and
// lists the profiles; after its end and before the interface closes, a data
// session that builds a diagnostic package into a_strDiag (when given; the
// device list otherwise), exports his profile package, imports it and reads
// his history. Everything succeeds; the profiles the session listed, and the
// scans his history holds in *a_piScans.
std::vector<std::string> Turn(Users& a_users, unsigned a_uUid, const std::string& a_strSelect,
                              const std::string& a_strSave, const std::string& a_strDiag, int* a_piScans) {
  const std::string strSelect =
      a_strSelect.empty() ? "" : "<profileitem><value>" + a_strSelect + "</value></profileitem>";
  std::vector<std::string> steps = {
      kOpenStep, drvsessionsteps::Task(2, "<sessionbegin>" + strSelect + "</sessionbegin>"),
      drvsessionsteps::Task(3, "<create><id>profile</id><profileitem><text>" + a_strSave +
                                   "</text></profileitem></create>")};
  for (const std::string& str : Scan(10)) steps.push_back(str);
  const std::string strPackage = a_users.Own(a_uUid) + "/profiles.package";
  steps.insert(steps.end(),
               {drvsessionsteps::Get(20, "profilelist"), kEndStep, DataStep("<interfaceopen></interfaceopen>"),
                a_strDiag.empty() ? DataStep("<export><id>devicelist</id></export>")
                                  : DataStep("<export><id>dzlog</id><filename>" + a_strDiag + "</filename></export>"),
                DataStep("<export><id>profilelist</id><filename>" + strPackage + "</filename></export>"),
                DataStep("<import><id>profilelist</id><filename>" + strPackage + "</filename></import>"),
                a_users.HistoryStep(a_uUid), DataStep("<interfaceclose></interfaceclose>"), kCloseStep});
  const std::vector<std::string> replies = a_users.Run(a_uUid, steps);
  EXPECT_EQ(Status(replies[1]), "success") << "selecting " << a_strSelect << ": " << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << "saving " << a_strSave << ": " << replies[2];
  ExpectScanned(replies, 3, "uid " + std::to_string(a_uUid));
  for (size_t i = 11; i <= 13; i++) EXPECT_EQ(Status(replies[i]), "success") << replies[i];
  EXPECT_TRUE(a_strDiag.empty() || SizeOf(a_strDiag) > 0) << a_strDiag;
  *a_piScans = a_users.ScansRead(a_uUid, replies[14]);
  std::vector<std::string> listed = drvsessionsteps::Elements(replies[8], "value");
  std::sort(listed.begin(), listed.end());
  return listed;
}

// Root and another user take turns ten times on one default installation
// (a fresh installation for each order, so that each order has its own
// first user; each order is a test of its own, so that CI runs them side by
// side): each selects the profile he saved the round before, saves one
// more, scans, lists his profiles, exports his profile package, imports it
// and reads his history; in the first and the last round each also builds a
// diagnostic package (a few seconds each: every round would take the test
// near its time-out in the sanitizer trees). Everything succeeds, each lists
// exactly the built-in profile and his own saved so far, and each history
// holds exactly that user's scans so far. Each turn is one process of that
// user's (a helper's start and exit under the sanitizers cost more than its
// steps): the data session runs after the session's end, before its
// interface closes.
void AlternateTenTimes(unsigned a_uFirst, unsigned a_uSecond) {
  const unsigned auOrder[] = {a_uFirst, a_uSecond};
  Users users;
  users.OpenTheRoot();
  std::map<unsigned, std::vector<std::string>> saved;
  for (int iRound = 1; iRound <= 10; iRound++) {
    for (unsigned u : auOrder) {
      SCOPED_TRACE("uid " + std::to_string(auOrder[0]) + " first, round " + std::to_string(iRound) + ", uid " +
                   std::to_string(u));
      const std::string strSelect = saved[u].empty() ? "" : saved[u].back();
      saved[u].push_back("uid" + std::to_string(u) + " round" + std::to_string(iRound));
      std::vector<std::string> own = saved[u];
      own.push_back("Default");
      std::sort(own.begin(), own.end());
      const bool blDiag = iRound == 1 || iRound == 10;
      const std::string strDiag = blDiag ? users.Own(u) + "/diag" + std::to_string(iRound) + ".zip" : "";
      int iScans = -1;
      EXPECT_EQ(Turn(users, u, strSelect, saved[u].back(), strDiag, &iScans), own);
      EXPECT_EQ(iScans, iRound);
    }
  }
}

TEST(DriverSessionUsersData, TwoUsersAlternateTenTimesTheOtherUserFirst) {
  if (SkipWithoutOtherUser()) return;
  AlternateTenTimes(kOtherUid, 0u);
}

TEST(DriverSessionUsersData, TwoUsersAlternateTenTimesRootFirst) {
  if (SkipWithoutOtherUser()) return;
  AlternateTenTimes(0u, kOtherUid);
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
