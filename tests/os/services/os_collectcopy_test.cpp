// The installation files a collection carries, copied into a folder held
// by its descriptor: only into one of this user's that nobody else can
// write, each file below it at its own path.
#include "os_collectcopy.h"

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

// The install.log copies below a_strTop.
int InstallLogsBelow(const std::string& a_strTop) {
  int i = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(a_strTop))
    if (entry.path().filename() == "install.log" && testsupport::ReadFile(entry.path().string()) == "log") i++;
  return i;
}

TEST(OsCollectCopyInstallFilesAt, CopiesOnlyIntoAHeldFolderOfHisOwnNobodyElseWrites) {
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
    ASSERT_EQ(0, mkdir(strDest.c_str(), 0700));
    ASSERT_EQ(0, chmod(strDest.c_str(), c.mode));
    const int iFd = open(strDest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(iFd, 0);
    EXPECT_EQ(OsCollectCopyInstallFilesAt(iFd, c.szName, nullptr) >= 1, c.iWant == 1);
    close(iFd);
    EXPECT_EQ(InstallLogsBelow(strDest), c.iWant);
  }
  EXPECT_EQ(OsCollectCopyInstallFilesAt(-1, "none", nullptr), 0);
}

}  // namespace
