// Tests of the folder layout and folder queries. The layout is computed by a
// child program copied into a temporary installation tree, with its roots
// redirected into the temporary folder (or with folder creation switched off
// where the layout would name system folders).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

// The one name serves as the file to copy, the name of the copy, the stem of its override file and
// the module name expected in the results.
const char* const kHelper = "os_coscfg_folders_helper";

// A link to a folder counts as a folder, because stat follows links; a path that does not exist
// gives false.
bool IsDir(const std::string& a_path) {
  struct stat st;
  return stat(a_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves links so that expected paths are spelled as the child reports its own location. A path
// that cannot be resolved is returned unchanged.
std::string Real(const std::string& a_path) {
  char buf[PATH_MAX];
  return realpath(a_path.c_str(), buf) ? buf : a_path;
}

// The environment every layout run starts from: nothing inherited that
// would move the roots, no per-user folders, no dump.
class LayoutEnv {
 public:
  // Null takes a variable out of the environment, a text sets it. Children inherit the result, and
  // a test changes single settings by placing its own ScopedEnv over these.
  LayoutEnv()
      : m_a("QVM_LOGDIR", nullptr),
        m_b("QVM_SHGETFOLDERPATH", nullptr),
        m_c("QVM_OVERRIDEINI", nullptr),
        m_d("QVM_USEUSERSFOLDER", "0"),
        m_e("QVM_USEUSERSFOLDERLOCAL", nullptr),
        m_f("QVM_NOLOGGING", "1"),
        m_g("QVM_DEBUG", nullptr),
        m_h("QVM_COMPANYNAMESHORT", nullptr),
        m_i("QVM_FORCESETACCESS", nullptr),
        m_j("XDG_CONFIG_HOME", nullptr),
        m_k("QVM_OSSERVICESARGUMENTS", nullptr) {}

 private:
  ScopedEnv m_a, m_b, m_c, m_d, m_e, m_f, m_g, m_h, m_i, m_j, m_k;
};

// Each test installs the helper in a folder of its choice, runs it in a prepared environment and
// compares the values it prints. The work is done in a child because location and environment
// decide the layout.
class FoldersTest : public ::testing::Test {
 protected:
  TempDir m_tmp;
  LayoutEnv m_env;

  std::string T() { return Real(m_tmp.path()); }

  // Copies the helper program into folder (made as needed) and returns its path.
  std::string Install(const std::string& a_folder) {
    std::string dir = T() + "/" + a_folder;
    EXPECT_TRUE(testsupport::MakeDirs(dir));
    std::string path = dir + "/" + kHelper;
    std::error_code ec;
    // The program is copied and not linked, as a link would resolve to the build folder and the
    // layout would follow from there. The error code overload turns a failed copy into a test
    // failure instead of an exception.
    EXPECT_TRUE(std::filesystem::copy_file(std::string(testsupport::TestBinDir()) + "/" + kHelper, path,
                                           std::filesystem::copy_options::overwrite_existing, ec))
        << ec.message();
    chmod(path.c_str(), 0755);
    return path;
  }

  // Runs the program and returns its "tag=value" lines as a map. A failing exit status is reported
  // together with the output.
  std::map<std::string, std::string> Run(const std::string& a_program, const std::string& a_args) {
    std::string out;
    EXPECT_EQ(0, testsupport::RunCommand("'" + a_program + "' " + a_args, &out)) << out;
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // Splits at the first "=", so a value may contain more of them; lines without one are
      // skipped.
      size_t eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Looking up a tag that was not printed gives an empty string.
    return values;
  }
};

// True when the text ends in "log." and the 20 digits of the time stamp.
bool EndsWithStamp(const std::string& a_text) {
  // The tail is 4 characters of "log." and 20 digits, 24 in all. The length is checked first,
  // because the unsigned subtraction would wrap on a shorter text.
  if (a_text.size() < 24 || a_text.compare(a_text.size() - 24, 4, "log.")) return false;
  // The cast keeps bytes above 127 from reaching isdigit as negative numbers, for which it is
  // undefined.
  for (size_t i = a_text.size() - 20; i < a_text.size(); i++)
    if (!isdigit((unsigned char)a_text[i])) return false;
  return true;
}

TEST_F(FoldersTest, DriverInALibFolderWithoutOverrides) {
  // No override is set, so the results name system folders. QVM_NOLOGGING from the fixture keeps
  // the child from creating them.
  std::string helper = Install("opt/zunar/qvm_x/lib");
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ("/var/zunar", k["12"]);
  EXPECT_EQ("/var/zunar", k["13"]);
  EXPECT_EQ("/var/zunar", k["14"]);
  EXPECT_EQ("/var/zunar", k["15"]);
  EXPECT_EQ("/var/zunar/common", k["3"]);
  // The last folder of the program's location, lib, becomes the model folder and stands between
  // the root and the folders below: /var/zunar, then lib, then qvmtest.
  EXPECT_EQ("lib", k["25"]);
  EXPECT_EQ("lib", k["26"]);
  EXPECT_EQ("/var/zunar/lib", k["17"]);
  EXPECT_EQ("/var/zunar/lib/common", k["7"]);
  EXPECT_EQ("/var/zunar/lib/device", k["23"]);
  EXPECT_EQ("/var/zunar/lib/qvmtest", k["10"]);
  EXPECT_EQ(k["10"], k["11"]);
  EXPECT_EQ("/opt/zunar", k["31"]);
  EXPECT_EQ("/opt/zunar/lib/sounds", k["27"]);
  EXPECT_EQ("/var/zunar/common/zpscannerservice/users", k["21"]);
  // These values describe where the program really lies and so start with the temporary folder,
  // unlike the computed roots above.
  EXPECT_EQ(T() + "/opt/zunar/qvm_x/lib", k["1"]);
  EXPECT_EQ(kHelper, k["2"]);
  EXPECT_EQ(helper, k["30"]);
  EXPECT_EQ(kHelper, k["29"]);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(0u, k["16"].rfind("/var/zunar/lib/qvmtest/log.", 0)) << k["16"];
  EXPECT_TRUE(EndsWithStamp(k["16"])) << k["16"];
  // The time stamp differs from run to run, so paths below the log folder are compared with the
  // folder that was reported.
  EXPECT_EQ(k["16"] + "/tmp", k["32"]);
  EXPECT_EQ(k["16"] + "/qvmtest.log", k["41"]);
  EXPECT_EQ(k["10"] + "/const.ini", k["39"]);
  EXPECT_EQ("", k["28"]);
  EXPECT_EQ("", k["env"]);
}

TEST_F(FoldersTest, OverrideFileBesideTheModuleMovesTheRootsAndCreatesTheFolders) {
  // Takes back the fixture's setting so that folders are created. This is acceptable only because
  // the override moves the roots into the temporary folder.
  ScopedEnv logging("QVM_NOLOGGING", nullptr);
  std::string helper = Install("bin");
  // The override file is found by name: the program's own name followed by _override.ini, in the
  // same folder.
  std::string ini = T() + "/bin/" + kHelper + "_override.ini";
  testsupport::WriteFile(ini, "[main]\nroot=" + T() + "/x\n");
  ASSERT_EQ(mkdir((T() + "/x").c_str(), 0755), 0) << "the root exists";
  auto k = Run(helper, "load 2 qvmtest");
  // A root override goes in front of both trees, so /var/zunar and /opt/zunar both move below x.
  EXPECT_EQ(T() + "/x/var/zunar", k["12"]);
  EXPECT_EQ(T() + "/x/opt/zunar", k["31"]);
  EXPECT_EQ(k["17"] + "/userfiles", k["8"]);
  for (const char* tag : {"12", "14", "3", "7", "10", "16", "8"}) EXPECT_TRUE(IsDir(k[tag])) << tag << " " << k[tag];
  // Children of this process find the same root through the published file.
  EXPECT_EQ(ini, k["env"]);
}

TEST_F(FoldersTest, OverrideRootInheritedFromTheParent) {
  std::string helper = Install("bin");
  std::string ini = T() + "/inherited.ini";
  // The root is written with a backslash before its last part; the results below must have a
  // forward slash there.
  std::string root = T() + "\\y";
  testsupport::WriteFile(ini, "[main]\nroot=" + root + "\n");
  ASSERT_EQ(mkdir((T() + "/y").c_str(), 0755), 0) << "the root exists";
  // No override file lies beside this copy, so the variable is the only way to the root.
  ScopedEnv inherited("QVM_OVERRIDEINI", ini.c_str());
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/y/var/zunar", k["12"]);
  EXPECT_EQ(T() + "/y/opt/zunar", k["31"]);
}

TEST_F(FoldersTest, WriteableOverrideKeepsSeparateDeviceFolders) {
  std::string helper = Install("bin");
  ASSERT_TRUE(testsupport::MakeDirs((T() + "/w")));
  // The key writeable moves only the /var tree. The device root stays at /opt/zunar, a system
  // folder, so folder creation remains switched off here.
  testsupport::WriteFile(T() + "/bin/" + kHelper + "_override.ini", "[main]\nwriteable=" + T() + "/w\n");
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/w/var/zunar", k["12"]);
  EXPECT_EQ("/opt/zunar", k["31"]);
  EXPECT_EQ(T() + "/w/var/zunar/bin/device", k["23"]);
}

TEST_F(FoldersTest, SharedFolderPathMakesEveryVariantThePrimary) {
  ScopedEnv logging("QVM_NOLOGGING", nullptr);
  std::string helper = Install("bin");
  ASSERT_TRUE(testsupport::MakeDirs((T() + "/sh")));
  ScopedEnv shared("QVM_SHGETFOLDERPATH", (T() + "/sh").c_str());
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/sh/var/zunar", k["12"]);
  // One shared folder leaves no difference between the variants of the root, and the two loops
  // that follow ask the same of the common and the model folders.
  for (const char* tag : {"13", "14", "15"}) EXPECT_EQ(k["12"], k[tag]) << tag;
  for (const char* tag : {"4", "5", "6"}) EXPECT_EQ(k["3"], k[tag]) << tag;
  for (const char* tag : {"18", "19", "20"}) EXPECT_EQ(k["17"], k[tag]) << tag;
  // The separate device folder goes as well: it falls together with the common folder of the
  // model, where the writeable override kept bin/device.
  EXPECT_EQ(k["7"], k["23"]);
  EXPECT_EQ(k["7"], k["24"]);
  EXPECT_EQ(k["39"], k["40"]);
  EXPECT_TRUE(IsDir(k["16"]));
}

TEST_F(FoldersTest, ConstIniNamedWithTxtOnlyWhereThatFormExists) {
  std::string helper = Install("bin");
  ASSERT_TRUE(testsupport::MakeDirs((T() + "/c")));
  ScopedEnv shared("QVM_SHGETFOLDERPATH", (T() + "/c").c_str());
  // In the first run neither form of the file exists, and the plain const.ini is the name given.
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/c/var/zunar/bin/qvmtest/const.ini", k["39"]);
  // The child creates no folders in this test, so the user folder it reported has to be made
  // before a file can be put there.
  ASSERT_TRUE(testsupport::MakeDirs(k["10"]));
  testsupport::WriteFile(k["10"] + "/const.ini.txt", "[dsIdentity]\n");
  k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/c/var/zunar/bin/qvmtest/const.ini.txt", k["39"]);
  // A const.ini that fails the trust rule counts as absent: it never hides
  // the trusted const.ini.txt (one others may write; as root also another
  // user's empty one in the 01777 folder).
  const std::string strIni = k["10"] + "/const.ini";
  testsupport::WriteFile(strIni, "");
  // The mode is set explicitly, because the umask could have removed the write bits for others
  // that this case is about.
  ASSERT_EQ(0, chmod(strIni.c_str(), 0666));
  k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/c/var/zunar/bin/qvmtest/const.ini.txt", k["39"]);
  // Changing the owner takes root. The checks before this point have run by then and still count
  // when the rest is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "another user's const.ini needs root";
  // The mode goes back to a harmless one, so the foreign owner is the only reason left for
  // refusing the file.
  ASSERT_EQ(0, chmod(strIni.c_str(), 0644));
  ASSERT_EQ(0, chown(strIni.c_str(), 65534, 65534));
  k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/c/var/zunar/bin/qvmtest/const.ini.txt", k["39"]);
}

TEST_F(FoldersTest, UniqueNameQvmPutsTheUserFolderInTwain) {
  std::string helper = Install("bin");
  auto k = Run(helper, "load 1 qvm");
  // The program lies in bin, yet the model folder is qvm, so here it comes from the unique name
  // and not from the location.
  EXPECT_EQ("qvm", k["25"]);
  // The user folder is then called twain and does not repeat the name, which would give
  // /var/zunar/qvm/qvm.
  EXPECT_EQ("/var/zunar/qvm/twain", k["10"]);
  EXPECT_EQ(k["17"] + "/twain", k["10"]);
}

TEST_F(FoldersTest, LogFolderFromTheEnvironmentWithTheBrand) {
  std::string helper = Install("bin");
  // The placeholder is replaced by the brand and the path is put in lower case: /Logs/@@@BRAND@@@
  // with Zunar becomes /logs/zunar.
  ScopedEnv logdir("QVM_LOGDIR", "/Logs/@@@BRAND@@@");
  ScopedEnv brand("QVM_COMPANYNAMESHORT", "Zunar");
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_TRUE(EndsWithStamp(k["16"])) << k["16"];
  EXPECT_EQ("/logs/zunar/log.", k["16"].substr(0, 16)) << k["16"];
  // "/logs/zunar/log." has 16 characters and the stamp 20, which makes 36.
  EXPECT_EQ(36u, k["16"].size()) << k["16"];
  // Set but empty, it names no folder: the log folder stays in the user folder.
  ScopedEnv empty("QVM_LOGDIR", "");
  k = Run(helper, "load 2 qvmtest");
  // The 5 extra characters are those of "/log.", so the comparison stops where the stamp begins.
  EXPECT_EQ(k["10"] + "/log.", k["16"].substr(0, k["10"].size() + 5)) << k["16"];
}

TEST_F(FoldersTest, AnUnsafeUniqueNameStaysOneFolderName) {
  std::string helper = Install("bin");
  auto k = Run(helper, "load 1 ../../etc/.evil");
  // These are paths and names the unique name goes into. No part of them may begin with a dot, so
  // the name can neither climb out of the root nor make a hidden folder.
  for (const char* tag : {"10", "16", "17", "41", "25"}) {
    EXPECT_EQ(std::string::npos, k[tag].find("/..")) << tag << " " << k[tag];
    EXPECT_EQ(std::string::npos, k[tag].find("/.")) << tag << " " << k[tag];
  }
  // The user folder must still begin with the root and a separator.
  EXPECT_EQ(0u, k["10"].rfind(k["12"] + "/", 0)) << k["10"];
  // The model folder and the user folder are one level each below the root.
  EXPECT_EQ(std::string::npos, k["25"].find('/')) << k["25"];
}

TEST_F(FoldersTest, PerUserFoldersUseTheHomeFolder) {
  std::string helper = Install("bin");
  ASSERT_TRUE(testsupport::MakeDirs((T() + "/home")));
  ScopedEnv home("HOME", (T() + "/home").c_str());
  // The terminal is needed: without TERM the process counts as a service, and per-user folders are
  // then not used even when requested.
  ScopedEnv term("TERM", "xterm");
  ScopedEnv users("QVM_USEUSERSFOLDER", "1");
  auto k = Run(helper, "load 2 qvmtest");
  EXPECT_EQ(T() + "/home/.scannerlogs/zunar", k["12"]);
}

TEST_F(FoldersTest, RootQuery) {
  // Under a lib folder, in either case of letters, the parent gives the platform and the
  // grandparent the brand. The parent linuxx64 gives no platform, nor does a bin folder; the
  // module name is then reported instead. The brand zunar adds qvm_zunar to the root except in the
  // bin row, and acme adds nothing.
  const struct {
    const char* folder;
    const char* platform;
    const char* brand;
    const char* root;
    const char* data;
    const char* module;
  } cases[] = {
      {"opt/zunar/qvm_x/lib", "qvm_x", "zunar", "/var/zunar/qvm_zunar", "/var/zunar/zunar", ""},
      {"opt/acme/model7/LIB", "model7", "acme", "/var/acme", "/var/acme/zunar", ""},
      {"opt/zunar/linuxx64/lib", "", "zunar", "/var/zunar/qvm_zunar", "/var/zunar/zunar", kHelper},
      {"opt/zunar/bin", "", "zunar", "/var/zunar", "/var/zunar/zunar", kHelper},
  };
  for (const auto& c : cases) {
    std::string helper = Install(c.folder);
    auto k = Run(helper, "query");
    EXPECT_EQ("0", k["sts"]) << c.folder;
    EXPECT_EQ(c.platform, k["platform"]) << c.folder;
    EXPECT_EQ(c.brand, k["brand"]) << c.folder;
    EXPECT_EQ(c.root, k["root"]) << c.folder;
    EXPECT_EQ(c.data, k["data"]) << c.folder;
    EXPECT_EQ(c.module, k["module"]) << c.folder;
  }
}

TEST_F(FoldersTest, PerUserDecision) {
  std::string helper = Install("bin");
  // The expected text is "raw local plain". The raw number adds 1 for a request and 2 for a
  // service, so a service with a request gives 3. The plain answer is 1 only for a request without
  // the service part.
  const struct {
    const char* term;
    const char* users;
    const char* local;
    const char* expected;
  } cases[] = {
      {"xterm", "1", nullptr, "1 0 1"},
      {nullptr, "1", nullptr, "3 0 0"},  // a service: requested but not used
      {"xterm", "0", "1", "0 1 0"},
      {nullptr, "0", nullptr, "2 0 0"},
  };
  for (const auto& c : cases) {
    ScopedEnv term("TERM", c.term);
    ScopedEnv users("QVM_USEUSERSFOLDER", c.users);
    ScopedEnv local("QVM_USEUSERSFOLDERLOCAL", c.local);
    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand("'" + helper + "' useusers", &out));
    EXPECT_EQ(std::string(c.expected) + "\n", out) << (c.term ? c.term : "no terminal") << " " << c.users;
  }
}

TEST_F(FoldersTest, BinaryPathOfACopiedProgram) {
  // The space in the folder name shows that the path is returned whole.
  std::string helper = Install("some where/bin");
  std::string out;
  // Starting from "/" rules out that the path is put together from the current folder.
  ASSERT_EQ(0, testsupport::RunCommand("cd / && '" + helper + "' binary", &out));
  EXPECT_EQ(helper + "\n", out);
}

// ---- In-process queries ---------------------------------------------------------------

TEST(SafeName, Table) {
  // A dot is replaced when it is the first character or follows another dot, and separators and
  // control characters are replaced too. So "../../etc" becomes "___.__etc": the fourth character
  // is a dot after a slash and stays. Characters beyond ASCII pass unchanged.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"john.doe", "john.doe"}, {"qvm", "qvm"},           {"..", "__"},         {".", "_"},
      {".hidden", "_hidden"},   {"a/b", "a_b"},           {"a\\b", "a_b"},      {"../../etc", "___.__etc"},
      {"a..b", "a._b"},         {"tab\there", "tab_here"}, {"ünïcode", "ünïcode"},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_TRUE(COsCfg::GetSafeName(out, sizeof out, c.in)) << c.in;
    EXPECT_STREQ(c.out, out) << c.in;
    EXPECT_EQ(nullptr, strchr(out, '/'));
    EXPECT_EQ(nullptr, strstr(out, ".."));
    EXPECT_NE('.', out[0]);
  }
  char small[4] = "zzz";
  // "four" needs 5 bytes and the buffer has 4. The call fails and empties the buffer, since a
  // shortened name could be that of a different folder.
  EXPECT_FALSE(COsCfg::GetSafeName(small, sizeof small, "four"));
  EXPECT_STREQ("", small);
  EXPECT_FALSE(COsCfg::GetSafeName(small, sizeof small, ""));
  EXPECT_FALSE(COsCfg::GetSafeName(small, sizeof small, nullptr));
}

class SpecialFolderTest : public ::testing::Test {
 protected:
  TempDir m_tmp;
  // Taken out so that the folders follow from HOME, which each test sets.
  ScopedEnv m_xdg{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(SpecialFolderTest, DesktopAndHome) {
  ScopedEnv home("HOME", m_tmp.path().c_str());
  // Removed because a sudo caller's name can redirect the home folder, as the next test shows.
  ScopedEnv sudo("SUDO_USER", nullptr);
  char out[512];
  EXPECT_EQ(OS_STS_SUCCESS, COsCfg::GetSpecialFolder(out, sizeof out, OS_SPECIALFOLDER_HOME));
  EXPECT_EQ(m_tmp.path(), out);
  EXPECT_EQ(OS_STS_SUCCESS, COsCfg::GetSpecialFolder(out, sizeof out, OS_SPECIALFOLDER_COMMONDESKTOP));
  EXPECT_EQ(m_tmp.path() + "/Desktop", out);
  // A number that stands for no known folder is refused, and the path from the call before must
  // not remain in the buffer.
  EXPECT_NE(OS_STS_SUCCESS, COsCfg::GetSpecialFolder(out, sizeof out, (EOSSPECIALFOLDER)4));
  EXPECT_STREQ("", out);
}

TEST_F(SpecialFolderTest, SudoMapsRootsHomeToTheCallersHome) {
  ScopedEnv home("HOME", "/root");
  // The caller's name goes into the path only as a safe folder name, by the same replacement as in
  // the SafeName table, so dots and slashes cannot lead out of /home.
  const struct {
    const char* user;
    const char* home;
    const char* desktop;
  } cases[] = {
      {"bob", "/home/bob", "/home/bob/Desktop"},
      {"../../etc", "/home/___.__etc", "/home/___.__etc/Desktop"},
  };
  for (const auto& c : cases) {
    ScopedEnv sudo("SUDO_USER", c.user);
    char out[512];
    COsCfg::GetSpecialFolder(out, sizeof out, OS_SPECIALFOLDER_HOME);
    EXPECT_STREQ(c.home, out);
    COsCfg::GetSpecialFolder(out, sizeof out, OS_SPECIALFOLDER_DESKTOP);
    EXPECT_STREQ(c.desktop, out);
  }
}

TEST_F(SpecialFolderTest, UsersFolder) {
  ScopedEnv home("HOME", m_tmp.path().c_str());
  ScopedEnv users("QVM_USEUSERSFOLDER", "0");
  char out[512] = "x";
  EXPECT_TRUE(COsCfg::GetUsersFolder(nullptr, out, sizeof out, false, false));
  EXPECT_EQ(m_tmp.path(), out);
  // False does not mean an empty buffer here: the path is written all the same, and callers may
  // find it there.
  EXPECT_FALSE(COsCfg::GetUsersFolder(nullptr, out, sizeof out, true, true));
  EXPECT_EQ(m_tmp.path() + "/.zunar", out);
  // A user name that is not one safe folder name builds no path.
  for (const char* bad : {"..", "a/b", "../x"}) {
    // Refusal alone is not enough. The buffer is searched as well, so that no part of the bad name
    // is left for a caller who ignores the result.
    EXPECT_FALSE(COsCfg::GetUsersFolder(bad, out, sizeof out, false, false)) << bad;
    EXPECT_EQ(nullptr, strstr(out, "..")) << out;
    EXPECT_EQ(nullptr, strstr(out, "a/b")) << out;
  }
}

TEST(ModuleTest, NamesPathAndHandle) {
  char out[512];
  // A function of a shared library that no sanitizer runtime intercepts
  // (an intercepted one may resolve inside the program).
  ASSERT_EQ(OS_STS_SUCCESS, COsCfg::GetModuleName((const void*)&zlibVersion, out, sizeof out, true));
  EXPECT_NE(nullptr, strstr(out, "lib")) << out;
  EXPECT_EQ('/', out[0]) << out;
  EXPECT_EQ(OS_STS_FAIL, COsCfg::GetModuleName(nullptr, out, sizeof out, false));
  EXPECT_STREQ("", out);
  char self[512];
  ASSERT_EQ(OS_STS_SUCCESS, COsCfg::GetCurrentBinaryPath(self, sizeof self));
  EXPECT_EQ(Real("/proc/self/exe"), self);
  char tiny[4];
  // A buffer that is too small is an error, not a reason to cut the path, as a cut path would name
  // another file.
  EXPECT_EQ(OS_STS_NOMEMORY, COsCfg::GetCurrentBinaryPath(tiny, sizeof tiny));
  // A test program is no shared library and did not mark itself an
  // application: the layer looks for a library and finds none.
  EXPECT_EQ(nullptr, COsCfg::GetHmodule());
  EXPECT_TRUE(COsCfg::IsLibrary());
}

// The access bits are changed through the file's own descriptor, reached
// through its folder held by the chain of trust: a file in a folder others
// may write without the sticky bit, or none, is left as it was.
TEST(SetAccessTest, ChangesTheBitsOnlyThroughAFolderTheChainHolds) {
  TempDir tmp;
  // The temporary folder itself is part of the chain, so it must not be writable by others when
  // the good cases run.
  ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir((tmp / "wide").c_str(), 0700));
  ASSERT_EQ(0, mkdir((tmp / "folder").c_str(), 0700));
  // Access replaces the old bits rather than adding to them: read turns 0600 into 0440, so the
  // owner loses writing. Execute gives the group only the right to run, 0710. A folder opened for
  // reading and writing keeps the owner's search bit, 0760, or it could no longer be entered.
  const struct {
    const char* szName;
    mode_t modeBefore;
    EOSFILEACCESS eosfileaccess;
    EOSSTS eossts;
    mode_t modeAfter;
  } acase[] = {
      {"read", 0600, OS_FILEACCESS_READ, OS_STS_SUCCESS, 0440},
      {"write", 0600, OS_FILEACCESS_WRITE, OS_STS_SUCCESS, 0220},
      {"readwrite", 0400, OS_FILEACCESS_READWRITE, OS_STS_SUCCESS, 0660},
      {"execute", 0600, OS_FILEACCESS_EXECUTE, OS_STS_SUCCESS, 0710},
      {"folder", 0700, OS_FILEACCESS_READWRITE, OS_STS_SUCCESS, 0760},
      {"wide/file", 0600, OS_FILEACCESS_READWRITE, OS_STS_FAIL, 0600},
  };
  for (const auto& c : acase) {
    const std::string strPath = tmp / c.szName;
    if (strcmp(c.szName, "folder") != 0) testsupport::WriteFile(strPath, "x");
    // The starting mode is set explicitly, because the mode of a new file depends on the umask.
    ASSERT_EQ(0, chmod(strPath.c_str(), c.modeBefore));
  }
  // Opened to all only after the file inside is in place, and without the sticky bit. That breaks
  // the chain for wide/file, whose mode must stay 0600.
  ASSERT_EQ(0, chmod((tmp / "wide").c_str(), 0777));
  for (const auto& c : acase) {
    const std::string strPath = tmp / c.szName;
    EXPECT_EQ(COsCfg::SetAccess(strPath.c_str(), c.eosfileaccess), c.eossts) << c.szName;
    struct stat st;
    ASSERT_EQ(0, stat(strPath.c_str(), &st));
    // The mask drops the file type and keeps the permission bits together with the set-id and
    // sticky bits, so a stray one of those would be noticed.
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter) << c.szName;
  }
  EXPECT_EQ(COsCfg::SetAccess((tmp / "missing").c_str(), OS_FILEACCESS_READ), OS_STS_FAIL);
}

TEST(TwainDsmTest, AlternateManager) {
  TempDir tmp;
  std::string dsm = tmp / "libtwaindsm.so";
  // An empty file is accepted, which shows that the call only names the manager and does not load
  // it.
  testsupport::WriteFile(dsm, "");
  ScopedEnv alt("QVM_ALTERNATEDSM", dsm.c_str());
  char out[512];
  EXPECT_TRUE(COsCfg::GetTwainDsm(out, sizeof out, false));
  EXPECT_EQ(dsm, out);
  ScopedEnv missing("QVM_ALTERNATEDSM", (tmp / "missing.so").c_str());
  struct stat st;
  // With the alternate missing, a manager installed on the machine could be the answer, so the
  // negative result can be expected only where none of these exist.
  if (stat("/usr/local/lib/libtwaindsm.so", &st) == 0 || stat("/usr/local/lib64/libtwaindsm.so", &st) == 0 ||
      stat("/opt/zunar", &st) == 0)
    GTEST_SKIP() << "a manager is installed here";
  EXPECT_FALSE(COsCfg::GetTwainDsm(out, sizeof out, false));
  EXPECT_STREQ("", out);
}

TEST(ConsoleTest, NothingToStart) {
  // The arguments are writable arrays, since argv takes non-const pointers, and the list ends in
  // null as main's does.
  char prog[] = "prog";
  char arg[] = "--x";
  char* argv[] = {prog, arg, nullptr};
  EXPECT_FALSE(COsCfg::CreateConsole(1, argv, false, true));
  struct stat st;
  // With one of these programs present the call below could open a real window, so the test stops
  // first.
  for (const char* t : {"/usr/bin/mate-terminal", "/usr/bin/gnome-terminal", "/usr/bin/konsole", "/usr/bin/xterm"})
    if (stat(t, &st) == 0) GTEST_SKIP() << "a terminal is installed here";
  EXPECT_FALSE(COsCfg::CreateConsole(2, argv, true, true));
}

}  // namespace
