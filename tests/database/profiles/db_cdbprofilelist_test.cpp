// Tests of the profile list on the built-in database: the folders, loading
// the installed and the user's profiles (overrides, damaged files, the slot
// limit), choosing and applying profiles and data files, deleting and
// restoring. Every folder lies in a temporary folder: the installed profiles
// below SystemDirectory/ModelDirectory/lib/profiles, the user's below
// QVM_PROFILESDIR.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db_cdbprofileitem.h"
#include "db_cdbprofilelist.h"
#include "db_cdbprofilelist_impl.h"
#include "db_testdb.h"
#include "os_coscfg_seam.h"
#include "testpaths.h"

namespace {

namespace fs = std::filesystem;

// A profile file's text: header, then the d elements given.
std::string ProfileText(const std::string& a_strName, const std::string& a_strId, const std::string& a_strDatabase,
                        const std::string& a_strHeaderMore = "") {
  return "<profile>\n\t<header>\n\t\t<id><![CDATA[" + a_strName +
         "]]></id>\n\t\t<driverversion>01000000</driverversion>\n\t\t<family>simduplex1</family>\n"
         "\t\t<group>profilenormalsave</group>\n\t\t<readonly>false</readonly>\n\t\t<hidden>false</hidden>\n"
         "\t\t<profileid>" +
         a_strId + "</profileid>\n" + a_strHeaderMore + "\t</header>\n\t<database>\n" + a_strDatabase +
         "\t</database>\n</profile>\n";
}

// A d element with one value in the four bins of window 0.
std::string Camera(const std::string& a_strSetting, const std::string& a_strBitonal,
                   const std::string& a_strColour) {
  return "\t\t<d i='" + a_strSetting + "'>\n\t\t\t<fb00>" + a_strBitonal + "</fb00>\n\t\t\t<rb00>" + a_strBitonal +
         "</rb00>\n\t\t\t<fc00>" + a_strColour + "</fc00>\n\t\t\t<rc00>" + a_strColour + "</rc00>\n\t\t</d>\n";
}

void WriteText(const std::string& a_strPath, const std::string& a_strText) {
  fs::create_directories(fs::path(a_strPath).parent_path());
  std::ofstream(a_strPath, std::ios::binary | std::ios::trunc) << a_strText;
}

// The services, the folders and a database loaded over them; the list
// under test is made by the test (the database has one of its own).
class ProfileList : public ::testing::Test {
 protected:
  void SetUp() override {
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, m_strSystem.c_str());
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, "simduplex1");
    m_pdatabase = new CDatabase();
    ASSERT_EQ(m_pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, m_services.Driver(), false), OS_STS_SUCCESS);
  }
  void TearDown() override {
    delete m_plist;
    delete m_pdatabase;
  }
  std::string Installed() const { return m_tmp / "sys/simduplex1/lib/profiles"; }
  std::string User() const { return m_tmp / "user"; }
  // A new list loaded from the folders.
  CDbProfileListImpl& Load(EOSSTS a_eosstsExpected = DB_STS_SUCCESS) {
    delete m_plist;
    m_plist = new CDbProfileList(m_pdatabase, 64);
    EXPECT_EQ(m_plist->Load(), a_eosstsExpected);
    return *m_plist->GetImpl();
  }
  CDbProfileItem* Slot(unsigned a_u) { return m_plist->GetImpl()->m_apdbprofilelist[a_u]; }
  std::vector<std::string> Visible() {
    std::vector<std::string> v;
    for (CDbProfileItem* p : m_plist->GetImpl()->m_apdbprofilelist)
      if (p && !p->IsProfileHidden()) v.push_back(p->GetName());
    return v;
  }
  int Value(int a_iId, int a_iBin) { return CDbDatum::Slot(0, a_iId, a_iBin)->GetCurrentLongNoCallback(); }
  const std::string& Log() {
    m_strLog = m_services.Log().Text();
    return m_strLog;
  }

  testsupport::TempDir m_tmp;
  const std::string m_strSystem = m_tmp / "sys";
  testsupport::ScopedEnv m_profilesdir{"QVM_PROFILESDIR", (m_tmp / "user").c_str()};
  DbTestServices m_services;
  CDatabase* m_pdatabase = nullptr;
  CDbProfileList* m_plist = nullptr;
  std::string m_strLog;
};

const std::string kInstalledA = ProfileText("Colour 200", "20240301090000000",
                                            Camera("contrast", "10", "10") + Camera("imageformat", "bw", "rgb_24") +
                                                Camera("imageresolutionx", "200_dpi", "200_dpi"));
const std::string kInstalledB = ProfileText("Gray 300", "20240301090000001",
                                            Camera("contrast", "-20", "-20") + Camera("imageformat", "bw", "gray_8") +
                                                Camera("imageresolutionx", "300_dpi", "300_dpi"));

// One key of section dsIdentity, which only the driver's own key table knows.
class LocalKey {
 public:
  LocalKey(const char* a_szTag, const char* a_szValue) {
    m_atag[0] = {a_szTag, 1001};
    m_asz[3] = a_szValue;
    OsCfgTestSetLocalTable(g_poscfg, m_asection, m_atag, m_asz);
  }
  ~LocalKey() { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
  void Set(const char* a_szValue) {
    m_asz[3] = a_szValue;
    OsCfgTestSetLocalTable(g_poscfg, m_asection, m_atag, m_asz);
  }

 private:
  OsCfgLookup m_asection[2] = {{"dsIdentity", 1001}, {nullptr, 1000}};
  OsCfgLookup m_atag[2] = {{nullptr, 1001}, {nullptr, 1000}};
  const char* m_asz[4] = {};
};

}  // namespace

TEST_F(ProfileList, FoldersComeFromTheConfigurationAndTheOverride) {
  Load();
  const DbProfileFolders& f = m_plist->GetImpl()->m_folders;
  EXPECT_EQ(f.szInstalled, Installed());
  EXPECT_STREQ(f.szInstalledGraphics, f.szInstalled);
  for (const char* sz : {f.szUser, f.szShared, f.szLegacy}) EXPECT_EQ(sz, User());
  for (const char* sz : {f.szUserGraphics, f.szSharedGraphics, f.szLegacyGraphics}) EXPECT_EQ(sz, User() + "/graphics");
  EXPECT_FALSE(fs::exists(User() + "/profilescopied.txt")) << "no first-use copy below the override";
  // A folder of the model's family below the override holds the user's profiles.
  fs::create_directories(User() + "/simduplex1");
  Load();
  EXPECT_EQ(std::string(m_plist->GetImpl()->m_folders.szUser), User() + "/simduplex1");
  EXPECT_EQ(std::string(m_plist->GetImpl()->m_folders.szLegacy), User());
}

TEST_F(ProfileList, WithoutFilesOnlyTheDefaultIsListedAndCurrent) {
  CDbProfileListImpl& impl = Load();
  EXPECT_EQ(Visible(), std::vector<std::string>{"Default"});
  CDbProfileItem* p = Slot(0);
  EXPECT_STREQ(p->GetId(), DB_PROFILE_DEFAULTID);
  EXPECT_TRUE(p->IsProfileDatabaseResource() && p->IsProfileDefault() && p->IsProfileInstalled());
  EXPECT_FALSE(p->IsProfileUser() || p->IsProfileReadonly());
  ASSERT_NE(p->GetShare(), nullptr);
  EXPECT_EQ(impl.m_u32Current, 0u);
  EXPECT_TRUE(impl.m_blLoadedButNotSet);
  // A name right after loading is refused once.
  EXPECT_EQ(m_plist->SetCurrent("Default"), DB_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("m_blLoadedButNotSet error..."));
  EXPECT_EQ(m_plist->SetCurrent("Default"), DB_STS_SUCCESS);
}

TEST_F(ProfileList, InstalledProfilesAreListedAndAppliedByName) {
  WriteText(Installed() + "/a.profile", kInstalledA);
  WriteText(Installed() + "/b.profile", kInstalledB);
  WriteText(Installed() + "/notes.txt", "not a profile");
  Load();
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200", "Gray 300"}));
  EXPECT_TRUE(Slot(1)->IsProfileInstalled());
  EXPECT_FALSE(Slot(1)->IsProfileUser());
  EXPECT_EQ(Slot(1)->GetLocaleText("l_en_usa"), std::string("Colour 200"));
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  struct Case {
    const char* szName;
    int iContrast, iBitonalFormat, iColourFormat, iResolution;
  } const acase[] = {
      {"Gray 300", -20, DB_ID_IMAGEFORMAT_ENUM_BW, DB_ID_IMAGEFORMAT_ENUM_GRAY_8, DB_ID_XRESOLUTION_ENUM_300_DPI},
      {"Colour 200", 10, DB_ID_IMAGEFORMAT_ENUM_BW, DB_ID_IMAGEFORMAT_ENUM_RGB_24, DB_ID_XRESOLUTION_ENUM_200_DPI},
      {"Default", 0, DB_ID_IMAGEFORMAT_ENUM_BW, CDbDatum::Slot(0, DB_ID_IMAGEFORMAT, 4)->GetDefaultLong(),
       CDbDatum::Slot(0, DB_ID_XRESOLUTION, 4)->GetDefaultLong()},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(m_plist->SetCurrent(c.szName), DB_STS_SUCCESS);
    EXPECT_STREQ(m_plist->GetImpl()->GetCurrentProfile()->GetName(), c.szName);
    for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      EXPECT_EQ(Value(DB_ID_CONTRAST, iBin), c.iContrast) << iBin;
      EXPECT_EQ(CDbDatum::Slot(0, DB_ID_CONTRAST, iBin)->GetProfileLong(), c.iContrast) << iBin;
      EXPECT_EQ(Value(DB_ID_XRESOLUTION, iBin), c.iResolution) << iBin;
    }
    EXPECT_EQ(Value(DB_ID_IMAGEFORMAT, DB_BIN_BITONAL_FRONT), c.iBitonalFormat);
    EXPECT_EQ(Value(DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT), c.iColourFormat);
    EXPECT_FALSE(m_plist->IsProfileModified());
  }
  // Unknown names are refused and change nothing.
  EXPECT_EQ(m_plist->SetCurrent("Nope"), DB_STS_FAIL);
  EXPECT_TRUE(m_services.Log().Has("name not found...<Nope>"));
  EXPECT_STREQ(m_plist->GetImpl()->GetCurrentProfile()->GetName(), "Default");
}

TEST_F(ProfileList, UserProfilesOverrideInstalledOnesOfTheirId) {
  WriteText(Installed() + "/a.profile", kInstalledA);
  WriteText(Installed() + "/b.profile", kInstalledB);
  WriteText(User() + "/20240301090000000.profile",
            ProfileText("Colour 200", "20240301090000000", Camera("contrast", "33", "33")));
  WriteText(User() + "/mine.profile", ProfileText("Mine", "20250101000000000", Camera("contrast", "5", "5")));
  Load();
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Gray 300", "Colour 200", "Mine"}));
  EXPECT_TRUE(Slot(1)->IsProfileHidden()) << "the installed one of the same id";
  CDbProfileItem* pCopy = Slot(3);
  EXPECT_TRUE(pCopy->IsProfileUser() && pCopy->IsProfileInstalled());
  EXPECT_FALSE(pCopy->IsProfileDatabaseResource());
  EXPECT_STREQ(pCopy->GetUserFolder(), User().c_str());
  EXPECT_FALSE(Slot(4)->IsProfileInstalled());
  EXPECT_EQ(m_plist->GetImpl()->m_u32Current, 0u) << "the Default stays current while visible";
}

TEST_F(ProfileList, AUserCopyOfTheDefaultIsCurrentAndAppliedAtLoad) {
  WriteText(User() + "/20060526175022900.profile",
            ProfileText("Default", DB_PROFILE_DEFAULTID, Camera("contrast", "-7", "-7")));
  CDbProfileListImpl& impl = Load();
  EXPECT_TRUE(Slot(0)->IsProfileHidden());
  EXPECT_EQ(impl.m_u32Current, 1u);
  CDbProfileItem* p = Slot(1);
  EXPECT_TRUE(p->IsProfileDatabaseResource() && p->IsProfileInstalled() && p->IsProfileUser());
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_COLOR_REAR), -7);
}

// The restriction mask is read once per process: set before the first list.
class ProfileListRestricted : public ProfileList {
 protected:
  LocalKey m_key{"ForceProfileConfig", "1"};
};

TEST_F(ProfileListRestricted, ForceProfileConfigOneHidesTheDefault) {
  ASSERT_STREQ(g_poscfg->Get("dsIdentity", "ForceProfileConfig"), "1");
  WriteText(Installed() + "/a.profile", kInstalledA);
  CDbProfileListImpl& impl = Load();
  EXPECT_EQ(Visible(), std::vector<std::string>{"Colour 200"});
  EXPECT_EQ(impl.m_u32Current, 1u);
  EXPECT_TRUE(Slot(0)->IsProfileHidden());
  // A later change is not seen.
  m_key.Set("8");
  EXPECT_NE(CDbProfileList::CheckConfig(DB_PROFILECONFIG_HIDEDEFAULT), 0);
  EXPECT_EQ(CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOCHANGE), 0);
}

TEST_F(ProfileList, DamagedFilesAreLeftOutAndAUsersKeptAside) {
  struct Case {
    const char* szWhat;
    std::string strText;
  } const acase[] = {
      {"short", "<profile/>"},
      {"unparsable", "<profile><header><id>x</id></header"},
      {"no header", "<profile><database></database></profile>"},
      {"wrong root", "<settings><header></header></settings>"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    fs::remove_all(User());
    fs::remove_all(Installed());
    WriteText(Installed() + "/bad.profile", c.strText);
    WriteText(Installed() + "/a.profile", kInstalledA);
    WriteText(User() + "/bad.profile", c.strText);
    WriteText(User() + "/mine.profile", ProfileText("Mine", "20250101000000000", ""));
    Load();
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200", "Mine"}));
    EXPECT_TRUE(fs::exists(Installed() + "/bad.profile")) << "an installed file is never touched";
    EXPECT_FALSE(fs::exists(User() + "/bad.profile"));
    // The user's file is kept aside under its name, the time and ".bad".
    int iAside = 0;
    for (const auto& e : fs::directory_iterator(User())) {
      const std::string str = e.path().filename().string();
      if (str.rfind("bad.profile.", 0) != 0) continue;
      iAside++;
      ASSERT_EQ(str.size(), std::string("bad.profile.").size() + 17 + 4) << str;
      EXPECT_EQ(str.substr(str.size() - 4), ".bad");
      EXPECT_EQ(testsupport::ReadFile(e.path().string()), c.strText);
    }
    EXPECT_EQ(iAside, 1);
  }
}

// An older model family's installation (a log folder inside a family
// folder): the INI profiles of its profile subfolder with the newest file are
// converted into the user folder and listed from there; its XML profiles and
// the other subfolders are left alone, and so is the installation. A log
// folder elsewhere takes nothing over; a second load converts nothing again.
TEST_F(ProfileList, AnOlderFamilysIniProfilesAreTakenOverIntoTheUserFolder) {
  const std::string strOld = m_tmp / "old/zunarB";
  const std::string strIni =
      testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/peers/simscanner/profiles/ini/legacy.profile");
  WriteText(strOld + "/profiles/zunarB500/older.profile", "[Header]\nl_en_usa=Older\n[ICAP_CONTRAST]\n0=0\n");
  WriteText(strOld + "/profiles/zunarB700/legacy.profile", strIni);
  WriteText(strOld + "/profiles/zunarB700/kept.profile", ProfileText("Kept", "20240301090000005", ""));
  fs::last_write_time(strOld + "/profiles/zunarB500/older.profile",
                      fs::last_write_time(strOld + "/profiles/zunarB700/legacy.profile") - std::chrono::hours(1));
  fs::create_directories(strOld + "/logs/user");
  Load();
  EXPECT_FALSE(fs::exists(User() + "/legacy.profile")) << "the log folder lies in no family folder";
  const std::string strLog = strOld + "/logs/user";  // the store keeps the pointer
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strLog.c_str());
  for (int iLoad : {1, 2}) {
    SCOPED_TRACE(iLoad);
    Load();
    const std::string strXml = testsupport::ReadFile(User() + "/legacy.profile");
    EXPECT_EQ(0u, strXml.find("<profile>\n\t<header>\n\t\t<id><![CDATA[Old]]></id>\n")) << strXml;
    EXPECT_NE(std::string::npos, strXml.find("\t\t<d i='contrast'>\n\t\t\t<fb00>50</fb00>\n")) << strXml;
    EXPECT_EQ(fs::last_write_time(User() + "/legacy.profile"),
              fs::last_write_time(strOld + "/profiles/zunarB700/legacy.profile"));
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Old"}));
    EXPECT_FALSE(fs::exists(User() + "/older.profile"));
    EXPECT_FALSE(fs::exists(User() + "/kept.profile"));
    EXPECT_EQ(strIni, testsupport::ReadFile(strOld + "/profiles/zunarB700/legacy.profile"));
    EXPECT_FALSE(fs::exists(strOld + "/profiles/zunarB700/legacy.profile.bck"));
    // Marked, so that the second load shows whether it was written again.
    if (iLoad == 1) {
      const auto time = fs::last_write_time(User() + "/legacy.profile");
      std::ofstream(User() + "/legacy.profile", std::ios::app) << "\n";
      fs::last_write_time(User() + "/legacy.profile", time);
    } else {
      EXPECT_EQ('\n', strXml.back()) << "converted again";
    }
  }
}

TEST_F(ProfileList, LoadingFillsAtMostEverySlot) {
  // More files than slots: the list is full and the load still succeeds.
  fs::create_directories(Installed());
  const std::string strText = ProfileText("P", "20240301090000000", "");
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS + 2; u++) WriteText(Installed() + "/" + std::to_string(10000 + u) + ".profile", strText);
  Load();
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) ASSERT_NE(Slot(u), nullptr) << u;
  EXPECT_TRUE(m_services.Log().Has("Increase the size of m_apdbprofilelist..."));
}

TEST_F(ProfileList, ValuesAreCheckedAgainstWhatTheModelHas) {
  const std::string strDatabase =
      Camera("contrast", "120", "-300") + Camera("imageformat", "rgb_24", "bw") +
      "\t\t<d i='nosuchsetting'><m>1</m></d>\n\t\t<d><m>1</m></d>\n" + Camera("imageresolutionx", "9600_dpi", "x_dpi");
  // A byte-order mark before the text is skipped.
  WriteText(Installed() + "/a.profile", "\xEF\xBB\xBF" + ProfileText("Odd", "20240301090000002", strDatabase));
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_EQ(m_plist->SetCurrent("Odd"), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT), 50) << "clamped to the maximum";
  EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_COLOR_FRONT), -50) << "clamped to the minimum";
  // Values the bin's list lacks, and unknown names, leave the defaults.
  EXPECT_EQ(Value(DB_ID_IMAGEFORMAT, DB_BIN_BITONAL_FRONT), DB_ID_IMAGEFORMAT_ENUM_BW);
  EXPECT_EQ(Value(DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT), CDbDatum::Slot(0, DB_ID_IMAGEFORMAT, 4)->GetDefaultLong());
  EXPECT_EQ(Value(DB_ID_XRESOLUTION, DB_BIN_COLOR_FRONT), CDbDatum::Slot(0, DB_ID_XRESOLUTION, 4)->GetDefaultLong());
  const std::string& strLog = Log();
  EXPECT_NE(strLog.find("missing id..."), std::string::npos);
  EXPECT_NE(strLog.find("LookupLexiconEnum failed...edbid=318 <x_dpi>"), std::string::npos);
  EXPECT_EQ(strLog.find("nosuchsetting"), std::string::npos) << "an unknown setting is skipped silently";
}

TEST_F(ProfileList, DataFilesAreTakenOnlyWithinTheirFile) {
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  const std::string strFile = m_tmp / "data.profile";
  const std::string strText = ProfileText("profileall-x", "20240301090000003", Camera("contrast", "12", "12"));
  WriteText(strFile, strText);
  struct Case {
    unsigned uSize;
    EOSSTS eossts;
    int iContrast;
  } const acase[] = {
      {(unsigned)strText.size() + 1, DB_STS_FAIL, 0},      // past the file's end
      {0x7fffffffu, DB_STS_FAIL, 0},                        // far past it
      {(unsigned)strText.size(), DB_STS_SUCCESS, 12},      // the whole file
      {20, DB_STS_FAIL, 0},                                 // a cut text does not parse
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.uSize);
    EXPECT_EQ(m_plist->SetCurrent("profileall", strFile.c_str(), c.uSize), c.eossts);
    if (c.eossts == DB_STS_SUCCESS) {
      EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_COLOR_FRONT), c.iContrast);
    }
  }
  EXPECT_TRUE(m_services.Log().Has("Failed to open profile...<" + strFile + ">"));
  // The current profile stays.
  EXPECT_STREQ(m_plist->GetImpl()->GetCurrentProfile()->GetName(), "Default");
}

// A data file the caller names, applied as root where another user (uid
// 65534) has had his way around the name: "shared" is a sticky folder every
// user makes names in, "private" root's own, holding root's profile. No link
// of his is followed to root's file, at the name or on the way; his own
// plain file there is the caller's choice, and root's own link in his own
// folder is followed.
TEST_F(ProfileList, DataFilesThroughAnotherUsersLinkAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  ASSERT_EQ(0, chmod(m_tmp.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir((m_tmp / "shared").c_str(), 0700));
  ASSERT_EQ(0, chmod((m_tmp / "shared").c_str(), 01777));
  ASSERT_EQ(0, mkdir((m_tmp / "private").c_str(), 0700));
  const std::string strText = ProfileText("profileall-x", "20240301090000003", Camera("contrast", "12", "12"));
  WriteText(m_tmp / "private/data.profile", strText);
  ASSERT_EQ(0, symlink("data.profile", (m_tmp / "private/mine.profile").c_str()));
  Load();
  struct Case {
    const char* szName;
    const char* szPlant;  // his step (sh; $1 the test folder)
    const char* szFile;
    EOSSTS eossts;
  } const acase[] = {
      {"his link at the name", "ln -s \"$1/private/data.profile\" \"$1/shared/a.profile\"", "shared/a.profile",
       DB_STS_FAIL},
      {"his link at a folder's name", "ln -s \"$1/private\" \"$1/shared/dir\"", "shared/dir/data.profile",
       DB_STS_FAIL},
      {"his own file", "cat > \"$1/shared/b.profile\"", "shared/b.profile", DB_STS_SUCCESS},
      {"root's own link in his folder", "true", "private/mine.profile", DB_STS_SUCCESS},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
    const int iBefore = Value(DB_ID_CONTRAST, DB_BIN_COLOR_FRONT);
    ASSERT_NE(iBefore, 12);
    ASSERT_EQ(0, testsupport::RunArgv({"/bin/sh", "-c",
                                       "exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "
                                       "\"$0\" sh \"$1\" < \"$2\"",
                                       c.szPlant, m_tmp.path(), m_tmp / "private/data.profile"}));
    EXPECT_EQ(m_plist->SetCurrent("profileall", (m_tmp / c.szFile).c_str(), (unsigned)strText.size()), c.eossts);
    EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_COLOR_FRONT), c.eossts == DB_STS_SUCCESS ? 12 : iBefore);
  }
}

TEST_F(ProfileList, DeletingAUserProfileRemovesItsFileAndSelectsTheNext) {
  WriteText(Installed() + "/a.profile", kInstalledA);
  WriteText(User() + "/m1.profile", ProfileText("Mine", "20250101000000000", Camera("contrast", "5", "5")));
  WriteText(User() + "/m2.profile", ProfileText("Yours", "20250101000000001", Camera("contrast", "6", "6")));
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_EQ(m_plist->SetCurrent("Mine"), DB_STS_SUCCESS);
  // Refusals first: the next profile must be another visible one.
  EXPECT_EQ(m_plist->Delete("Mine"), DB_STS_REFUSED);
  EXPECT_TRUE(m_services.Log().Has("profile not found...<Mine>"));
  EXPECT_EQ(m_plist->Delete("Yours"), DB_STS_SUCCESS);
  EXPECT_FALSE(fs::exists(User() + "/m1.profile"));
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200", "Yours"}));
  EXPECT_STREQ(m_plist->GetImpl()->GetCurrentProfile()->GetName(), "Yours");
  EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_COLOR_FRONT), 6);
  // A file already gone: the profile still goes, the answer is a failure.
  fs::remove(User() + "/m2.profile");
  EXPECT_EQ(m_plist->Delete(""), DB_STS_FAIL);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200"}));
  EXPECT_EQ(m_plist->GetImpl()->m_u32Current, 0u);
}

TEST_F(ProfileList, DeleteIsRefusedWhileModifiedOrReadOnly) {
  WriteText(User() + "/ro.profile",
            ProfileText("Locked", "20250101000000002", "", "\t\t<readonly>true</readonly>\n"));
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_EQ(m_plist->SetCurrent("Locked"), DB_STS_SUCCESS);
  EXPECT_EQ(m_plist->Delete(""), DB_STS_NOTMODIFIABLE);
  EXPECT_TRUE(fs::exists(User() + "/ro.profile"));
  ASSERT_EQ(m_pdatabase->SetCurrentLong(CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_COLOR_FRONT), 3, false), DB_STS_SUCCESS);
  EXPECT_TRUE(m_plist->IsProfileModified());
  EXPECT_EQ(m_plist->Delete(""), DB_STS_NOTMODIFIABLE);
  EXPECT_EQ(m_plist->RestoreInstalledProfiles(false), DB_STS_NOTMODIFIABLE);
}

TEST_F(ProfileList, RestoringBringsTheInstalledProfilesBack) {
  WriteText(Installed() + "/a.profile", kInstalledA);
  WriteText(User() + "/20240301090000000.profile",
            ProfileText("Colour 200", "20240301090000000", Camera("contrast", "33", "33")));
  WriteText(User() + "/mine.profile", ProfileText("Mine", "20250101000000000", ""));
  WriteText(User() + "/profile.share", ProfileText("-*- profile share -*-", DB_PROFILE_DEFAULTID, ""));
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_EQ(m_plist->RestoreInstalledProfiles(true), DB_STS_SUCCESS);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200", "Mine"}));
  EXPECT_FALSE(Slot(1)->IsProfileHidden());
  EXPECT_FALSE(Slot(1)->IsProfileUser());
  EXPECT_FALSE(fs::exists(User() + "/20240301090000000.profile"));
  EXPECT_TRUE(fs::exists(User() + "/mine.profile"));
  EXPECT_FALSE(fs::exists(User() + "/profile.share"));
  EXPECT_EQ(m_plist->GetImpl()->m_u32Current, 0u);
}

TEST_F(ProfileList, RememberedProfilesComeBackByName) {
  WriteText(Installed() + "/a.profile", kInstalledA);
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_EQ(m_plist->SetCurrent("Colour 200"), DB_STS_SUCCESS);
  m_plist->Remember();
  ASSERT_EQ(m_plist->SetCurrent("Default"), DB_STS_SUCCESS);
  EXPECT_EQ(m_plist->Restore(), DB_STS_SUCCESS);
  EXPECT_STREQ(m_plist->GetImpl()->GetCurrentProfile()->GetName(), "Colour 200");
  EXPECT_EQ(Value(DB_ID_CONTRAST, DB_BIN_BITONAL_REAR), 10);
}

TEST_F(ProfileList, MarksThatDoNotCountWhileTheUiProgramWorks) {
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_FALSE(m_plist->IsProfileModified());
  CDbDatum* pPages = CDbDatum::Slot(0, DB_ID_PAGECOUNT, DB_BIN_MACHINE);
  ASSERT_NE(pPages, nullptr);
  // Only the page count differs from the profile.
  m_pdatabase->NotifySet(DB_NOTIFY_PROFILES, pPages);
  struct Case {
    bool blUi;
    bool blModified;
  } const acase[] = {{true, false}, {false, true}};
  for (const Case& c : acase) {
    if (c.blUi) CDbDatum::SetDbState(DB_STATE_FORCEUI);
    else CDbDatum::ClearDbState(DB_STATE_FORCEUI);
    EXPECT_EQ(m_plist->IsProfileModified(), c.blModified) << c.blUi;
  }
  // A hidden profile is never modified.
  CDbDatum::ClearDbState(DB_STATE_FORCEUI);
  Slot(0)->SetProfileHidden(true);
  EXPECT_FALSE(m_plist->IsProfileModified());
}

// The first use of per-user folders copies the older layout's profiles once.
TEST(ProfileListFirstUse, TheLegacyFolderIsCopiedOnce) {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv override("QVM_PROFILESDIR", nullptr);
  testsupport::ScopedEnv users("QVM_USEUSERSFOLDER", "1");
  DbTestServices services;
  const std::string strShared = tmp / "shared", strLegacy = tmp / "legacy", strUser = tmp / "user";
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORY, strUser.c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORYSHARED, strShared.c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORYLEGACY, strLegacy.c_str());
  WriteText(strLegacy + "/profiles/old.profile", ProfileText("Old", "20200101000000000", ""));
  WriteText(strLegacy + "/profiles/graphics/old.png", "png");
  WriteText(tmp / "private/secret.profile", "secret");
  fs::create_symlink(tmp / "private", strLegacy + "/profiles/private");
  fs::create_symlink(tmp / "private/secret.profile", strLegacy + "/profiles/linked.profile");
  CDatabase db;
  {
    CDbProfileList list(&db, 64);
    EXPECT_STREQ(list.GetUserProfileDirectory(), (strUser + "/profiles").c_str());
  }
  EXPECT_EQ(testsupport::ReadFile(strShared + "/profiles/old.profile"), ProfileText("Old", "20200101000000000", ""));
  EXPECT_TRUE(fs::exists(strShared + "/profiles/graphics/old.png"));
  EXPECT_TRUE(fs::exists(strLegacy + "/profiles/profilescopied.txt"));
  // A link in the older folder (which others could write) is never followed
  // into the shared one: the user's own files it leads to stay his.
  EXPECT_FALSE(fs::exists(strShared + "/profiles/private/secret.profile"));
  EXPECT_FALSE(fs::exists(strShared + "/profiles/linked.profile"));
  EXPECT_TRUE(fs::exists(tmp / "private/secret.profile"));
  // With the marker there, nothing is copied again.
  fs::remove(strShared + "/profiles/old.profile");
  { CDbProfileList list(&db, 64); }
  EXPECT_FALSE(fs::exists(strShared + "/profiles/old.profile"));
}

// The feeder time-outs come from the share file while profiles do not keep
// their own, and from the profile while they do.
TEST_F(ProfileList, SharedSettingsComeFromTheShareFileUnlessProfilesKeepTheirOwn) {
  const std::string strTimeout = "\t\t<d i='adftimeout'><m>77</m></d>\n";
  WriteText(User() + "/profile.share", ProfileText("-*- profile share -*-", DB_PROFILE_DEFAULTID, strTimeout));
  struct Case {
    const char* szUnique;
    int iTimeout;
  } const acase[] = {{"false", 77}, {"true", 5}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szUnique);
    WriteText(Installed() + "/a.profile",
              ProfileText("Feeder", "20240301090000004",
                          std::string("\t\t<d i='adfunique'><m>") + c.szUnique +
                              "</m></d>\n\t\t<d i='adftimeout'><m>5</m></d>\n"));
    Load();
    ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
    EXPECT_EQ((int)Slot(0)->GetShare()[DB_PROFILESHARE_TRANSPORTTIMEOUT], 77);
    ASSERT_EQ(m_plist->SetCurrent("Feeder"), DB_STS_SUCCESS);
    EXPECT_EQ(Value(DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE), c.iTimeout);
  }
}

// A sound is looked for by its name in the user's sounds folder; a window
// order that starts with colour puts the colour images first.
TEST_F(ProfileList, SoundsByNameAndTheWindowOrder) {
  CDbDatum* pSound = CDbDatum::Slot(0, DB_ID_MULTIFEEDSOUND, DB_BIN_MACHINE);
  CDbDatum* pOrder = CDbDatum::Slot(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE);
  ASSERT_TRUE(pSound && pOrder);
  WriteText(Installed() + "/a.profile",
            ProfileText("Odd", "20240301090000005",
                        "\t\t<d i='multifeedsound'><m><![CDATA[../../../etc/passwd]]></m></d>\n"
                        "\t\t<d i='windowtag'><enum><v>frontcolor_00</v><v>frontbitonal_00</v></enum></d>\n"));
  Load();
  // The name the profile keeps is looked for in the user's "sounds" folder.
  mkdir((User() + "/sounds").c_str(), 0777);
  WriteText(User() + "/sounds/passwd", "RIFF");
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  ASSERT_EQ(m_pdatabase->EnumGetCurrentItem(pOrder, 0), 0) << "bitonal first by default";
  ASSERT_EQ(m_plist->SetCurrent("Odd"), DB_STS_SUCCESS);
  EXPECT_EQ(std::string(pSound->GetCurrentStringNoCallback()), User() + "/sounds/passwd");
  std::vector<int> v;
  for (int i = 0; i < m_pdatabase->EnumGetCurrentItemCount(pOrder); i++) v.push_back(m_pdatabase->EnumGetCurrentItem(pOrder, i));
  EXPECT_EQ(v, (std::vector<int>{2, 3, 0, 1}));
}

// Profiles of a type are taken out of view and stay out when the installed
// profiles come back; the dump names every slot.
TEST_F(ProfileList, FilteredProfilesStayOutOfView) {
  WriteText(Installed() + "/a.profile", kInstalledA);
  WriteText(Installed() + "/t.profile", ProfileText("Typed", "20240301090000006", "", "\t\t<type>scanapp</type>\n"));
  Load();
  ASSERT_EQ(m_plist->SetCurrent(nullptr), DB_STS_SUCCESS);
  m_plist->FilterProfilesByType("");
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200", "Typed"}));
  m_plist->FilterProfilesByType("scanapp");
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200"}));
  EXPECT_TRUE(Slot(2)->IsProfileFiltered());
  ASSERT_EQ(m_plist->RestoreInstalledProfiles(false), DB_STS_SUCCESS);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"Default", "Colour 200"}));
  m_plist->Dump();
  const std::string& strLog = Log();
  for (const char* sz : {"dmp>>> *** BEGIN PROFILELIST ***", "dmp>>> #2", "dmp>>> m_szType........................<scanapp>",
                         "dmp>>> m_blIsProfileFiltered...........<true>", "dmp>>> *** END PROFILELIST ***"})
    EXPECT_NE(strLog.find(sz), std::string::npos) << sz;
}
