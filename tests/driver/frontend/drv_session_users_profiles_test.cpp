// Profiles of several users of one default installation, through the
// exported DriverEntry and DataEntry with the simulated scanner below a
// temporary root: root and another user (uid 65534, setpriv) each save,
// list, select, export and import profiles, in both orders, and each sees
// exactly his own and the ones installed with the model; the other user
// exchanges or renames a user's profile folder between the session's check
// of it and a save, and nothing of that user's lands in his folder. Each
// user's home is a folder of his own beside the installation. These cases
// need root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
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

namespace fs = std::filesystem;
using drventrytest::EntryProcess;
using drvsessionsteps::Get;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;
using namespace drvsessionusers;

std::string DataStep(const std::string& a_strBody) { return "A:<task>" + a_strBody + "</task>"; }

std::string Begin(const std::string& a_strProfile) {
  return Task(2, "<sessionbegin><profileitem><value>" + a_strProfile + "</value></profileitem></sessionbegin>");
}
std::string Create(int a_iId, const std::string& a_strName) {
  return Task(a_iId, "<create><id>profile</id><profileitem><text>" + a_strName + "</text></profileitem></create>");
}
std::vector<std::string> Listed(const std::string& a_strReply) { return drvsessionsteps::Elements(a_strReply, "value"); }

// A profile file supplied with the model.
std::string InstalledProfile() {
  return "<profile>\n\t<header>\n\t\t<id><![CDATA[Installed A]]></id>\n\t\t<driverversion>01000000</driverversion>\n"
         "\t\t<group>profilenormalsave</group>\n\t\t<profileid>20240301090000000</profileid>\n\t</header>\n"
         "\t<database>\n\t</database>\n</profile>\n";
}

std::string Who(unsigned a_uUid) { return a_uUid == 0 ? "Root" : "Other"; }

// The installation with a model profile, every user's home beside it.
class Users {
 public:
  Users() {
    m_process.Scenario("pages 1\n");
    fs::create_directories(m_process.Lib() + "/profiles");
    testsupport::WriteFile(m_process.Lib() + "/profiles/20240301090000000.profile", InstalledProfile());
    OpenTheWay(m_process);
    // Every user may make names at the top of the installation root, as the
    // first user to run the driver there would.
    chmod(m_process.Root().c_str(), 01777);
    for (unsigned u : {0u, kOtherUid}) {
      const std::string str = Home(u);
      mkdir(str.c_str(), 0700);
      if (chown(str.c_str(), u, u) != 0) ADD_FAILURE() << "chown " << str;
    }
  }
  EntryProcess& Process() { return m_process; }
  std::string Top() const { return m_process.Root().substr(0, m_process.Root().rfind('/')); }
  std::string Home(unsigned a_uUid) const { return Top() + "/home" + std::to_string(a_uUid); }
  std::string Model() const { return m_process.Root() + "/var/zunar/simduplex1"; }

  std::vector<std::string> Args(unsigned a_uUid, const std::vector<std::string>& a_steps) const {
    return HelperArgs(m_process, a_uUid,
                      {"-u QVM_USEUSERSFOLDER", "HOME=" + Home(a_uUid),
                       "QVM_SIMSCANNER_TRACE=" + Home(a_uUid) + "/simscanner.trace"},
                      a_steps);
  }
  // The steps run by the entry helper as a_uUid; its replies, one per step.
  std::vector<std::string> Run(unsigned a_uUid, const std::vector<std::string>& a_steps) {
    OsChild child(Args(a_uUid, a_steps));
    child.CloseInput();
    const std::string strOut = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0) << "uid " << a_uUid << ": " << strOut;
    std::vector<std::string> replies = Replies(strOut);
    EXPECT_EQ(replies.size(), a_steps.size()) << "uid " << a_uUid << ": " << strOut;
    replies.resize(a_steps.size());
    return replies;
  }
  // The profile list a_uUid sees with a_strProfile selected; the begin must succeed.
  std::vector<std::string> ListWith(unsigned a_uUid, const std::string& a_strProfile) {
    const std::vector<std::string> replies =
        Run(a_uUid, {kOpenStep, Begin(a_strProfile), Get(3, "profilelist"), kEndStep, kCloseStep});
    EXPECT_EQ(Status(replies[1]), "success") << "uid " << a_uUid << " selects " << a_strProfile << ": " << replies[1];
    return Listed(replies[2]);
  }

 private:
  EntryProcess m_process{true, true};
};

// Every profile file below a_strTop (links not followed; a temporary one
// too) whose text holds a_strText.
std::vector<std::string> ProfilesHolding(const std::string& a_strTop, const std::string& a_strText) {
  std::vector<std::string> vec;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(a_strTop, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && !it->is_symlink(ec) &&
        it->path().filename().string().find(".profile") != std::string::npos &&
        testsupport::ReadFile(it->path().string()).find(a_strText) != std::string::npos)
      vec.push_back(it->path().string());
  }
  return vec;
}

uid_t OwnerOf(const std::string& a_strPath) {
  struct stat st;
  return lstat(a_strPath.c_str(), &st) == 0 ? st.st_uid : (uid_t)-1;
}

// ---- Each user's own profiles --------------------------------------------------------------------

// Root and the other user each save a profile of their own, in both orders,
// then list, select, export and import: each sees exactly his own profile
// beside the built-in and installed ones, selects it, and cannot select the
// other's; his package carries his own profile only.
TEST(DriverSessionUsersProfiles, EachUserSeesSelectsAndPacksOnlyHisOwnProfiles) {
  if (SkipWithoutOtherUser()) return;
  const unsigned aauOrder[][2] = {{kOtherUid, 0u}, {0u, kOtherUid}};
  for (const auto& auOrder : aauOrder) {
    SCOPED_TRACE("uid " + std::to_string(auOrder[0]) + " first");
    Users users;
    for (unsigned u : auOrder) {
      const std::vector<std::string> replies =
          users.Run(u, {kOpenStep, Begin(""), Create(3, Who(u)), kEndStep, kCloseStep});
      EXPECT_EQ(Status(replies[2]), "success") << "uid " << u << ": " << replies[2];
    }
    for (unsigned u : auOrder) {
      SCOPED_TRACE("uid " + std::to_string(u));
      const std::vector<std::string> vecOwn = {"Default", "Installed A", Who(u)};
      EXPECT_EQ(users.ListWith(u, Who(u)), vecOwn);
      // The other's profile is not his to select: asking for it leaves it unlisted.
      EXPECT_EQ(users.ListWith(u, Who(u == 0 ? kOtherUid : 0)), vecOwn);
      // His package holds his profile, not the other's, and comes back whole.
      const std::string strPackage = users.Home(u) + "/profiles.package";
      const std::vector<std::string> data =
          users.Run(u, {DataStep("<interfaceopen></interfaceopen>"),
                        DataStep("<export><id>profilelist</id><filename>" + strPackage + "</filename></export>"),
                        DataStep("<import><id>profilelist</id><filename>" + strPackage + "</filename></import>"),
                        DataStep("<interfaceclose></interfaceclose>")});
      EXPECT_EQ(Status(data[1]), "success") << data[1];
      EXPECT_EQ(Status(data[2]), "success") << data[2];
      const std::string strPacked = testsupport::ReadFile(strPackage);
      EXPECT_NE(strPacked.find("<![CDATA[" + Who(u) + "]]>"), std::string::npos);
      EXPECT_EQ(strPacked.find("<![CDATA[" + Who(u == 0 ? kOtherUid : 0) + "]]>"), std::string::npos);
      EXPECT_EQ(users.ListWith(u, Who(u)), vecOwn) << "after the import";
    }
  }
}

// ---- An exchanged or renamed folder --------------------------------------------------------------

// The other user ran first (he owns the folders above the model's) and made
// the model's profile folder his. Root's session checks its profile folder
// at the open; before root saves, the other user exchanges root's
// ".user.0" with a folder of his (he owns their parent). Root's profile
// lands in no folder of his: the save answers success and root lists his
// profile in the next session, or it fails.
TEST(DriverSessionUsersProfiles, AFolderExchangedBeforeASaveIsNeverWrittenInto) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  users.Run(kOtherUid, {kOpenStep, Begin(""), Create(3, "Other"), kEndStep, kCloseStep});
  const std::string strDecoy = users.Model() + "/decoy";
  ASSERT_EQ(0, AsOtherUser("mkdir -p \"$0/profiles\" && chmod -R 0777 \"$0\"", {strDecoy}));
  OsChild session(users.Args(0, {kOpenStep, Begin(""), "WAITLINE", Create(3, "Root secret"), kEndStep, kCloseStep}));
  std::string strOut = UntilWaiting(session);
  ASSERT_NE(strOut.find("waiting"), std::string::npos) << strOut;
  // Root's own folder beside the other user's, wherever the session put it.
  const std::string strRootFolder = users.Model() + "/.user.0";
  std::string strExchange;
  AsOtherUser("exec python3 -c \"import ctypes,os,sys; l=ctypes.CDLL(None,use_errno=True); "
              "r=l.renameat2(-100,sys.argv[1].encode(),-100,sys.argv[2].encode(),2); "
              "print('exchanged' if r==0 else os.strerror(ctypes.get_errno()))\" \"$0\" \"$1\"",
              {strRootFolder, strDecoy}, &strExchange);
  std::cout << "the exchange: " << strExchange;
  session.WriteLine("go");
  strOut += session.ReadAll();
  EXPECT_EQ(session.Wait(), 0) << strOut;
  const std::vector<std::string> replies = Replies(strOut);
  ASSERT_EQ(replies.size(), 6u) << strOut;
  for (const std::string& str : ProfilesHolding(users.Process().Root(), "Root secret")) {
    EXPECT_EQ(OwnerOf(str), 0u) << str;
    EXPECT_EQ(OwnerOf(fs::path(str).parent_path().string()), 0u) << "root's profile in another user's folder: " << str;
  }
  if (Status(replies[3]) == "success") {
    EXPECT_EQ(users.ListWith(0, "Root secret"), (std::vector<std::string>{"Default", "Installed A", "Root secret"}));
  }
}

// Root's profile folder is renamed aside during a session, after a first
// save: the second save still goes into root's own folder, and the loss of
// the folder's name is logged at error level.
TEST(DriverSessionUsersProfiles, AProfileFolderRenamedAsideIsLoggedAsAnError) {
  if (SkipWithoutOtherUser()) return;
  Users users;
  OsChild session(users.Args(0, {kOpenStep, Begin(""), Create(3, "Alpha q7"), "WAITLINE", Create(4, "Beta q7"),
                                 Get(5, "profilelist"), kEndStep, kCloseStep}));
  std::string strOut = UntilWaiting(session);
  ASSERT_NE(strOut.find("waiting"), std::string::npos) << strOut;
  const std::vector<std::string> vecFirst = ProfilesHolding(users.Process().Root(), "Alpha q7");
  ASSERT_EQ(vecFirst.size(), 1u);
  const std::string strFolder = fs::path(vecFirst[0]).parent_path().string();
  ASSERT_EQ(0, rename(strFolder.c_str(), (strFolder + ".aside").c_str()));
  session.WriteLine("go");
  strOut += session.ReadAll();
  EXPECT_EQ(session.Wait(), 0) << strOut;
  const std::vector<std::string> replies = Replies(strOut);
  ASSERT_EQ(replies.size(), 8u) << strOut;
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  for (const std::string& str : ProfilesHolding(users.Process().Root(), "Beta q7"))
    EXPECT_EQ(fs::path(str).parent_path().string(), strFolder + ".aside") << "written into the held folder";
  EXPECT_NE(users.Process().FilesText().find("profile folder vanished or was replaced...<" + strFolder + ">"),
            std::string::npos);
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
