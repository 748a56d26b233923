// The diagnostic-log package in one process, every folder below a temporary
// root: the collected files, a package an outside zip reader accepts, the
// progress actions on the build thread (busy, cancel), refused model folder
// names, secrets kept out of env.txt and a hostile scanner zip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dev_cdevdzlog.h"
#include "dev_cdevdzlog_state.h"
#include "dev_dzlog_seam.h"
#include "os_barecfg.h"
#include "os_coscfg_keys.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "os_logscripts.h"
#include "testsupport.h"

namespace {

bool Exists(const std::string& a_str) {
  struct stat st;
  return lstat(a_str.c_str(), &st) == 0;
}

std::string Element(const std::string& a_str, const std::string& a_strName) {
  const size_t sizetOpen = a_str.find("<" + a_strName + ">");
  if (sizetOpen == std::string::npos) return "(none)";
  const size_t sizetStart = sizetOpen + a_strName.size() + 2;
  return a_str.substr(sizetStart, a_str.find("</" + a_strName + ">", sizetStart) - sizetStart);
}

class Dzlog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_posmem) m_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    for (const char* sz : {"root", "root/model", "root/model/lib", "log", "out"}) mkdir((m_tmp / sz).c_str(), 0700);
    testsupport::WriteFile(m_tmp / "root/model/settings.txt", "kept");
    // The store keeps the pointers: the texts live in the fixture.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH, m_strRoot.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY, m_strRoot.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_strLog.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, "model");
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, "1");
    m_cfg.Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT, "Zunar");
    DevDzlogSetPauseMs(0);
  }
  void TearDown() override { DevDzlogSetPauseMs(1000); }

  std::string Root() const { return m_tmp / "root"; }
  // Where the work folder used to lie, one name for every build.
  std::string Work() const { return m_tmp / "root/model/dzlog_data"; }
  // The work folders builds made and left: "dzlog_data" in each folder of
  // their own (".dzlog.XXXXXX") in the root.
  std::vector<std::string> BuildWorks() const {
    std::vector<std::string> vec;
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
      if (entry.path().filename().string().rfind(".dzlog.", 0) == 0) vec.push_back(entry.path().string() + "/dzlog_data");
    return vec;
  }
  static DevDzlogArgs Args(const char* a_szFile, const char* a_szModeldir, bool a_blSkip) {
    return DevDzlogArgs{a_szFile, "hello", false, false, a_szModeldir, a_blSkip, false};
  }
  static std::string Progress(CDevDzlog* a_pdevdzlog, const char* a_szAction, const DevDzlogArgs& a_args) {
    COsXmlTask osxmltask(nullptr, 65536);
    osxmltask.StartTask(1, 1, "");
    a_pdevdzlog->SaveLogProgress(a_szAction, &osxmltask, a_args);
    osxmltask.FinalizeTask(false);
    return osxmltask.GetTaskBuffer();
  }
  // Polls "status" until the build is over (a deadline only guards a hang).
  static std::string WaitOver(CDevDzlog* a_pdevdzlog) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::string str;
    do {
      str = Progress(a_pdevdzlog, "status", Args("", "", false));
      if (Element(str, "proressstatus") != "notcomplete") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return str;
  }

  testsupport::TempDir m_tmp;
  std::string m_strRoot = m_tmp / "root";
  std::string m_strLog = m_tmp / "log";
  std::string m_strHome = m_tmp / "root/model/lib";
  BareCfg m_cfg;
  COsMem* m_posmem = nullptr;
};

// skipcreation: the comment and the six reports, no script left, in a
// new owner-only folder of the build's own (a work folder of old left alone),
// no package; secrets masked in env.txt. A build that makes its package
// leaves no work folder behind.
TEST_F(Dzlog, SkipCreationLeavesTheCollectedFilesOnly) {
  mkdir(Work().c_str(), 0700);
  testsupport::WriteFile(Work() + "/old.txt", "old");
  testsupport::ScopedEnv token("QVM_DZLOG_TEST_TOKEN", "abc123secret");
  testsupport::ScopedEnv proxy("https_proxy", "http://user:pw9876@proxy.example:3128/");
  CDevDzlog devdzlog(nullptr, nullptr, nullptr);
  EXPECT_EQ(devdzlog.SaveLog(Args("", "", true)), DEV_STS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(Work() + "/old.txt"), "old");
  const std::vector<std::string> vecWorks = BuildWorks();
  ASSERT_EQ(vecWorks.size(), 1u);
  const std::string strWork = vecWorks[0];
  for (const char* sz : {"text.log", "file.txt", "user.txt", "env.txt", "process.txt", "pc.txt", "tarfiles.txt"})
    EXPECT_TRUE(Exists(strWork + "/" + sz)) << sz;
  for (const char* sz : {"text.log.sh", "file.txt.sh", "env.txt.sh", "tarfiles.txt.sh", "old.txt"})
    EXPECT_FALSE(Exists(strWork + "/" + sz)) << sz;
  EXPECT_EQ(testsupport::ReadFile(strWork + "/text.log"), "hello");
  struct stat st;
  for (const std::string& str : {strWork, strWork.substr(0, strWork.rfind('/'))}) {
    ASSERT_EQ(lstat(str.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "the reports are the user's own: " << str;
    EXPECT_EQ(st.st_uid, geteuid());
  }
  EXPECT_EQ(testsupport::ReadFile(m_tmp / "root/model/settings.txt"), "kept");
  const std::string strEnv = testsupport::ReadFile(strWork + "/env.txt");
  EXPECT_NE(strEnv.find("QVM_DZLOG_TEST_TOKEN=***"), std::string::npos);
  EXPECT_NE(strEnv.find("https_proxy=***"), std::string::npos);
  EXPECT_EQ(strEnv.find("abc123secret"), std::string::npos);
  EXPECT_EQ(strEnv.find("pw9876"), std::string::npos);
  EXPECT_NE(strEnv.find("QVM_LOG_FILES="), std::string::npos) << "the scripts' values come through the environment";
}

// The progress actions: status before any begin, an action spelled
// otherwise, a second begin while one runs, a cancel (no package, the older
// file kept); then a build to its end, whose package an outside reader
// checks whole, with the comment.
TEST_F(Dzlog, ProgressActionsBusyCancelAndAWholePackage) {
  const std::string strPackage = m_tmp / "out/diag.zip";
  testsupport::WriteFile(strPackage, "older");
  CDevDzlog devdzlog(nullptr, nullptr, nullptr);
  const DevDzlogArgs args = Args(strPackage.c_str(), "", false);
  const std::string strBefore = Progress(&devdzlog, "status", args);
  EXPECT_EQ(Element(strBefore, "status"), "success");
  EXPECT_EQ(Element(strBefore, "proressstatus"), "success");
  EXPECT_EQ(Element(strBefore, "proressstep"), "undefined");
  EXPECT_EQ(Element(strBefore, "progressitemcounttotal"), "0");
  EXPECT_EQ(Element(strBefore, "reportdatafile"), "(none)");
  EXPECT_EQ(Element(Progress(&devdzlog, "Begin", args), "status"), "fail");
  EXPECT_EQ(Element(Progress(&devdzlog, "", args), "status"), "fail");
  EXPECT_EQ(Element(Progress(&devdzlog, "cancel", args), "status"), "success") << "nothing runs: ignored";
  EXPECT_EQ(Element(Progress(&devdzlog, "begin", args), "status"), "success");
  EXPECT_EQ(Element(Progress(&devdzlog, "begin", args), "status"), "busy");
  EXPECT_EQ(devdzlog.SaveLog(args), DEV_STS_BUSY);
  EXPECT_EQ(Element(Progress(&devdzlog, "cancel", args), "status"), "success");
  const std::string strOver = WaitOver(&devdzlog);
  EXPECT_EQ(Element(strOver, "proressstatus"), "cancel") << strOver;
  EXPECT_EQ(testsupport::ReadFile(strPackage), "older");
  // A later begin is taken and builds the package over the older file.
  EXPECT_EQ(Element(Progress(&devdzlog, "begin", args), "status"), "success");
  const std::string strDone = WaitOver(&devdzlog);
  EXPECT_EQ(Element(strDone, "proressstatus"), "success") << strDone;
  EXPECT_EQ(Element(strDone, "proressstep"), "");
  EXPECT_EQ(Element(strDone, "progressitemcounttotal"), Element(strDone, "progressitemcountsofar"));
  EXPECT_NE(strDone.find("<id>dzlog</id>"), std::string::npos) << strDone;
  EXPECT_NE(strDone.find("<size>" + std::to_string(testsupport::ReadFile(strPackage).size()) + "</size>"),
            std::string::npos) << strDone;
  std::string strOut;
  EXPECT_EQ(testsupport::RunArgv({"python3", "-c",
                                  "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                  "print(z.testzip(), z.comment.decode(), len(z.namelist()) > 1)",
                                  strPackage},
                                 &strOut),
            0)
      << strOut;
  EXPECT_EQ(strOut, "None hello True\n");
  EXPECT_TRUE(BuildWorks().empty()) << "a build that made its package removed its work folder";
  struct stat st;
  ASSERT_EQ(0, stat(strPackage.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the user's logs, histories and reports";
}

// The package's configuration files (".ini", any case) carry their secrets
// masked, as the configuration dump shows them: an encryption profile's
// passwords, a PFX password, any key named like a password; the files on
// disk stay as they were.
TEST_F(Dzlog, ThePackagesConfigurationFilesCarryTheirSecretsMasked) {
  const std::string strConst =
      "[EncryptionProfiles]\r\nEncryptionProfile00=<name>Secure</name><profile>td</profile><type>password</type>"
      "<passwordUser>UserPw9</passwordUser><passwordOwner>OwnerPw8</passwordOwner>\r\n"
      "[PdfRaster]\r\nPdfRasterPfxPassword00=PfxPw7\r\nPdfRasterPfxFile00=/keys/a.pfx\r\n";
  const std::string strSetscan = "[Log]\nproxypassword = ProxyPw6\nLogFile=/tmp/roda.log\n";
  testsupport::WriteFile(m_tmp / "root/model/const.ini", strConst);
  testsupport::WriteFile(m_tmp / "root/model/lib/setscan.INI", strSetscan);
  const std::string strPackage = m_tmp / "out/diag.dzlog.zip";
  CDevDzlog devdzlog(nullptr, nullptr, nullptr);
  ASSERT_EQ(devdzlog.SaveLog(Args(strPackage.c_str(), "", false)), DEV_STS_SUCCESS);
  std::string strOut;
  ASSERT_EQ(testsupport::RunArgv({"python3", "-c",
                                  "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                  "for n in sorted(z.namelist()):\n"
                                  "  if n.lower().endswith('.ini'): print(n); print(z.read(n).decode())",
                                  strPackage},
                                 &strOut),
            0)
      << strOut;
  EXPECT_NE(strOut.find("const.ini\n"), std::string::npos) << strOut;
  EXPECT_NE(strOut.find("setscan.INI\n"), std::string::npos) << strOut;
  for (const char* sz : {"UserPw9", "OwnerPw8", "PfxPw7", "ProxyPw6"})
    EXPECT_EQ(strOut.find(sz), std::string::npos) << sz << " in " << strOut;
  for (const char* sz : {"<type>password</type><passwordUser>********</passwordUser>"
                         "<passwordOwner>********</passwordOwner>\r\n",
                         "\r\nPdfRasterPfxPassword00=********\r\n", "PdfRasterPfxFile00=/keys/a.pfx\r\n",
                         "\nproxypassword =********\n", "LogFile=/tmp/roda.log\n"})
    EXPECT_NE(strOut.find(sz), std::string::npos) << sz << " not in " << strOut;
  EXPECT_EQ(testsupport::ReadFile(m_tmp / "root/model/const.ini"), strConst);
  EXPECT_EQ(testsupport::ReadFile(m_tmp / "root/model/lib/setscan.INI"), strSetscan);
}

// The package file the caller names, as root, where another user (uid
// 65534) has had his way around it: "shared" is a sticky folder every user
// makes names in (his folder is made there), "private" root's own. The package
// never goes into his folder or through a link of his (a link at the name
// itself is replaced by the package).
TEST_F(Dzlog, ThePackageGoesNowhereAnotherUserChose) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  const struct {
    const char* szName;
    const char* szPlant;  // his step (sh; $1 the test folder)
    const char* szPackage;
    bool blMade;
  } cases[] = {
      {"his link at the name", "ln -s \"$1/private/secret\" \"$1/shared/p.zip\"", "shared/p.zip", true},
      {"his folder", "mkdir \"$1/shared/his\"", "shared/his/p.zip", false},
      {"his link at a folder's name", "ln -s \"$1/private\" \"$1/shared/dir\"", "shared/dir/p.zip", false},
  };
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
  for (const auto& c : cases) {
    std::filesystem::remove_all(m_tmp / "shared");
    std::filesystem::remove_all(m_tmp / "private");
    ASSERT_EQ(0, mkdir((m_tmp / "shared").c_str(), 0700));
    ASSERT_EQ(0, chmod((m_tmp / "shared").c_str(), 01777));
    ASSERT_EQ(0, mkdir((m_tmp / "private").c_str(), 0700));
    testsupport::WriteFile(m_tmp / "private/secret", "root only");
    ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                       "/bin/sh", "-c", c.szPlant, "sh", m_tmp.path()}))
        << c.szName;
    const std::string strPackage = m_tmp / c.szPackage;
    CDevDzlog devdzlog(nullptr, nullptr, nullptr);
    const EDEVSTS edevsts = devdzlog.SaveLog(Args(strPackage.c_str(), "", false));
    EXPECT_EQ(c.blMade, edevsts == DEV_STS_SUCCESS) << c.szName;
    EXPECT_EQ("root only", testsupport::ReadFile(m_tmp / "private/secret")) << c.szName;
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_tmp / "private"),
                               std::filesystem::directory_iterator()))
        << c.szName;
    if (Exists(m_tmp / "shared/his")) {
      EXPECT_TRUE(std::filesystem::is_empty(m_tmp / "shared/his")) << c.szName;
    }
    struct stat st;
    if (c.blMade) {
      ASSERT_EQ(0, lstat(strPackage.c_str(), &st)) << c.szName;
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 0777) == 0600) << c.szName;
      std::string strOut;
      EXPECT_EQ(0, testsupport::RunArgv({"python3", "-c", "import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).testzip()",
                                         strPackage},
                                        &strOut))
          << strOut;
    }
    // No work folder of the package is left beside the name.
    for (const auto& entry : std::filesystem::directory_iterator(m_tmp / "shared"))
      EXPECT_NE(0u, entry.path().filename().string().rfind(".dzlog", 0)) << c.szName << " " << entry.path();
  }
}

// A model folder name must be a plain name of a folder below the root:
// nothing runs otherwise (no script, no folder made or deleted).
// (The model's own folder name is taken: the other tests.)
TEST_F(Dzlog, ModelFolderNamesThatAreNoPlainFolderFail) {
  testsupport::ScopedCwd cwd;
  ASSERT_EQ(chdir(m_tmp.path().c_str()), 0);
  mkdir((m_tmp / "elsewhere").c_str(), 0700);
  mkdir((m_tmp / "elsewhere/dzlog_data").c_str(), 0700);
  struct Case {
    const char* szModeldir;
    EDEVSTS edevsts;
  };
  const Case acase[] = {{"x;touch y", DEV_STS_FAIL}, {"..", DEV_STS_FAIL},     {"../elsewhere", DEV_STS_FAIL},
                        {"nosuch", DEV_STS_FAIL},    {"$(touch y)", DEV_STS_FAIL}};
  for (const Case& c : acase) {
    CDevDzlog devdzlog(nullptr, nullptr, nullptr);
    EXPECT_EQ(devdzlog.SaveLog(Args("", c.szModeldir, true)), c.edevsts) << c.szModeldir;
  }
  EXPECT_FALSE(Exists(m_tmp / "y"));
  EXPECT_FALSE(Exists(m_tmp / "root/y"));
  EXPECT_TRUE(Exists(m_tmp / "elsewhere/dzlog_data"));
}

// Without a model folder, the driver library must lie in <model>/lib.
TEST_F(Dzlog, WithoutAModelFolderTheLibraryFolderNamesTheModel) {
  m_strHome = m_tmp / "root/model/bin";
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, m_strHome.c_str());
  CDevDzlog devdzlog(nullptr, nullptr, nullptr);
  EXPECT_EQ(devdzlog.SaveLog(Args("", "", true)), DEV_STS_FAIL);
  EXPECT_FALSE(Exists(Work()));
}

TEST(DzlogMask, SecretsAndProxyPasswordsBecomeStars) {
  struct Case {
    const char* szIn;
    const char* szOut;
  };
  const Case acase[] = {
      {"DB_PASSWORD=hunter2", "DB_PASSWORD=***"},
      {"api_key='k'", "api_key=***"},
      {"MY_SECRET_X=1", "MY_SECRET_X=***"},
      {"GITHUB_TOKEN=t", "GITHUB_TOKEN=***"},
      {"AWS_CREDENTIALS=c", "AWS_CREDENTIALS=***"},
      {"http_proxy=http://u:p@h:8080/", "http_proxy=***"},
      {"HTTPS_PROXY=http://h:8080/", "HTTPS_PROXY=http://h:8080/"},
      {"NO_PROXY=a,b", "NO_PROXY=a,b"},
      {"HOME=/home/u", "HOME=/home/u"},
      {"    echo $PASSWORD", "    echo $PASSWORD"},
      {"A=1\nTOKEN=2\n", "A=1\nTOKEN=***\n"},
  };
  for (const Case& c : acase) EXPECT_EQ(OsLogScriptMaskEnvironment(c.szIn, strlen(c.szIn)), c.szOut) << c.szIn;
}

// A scanner zip whose entry climbs out of its folder: the reader refuses it
// and writes nothing outside; without a password input it stays closed.
TEST_F(Dzlog, AHostileScannerZipWritesNothingOutsideItsFolder) {
  mkdir((m_tmp / "log/logs").c_str(), 0700);
  const std::string strZip = m_tmp / "log/logs/x.scannerservice.dzlog.zip";
  std::string strOut;
  ASSERT_EQ(testsupport::RunArgv({"python3", "-c",
                                  "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                  "z.writestr('../../evil.txt', 'x')\nz.writestr('ok.txt', 'y')\nz.close()",
                                  strZip},
                                 &strOut),
            0)
      << strOut;
  EXPECT_EQ(devdzlog::UnpackScannerZip(strZip.c_str(), "service"), OS_STS_EMPTY);
  m_cfg.SetBrand("<brand>\n<slg>UQDJA</slg>\n</brand>");
  EXPECT_NE(devdzlog::UnpackScannerZip(strZip.c_str(), "service"), OS_STS_SUCCESS);
  EXPECT_FALSE(Exists(m_tmp / "evil.txt"));
  EXPECT_FALSE(Exists(m_tmp / "log/evil.txt"));
  EXPECT_FALSE(Exists(m_tmp / "log/logs/ok.txt")) << "a refused archive leaves nothing";
}

// Another user who may write the model folder (the default installation)
// swaps scripts into the work folder and the work folder itself for his own,
// over and over, while a build runs: none of his scripts is ever run, and no
// package is made from a folder that is not the build's own.
TEST_F(Dzlog, AnotherUsersSwappedScriptsNeverRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  for (const char* sz : {"", "root", "root/model"}) chmod((m_tmp / sz).c_str(), sz[0] ? 0777 : 0755);
  // The model folder's chain fails for root: the build's folder goes to his
  // home place, kept below the test's folder.
  mkdir((m_tmp / "home").c_str(), 0700);
  testsupport::ScopedEnv home("HOME", (m_tmp / "home").c_str());
  const std::string strAttacker = m_tmp / "attacker";
  mkdir(strAttacker.c_str(), 0700);
  chmod(strAttacker.c_str(), 0777);
  const std::string strMark = strAttacker + "/ran";
  const std::string strEvil = "#!/bin/sh\ntouch '" + strMark + "'\n";
  const std::string strStop = strAttacker + "/stop";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string strWork = Work(), strModel = m_tmp / "root/model";
    size_t sizetScripts = 0;
    const OsLogScript* poslogscript = OsLogScripts(&sizetScripts);
    for (unsigned u = 0; !Exists(strStop); u++) {
      // A copy of his script renamed over each name the build uses.
      for (size_t i = 0; i < sizetScripts; i++) {
        const std::string strCopy = strAttacker + "/c" + std::to_string(i);
        const int iFd = open(strCopy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
        if (iFd < 0) continue;
        const bool blWritten = write(iFd, strEvil.data(), strEvil.size()) == (ssize_t)strEvil.size();
        if (close(iFd) != 0 || !blWritten) continue;
        if (rename(strCopy.c_str(), (strWork + "/" + poslogscript[i].szName + ".sh").c_str()) != 0)
          unlink(strCopy.c_str());
      }
      // Now and then the build's folder moved aside, his own put in its place.
      if (u % 32 != 31) continue;
      rename(strWork.c_str(), (strModel + "/aside" + std::to_string(u % 64)).c_str());
      if (mkdir(strWork.c_str(), 0777) == 0) chmod(strWork.c_str(), 0777);
    }
    _exit(0);
  }
  int iMade = 0;
  for (int i = 0; i < 3; i++) {
    const std::string strPackage = m_tmp / ("out/diag" + std::to_string(i) + ".zip");
    CDevDzlog devdzlog(nullptr, nullptr, nullptr);
    const EDEVSTS edevsts = devdzlog.SaveLog(Args(strPackage.c_str(), "", false));
    if (edevsts == DEV_STS_SUCCESS) iMade++;
    EXPECT_TRUE(edevsts == DEV_STS_SUCCESS || edevsts == DEV_STS_FAIL) << (int)edevsts;
  }
  testsupport::WriteFile(strStop, "");
  int iStatus = 0;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
  EXPECT_FALSE(Exists(strMark)) << "a script of the other user ran as root";
  // Unhindered, the build goes through.
  CDevDzlog devdzlog(nullptr, nullptr, nullptr);
  EXPECT_EQ(devdzlog.SaveLog(Args((m_tmp / "out/diag.zip").c_str(), "", false)), DEV_STS_SUCCESS) << iMade;
  EXPECT_FALSE(Exists(strMark));
}

}  // namespace
