// Tests of the configuration store: key access, the key table, const.ini
// reading and the load sequence. Every folder of the store is redirected to a
// temporary folder (QVM_SHGETFOLDERPATH, HOME), so nothing is written elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_coslog.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Creates each leading part of the path in turn. For "/a/b" it makes "/a" at the second slash and
// "/a/b" at the end. Starting at 1 skips the root slash. The result of mkdir is ignored, so parts
// that already exist do no harm, and a real failure only shows when a file is written there later.
void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

// Cuts at the last '/'. A path without one comes back whole, since rfind then gives npos.
std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A store built the way services start builds it, with its folders and its
// log inside one temporary folder.
class CfgTest : public ::testing::Test {
 protected:
  // Each entry fills one element of m_env, so the list and the array size of 10 must change
  // together.
  CfgTest()
      : m_env{{"QVM_SHGETFOLDERPATH", m_tmp.path().c_str()},
              {"HOME", m_tmp.path().c_str()},
              {"QVM_OVERRIDEINI", nullptr},
              {"QVM_LOGDIR", nullptr},
              {"QVM_DEBUG", nullptr},
              {"QVM_USEUSERSFOLDER", nullptr},
              {"QVM_COMPANYNAMESHORT", nullptr},
              {"SCANBRIDGE_VERSION", nullptr},
              {"SUDO_USER", nullptr},
              {"QVM_NOLOGGING", nullptr}} {}

  // Runs before the members are destroyed, so the store goes while its folder and environment are
  // still in place.
  void TearDown() override { DropStore(); }

  // Builds a new store on each call. It uses EXPECT rather than ASSERT because a fatal assertion
  // cannot be used in a function that returns a value; on failure the test goes on with a null
  // pointer.
  COsCfg* Make(EOSCFGENTITY entity = OS_CFGENTITY_APPLICATION, const char* args = nullptr,
               const char* app = "/usr/bin/scanapp") {
    COsCfg* poscfg = MakeStore("cfgtest", entity, args, app);
    EXPECT_NE(poscfg, nullptr);
    return poscfg;
  }

  // The shared const.ini the store reads; always inside the temp folder.
  std::string ConstIni() {
    // The path is known only to a built store, so one is made just to ask it. Callers that want
    // the file read must build another store after writing it.
    Make();
    std::string path = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI_SHARED);
    // Guards the redirection: a path outside the temporary folder would mean the tests write into
    // the real shared folder.
    EXPECT_EQ(path.rfind(m_tmp.path() + "/", 0), 0u) << path;
    MakeDirs(Parent(path));
    return path;
  }

  // Writes a const.ini with the given mode and rebuilds the store from it.
  COsCfg* Load(const std::string& text, mode_t mode = 0644) {
    // The order matters: learn the path, write the file, set its mode, then build the store that
    // reads it.
    std::string path = ConstIni();
    WriteFile(path, text);
    // Set explicitly, because the mode of a new file depends on the umask and the store decides by
    // these bits whether to read it.
    chmod(path.c_str(), mode);
    m_constini = path;
    return Make();
  }

  // Returns a copy, so a value taken before another Make or Load can be compared with the new
  // store's value. It reads through g_poscfg and so sees the store built last.
  std::string Key(unsigned s, unsigned t) { return g_poscfg->Get(s, t); }

  // Declared before m_env because the constructor takes the folder's path for the environment
  // entries. Members are destroyed in reverse, so the environment is put back before the folder
  // goes.
  TempDir m_tmp;
  OsLogCapture m_logcapture;
  ScopedEnv m_env[10];
  std::string m_constini;
};

TEST_F(CfgTest, DefaultsOfTheKeyTable) {
  COsCfg* cfg = Make();
  struct {
    unsigned s, t;
    const char* v;
  } cases[] = {
      {1, OS_CFGTAG_FORCE_NETCLOSEDELAY, "3000"},
      {1, OS_CFGTAG_FORCE_MAXMSG, "10"},
      {1, OS_CFGTAG_FORCE_FILECREATIONMASK, "511"},
      {1, OS_CFGTAG_FORCE_DESKTOP, "WinSta0\\Default"},
      {1, OS_CFGTAG_FORCE_PINGFORMATWINDOWS, "ping.exe -n 1 -w 10000 %s"},
      {1, OS_CFGTAG_FORCE_RIMEXEMAXMEMORY, "1800000000"},
      {1, OS_CFGTAG_FORCE_LANGUAGE, "-1"},
      {1, OS_CFGTAG_APPLICATION_CORVIN, "0"},
      {1, OS_CFGTAG_APPLICATION_GATELINK, "1"},
      {1, OS_CFGTAG_FORCE_NETTIMEOUTMGRINREAD, "120000"},
      {1, OS_CFGTAG_FORCE_LIBCURL, ""},
      {1, OS_CFGTAG_DEBUG, "0"},
      {1, OS_CFGTAG_DEBUG_DISPLAYLENGTH, "512"},
      {1, OS_CFGTAG_FORCE_SOCKETMONITORTIMEOUT, "10"},
      {1, OS_CFGTAG_UITIMEOUT, "0"},
      {1, OS_CFGTAG_VERSION_MAJORNUM, "15"},
      {1, OS_CFGTAG_VERSION_YEAR, "2021"},
      {1, OS_CFGTAG_SCANBRIDGEVERSION, "00000000"},
      {3, OS_CFGTAG_SIMULATION, "false"},
      {3, OS_CFGTAG_SIMMODEL, "0"},
      {2, OS_CFGTAG_COMPANYNAME, "Zunar Pelmit Inc."},
      {2, OS_CFGTAG_COMPANYNAMESHORT, "Zunar"},
      {2, OS_CFGTAG_SERVICENAME, "zunarpelmitincscanner"},
      {5, OS_CFGTAG_JPEGQUANTIZATION_Y_00, ""},
      {5, OS_CFGTAG_JPEGQUANTIZATION_CBCR_50,
       "0C1818181B21273018181A1E22282F37181D222B343C454F27292F3845546474393B414B5A6E86A253555B677890B1DA7779818FA4C2E"
       "CFFACAFB9CBE6FFFFFF"},
      {4, OS_CFGTAG_N0, ""},
  };
  // The section and tag are printed on failure, as the values alone would not tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(Key(c.s, c.t), c.v) << c.s << "," << c.t;
  // The machine's own distribution name (from its release files).
  EXPECT_EQ(Key(1, OS_CFGTAG_OSNAME), COsCfg::InfoGetString(OS_CFGINFO_OS_NAMESTRING, 0, false));
  // 64 entries of two digits each, 128 characters in all, the same for both tables at 100.
  std::string ones;
  for (int i = 0; i < 64; i++) ones += "01";
  EXPECT_EQ(Key(5, OS_CFGTAG_JPEGQUANTIZATION_Y_100), ones);
  EXPECT_EQ(Key(5, OS_CFGTAG_JPEGQUANTIZATION_CBCR_100), ones);
  // Numbers are read with base detection by callers.
  EXPECT_EQ(strtol(cfg->Get(1, OS_CFGTAG_FORCE_MAXCHUNKUSB), COsCfg::GetThrowAwayPointer(), 0), 0);
}

// The caller's own key table: 3 sections and 45 tags, rows of 46 entries.
struct LocalTable {
  // Numbers start at 1001. The null name with number 1000 ends the list, and 1000 is also the base
  // from which rows and columns are counted.
  OsCfgLookup sections[4] = {{"dsIdentity", 1001}, {"Images", 1002}, {"EncryptionProfiles", 1003}, {nullptr, 1000}};
  OsCfgLookup tags[46];
  // One row more than the 3 sections and one column more than the 45 tags, because row 0 and
  // column 0 belong to the base number 1000.
  const char* data[4 * 46] = {};
  char names[45][sizeof "LocalKey-2147483648"];  // room for any int, as the compiler sees it
  LocalTable() {
    // Gives LocalKey1 the number 1001 and LocalKey45 the number 1045. The tags point into this
    // object's own names, so a copied LocalTable would still refer to the names of the one it was
    // copied from.
    for (int i = 0; i < 45; i++) {
      snprintf(names[i], sizeof(names[i]), "LocalKey%d", i + 1);
      tags[i] = {names[i], 1001u + i};
    }
    tags[45] = {nullptr, 1000};
  }
  // Passes the three arrays as addresses printed in text, so the object must stay alive and in
  // place while a store uses them.
  std::string Args() {
    char buf[256];
    snprintf(buf, sizeof(buf),
             "<arguments>\n\t<cfgsectionptr>%p</cfgsectionptr>\n\t<cfgtagptr>%p</cfgtagptr>\n\t<cfgdataptr>%p</"
             "cfgdataptr>\n</arguments>",
             (void*)sections, (void*)tags, (void*)data);
    return buf;
  }
};

TEST_F(CfgTest, LocalKeyTableFromTheArguments) {
  LocalTable local;
  // The cell of section 1003 and tag 1045: (1003 - 1000) * 46 + (1045 - 1000) = 183, the last of
  // the 184 cells. An error of one in the row length or base would miss it.
  local.data[3 * 46 + 45] = "last";
  COsCfg* cfg = Make(OS_CFGENTITY_APPLICATION, local.Args().c_str());
  EXPECT_STREQ(cfg->Get(1003, 1045), "last");
  // One past the last section, and below it one past the last tag: both must answer with an empty
  // text instead of reading beyond the table.
  EXPECT_STREQ(cfg->Get(1004, 1001), "");
  EXPECT_STREQ(cfg->Get(1003, 1046), "");
  // Without all three addresses no local table is installed.
  std::string args = local.Args();
  // Only the case of the opening tag changes, and both spellings have 12 characters. The address
  // is then not found, which also shows that tag names are matched by case.
  args.replace(args.find("<cfgdataptr>"), 12, "<cfgdataPTR>");
  cfg = Make(OS_CFGENTITY_APPLICATION, args.c_str());
  EXPECT_STREQ(cfg->Get(1003, 1045), "");
  // Reading an unknown key gives an empty text, but setting one is reported as an error.
  EXPECT_EQ(cfg->Set(1003, 1045, "x"), OS_STS_BADARG);
}


// Mixes both line endings in one file. Blanks after the '=' are dropped ("   4000" is read as
// "4000"), while a blank before it stays part of the name.
TEST_F(CfgTest, ConstIniOverridesDefaults) {
  COsCfg* cfg = Load(
      "[dsIdentity]\r\n"
      "ForceNetCloseDelay=   4000\r\n"
      "ForceMaxMsg = 5\r\n"  // the name is "ForceMaxMsg ": no key, the default stays
      "Debug=0x10\r\n"
      "[Simulation]\n"
      "simulation=true\n");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETCLOSEDELAY), "4000");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_MAXMSG), "10");
  // The text is kept as written; base 0 makes strtol read "0x10" as 16.
  EXPECT_EQ(strtol(cfg->Get(1, OS_CFGTAG_DEBUG), COsCfg::GetThrowAwayPointer(), 0), 16);
  EXPECT_EQ(Key(3, OS_CFGTAG_SIMULATION), "true");
  // Lookup by name ignores case in both the section and the key.
  EXPECT_STREQ(cfg->Get("dsidentity", "forcenetclosedelay"), "4000");
}


TEST_F(CfgTest, ConstIniCannotMoveFoldersButMovesTheDesktop) {
  Make();
  // The folders are noted from a store without a const.ini, to compare with those of the store
  // that tries to move them.
  std::string root = Key(1, OS_CFGTAG_ROOTPATH);
  std::string log = Key(1, OS_CFGTAG_LOGDIRECTORY);
  Load("[dsIdentity]\nRootPath=/elsewhere\nLogDirectory=/elsewhere/log\nDesktopDirectory=/my/desk\nCONST.INI=/x\n");
  EXPECT_EQ(Key(1, OS_CFGTAG_ROOTPATH), root);
  // The last part of the log path is left out of the comparison, so its final name may differ
  // between the two stores.
  EXPECT_EQ(Key(1, OS_CFGTAG_LOGDIRECTORY).substr(0, log.rfind('/')), log.substr(0, log.rfind('/')));
  EXPECT_EQ(Key(1, OS_CFGTAG_CONST_INI_SHARED), m_constini);
  EXPECT_EQ(Key(1, OS_CFGTAG_DESKTOPDIRECTORY), "/my/desk");
  // The single DesktopDirectory line sets the shared desktop key as well.
  EXPECT_EQ(Key(1, OS_CFGTAG_DESKTOPDIRECTORY_SHARED), "/my/desk");
}

TEST_F(CfgTest, ConstIniChangesVersionAndOverridesFiles) {
  // After C++ escaping the file holds two backslashes between a and b. Backslashes become '/' and
  // runs of separators shrink to one, giving "/a/b/setup001.ini".
  COsCfg* cfg = Load("[dsIdentity]\nVersion.MinorNum=12\nSETUP001.INI=/a\\\\b//setup001.ini\n");
  EXPECT_EQ(Key(1, OS_CFGTAG_VERSION_MINORNUM), "12");
  EXPECT_TRUE(cfg->GetImpl()->m_blVersionOverridden);
  EXPECT_EQ(Key(1, OS_CFGTAG_SETUP001_INI), "/a/b/setup001.ini");

  // 0x0b is 11, so the comparison with the built-in number is by value, not by text.
  Load("[dsIdentity]\nVersion.MinorNum=0x0b\n");  // the same number: no override
  EXPECT_FALSE(g_poscfg->GetImpl()->m_blVersionOverridden);
  EXPECT_EQ(Key(1, OS_CFGTAG_SETUP001_INI), Key(1, OS_CFGTAG_USERDIRECTORY) + "/setup001.ini");
}

TEST_F(CfgTest, ConstIniSetsLocalKeys) {
  LocalTable local;
  // Load cannot be used here, as it builds its store without arguments. The path is fetched first
  // and the store with the local table built after the file is written.
  std::string path = ConstIni();
  WriteFile(path, "[dsIdentity]\nLocalKey7=seven\nForceNetRetry=9\n[Images]\nLocalKey2=two\n");
  COsCfg* cfg = Make(OS_CFGENTITY_APPLICATION, local.Args().c_str());
  // The section name dsIdentity exists in both tables: LocalKey7 lands in local section 1001,
  // ForceNetRetry in built-in section 1.
  EXPECT_STREQ(cfg->Get(1001, 1007), "seven");
  EXPECT_STREQ(cfg->Get(1002, 1002), "two");
  EXPECT_STREQ(cfg->Get(1, OS_CFGTAG_FORCE_NETRETRY), "9");
}


// A group- or world-writable const.ini is ignored whole: it can neither
// name a library or program nor set any other key.
TEST_F(CfgTest, FilesWritableByOthersAreIgnored) {
  // The same text is loaded twice and only the mode differs, so the second half proves that the
  // keys were refused for the mode and not for their content.
  const std::string text = "[dsIdentity]\nForceLibcurl=/tmp/evil.so\nForcePingFormatWindows=evil %s\nForceNetRetry=5\n";
  Load(text, 0666);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_LIBCURL), "");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_PINGFORMATWINDOWS), "ping.exe -n 1 -w 10000 %s");  // the default stays
  EXPECT_NE(Key(1, OS_CFGTAG_FORCE_NETRETRY), "5");
  Load(text, 0644);
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_LIBCURL), "/tmp/evil.so");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_PINGFORMATWINDOWS), "evil %s");
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "5");
}


TEST_F(CfgTest, OverlongFileNamesKeepTheDefaults) {
  Make();
  std::string desk = Key(1, OS_CFGTAG_DESKTOPDIRECTORY);
  // 601 characters with the slash. Such a path is dropped and the default kept, unlike a long
  // model name, which is cut.
  std::string longpath = "/" + std::string(600, 'p');
  Load("[dsIdentity]\nDesktopDirectory=" + longpath + "\nSETUP001.INI=" + longpath + "\nRAMSCAN.TXT=" + longpath +
       "\nForceNetRetry=8\n");
  EXPECT_EQ(Key(1, OS_CFGTAG_DESKTOPDIRECTORY), desk);
  EXPECT_EQ(Key(1, OS_CFGTAG_SETUP001_INI), Key(1, OS_CFGTAG_USERDIRECTORY) + "/setup001.ini");
  EXPECT_EQ(Key(1, OS_CFGTAG_RAMSCAN_TXT), Key(1, OS_CFGTAG_HOMEDIRECTORY) + "/ramscan.txt");
  // This line follows the overlong ones in the file, so a refused value does not end the reading.
  EXPECT_EQ(Key(1, OS_CFGTAG_FORCE_NETRETRY), "8");
  EXPECT_TRUE(m_logcapture.Has("value too long"));
}

TEST_F(CfgTest, ProgramFlagsFromTheProgramName) {
  struct {
    const char* app;
    unsigned tag;
  } cases[] = {
      {"/usr/bin/dbc", OS_CFGTAG_APPLICATION_DBC},
      {"/usr/bin/xsane", OS_CFGTAG_APPLICATION_XSANE},
      {"/opt/x/SweepScan", OS_CFGTAG_APPLICATION_SWEEPSCAN},
      {"/Applications/GATELink.app/Contents/MacOS/gl", OS_CFGTAG_APPLICATION_GATELINK},
      {"xsane", OS_CFGTAG_APPLICATION_XSANE},
  };
  for (const auto& c : cases) {
    Make(OS_CFGENTITY_APPLICATION, nullptr, c.app);
    EXPECT_EQ(Key(1, c.tag), "1") << c.app;
    EXPECT_EQ(Key(1, OS_CFGTAG_APPLICATION), c.app);
  }
  // The program name is compared by case: "dbc" sets the flag, "DBC" does not.
  Make(OS_CFGENTITY_APPLICATION, nullptr, "/usr/bin/DBC");
  EXPECT_EQ(Key(1, OS_CFGTAG_APPLICATION_DBC), "0");
  Make(OS_CFGENTITY_APPLICATION, nullptr, "c:\\bin\\\\xsane");
  EXPECT_EQ(Key(1, OS_CFGTAG_APPLICATION), "c:/bin/xsane");
  EXPECT_EQ(Key(1, OS_CFGTAG_APPLICATION_XSANE), "1");

  // Without a path the store takes this process's executable.
  Make(OS_CFGENTITY_APPLICATION, nullptr, "");
  // Depends on the name of the test program; renaming its build target breaks this check.
  EXPECT_NE(Key(1, OS_CFGTAG_APPLICATION).find("os_coscfg_test"), std::string::npos);

  // Load passes "/usr/bin/scanapp" as the program, so the key must replace that path before the
  // flags are derived from it.
  Load("[dsIdentity]\nForceProgramName=/usr/bin/dbc\n");
  EXPECT_EQ(Key(1, OS_CFGTAG_APPLICATION), "/usr/bin/dbc");
  EXPECT_EQ(Key(1, OS_CFGTAG_APPLICATION_DBC), "1");
}

TEST_F(CfgTest, ScanBridgeVersionFromTheEnvironment) {
  {
    // Limited to this block so that the variable no longer holds this value when const.ini is
    // tested below.
    ScopedEnv v("SCANBRIDGE_VERSION", "01020304");
    Make();
    EXPECT_EQ(Key(1, OS_CFGTAG_SCANBRIDGEVERSION), "01020304");
  }
  Load("[dsIdentity]\nScanBridgeVersion=5\n");
  EXPECT_EQ(Key(1, OS_CFGTAG_SCANBRIDGEVERSION), "5");
}

TEST_F(CfgTest, FileNamesAndTheRamscanFallback) {
  Make(OS_CFGENTITY_DRIVER);
  EXPECT_EQ(Key(1, OS_CFGTAG_SETUP001_INI), Key(1, OS_CFGTAG_USERDIRECTORY) + "/setup001.ini");
  // ramscan.txt falls back to the home folder when the named file is missing.
  EXPECT_EQ(Key(1, OS_CFGTAG_RAMSCAN_TXT), Key(1, OS_CFGTAG_HOMEDIRECTORY) + "/ramscan.txt");
  EXPECT_EQ(Key(1, OS_CFGTAG_QVM_LOG), g_poscfg->GetImpl()->m_szLogFilename);
  EXPECT_EQ(Key(1, OS_CFGTAG_TAPIR_LOGPATH), g_poscfg->GetImpl()->m_szTapirDirectory);

  // The first store only tells where the user folder is. The file must exist before the second is
  // built, since the choice between the two folders is made then.
  Make(OS_CFGENTITY_APPLICATION);
  std::string ram = Key(1, OS_CFGTAG_USERDIRECTORY) + "/ramscan.txt";
  WriteFile(ram, "x");
  Make(OS_CFGENTITY_APPLICATION);
  EXPECT_EQ(Key(1, OS_CFGTAG_RAMSCAN_TXT), ram);
  EXPECT_EQ(Key(1, OS_CFGTAG_TAPIR_LOGPATH), "");  // the driver's key only
}

// The services arguments move the log folder and model of a loaded store;
// the store keeps its own copies of the texts.
TEST_F(CfgTest, ServicesArgumentsSetLogFolderAndModel) {
  Make();
  EXPECT_EQ(Key(1, OS_CFGTAG_DRIVERDIRECTORY), Key(1, OS_CFGTAG_USERDIRECTORY));
  // Writable buffers, overwritten after the call: a store that kept the pointers would then show
  // "/elsewhere" and "x".
  char path[64] = "/logs/moved";
  char model[16] = "fi-1";
  OsServicesSetArguments(path, model, nullptr, nullptr, nullptr, false, false);
  strcpy(path, "/elsewhere");
  strcpy(model, "x");
  EXPECT_EQ(Key(1, OS_CFGTAG_LOGDIRECTORY), "/logs/moved");
  EXPECT_EQ(Key(1, OS_CFGTAG_MODELDIRECTORY), "fi-1");
  std::string block = s_szOsServicesArguments;
  EXPECT_NE(block.find("<logpath><![CDATA[/logs/moved]]></logpath>"), std::string::npos) << block;
  EXPECT_NE(block.find("<logmodel>fi-1</logmodel>"), std::string::npos);
  EXPECT_NE(block.find("<rootpath><![CDATA[" + Key(1, OS_CFGTAG_ROOTPATH) + "]]></rootpath>"), std::string::npos);
  EXPECT_NE(block.find("<app><![CDATA[/usr/bin/scanapp]]></app>"), std::string::npos);
  // An empty model empties the key.
  OsServicesSetArguments(nullptr, "", nullptr, nullptr, nullptr, false, false);
  EXPECT_EQ(Key(1, OS_CFGTAG_MODELDIRECTORY), "");
  // The block is shared by the whole process, so it is emptied to keep these values from later
  // tests.
  s_szOsServicesArguments[0] = 0;
}

TEST_F(CfgTest, SetModelNameChangesOnlyTheModelKey) {
  COsCfg* cfg = Make();
  std::string root = Key(1, OS_CFGTAG_ROOTMODELDIRECTORY);
  EXPECT_EQ(cfg->SetModelName("fi-9999"), OS_STS_SUCCESS);
  EXPECT_EQ(Key(1, OS_CFGTAG_MODELDIRECTORY), "fi-9999");
  EXPECT_EQ(Key(1, OS_CFGTAG_ROOTMODELDIRECTORY), root);
  std::string longname(700, 'm');
  cfg->SetModelName(longname.c_str());
  // 700 characters are cut to 511, which with the closing null fill 512 bytes.
  EXPECT_EQ(Key(1, OS_CFGTAG_MODELDIRECTORY), std::string(511, 'm'));
}

TEST_F(CfgTest, DebugKeyWidensTheLogLevel) {
  Load("[dsIdentity]\nDebug=0x9\n");
  // Masked, because other bits may be set as well; only 0x8 and 0x1 are required.
  EXPECT_EQ(g_poslog->GetDebugLevel() & 0x9, 0x9);
}

TEST_F(CfgTest, BrandFromTheEnvironment) {
  // Must be set before Make, as the brand is taken while the store is built. It reaches both
  // company names, the manufacturer and the root folder name, but not the service name.
  ScopedEnv brand("QVM_COMPANYNAMESHORT", "Acme");
  COsCfg* cfg = Make();
  EXPECT_STREQ(cfg->Get(2, OS_CFGTAG_COMPANYNAME), "Acme");
  EXPECT_STREQ(cfg->Get(2, OS_CFGTAG_COMPANYNAMESHORT), "Acme");
  EXPECT_STREQ(cfg->Get(1, OS_CFGTAG_MANUFACTURER), "Acme");
  EXPECT_STREQ(cfg->Get(2, OS_CFGTAG_SERVICENAME), "zunarpelmitincscanner");
  EXPECT_STREQ(cfg->GetImpl()->m_szRootDirectory, "Acme");
}

// The static calls are made without building a store first; only SetFolders needs an object, which
// is created and destroyed here directly.
TEST_F(CfgTest, FixedAnswersOfThisPlatform) {
  EXPECT_FALSE(COsCfg::IsWia());
  EXPECT_TRUE(COsCfg::IsWiaDisabled());
  EXPECT_FALSE(COsCfg::IsZpscannerservice());
  EXPECT_FALSE(COsCfg::IsDebugging());
  EXPECT_FALSE(COsCfg::IsDebuggingLive());
  EXPECT_FALSE(COsCfg::PcIsServerSystem());
  EXPECT_EQ(COsCfg::GetSecurityAttributesFile(), nullptr);
  EXPECT_EQ(COsCfg::WriteRegistry("a", "b"), OS_STS_SUCCESS);
  COsCfgImpl* impl = COsCfgImpl::Create(OS_CFGENTITY_DLL, "x");
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->SetFolders(true, true), OS_STS_FAIL);
  COsCfgImpl::Destroy(impl);
}

}  // namespace
