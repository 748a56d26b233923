// A package of a folder every user may write in (a log folder left 01777):
// what another user (uid 65534, through setpriv) plants there, a link to a
// root-only file or folder, a file or folder of his, and a second name of a
// root-only file, never goes into root's package, nor does a name changed
// into a link after the list was built. Judged by python3's zipfile, nested
// archives opened with their password. Without a log folder, what a
// package writes for itself stays clear of his files in the shared
// temporary folder.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_coszip.h"
#include "os_osenv.h"
#include "os_trustdir_seam.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::RunArgv;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr char kSecret[] = "ROOT-ONLY-SECRET-7f3a";

// Runs a command as uid 65534; its exit code.
int AsOther(const std::vector<std::string>& a_args) {
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  args.insert(args.end(), a_args.begin(), a_args.end());
  return RunArgv(args);
}

// Prints every entry of the package, nested archives' entries included
// (as "nested!entry"), and exits 1 when any holds the secret.
const char kLister[] = R"(import io, sys, zipfile
pkg, pw, secret = sys.argv[1], open(sys.argv[2], 'rb').read(), sys.argv[3].encode()
bad = False
def walk(z, where):
    global bad
    for name in z.namelist():
        data = z.read(name, pwd=pw if where else None)
        print(where + name)
        if secret in data: bad = True; print('SECRET IN ' + where + name)
        if name.endswith('.dzlog.zip') and data[:2] == b'PK':
            walk(zipfile.ZipFile(io.BytesIO(data)), name + '!')
walk(zipfile.ZipFile(pkg), '')
sys.exit(1 if bad else 0)
)";

class PackageUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as uid 65534 (setpriv)";
    memset(&m_details, 0, sizeof(m_details));
    m_details.u64Size = 304;
    // The other user reaches the shared log folder, not the secret.
    chmod(m_tmp.path().c_str(), 0755);
    for (const char* sz : {"secret", "secretdir", "out", "work"}) mkdir((m_tmp / sz).c_str(), 0700);
    WriteFile(m_tmp / "secret/key", kSecret);
    WriteFile(m_tmp / "secretdir/key", kSecret);
    mkdir(m_log.c_str(), 0700);
    chmod(m_log.c_str(), 01777);
    mkdir((m_log + "/images").c_str(), 0700);
    chmod((m_log + "/images").c_str(), 01777);
    // The store keeps the pointer: the text lives in the fixture.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_work.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, "1");
    WriteFile(m_tmp / "pw.bin", COsZip::GetPassword("service", nullptr, nullptr));
  }
  void TearDown() override { m_file.PackageEnd(&m_details); }

  // The package's entries (python3 fails the call when one holds the secret).
  std::string Entries(const std::string& a_strPackage) {
    WriteFile(m_tmp / "list.py", kLister);
    std::string strOut;
    EXPECT_EQ(0, RunArgv({"/usr/bin/python3", m_tmp / "list.py", a_strPackage, m_tmp / "pw.bin", kSecret}, &strOut))
        << strOut;
    return strOut;
  }

  TempDir m_tmp;
  std::string m_log = m_tmp / "log";
  std::string m_work = m_tmp / "work";
  std::string m_shared = m_tmp / "shared";
  BareCfg m_cfg;
  COsFile m_file;
  OsFilePackageDetails m_details;
};

TEST_F(PackageUsers, WhatAnotherUserPlantsNeverGoesIn) {
  WriteFile(m_log + "/own.log", "root's own log");
  WriteFile(m_log + "/images/page.txt", "root's own page");
  struct Plant {
    const char* szWhat;
    std::vector<std::string> args;
  } const aplant[] = {
      {"a link to a root-only file", {"ln", "-s", m_tmp / "secret/key", m_log + "/leak.log"}},
      {"a link in a nested-archive folder", {"ln", "-s", m_tmp / "secret/key", m_log + "/images/leak.txt"}},
      {"a link to a root-only folder", {"ln", "-s", m_tmp / "secretdir", m_log + "/leakdir"}},
      {"a file of his", {"sh", "-c", "echo his > " + m_log + "/his.log"}},
      {"a folder of his", {"sh", "-c", "mkdir " + m_log + "/hisdir && echo his > " + m_log + "/hisdir/his.log"}},
  };
  for (const Plant& plant : aplant) ASSERT_EQ(0, AsOther(plant.args)) << plant.szWhat;
  // A second name of a root-only file (the kernel may keep him from making
  // one; the package must not rely on it).
  ASSERT_EQ(0, link((m_tmp / "secret/key").c_str(), (m_log + "/hard.log").c_str()));

  const std::string strPackage = m_tmp / "out/p.dzlog.zip";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, true, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, m_log.c_str(), nullptr, true, false));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, strPackage.c_str(), true));
  const std::string strEntries = Entries(strPackage);
  EXPECT_NE(strEntries.find("p/log/own.log"), std::string::npos) << strEntries;
  EXPECT_NE(strEntries.find("images/page.txt"), std::string::npos) << strEntries;
  for (const char* sz : {"leak", "his", "hard.log"}) EXPECT_EQ(strEntries.find(sz), std::string::npos) << sz << strEntries;
}

// The list is built, then a name it holds becomes a link to a root-only
// file: the writer opens what the name holds now the same way, and leaves
// it out.
TEST_F(PackageUsers, ANameTurnedIntoALinkAfterTheWalkIsLeftOut) {
  for (const char* sz : {"/a.log", "/images/b.txt"}) WriteFile(m_log + sz, "root's own");
  const std::string strPackage = m_tmp / "out/p.dzlog.zip";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, true, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, m_log.c_str(), nullptr, true, false));
  for (const char* sz : {"/a.log", "/images/b.txt"}) {
    ASSERT_EQ(0, unlink((m_log + sz).c_str()));
    ASSERT_EQ(0, symlink((m_tmp / "secret/key").c_str(), (m_log + sz).c_str()));
  }
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, strPackage.c_str(), true));
  const std::string strEntries = Entries(strPackage);
  EXPECT_EQ(strEntries.find("a.log"), std::string::npos) << strEntries;
  EXPECT_EQ(strEntries.find("b.txt"), std::string::npos) << strEntries;
}

// The names in a folder, sorted, a line each.
std::string Names(const std::string& a_strDir) {
  std::vector<std::string> vec;
  if (DIR* pdir = opendir(a_strDir.c_str())) {
    while (const dirent* pent = readdir(pdir))
      if (strcmp(pent->d_name, ".") && strcmp(pent->d_name, "..")) vec.push_back(pent->d_name);
    closedir(pdir);
  }
  std::sort(vec.begin(), vec.end());
  std::string str;
  for (const std::string& strName : vec) str += strName + "\n";
  return str;
}

// The shared temporary folder the package's own files go into (set by the test).
std::string s_strShared;

// A write given up once the package's own folder stands in the shared folder.
EOSSTS CancelOnceMade(OsFilePackageProgress*) {
  return Names(s_strShared).find("package.") != std::string::npos ? OS_STS_CANCEL : OS_STS_SUCCESS;
}

// The item's source is away while the writer's stream opens it (the second
// open of its name, after the one that holds its folder), back for the copy.
struct AwayOnce {
  std::string strSource;
  int iOpens = 0;
};

void OnOpen(const char* a_szMoment, const char* a_szPath, void* a_pv) {
  AwayOnce* p = static_cast<AwayOnce*>(a_pv);
  if (strcmp(a_szMoment, "open") != 0 || p->strSource != a_szPath) return;
  if (++p->iOpens == 2) rename(p->strSource.c_str(), (p->strSource + ".away").c_str());
  if (p->iOpens == 3) rename((p->strSource + ".away").c_str(), p->strSource.c_str());
}

// Without a log folder, what a package writes for itself (a copy or a proxy
// standing in for a source, a nested archive) goes into a private folder of
// root's in the configured temporary folder others share: another user's
// file at the name each once had there costs no item its data and stays as
// he left it, and nothing of the package's stays there after a complete or
// a failed write.
TEST_F(PackageUsers, AnotherUsersFileInTheTemporaryFolderCostsNoItemItsData) {
  mkdir(m_shared.c_str(), 0700);
  chmod(m_shared.c_str(), 01777);
  s_strShared = m_shared;
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, "");
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY, m_shared.c_str());
  WriteFile(m_log + "/busy.log", "root's busy log");
  WriteFile(m_log + "/images/page.txt", "root's own page");
  char szLog[4096];
  ASSERT_TRUE(realpath(m_log.c_str(), szLog));
  enum { kRead, kGone, kAway };
  struct Case {
    const char* szWhat;
    const char* szZip;      // "0" the container, "1" the zip form
    const char* szPlanted;  // his file's name in the shared folder
    const char* szItem;     // the item packed, in the log folder
    int iSource;            // read as it is, gone after the list was built, or away for the stream's open
    const char* szHolds;    // what the package holds for it
  } const acase[] = {
      {"a proxy", "0", "package.proxy", "gone.log", kGone, "Unable to package file: eossts=0x101\r\n"},
      {"a copy", "0", "copy.tmp", "busy.log", kAway, "root's busy log"},
      {"a nested archive", "1", "images.dzlog.zip", "images", kRead, "images.dzlog.zip!images/page.txt"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    const std::string strHis = m_shared + "/" + c.szPlanted;
    ASSERT_EQ(0, AsOther({"sh", "-c", "echo his > \"$0\"", strHis}));
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, c.szZip);
    const std::string strPackage = m_tmp / (std::string("out/p") + (*c.szZip == '1' ? ".dzlog.zip" : ".pkg"));
    for (const bool blCancel : {false, true}) {
      WriteFile(m_log + "/gone.log", "root's gone log");
      ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, true, blCancel ? CancelOnceMade : nullptr, nullptr));
      ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, (m_log + "/" + c.szItem).c_str(), nullptr, true, false));
      if (c.iSource == kGone) {
        ASSERT_EQ(0, unlink((m_log + "/gone.log").c_str()));
      }
      AwayOnce away{std::string(szLog) + "/" + c.szItem};
      if (c.iSource == kAway) OsTrustSetTestHook(OnOpen, &away);
      const EOSSTS eossts = m_file.PackageCreate(&m_details, strPackage.c_str(), true);
      OsTrustSetTestHook(nullptr, nullptr);
      m_file.PackageEnd(&m_details);
      EXPECT_EQ(blCancel ? OS_STS_CANCEL : OS_STS_SUCCESS, eossts);
      if (!blCancel && *c.szZip == '1') {
        EXPECT_NE(Entries(strPackage).find(c.szHolds), std::string::npos) << Entries(strPackage);
      } else if (!blCancel) {
        const std::string strOut = m_tmp / "restored";
        EXPECT_EQ(OS_STS_SUCCESS, m_file.Unpackage(strOut.c_str(), strPackage.c_str(), false, nullptr, nullptr, false));
        EXPECT_EQ(c.szHolds, ReadFile(strOut + "/" + c.szItem));
      }
      // His file stays his, as he left it; nothing of the package's stays.
      struct stat st = {};
      EXPECT_EQ(0, lstat(strHis.c_str(), &st));
      EXPECT_EQ(65534u, st.st_uid);
      EXPECT_EQ("his\n", ReadFile(strHis));
      EXPECT_EQ(std::string(c.szPlanted) + "\n", Names(m_shared)) << "cancelled " << blCancel;
    }
    unlink(strHis.c_str());
  }
}

}  // namespace
