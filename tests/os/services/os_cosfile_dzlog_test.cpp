// Tests of the zip form of a package, judged by unzip and python3's zipfile:
// entry names, types and compression, nested password-protected archives,
// and what is left behind when a write fails part-way.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "os_barecfg.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_coszip.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

// Drives COsFile through PackageBegin, PackageAdd, PackageCreate and PackageEnd, in that order,
// and then judges the result from the files on disk. The fixture keeps one COsFile and one details
// structure for all the calls of a test, and points the configuration at fresh folders for logs
// and output. Progress callbacks serve as probes: they cancel at a chosen name or look at a nested
// archive while it still exists. Since they are plain function pointers, they share data with
// their test through static strings.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::Bytes;
using testsupport::RunArgv;
using testsupport::WriteFile;

// Falls back to the bare name when the fixed path is not executable, which leaves finding the
// interpreter to RunArgv.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Names left in a folder (files and links), sorted.
std::vector<std::string> Listing(const std::string& a_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception, so an empty result alone does not prove that the folder exists.
  for (const auto& entry : std::filesystem::directory_iterator(a_dir, ec)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, and callers compare the whole vector.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test its own log folder, output folder and configuration, plus helpers to build a
// source tree, run a Python check and do one complete packaging pass.
class DzlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&m_details, 0, sizeof(m_details));
    // Must follow the memset, which would wipe it.
    m_details.u64Size = 304;
    m_log = m_tmp / "log";
    m_out = m_tmp / "out";
    mkdir(m_log.c_str(), 0777);
    mkdir(m_out.c_str(), 0777);
    // Nested archives are built in this folder, so a test can list it afterwards to see whether
    // one was left behind.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_log.c_str());
    // With "2" the package name decides the form: p.dzlog.zip becomes a zip and p.dzlog does not.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, "2");
    // This value and the brand "Acme" come back in the entry comments that the Python script
    // expects, so they have to change together with it.
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "fi-x");
    m_cfg.Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT, "Acme");
    m_cfg.SetBrand("<brand><companynameshort>Acme</companynameshort></brand>");
    m_password = COsZip::GetPassword("service", nullptr, nullptr);
    ASSERT_FALSE(m_password.empty());
    // The script reads the password from this file as bytes, the type that zipfile's pwd argument
    // needs.
    WriteFile(m_tmp / "pw.bin", m_password);
    COsZip::SetComment("device comment");
  }
  void TearDown() override {
    // The comment is set through a static call and would otherwise outlast this fixture.
    COsZip::SetComment(nullptr);
    // Ends a package that a test left open, as the first test does or any test stopped by an
    // ASSERT. After a test that already ended its package this is a further call, so PackageEnd
    // has to accept being repeated.
    m_file.PackageEnd(&m_details);
  }
  // The tree every test packs: plain files, nested-archive folders, and
  // names that only look like them.
  std::string MakeTree() {
    std::string src = m_tmp / "src";
    // The empty name comes first and creates src itself; parents must precede their children
    // because mkdir makes one level only. In the package, images and Windows turn into nested
    // archives, while imagesold merely begins like one of them and stays a plain folder.
    for (const char* dir : {"", "/images", "/images/sub", "/Windows", "/imagesold"})
      mkdir((src + dir).c_str(), 0777);
    WriteFile(src + "/a.log", Text());
    WriteFile(src + "/scannertrace.dzlog.zip", Bytes(3000, 1));
    WriteFile(src + "/dzlog_data", "a file, not a folder");
    WriteFile(src + "/images/a", Bytes(20000, 2));
    WriteFile(src + "/images/b", Text());
    WriteFile(src + "/images/sub/c", "c");
    WriteFile(src + "/Windows/w.txt", "windows text");
    WriteFile(src + "/imagesold/x", "x");
    return src;
  }
  static std::string Text() {
    std::string s;
    for (int i = 0; i < 3000; i++) s += "12:00:0" + std::to_string(i % 10) + " trace line " + std::to_string(i) + "\n";
    return s;
  }
  // Passes the script's path ahead of the arguments, so a_args[0] arrives as sys.argv[1]. A failed
  // Python assert ends with a nonzero status, which makes this false, and the caller prints a_pout
  // to show why.
  bool Check(const std::string& a_script, const std::vector<std::string>& a_args, std::string* a_pout) {
    std::string path = m_tmp / "check.py";
    WriteFile(path, a_script);
    std::vector<std::string> argv = {Python(), path};
    argv.insert(argv.end(), a_args.begin(), a_args.end());
    return RunArgv(argv, a_pout) == 0;
  }
  // Returns the status of PackageCreate alone; the earlier steps are checked with EXPECT because
  // ASSERT cannot be used in a function that returns a value. PackageEnd runs even when creation
  // failed, so the same object can be used for another pass.
  EOSSTS Package(const std::string& a_src, const std::string& a_pkg, EOSSTS (*a_pfn)(OsFilePackageProgress*),
                 bool a_blDeleteAfter) {
    EXPECT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, a_pfn, nullptr));
    EXPECT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, a_src.c_str(), nullptr, true, a_blDeleteAfter));
    EOSSTS eossts = m_file.PackageCreate(&m_details, a_pkg.c_str(), false);
    m_file.PackageEnd(&m_details);
    return eossts;
  }

  // Declared first and so destroyed last: the folder outlives the configuration and the file
  // object that refer to paths in it.
  TempDir m_tmp;
  BareCfg m_cfg;
  std::string m_log, m_out, m_password;
  COsFile m_file;
  OsFilePackageDetails m_details;
};

TEST_F(DzlogTest, EntriesNestedArchivesTypesAndComment) {
  std::string src = MakeTree();
  std::string extra = m_tmp / "extra.txt";
  WriteFile(extra, "extra");
  // A planted link under a nested archive's name is replaced, not followed.
  std::string victim = m_tmp / "victim";
  WriteFile(victim, "victim");
  ASSERT_EQ(0, symlink(victim.c_str(), (m_log + "/images.dzlog.zip").c_str()));
  // Capturing starts before PackageBegin, so the later search for the password covers the whole
  // packaging.
  OsLogCapture log(0xFFFF);
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, src.c_str(), nullptr, true, false));
  // The third argument becomes a folder in the package: the file is expected as
  // site/virtual/extra.txt.
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, extra.c_str(), "virtual", false, false));
  // The mixed case shows that the ending is matched without regard to case. What precedes it,
  // "site", becomes the top folder of every entry.
  std::string pkg = m_out + "/site.DzLog.zip";
  ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), false));

  std::string out;
  EXPECT_EQ(0, RunArgv({"unzip", "-t", pkg}, &out)) << out;
  EXPECT_EQ("victim", ReadFile(victim));
  EXPECT_TRUE(Listing(m_log).empty());  // nested archives are gone
  EXPECT_FALSE(log.Has(m_password));     // the password is never logged
  // Names are compared as whole sets, so an extra entry fails as well as a missing one. Nested
  // archives are stored (method 0) and not encrypted themselves; their file entries are deflated
  // (8) and encrypted (flag bit 0). Windows leaves a folder entry beside its archive while images
  // does not, and inside its archive the name is lower-cased to windows/w.txt. In the
  // wrong-password check SystemExit is not an Exception subclass, so it passes the except clause
  // and ends the script with an error.
  const std::string script = R"PY(
import sys, zipfile, io
pkg, src, pw = sys.argv[1], sys.argv[2], open(sys.argv[3], 'rb').read()
z = zipfile.ZipFile(pkg)
assert z.comment == b'device comment', z.comment
info = {i.filename: i for i in z.infolist()}
expected = {'site/src/', 'site/src/a.log', 'site/src/scannertrace.dzlog.zip', 'site/src/dzlog_data',
            'site/src/images.dzlog.zip', 'site/src/Windows/', 'site/src/Windows.dzlog.zip',
            'site/src/imagesold/', 'site/src/imagesold/x', 'site/virtual/extra.txt'}
assert set(info) == expected, sorted(info)
def comment(t):
    return ("{'type':'%s','brand':'Acme','modeldir':'fi-x','version':'A'}" % t).encode()
for name, ctype, cmt in [('site/src/a.log', 8, b''), ('site/src/scannertrace.dzlog.zip', 8, comment('7')),
                         ('site/src/images.dzlog.zip', 0, comment('5')),
                         ('site/src/Windows.dzlog.zip', 0, comment('5')), ('site/src/dzlog_data', 8, b'')]:
    i = info[name]
    assert i.compress_type == ctype, (name, i.compress_type)
    assert i.comment == cmt, (name, i.comment)
    assert not i.flag_bits & 1, name
for name in ['a.log', 'scannertrace.dzlog.zip', 'dzlog_data', 'imagesold/x']:
    assert z.read('site/src/' + name) == open(src + '/' + name, 'rb').read(), name
assert z.read('site/virtual/extra.txt') == b'extra'
def nested(name, files, folders):
    n = zipfile.ZipFile(io.BytesIO(z.read(name)))
    names = {i.filename for i in n.infolist()}
    assert names == set(files) | set(folders), (name, sorted(names))
    for entry, path in files.items():
        i = n.getinfo(entry)
        assert i.flag_bits & 1 and i.compress_type == 8 and i.comment == b'', entry
        assert n.read(entry, pwd=pw) == open(path, 'rb').read(), entry
        try:
            n.read(entry, pwd=b'wrong'); raise SystemExit('read with a wrong password: ' + entry)
        except Exception:  # past the one-byte check (1 in 256) the data fails instead
            pass
    open(sys.argv[4] + '/' + name.split('/')[-1], 'wb').write(z.read(name))
nested('site/src/images.dzlog.zip', {'images/a': src + '/images/a', 'images/b': src + '/images/b',
       'images/sub/c': src + '/images/sub/c'}, ['images/sub/'])
nested('site/src/Windows.dzlog.zip', {'windows/w.txt': src + '/Windows/w.txt'}, [])
)PY";
  std::string nestedDir = m_tmp / "nested";
  // The script writes the extracted nested archives here as its fourth argument and does not
  // create the folder.
  mkdir(nestedDir.c_str(), 0777);
  ASSERT_TRUE(Check(script, {pkg, src, m_tmp / "pw.bin", nestedDir}, &out)) << out;
  for (const char* name : {"images.dzlog.zip", "Windows.dzlog.zip"}) {
    std::string nested = nestedDir + "/" + name;
    // A second reader must agree with zipfile: the right password tests clean, and a wrong one has
    // to fail.
    EXPECT_EQ(0, RunArgv({"unzip", "-P", m_password, "-t", nested}, &out)) << name << out;
    EXPECT_NE(0, RunArgv({"unzip", "-P", "wrong", "-t", nested}, &out)) << name << out;
  }
}

TEST_F(DzlogTest, ConfigurationAndNameChooseTheForm) {
  std::string f = m_tmp / "f.txt";
  WriteFile(f, "f");
  // "0" refuses the zip form for both names, "1" picks it even for p.dzlog, and "2" follows the
  // name. The "0x1" case proves that hexadecimal is read: a decimal parse would stop at the x,
  // give 0 and produce no zip.
  struct Case {
    const char* force;
    const char* name;
    bool zip;
  } cases[] = {{"2", "p.dzlog", false}, {"2", "p.dzlog.zip", true}, {"0", "p.dzlog.zip", false},
               {"0", "p.dzlog", false}, {"1", "p.dzlog", true},     {"0x1", "p.dzlog.zip", true}};
  for (const Case& c : cases) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PACKAGEDZLOGZIP, c.force);
    std::string pkg = m_out + "/" + c.name;
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, nullptr, nullptr));
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, f.c_str(), nullptr, false, false));
    ASSERT_EQ(OS_STS_SUCCESS, m_file.PackageCreate(&m_details, pkg.c_str(), true));
    m_file.PackageEnd(&m_details);
    // "PK" starts a zip file and "QV" the other form. Names recur between cases, so the third case
    // must turn the zip that the second left at p.dzlog.zip into a "QV" file.
    EXPECT_EQ(c.zip ? "PK" : "QV", ReadFile(pkg).substr(0, 2)) << c.force << " " << c.name;
  }
}

// Where a write stops, nothing is left: no package, no nested archive in the
// log folder, and the sources marked for deletion are all still there.
TEST_F(DzlogTest, FailureLeavesNoPackageAndKeepsTheSources) {
  // Static, because a lambda that captures anything cannot convert to the function pointer
  // PackageBegin takes.
  static std::string s_cancelAt;
  auto cb = [](OsFilePackageProgress* p) -> EOSSTS {
    std::string name = p->szName;
    // Cancels when the progress name ends with s_cancelAt: "/images/b" matches a path ending in
    // src/images/b. The size test comes first because the unsigned subtraction would wrap for a
    // shorter name, and an empty s_cancelAt cancels nothing.
    return !s_cancelAt.empty() && name.size() >= s_cancelAt.size() &&
                   name.compare(name.size() - s_cancelAt.size(), s_cancelAt.size(), s_cancelAt) == 0
               ? OS_STS_CANCEL
               : OS_STS_SUCCESS;
  };
  struct Case {
    const char* what;
    const char* cancelAt;    // progress name that cancels
    const char* removed;     // source removed after the list was built
    bool folderInTheWay;     // a folder holds the nested archive's name
    bool packageInLog;       // the package is named like a nested archive in the log folder
    EOSSTS expect;
  } cases[] = {
      {"cancel inside a nested archive", "/images/b", nullptr, false, false, OS_STS_CANCEL},
      {"cancel at the nested archive's entry", "/images.dzlog.zip", nullptr, false, false, OS_STS_CANCEL},
      {"cancel at a plain file", "/a.log", nullptr, false, false, OS_STS_CANCEL},
      {"nested source gone", "", "/images/b", false, false, OS_STS_FILENOTFOUND},
      {"nested name taken by a folder", "", nullptr, true, false, OS_STS_FAIL},
      {"nested name taken by the package", "", nullptr, false, true, OS_STS_FAIL},
      {"complete", "", nullptr, false, false, OS_STS_SUCCESS},
  };
  for (const Case& c : cases) {
    std::string src = MakeTree();
    std::string blocker = m_log + "/images.dzlog.zip";
    if (c.folderInTheWay) mkdir(blocker.c_str(), 0777);
    EXPECT_EQ(OS_STS_SUCCESS, m_file.PackageBegin(&m_details, false, cb, nullptr));
    EXPECT_EQ(OS_STS_SUCCESS, m_file.PackageAdd(&m_details, src.c_str(), nullptr, true, true));
    // Removed only after PackageAdd has listed it, so the loss shows up while PackageCreate is
    // writing.
    if (c.removed) unlink((src + c.removed).c_str());
    s_cancelAt = c.cancelAt;
    std::string pkg = c.packageInLog ? blocker : m_out + "/p.dzlog.zip";
    EXPECT_EQ(c.expect, m_file.PackageCreate(&m_details, pkg.c_str(), false)) << c.what;
    m_file.PackageEnd(&m_details);
    bool blDone = c.expect == OS_STS_SUCCESS;
    EXPECT_EQ(blDone, testsupport::PathExists(pkg.c_str())) << c.what;
    EXPECT_EQ(blDone, Listing(m_out).size() == 1) << c.what;
    // The only thing allowed to remain in the log folder is the blocking folder the test made
    // itself; in the case where the package is placed there, it must be gone too.
    EXPECT_EQ(c.folderInTheWay ? std::vector<std::string>{"images.dzlog.zip"} : std::vector<std::string>{},
              Listing(m_log))
        << c.what;
    for (const char* f : {"/a.log", "/images/a", "/Windows/w.txt", "/imagesold/x"})
      EXPECT_EQ(!blDone, testsupport::PathExists((src + f).c_str())) << c.what << f;
    EXPECT_TRUE(testsupport::PathExists((src + "/images").c_str())) << c.what;  // folders are never deleted
    if (blDone) {
      std::string out;
      EXPECT_EQ(0, RunArgv({"unzip", "-t", pkg}, &out)) << out;
    }
    // Clears the way for the next case. Each call simply fails where there is nothing of its kind
    // to remove, and the tree goes as a whole because packaging leaves its folders behind.
    rmdir(blocker.c_str());
    unlink(pkg.c_str());
    RunArgv({"rm", "-rf", src});
  }
}

// The last write of an archive is buffered; when it fails at the end (a full
// disk) the package must not pass for complete.
TEST_F(DzlogTest, FailedFinalFlushLeavesNoPackage) {
  std::string src = m_tmp / "small";
  mkdir(src.c_str(), 0777);
  // An empty file keeps the archive small enough to sit in the output buffer until the end.
  WriteFile(src + "/empty.log", "");
  std::string pkg = m_out + "/p.dzlog.zip";
  // The limit and the signal setting apply to a whole process, and an unprivileged process cannot
  // raise a hard limit again, so both are confined to a child.
  OsChild child([&](OsChild&) {
    // By default this signal kills a process that writes past the limit; ignored, the write fails
    // with an error that the packaging code can report.
    signal(SIGXFSZ, SIG_IGN);
    // Forty bytes cannot hold the archive: each entry needs a 30-byte local header plus its name,
    // and there are two entries, the folder and the file.
    struct rlimit rl = {40, 40};
    setrlimit(RLIMIT_FSIZE, &rl);
    EOSSTS eossts = Package(src, pkg, nullptr, true);
    // An exit status carries eight bits, so the comparison with OS_STS_FAIL below relies on that
    // value fitting in one byte.
    return (int)eossts & 0xFF;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(OS_STS_FAIL, child.Wait());
  EXPECT_FALSE(testsupport::PathExists(pkg.c_str()));
  EXPECT_TRUE(testsupport::PathExists((src + "/empty.log").c_str()));
  // Without the limit the same list packs and the source goes.
  EXPECT_EQ(OS_STS_SUCCESS, Package(src, pkg, nullptr, true));
  EXPECT_FALSE(testsupport::PathExists((src + "/empty.log").c_str()));
}

// Without a log folder or a configured temporary folder the nested archive
// is made in a private folder of the user's (owner-only, of a fresh name) in
// the system's temporary folder, never in the root.
TEST_F(DzlogTest, NestedArchiveFallsBackToTheTemporaryFolder) {
  std::string src = MakeTree();
  TempDir tmpdir;
  ScopedEnv env("TMPDIR", tmpdir.path().c_str());
  // Takes back the log folder that SetUp configured, which leaves TMPDIR as the place to fall back
  // to.
  m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, nullptr);
  static std::string s_seen;
  // A static string keeps its text when the test is repeated in the same process.
  s_seen.clear();
  auto cb = [](OsFilePackageProgress* p) -> EOSSTS {
    std::string name = p->szName;
    // The folder has to be examined from the callback, because it is gone once packaging ends. The
    // source file scannertrace.dzlog.zip also matches this name test, so the record can hold
    // entries besides the nested archives.
    if (name.find(".dzlog.zip") != std::string::npos && testsupport::PathExists(p->szName)) {
      struct stat st;
      // Masking with 07777 also covers the set-id and sticky bits, so only exactly 0700 counts as
      // owner-only.
      const bool own = stat(name.substr(0, name.rfind('/')).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                       (st.st_mode & 07777) == 0700 && st.st_uid == geteuid();
      s_seen += name + (own ? " own;" : " open;");
    }
    return OS_STS_SUCCESS;
  };
  std::string pkg = m_out + "/p.dzlog.zip";
  ASSERT_EQ(OS_STS_SUCCESS, Package(src, pkg, cb, false));
  // The file on disk is named in lower case, although its entry in the package is
  // Windows.dzlog.zip.
  for (const char* sz : {"/images.dzlog.zip own;", "/windows.dzlog.zip own;"}) {
    const std::string name = sz;
    const size_t at = s_seen.find(name);
    ASSERT_NE(std::string::npos, at) << s_seen;
    // A record begins after the previous ';' or at the start of the text. For
    // "/t/package.Ab12Cd/images.dzlog.zip own;" at is 17 and start is 0, so the folder has 17
    // characters: the 11 of "/t/package." and 6 that vary.
    const size_t start = s_seen.rfind(';', at) == std::string::npos ? 0 : s_seen.rfind(';', at) + 1;
    const std::string folder = s_seen.substr(start, at - start);
    const std::string prefix = tmpdir.path() + "/package.";
    EXPECT_TRUE(folder.size() == prefix.size() + 6 && folder.compare(0, prefix.size(), prefix) == 0) << s_seen;
  }
  // The private folder itself must be removed, not just the archive in it.
  EXPECT_TRUE(Listing(tmpdir.path()).empty());
}

}  // namespace
