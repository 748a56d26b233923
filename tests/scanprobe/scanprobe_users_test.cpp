// scanprobe started alone by root beside another user (uid 65534) who may
// make names in the shared caller folder its log folder lies in: root's
// log folder is a new owner-only folder of its own, in which he can make
// no name (no "driver" folder of his for the driver's log to go into, no
// link). This case needs root.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os_oschild.h"
#include "scanprobe_install.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

constexpr unsigned kOtherUid = 65534;

// Runs the shell line a_strLine as the other user (creation mask 0) with
// a_args as its $0, $1, ...; its exit status, its output into *a_pstrOut.
int AsOtherUser(const std::string& a_strLine, const std::vector<std::string>& a_args, std::string* a_pstrOut) {
  const std::string strId = std::to_string(kOtherUid);
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups",
                                   "/bin/sh", "-c", "exec 2>&1; umask 0; " + a_strLine};
  args.insert(args.end(), a_args.begin(), a_args.end());
  OsChild child(args);
  child.CloseInput();
  *a_pstrOut = child.ReadAll();
  return child.Wait();
}

TEST(ScanprobeBesideAnotherUser, ItsLogFolderIsOwnerOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "the other user needs root to run as uid " << kOtherUid;
  testsupport::TempDir tmp;
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  ScanprobeInstall install(tmp.path());
  std::string strOut;
  ASSERT_EQ(install.Run({"-a"}, &strOut), 0);
  EXPECT_NE(strOut.find("Serial: SIM1-000042"), std::string::npos) << strOut;
  const std::string strCaller = tmp.path() + "/var/zunar/scanprobe/scanprobe";
  std::vector<std::string> vecLogs;
  for (const auto& entry : std::filesystem::directory_iterator(strCaller))
    if (entry.path().filename().string().rfind("log.", 0) == 0) vecLogs.push_back(entry.path().string());
  ASSERT_EQ(vecLogs.size(), 1u) << "the run's log folder (it holds the driver's folder)";
  struct stat st;
  ASSERT_EQ(0, lstat(vecLogs[0].c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::string strSaid;
  EXPECT_NE(0, AsOtherUser("mkdir \"$0/driver2\" || ln -s / \"$0/link\"", {vecLogs[0]}, &strSaid)) << strSaid;
  EXPECT_FALSE(std::filesystem::exists(vecLogs[0] + "/driver2"));
}

}  // namespace
