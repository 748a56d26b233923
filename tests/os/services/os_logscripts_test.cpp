// The installation files a package carries, copied into a folder held by its
// descriptor: only into one of this user's that nobody else can write, each
// file below it at its own path, and only what a collector takes (a regular
// file of root or this user with one name, no link followed on the way, no
// folder of another user's entered); a name already there stays as it was.
#include "os_logscripts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

// The install.log copies below a_strTop holding "log".
int InstallLogsBelow(const std::string& a_strTop) {
  int i = 0;
  if (!std::filesystem::exists(a_strTop)) return 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(a_strTop))
    if (entry.path().filename() == "install.log" && testsupport::ReadFile(entry.path().string()) == "log") i++;
  return i;
}

// A held destination folder a_strDest of mode a_mode, made here.
int HeldFolder(const std::string& a_strDest, mode_t a_mode) {
  if (mkdir(a_strDest.c_str(), 0700) != 0 || chmod(a_strDest.c_str(), a_mode) != 0) return -1;
  return open(a_strDest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TEST(OsLogCopyInstallFiles, CopiesOnlyIntoAHeldFolderOfHisOwnNobodyElseWrites) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir((tmp / "src").c_str(), 0755));
  ASSERT_EQ(0, mkdir((tmp / "src/qvm_a").c_str(), 0755));
  testsupport::WriteFile(tmp / "src/qvm_a/install.log", "log");
  testsupport::ScopedEnv env("TMPDIR", (tmp / "src").c_str());
  const struct {
    const char* szName;
    mode_t mode;
    int iWant;  // install.log copies
  } acase[] = {{"own", 0700, 1}, {"open", 0777, 0}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    const std::string strDest = tmp / c.szName;
    const int iFd = HeldFolder(strDest, c.mode);
    ASSERT_GE(iFd, 0);
    EXPECT_EQ(OsLogCopyInstallFiles(iFd, c.szName, nullptr) >= 1, c.iWant == 1);
    close(iFd);
    EXPECT_EQ(InstallLogsBelow(strDest), c.iWant);
  }
  EXPECT_EQ(OsLogCopyInstallFiles(-1, "none", nullptr), 0);
}

// Each qvm_* folder of the temporary folder holds one install.log "log" of
// a kind; only the plain one of this user is copied.
TEST(OsLogCopyInstallFiles, TakesOnlyARegularFileOfHisWithOneNameReachedWithoutALink) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strSrc = tmp / "src";
  ASSERT_EQ(0, mkdir(strSrc.c_str(), 0755));
  ASSERT_EQ(0, mkdir((tmp / "elsewhere").c_str(), 0755));
  testsupport::WriteFile(tmp / "elsewhere/install.log", "log");
  const bool blRoot = geteuid() == 0;
  const struct {
    const char* szFolder;
    const char* szCommand;  // makes qvm_<folder>/install.log of its kind (in the source folder)
    bool blCopied;
    bool blRootOnly;
  } acase[] = {
      {"plain", "mkdir qvm_plain && echo -n log > qvm_plain/install.log", true, false},
      {"filelink", "mkdir qvm_filelink && ln -s ../../elsewhere/install.log qvm_filelink/install.log", false, false},
      {"folderlink", "ln -s ../elsewhere qvm_folderlink", false, false},
      {"twonames", "mkdir qvm_twonames && echo -n log > qvm_twonames/install.log && ln qvm_twonames/install.log "
                   "../elsewhere/second.log", false, false},
      {"fifo", "mkdir qvm_fifo && mkfifo qvm_fifo/install.log", false, false},
      {"afolder", "mkdir -p qvm_afolder/install.log && echo -n log > qvm_afolder/install.log/install.log", false,
       false},
      {"othersfile", "mkdir qvm_othersfile && echo -n log > qvm_othersfile/install.log && chown 65534 "
                     "qvm_othersfile/install.log", false, true},
      {"othersfolder", "mkdir qvm_othersfolder && echo -n log > qvm_othersfolder/install.log && chown 65534 "
                       "qvm_othersfolder", false, true},
      {"openfolder", "mkdir qvm_openfolder && echo -n log > qvm_openfolder/install.log && chmod 0777 qvm_openfolder",
       false, false},
  };
  for (const auto& c : acase) {
    if (!blRoot && c.blRootOnly) continue;
    ASSERT_EQ(0, testsupport::RunCommand("cd " + strSrc + " && " + c.szCommand)) << c.szFolder;
  }
  testsupport::ScopedEnv env("TMPDIR", strSrc.c_str());
  const int iDest = HeldFolder(tmp / "dest", 0700);
  ASSERT_GE(iDest, 0);
  EXPECT_GE(OsLogCopyInstallFiles(iDest, "dest", nullptr), 1);
  close(iDest);
  const std::string strBelow = tmp / "dest" + strSrc;
  for (const auto& c : acase) {
    if (!blRoot && c.blRootOnly) continue;
    const std::string strCopy = strBelow + "/qvm_" + c.szFolder + "/install.log";
    EXPECT_EQ(InstallLogsBelow(strBelow + "/qvm_" + c.szFolder), c.blCopied ? 1 : 0) << c.szFolder;
    struct stat st;
    if (c.blCopied) {
      ASSERT_EQ(0, lstat(strCopy.c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
  }
  if (!blRoot) GTEST_SKIP() << "the other user's rows need root (chown to uid 65534)";
}

TEST(OsLogCopyInstallFiles, ANameAlreadyThereStaysAsItWas) {
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  const std::string strSrc = tmp / "src";
  ASSERT_EQ(0, mkdir(strSrc.c_str(), 0755));
  ASSERT_EQ(0, mkdir((strSrc + "/qvm_a").c_str(), 0755));
  testsupport::WriteFile(strSrc + "/qvm_a/install.log", "log");
  testsupport::ScopedEnv env("TMPDIR", strSrc.c_str());
  const std::string strCopy = tmp / "dest" + strSrc + "/qvm_a/install.log";
  ASSERT_EQ(0, testsupport::RunCommand("mkdir -p " + strCopy.substr(0, strCopy.rfind('/')) + " && chmod -R 0700 " +
                                       (tmp / "dest")));
  testsupport::WriteFile(strCopy, "old");
  const int iDest = open((tmp / "dest").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(iDest, 0);
  OsLogCopyInstallFiles(iDest, "dest", nullptr);
  close(iDest);
  EXPECT_EQ(testsupport::ReadFile(strCopy), "old");
}

}  // namespace
