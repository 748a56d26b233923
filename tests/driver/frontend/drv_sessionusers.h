// drv_sessionusers.h: running the entry helper as another user against an
// installation below a temporary root (the sessions-beside-other-users
// tests): its arguments as that user, its replies read back, and the
// checks that let that user reach the test's programs and folders. The
// other user is uid 65534 (setpriv), so the cases that need it need root.
#pragma once

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "os_oschild.h"
#include "testpaths.h"
#include "testsupport.h"

namespace drvsessionusers {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

constexpr unsigned kOtherUid = 65534;

// A getoutput repeated past "noimageready".
inline std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }

// One scan of the scenario's one duplex sheet: its begin, three outputs (two images
// and the end of output) and its end; a_iFirst numbers the tasks.
inline std::vector<std::string> Scan(int a_iFirst) {
  return {Task(a_iFirst, "<scanbegin></scanbegin>"), Output(a_iFirst + 1), Output(a_iFirst + 2), Output(a_iFirst + 3),
          Task(a_iFirst + 4, "<scanend></scanend>")};
}

// The replies of a helper's output, by step.
inline std::vector<std::string> Replies(const std::string& a_strOut) {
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
inline std::vector<std::string> HelperArgs(const EntryProcess& a_process, unsigned a_uUid,
                                    const std::vector<std::string>& a_env, const std::vector<std::string>& a_steps) {
  std::vector<std::string> args;
  if (a_uUid != 0) {
    const std::string strId = std::to_string(a_uUid);
    args = {"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups"};
  }
  args.push_back("/usr/bin/env");
  // Another user has a temporary folder of its own, not this one's (which
  // may be private to it), and a home of his own below the test's folder
  // (where his folders go when a shared folder's chain fails for him: the
  // test's HOME is root's).
  if (a_uUid != 0) {
    args.push_back("-u");
    args.push_back("TMPDIR");
  }
  for (const std::string& str : a_env) {
    if (str.rfind("-u ", 0) == 0) {
      args.push_back("-u");
      args.push_back(str.substr(3));
    } else {
      args.push_back(str);
    }
  }
  if (a_uUid != 0) {
    const std::string strHome =
        a_process.Root().substr(0, a_process.Root().rfind('/')) + "/home." + std::to_string(a_uUid);
    if (mkdir(strHome.c_str(), 0700) == 0 && chown(strHome.c_str(), a_uUid, a_uUid) != 0)
      ADD_FAILURE() << "chown " << strHome;
    args.push_back("HOME=" + strHome);
  }
  args.push_back(std::string(testsupport::TestBinDir()) + "/drv_entry_helper");
  args.push_back(a_process.Lib() + "/driver.so");
  args.insert(args.end(), a_steps.begin(), a_steps.end());
  return args;
}

// The child's replies up to and including its next WAITLINE step's
// "waiting", as the helper printed them; less when it ends or stays silent
// for two minutes first.
inline std::string UntilWaiting(OsChild& a_child) {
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

// Every file below a_strTop whose final name begins with a_strPrefix (a
// sync block's temporary name is passed over).
inline std::vector<std::string> FilesNamed(const std::string& a_strTop, const std::string& a_strPrefix) {
  static std::vector<std::string>* s_pvec;
  static const std::string* s_pstrPrefix;
  std::vector<std::string> vec;
  s_pvec = &vec;
  s_pstrPrefix = &a_strPrefix;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat*, int a_iType, struct FTW* a_pftw) {
         const std::string strName = a_szPath + a_pftw->base;
         if (a_iType == FTW_F && strName.rfind(*s_pstrPrefix, 0) == 0 && testsupport::IsFinalBlockName(strName))
           s_pvec->push_back(a_szPath);
         return 0;
       },
       16, FTW_PHYS);
  return vec;
}

inline size_t Count(const std::string& a_str, const std::string& a_strWhat) {
  size_t n = 0;
  for (size_t at = a_str.find(a_strWhat); at != std::string::npos; at = a_str.find(a_strWhat, at + 1)) n++;
  return n;
}

// The replies of one Scan(): two images, the end of output, the scan's end.
inline void ExpectScanned(const std::vector<std::string>& a_replies, size_t a_sizetAt, const std::string& a_strWho) {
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
inline void OpenTheWay(const EntryProcess& a_process) {
  const std::string strTop = a_process.Root().substr(0, a_process.Root().rfind('/'));
  chmod(strTop.c_str(), 0755);
  chmod(a_process.Root().c_str(), 0755);
}

// Whether the other user can run a_strProgram: a build tree below a folder
// only its owner may enter (a clone in a private temporary folder) keeps
// that user out, and the cases that need it are then skipped.
inline bool OtherUserRuns(const std::string& a_strProgram) {
  const std::string strId = std::to_string(kOtherUid);
  OsChild child({"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups", "/usr/bin/test", "-x",
                 a_strProgram});
  child.CloseInput();
  child.ReadAll();
  return child.Wait() == 0;
}

// Skips (true), saying why, where the entry helper cannot be run as the
// other user.
inline bool SkipWithoutOtherUser() {
  if (geteuid() != 0) {
    std::cout << "skipped: the other user needs root to run as uid " << kOtherUid << "\n";
    return true;
  }
  if (!OtherUserRuns(std::string(testsupport::TestBinDir()) + "/drv_entry_helper")) {
    std::cout << "skipped: uid " << kOtherUid << " cannot reach the test programs in " << testsupport::TestBinDir() << "\n";
    return true;
  }
  return false;
}

// Runs the shell line a_strLine as the other user (creation mask 0) with
// a_args as its $0, $1, ...; its exit status, its output and error output
// into *a_pstrOut.
inline int AsOtherUser(const std::string& a_strLine, const std::vector<std::string>& a_args,
                       std::string* a_pstrOut = nullptr) {
  const std::string strId = std::to_string(kOtherUid);
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=" + strId, "--regid=" + strId, "--clear-groups",
                                   "/bin/sh", "-c", "exec 2>&1; umask 0; " + a_strLine};
  args.insert(args.end(), a_args.begin(), a_args.end());
  OsChild child(args);
  child.CloseInput();
  const std::string strOut = child.ReadAll();
  if (a_pstrOut) *a_pstrOut = strOut;
  return child.Wait();
}

}  // namespace drvsessionusers
