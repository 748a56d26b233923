// Tests of the brand identity, the brand text, the module's version text,
// the TLS level of a const.ini text and the crash-report library. The
// module's resources are taken from copies of built binaries named through
// DriverPath; every folder of the store lies in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// This program carries neither a BRAND nor a VERSION entry, and the tests depend on that. It
// serves as the blank that Branded copies, and unchanged as the module in which nothing is found.
const std::string kPlainBinary = std::string(testsupport::TestBinDir()) + "/os_cosfile_fs_helper";

// Makes a folder with its parents by calling mkdir on each prefix that ends before a slash or at
// the end of the path: "/a/b" gives "/a" at i = 2 and "/a/b" at i = 4. Results are ignored, so
// folders that exist already do no harm, and a real failure shows up later when a file is written
// there.
void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

class BrandTest : public ::testing::Test {
 protected:
  BrandTest() = default;

  void SetUp() override {
    ASSERT_NE(g_posmem, nullptr);
  }
  // Runs before the fixture's members are destroyed, so the store goes away while the temporary
  // folder and the environment settings still stand.
  void TearDown() override { DropStore(); }

  // A test calls this again after changing const.ini, to get a store that reads the file afresh.
  // DriverPath is set on the store, so ModuleIs has to follow each such call.
  COsCfg* Make() {
    COsCfg* poscfg = MakeStore("brandtest");
    EXPECT_NE(poscfg, nullptr);
    return poscfg;
  }
  // Makes the store read its own module's resources from a_szFile.
  void ModuleIs(const std::string& file) {
    // The argument is often a temporary, such as the result of Branded. The fixture's copy keeps
    // the text behind the pointer given to Set alive after the call.
    m_driver = file;
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, m_driver.c_str());
  }
  // A copy of a plain program carrying the given BRAND text.
  std::string Branded(const std::string& brand) {
    // The counter keeps the copies of one test apart (branded0, branded1), so a second brand does
    // not write over the module named before.
    std::string file = m_tmp / ("branded" + std::to_string(m_iCopies++));
    WriteFile(file, ReadFile(kPlainBinary));
    COsResource r;
    // The entry's length is that of the text alone, without a terminating zero, so the reader of
    // the brand has to end the string itself.
    EXPECT_EQ(r.Update(file.c_str(), "BRAND", OS_RESOURCETYPE_TEXT, brand.size(), const_cast<char*>(brand.data()), 0,
                       nullptr, false, false),
              OS_STS_SUCCESS);
    return file;
  }
  // Returned as a std::string so that EXPECT_EQ compares the text and not two pointers.
  std::string Key(unsigned s, unsigned t) { return g_poscfg->Get(s, t); }

  // Has to be declared before the settings below, whose initialisers take its path. Members are
  // destroyed in reverse order, so the environment is restored before the folder goes.
  TempDir m_tmp;
  OsLogCapture m_logcapture;
  // Every folder of the store inside the temporary folder; no outside
  // setting leaks in.
  ScopedEnv m_env1{"QVM_SHGETFOLDERPATH", m_tmp.path().c_str()};
  ScopedEnv m_env2{"HOME", m_tmp.path().c_str()};
  ScopedEnv m_env3{"QVM_OVERRIDEINI", nullptr};
  ScopedEnv m_env4{"QVM_LOGDIR", nullptr};
  ScopedEnv m_env5{"QVM_DEBUG", nullptr};
  ScopedEnv m_env6{"QVM_USEUSERSFOLDER", nullptr};
  ScopedEnv m_env7{"QVM_COMPANYNAMESHORT", nullptr};
  ScopedEnv m_env8{"QVM_CRASHHOOK_TRACE", nullptr};
  std::string m_driver;
  int m_iCopies = 0;
};

}  // namespace

TEST_F(BrandTest, DriverBrandGivesTheDefaults) {
  Make();
  ModuleIs(testsupport::DriverSo());
  COsCfgImpl* p = g_poscfg->GetImpl();
  // Make has already filled the brand keys, before ModuleIs named this module. Reading the brand
  // again brings in the values of the module now set.
  p->GetBrand();
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAME), "Zunar Pelmit Inc.");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT), "Zunar");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_PRODUCTFAMILY), "Document Imaging");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_SERVICENAME), "zunarpelmitincscanner");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_URLCOMPANY), "https://www.zunar.example");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_MACMFGIDENTITY), "Zunar Pelmit");
  EXPECT_STREQ(p->m_szRootDirectory, "zunar");
  EXPECT_EQ(std::string(g_poscfg->GetBrandXml(0)).rfind("<brand>", 0), 0u);
  char out[64] = "untouched";
  EXPECT_FALSE(g_poscfg->BrandGetCopyright(out, sizeof out));

  char company[64];
  OsCfgBrandCompanyNameShort(company, sizeof company);
  EXPECT_STREQ(company, "zunar");
  EXPECT_STREQ(COsCfg::GetVersion(), "15.11");
}

TEST_F(BrandTest, BrandElementsReplaceTheDefaults) {
  Make();
  ModuleIs(Branded("<brand>\r\n<companyname>Acme, Corp.</companyname>\n\n<companynameshort>ZUNAR</companynameshort>\n"
                   "<copyright>(c) Acme</copyright><productname>Scan X</productname>\n"
                   "<defaultlanguage>de</defaultlanguage><supportedlanguages>de,en</supportedlanguages>"
                   "<tqvtitle>Validator</tqvtitle>\r\n</brand>"));
  COsCfgImpl* p = g_poscfg->GetImpl();
  p->GetBrand();
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAME), "Acme, Corp.");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT), "ZUNAR");
  EXPECT_STREQ(p->m_szRootDirectory, "zunar");
  // The service name is the company name in lower case without spaces and punctuation, plus
  // "scanner": "Acme, Corp." becomes "acmecorp" and then "acmecorpscanner".
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_SERVICENAME), "acmecorpscanner");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COPYRIGHT), "(c) Acme");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_PRODUCTNAME), "Scan X");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH), "de");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_SUPPORTEDLANGUAGES), "de,en");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_TQVTITLE), "Validator");
  char out[64];
  EXPECT_TRUE(g_poscfg->BrandGetCopyright(out, sizeof out));
  EXPECT_STREQ(out, "(c) Acme");
  EXPECT_FALSE(g_poscfg->BrandGetCopyright(nullptr, 10));
  EXPECT_FALSE(g_poscfg->BrandGetCopyright(out, 0));

  // Indented: lines split at every run of CR/LF, at most 4 tabs each.
  EXPECT_EQ(std::string(g_poscfg->GetBrandXml(9)),
            "\t\t\t\t<brand>\n\t\t\t\t<companyname>Acme, Corp.</companyname>\n"
            "\t\t\t\t<companynameshort>ZUNAR</companynameshort>\n"
            "\t\t\t\t<copyright>(c) Acme</copyright><productname>Scan X</productname>\n"
            "\t\t\t\t<defaultlanguage>de</defaultlanguage><supportedlanguages>de,en</supportedlanguages>"
            "<tqvtitle>Validator</tqvtitle>\n\t\t\t\t</brand>\n");
  EXPECT_EQ(std::string(g_poscfg->GetBrandXml(1)).substr(0, 9), "\t<brand>\n");

  char company[64];
  OsCfgBrandCompanyNameShort(company, sizeof company);
  EXPECT_STREQ(company, "zunar");
}

TEST_F(BrandTest, LongBrandIsCutAndMissingNamesGiveScanner) {
  Make();
  // The first 33 characters hold the support element, and the spaces push the company name to
  // offset 5033, far behind the 2047 characters that are kept. The first is therefore found and
  // the second is not.
  std::string brand = "<brand><urlsupport>u</urlsupport>" + std::string(5000, ' ') + "<companyname>Late</companyname></brand>";
  ModuleIs(Branded(brand));
  COsCfgImpl* p = g_poscfg->GetImpl();
  // Clears the name that Make filled in. With the brand's own name cut off, nothing is left to put
  // before "scanner".
  p->m_szCompanyName[0] = 0;
  p->GetBrand();
  EXPECT_EQ(strlen(g_poscfg->GetBrandXml(0)), 2047u);
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_URLSUPPORT), "u");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_SERVICENAME), "scanner");
  EXPECT_STREQ(p->m_szRootDirectory, "zunar");

  // A brand without <companynameshort>: the empty short name.
  ModuleIs(Branded("<brand><companyname>X</companyname></brand>"));
  char company[64];
  // GetBrand is not called after the module changes, so this function has to look into the module
  // itself and not into the store's keys.
  OsCfgBrandCompanyNameShort(company, sizeof company);
  EXPECT_STREQ(company, "");
  // No BRAND entry at all: "zunar".
  ModuleIs(kPlainBinary);
  OsCfgBrandCompanyNameShort(company, sizeof company);
  EXPECT_STREQ(company, "zunar");
}

TEST_F(BrandTest, CompanyNameFromTheEnvironment) {
  // Set before Make, since the names are taken while the store is made.
  ScopedEnv env("QVM_COMPANYNAMESHORT", "Foo");
  Make();
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAME), "Foo");
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT), "Foo");
  // The name from the environment keeps its capitals here, while a short name from the brand is
  // put in lower case for the same folder.
  EXPECT_STREQ(g_poscfg->GetImpl()->m_szRootDirectory, "Foo");
  // The variable replaces both company names but not the service name, which still comes from the
  // default company name.
  EXPECT_EQ(Key(OS_CFGSECTION_BRAND, OS_CFGTAG_SERVICENAME), "zunarpelmitincscanner");
}

TEST_F(BrandTest, VersionFromTheResourceUnlessConstIniChangedIt) {
  Make();
  std::string ini = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_CONST_INI_SHARED);
  // The test writes to this path further down, so it stops here if the store points outside the
  // temporary folder.
  ASSERT_EQ(ini.rfind(m_tmp.path() + "/", 0), 0u) << ini;
  ModuleIs(testsupport::DriverSo());
  EXPECT_STREQ(COsCfg::GetVersion(), "15.11");

  MakeDirs(ini.substr(0, ini.rfind('/')));
  // The major number is left out and stays 15. The patch number is written in hex to show that
  // this form is read too: 0x3 counts as 3 in the text expected below.
  WriteFile(ini, "[dsIdentity]\nVersion.MinorNum=12\nVersion.PatchNum=0x3\nVersion.BuildNum=4\n");
  Make();
  ModuleIs(testsupport::DriverSo());
  char expected[32];
  COsString::StrConvertVersionFromFields(expected, sizeof expected, true, 15, 12, 3, 4);
  EXPECT_STREQ(COsCfg::GetVersion(), expected);
  // The expected text comes from the program's own formatter, so its start is checked against a
  // fixed string as well.
  EXPECT_EQ(std::string(expected).rfind("15.12", 0), 0u) << expected;

  // Without a VERSION entry the keys give the text as well.
  WriteFile(ini, "");
  Make();
  ModuleIs(kPlainBinary);
  COsString::StrConvertVersionFromFields(expected, sizeof expected, true, 15, 11, 0, 0);
  EXPECT_STREQ(COsCfg::GetVersion(), expected);
}

TEST(BrandTls, LevelFromConstIniText) {
  // When the entry stands twice the last one counts, 1 and then 0 giving 0. Upper and lower case
  // in the name do not matter, and the value 7 gives 1, the same as no entry.
  struct Case {
    const char* text;
    int level;
  } cases[] = {
      {"", 1},
      {"tlssecuritylevel=2\n", 1},  // must follow a line break
      {"[main]\ntlssecuritylevel=2\n", 2},
      {"[main]\nTlsSecurityLevel=0\n", 0},
      {"[main]\ntlssecuritylevel=1\ntlssecuritylevel=0\n", 0},
      {"[main]\ntlssecuritylevel=7\n", 1},
      {"[main]\r\ntlssecuritylevel=2\r\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(OsCfgTlsLevelFromText(c.text), c.level) << c.text;
  EXPECT_EQ(OsCfgTlsLevelFromText(nullptr), 1);
  // This level does not come from a text the test supplies, so just its range is checked, and that
  // a second call agrees with the first.
  int level = COsCfg::TlsSecurityLevel();
  EXPECT_TRUE(level >= 0 && level <= 2);
  EXPECT_EQ(COsCfg::TlsSecurityLevel(), level);
}

TEST_F(BrandTest, CrashReportLibraryAnswersTheInterfaceOpenAndHearsTheClose) {
  std::string trace = m_tmp / "trace.txt";
  ScopedEnv env("QVM_CRASHHOOK_TRACE", trace.c_str());
  Make();
  // The library lies beside the "driver".
  ModuleIs(std::string(testsupport::TestBinDir()) + "/os_coscfg_brand_test");
  const char* reply = g_poscfg->CrashhookGetReportFunctions();
  ASSERT_NE(reply, nullptr);
  EXPECT_NE(std::string(reply).find("<reportfunctions>CrashhookReport</reportfunctions>"), std::string::npos) << reply;
  EXPECT_EQ(g_poscfg->CrashhookGetReportFunctions(), reply);  // kept
  std::string seen = ReadFile(trace);
  EXPECT_NE(seen.find("<interfaceopen>"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("interfaceclose"), std::string::npos);
  // Dropped here and not left to TearDown, because the close must be written while the trace
  // variable is still set and the test can read the file. TearDown then calls DropStore a second
  // time.
  DropStore();
  EXPECT_NE(ReadFile(trace).find("<task><interfaceclose></interfaceclose></task>"), std::string::npos);
}

// The function list names the image decoder; its address is resolved by name
// in the loaded library, and only once the library is loaded.
TEST_F(BrandTest, CrashReportLibrarySymbolsResolveByName) {
  Make();
  ModuleIs(std::string(testsupport::TestBinDir()) + "/os_coscfg_brand_test");
  EXPECT_EQ(g_poscfg->CrashhookGetProc("OsImageDecompress"), nullptr);
  const char* reply = g_poscfg->CrashhookGetReportFunctions();
  ASSERT_NE(reply, nullptr);
  EXPECT_NE(std::string(reply).find("<functionname>OsImageDecompress</functionname>"), std::string::npos) << reply;
  EXPECT_NE(g_poscfg->CrashhookGetProc("OsImageDecompress"), nullptr);
  EXPECT_NE(g_poscfg->CrashhookGetProc("CrashhookEntry"), nullptr);
  // The library is loaded by now, so these two nulls are due to the name asked for, unlike the one
  // at the start of the test.
  EXPECT_EQ(g_poscfg->CrashhookGetProc("NoSuchFunction"), nullptr);
  EXPECT_EQ(g_poscfg->CrashhookGetProc(nullptr), nullptr);
}

TEST_F(BrandTest, MissingCrashReportLibraryGivesTheSuccessReply) {
  Make();
  // No such file is made. The path just moves the search for the library to a folder that does not
  // hold it.
  ModuleIs(m_tmp / "driver.so");
  const char* reply = g_poscfg->CrashhookGetReportFunctions();
  ASSERT_NE(reply, nullptr);
  // The caller gets a valid reply that lists no functions, not a null pointer, so a missing
  // library does not look like an error.
  EXPECT_STREQ(reply, COsXmlTask::ReportStatusSuccess());
  EXPECT_EQ(g_poscfg->CrashhookGetProc("OsImageDecompress"), nullptr);
}
