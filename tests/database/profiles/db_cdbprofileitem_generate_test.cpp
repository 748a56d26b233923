// Tests of the profile writer and the header reader on the built-in
// database: the layout of a saved profile, the groups, the shared settings'
// rules, a text too large for its task, and a written profile applied back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "db_cdbprofileitem.h"
#include "db_testdb.h"
#include "testsupport.h"
#include "testpaths.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// Generates profiles from the built-in database and compares their text, then feeds written and
// hand-made profiles back through the reader. The fixture loads the Default profile, gives one
// item its header and keeps one XML task that takes the generated text; the tests change settings
// in the database and call Generate to see the effect. The header tests at the end do without the
// fixture: they parse a small header with COsXml, pass it to LoadHeader and ask the item for its
// names.
class ProfileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_EQ(m_item.LoadDatabaseResource(true), DB_STS_SUCCESS);
  }
  std::string Generate(const char* a_szGroup, EOSSTS a_eossts = DB_STS_SUCCESS) {
    // A status other than the expected one is reported but does not end the test, and the text is
    // still returned. A task without a buffer gives an empty string, so callers can search the
    // result without a null check.
    EXPECT_EQ(m_item.Generate(a_szGroup, &m_task), a_eossts) << a_szGroup;
    return m_task.GetTaskBuffer() ? m_task.GetTaskBuffer() : "";
  }
  // xmllint's judgement of a text (true when the tool is absent).
  static bool WellFormed(const std::string& a_strText) {
    // The shell's lookup gives a nonzero status when xmllint is not installed; the check then
    // passes instead of failing on such a machine.
    if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return true;
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp / "p.xml", a_strText);
    std::string strOut;
    const int iSts = testsupport::RunArgv({"xmllint", "--noout", tmp / "p.xml"}, &strOut);
    EXPECT_EQ(iSts, 0) << strOut;
    return iSts == 0;
  }
  void SetLong(int a_iId, int a_iBin, int a_iValue) {
    // ASSERT returns from this helper only, so the calling test runs on after a failure here; the
    // id in the message tells which setting was refused.
    ASSERT_EQ(m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false), DB_STS_SUCCESS) << a_iId;
  }

  // The order of these members matters: m_item takes the address of the database inside m_db, so
  // m_db must be constructed before it and destroyed after it.
  DbTestDatabase m_db{0, true};
  CDbProfileItem m_item{&m_db.Db()};
  COsXmlTask m_task{nullptr, DB_PROFILE_SAVETASKSIZE};
};

}  // namespace

TEST_F(ProfileWriter, ASavedProfileBeginsWithItsHeader) {
  const std::string str = Generate("profilenormalsave");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this header.
  EXPECT_EQ(str.rfind("<profile>\n\t<header>\n\t\t<id><![CDATA[Default]]></id>\n\t\t<driverversion>01000000</driverversion>",
                      0),
            0u)
      << str.substr(0, 200);
  EXPECT_NE(str.find("\t\t<profileid>20060526175022900</profileid>\n"), std::string::npos);
  EXPECT_NE(str.find("\t\t<graphicfilename><![CDATA[default.png]]></graphicfilename>\n"), std::string::npos);
  EXPECT_NE(str.find("\t\t<l_de_deu><![CDATA[Default]]></l_de_deu>\n"), std::string::npos);
  EXPECT_NE(str.find("\t\t<d i='contrast'>\n\t\t\t<fb00>0</fb00>\n\t\t\t<rb00>0</rb00>\n"), std::string::npos);
  EXPECT_NE(str.find("\t\t<d i='windowtag'>\n\t\t\t<enum>\n\t\t\t\t<v>frontbitonal_00</v>\n"), std::string::npos);
  EXPECT_EQ(str.find("sorter"), std::string::npos);
  // The closing tag has 10 characters and the line feed is the eleventh, so nothing may follow the
  // end of the profile.
  EXPECT_EQ(str.substr(str.size() - 11), "</profile>\n");
  EXPECT_TRUE(WellFormed(str));
}

TEST_F(ProfileWriter, GroupsChooseTheHeaderAndTheSettings) {
  // One row per group. blLocales stands for the language names, blFlags for both the readonly and
  // the graphicfilename element, and blContrast for a setting that is neither a printer nor a
  // sorting one. Only the normal save keeps the profile's own name; the others get the group's
  // name, a hyphen and 17 digits.
  struct Case {
    const char* szGroup;
    bool blLocales, blFlags, blContrast;
    const char* szNamePattern;
  } const acase[] = {
      {"profilenormalsave", true, true, true, "Default"},
      {"profileall", false, true, true, "profileall-[0-9]{17}"},
      {"profileiaprinter", false, false, false, "profileiaprinter-[0-9]{17}"},
      {"profilenoiaprinter", false, false, true, "profilenoiaprinter-[0-9]{17}"},
      {"profilesortbarcode", false, false, false, "profilesortbarcode-[0-9]{17}"},
      {"somethingelse", false, true, true, "somethingelse-[0-9]{17}"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szGroup);
    const std::string str = Generate(c.szGroup);
    std::smatch m;
    // The capture stops at the first closing bracket, which leaves the bare name without the end
    // of its CDATA section.
    ASSERT_TRUE(std::regex_search(str, m, std::regex("<id><!\\[CDATA\\[([^\\]]*)\\]\\]></id>")));
    // The whole name has to match, so a group name without its digits, or with 16 or 18 of them,
    // fails.
    EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(c.szNamePattern))) << m[1];
    EXPECT_NE(str.find(std::string("<group>") + c.szGroup + "</group>"), std::string::npos);
    EXPECT_EQ(str.find("<l_en_usa>") != std::string::npos, c.blLocales);
    EXPECT_EQ(str.find("<readonly>") != std::string::npos, c.blFlags);
    EXPECT_EQ(str.find("<graphicfilename>") != std::string::npos, c.blFlags);
    EXPECT_EQ(str.find("<d i='contrast'>") != std::string::npos, c.blContrast);
    EXPECT_TRUE(WellFormed(str));
  }
  // An unknown group is logged but not refused: Generate succeeded for it in the loop above and
  // wrote the same parts as for profileall.
  EXPECT_TRUE(m_db.Services().Log().Has("unrecognized group...<somethingelse>"));
}

TEST_F(ProfileWriter, FeederTimeoutsAreWrittenOnlyWhenEachProfileHasItsOwn) {
  ASSERT_TRUE(m_db->IsIdSupported(DB_ID_ADFUNIQUE));
  for (int iUnique : {DB_ID_ADFUNIQUE_ENUM_FALSE, DB_ID_ADFUNIQUE_ENUM_TRUE}) {
    SCOPED_TRACE(iUnique);
    SetLong(DB_ID_ADFUNIQUE, DB_BIN_MACHINE, iUnique);
    const std::string str = Generate("profilenormalsave");
    // With the setting at FALSE the time-outs are shared by the profiles and belong in the share
    // file, so three of them must be missing from the profile text.
    const bool blOwn = iUnique == DB_ID_ADFUNIQUE_ENUM_TRUE;
    for (int iId : {DB_ID_ADFTIMEOUTENABLED, DB_ID_TRANSPORTAUTOSTART, DB_ID_TRANSPORTTIMEOUTRESPONSE}) {
      const DbLookup2* p = m_db->LookupEdbid(iId);
      // A setting the model lacks is skipped, because its absence from the text would say nothing
      // about the ADFUNIQUE value.
      if (!p || !m_db->IsIdSupported(iId)) continue;
      EXPECT_EQ(str.find(std::string("<d i='") + p->szTwainLexicon + "'>") != std::string::npos, blOwn) << iId;
    }
    const DbLookup2* pTimeout = m_db->LookupEdbid(DB_ID_TRANSPORTTIMEOUT);
    // The time-out itself is expected in both rounds, unlike the three settings above.
    EXPECT_NE(str.find(std::string("<d i='") + pTimeout->szTwainLexicon + "'>"), std::string::npos);
  }
}

TEST_F(ProfileWriter, ATextLargerThanItsTaskFails) {
  // Texts of CDATA ends, each split in the file, outgrow the 65,536-byte
  // task (the setting objects keep 1,024 bytes whatever their maximum).
  std::string strLong;
  while (strLong.size() + 3 < 1000) strLong += "]]>";
  // The loop above stops at 999 bytes, which is 333 CDATA ends. Fifteen such texts are only 14,985
  // bytes as they stand, so the overflow depends on the growth that splitting each end brings.
  int iWritten = 0;
  for (int iId = 1; iId <= DB_ID_MAX; iId++)
    for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      CDbDatum* p = CDbDatum::Slot(0, iId, iBin);
      if (!p || p->GetContainerType() != DB_CONTAINERTYPE_STRING) continue;
      p->SetCurrentStringSimple(strLong.c_str());
      iWritten++;
    }
  // Guards the test's own premise: with too few string settings the text might fit, and the
  // failure expected below would not come.
  ASSERT_GT(iWritten, 14) << "string settings to fill the task";
  Generate("profilenormalsave", DB_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("Generate outgrew its task..."));
  // A task of the text's size holds it.
  COsXmlTask task(nullptr, 4 * DB_PROFILE_REPORTTASKSIZE);
  // The same item and the same settings succeed here, so the earlier failure came from the size of
  // the task and left the item usable.
  EXPECT_EQ(m_item.Generate("profilenormalsave", &task), DB_STS_SUCCESS);
}

TEST_F(ProfileWriter, AWrittenProfileAppliesBack) {
  // A positive value on the front and a negative one on the rear show that both the sign and the
  // bin survive the round trip.
  SetLong(DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT, 17);
  SetLong(DB_ID_CONTRAST, DB_BIN_COLOR_REAR, -9);
  const std::string str = Generate("profileall");
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "data.profile", str);
  // Both values are cleared after the file is written, so 17 and -9 can come back only from the
  // file.
  SetLong(DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT, 0);
  SetLong(DB_ID_CONTRAST, DB_BIN_COLOR_REAR, 0);
  ASSERT_EQ(m_item.SetCurrent(nullptr, "profileall", (tmp / "data.profile").c_str(), (unsigned)str.size(), false),
            DB_STS_SUCCESS);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT)->GetCurrentLongNoCallback(), 17);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_COLOR_REAR)->GetCurrentLongNoCallback(), -9);
}

// An INI profile applied from a folder every user writes in (sticky) is
// converted in memory: nothing is written beside it, so a link another user
// put at the name a copy would take ("<file>.tmp") is neither written
// through nor removed.
TEST_F(ProfileWriter, AnIniProfileIsConvertedWithoutAFileBesideIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user (uid 65534)";
  testsupport::TempDir tmp;
  const std::string strShared = tmp / "shared";
  ASSERT_EQ(mkdir(strShared.c_str(), 0700), 0);
  // The mode given to mkdir is cut by the umask, while chmod sets it exactly: everyone may write
  // in the folder, and the sticky bit keeps users from removing each other's files.
  ASSERT_EQ(chmod(strShared.c_str(), 01777), 0);
  const std::string strIni = testsupport::ReadFile(std::string(testsupport::SourceDir()) +
                                                   "/peers/simscanner/profiles/ini/legacy.profile");
  ASSERT_FALSE(strIni.empty());
  const std::string strFile = strShared + "/legacy.profile";
  testsupport::WriteFile(strFile, strIni);
  // The target lies outside the shared folder and holds a known text, so a write through the link
  // would show as a changed content.
  testsupport::WriteFile(tmp / "victim", "root only");
  ASSERT_EQ(symlink((tmp / "victim").c_str(), (strFile + ".tmp").c_str()), 0);
  // lchown changes the owner of the link itself; chown would follow it and change the target
  // instead.
  ASSERT_EQ(lchown((strFile + ".tmp").c_str(), 65534, 65534), 0);
  EXPECT_EQ(m_item.SetCurrent(nullptr, "profileall", strFile.c_str(), (unsigned)strIni.size(), false),
            DB_STS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(tmp / "victim"), "root only");
  struct stat st;
  // lstat does not follow the link, so together with S_ISLNK it shows that the link is still there
  // and was not replaced by a regular file.
  EXPECT_EQ(lstat((strFile + ".tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(ProfileHeader, LanguagesAreKeptOnceAndJapaneseUnderItsKey) {
  DbTestDatabase db;
  CDbProfileItem item(&db.Db());
  const std::string strHeader =
      "<header><id><![CDATA[Scan]]></id><profileid>20240301090000000</profileid>"
      "<l_ja_jpn><![CDATA[first]]></l_ja_jpn><l_jp_jpn><![CDATA[second]]></l_jp_jpn>"
      "<l_de_deu><![CDATA[Abtasten]]></l_de_deu><l_averyveryverylong><![CDATA[x]]></l_averyveryverylong>"
      "<l_de_deu><![CDATA[again]]></l_de_deu><readonly>true</readonly><hidden>true</hidden>"
      "<graphicfilename><![CDATA[../../etc/pic.png]]></graphicfilename></header>";
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad(strHeader.c_str(), (int)strHeader.size()), OS_STS_SUCCESS);
  // LoadHeader reads from the parser's current place, so the document is rewound after loading.
  xml.NodeRewind();
  ASSERT_EQ(item.LoadHeader(&xml), DB_STS_SUCCESS);
  EXPECT_STREQ(item.GetName(), "Scan");
  EXPECT_STREQ(item.GetId(), "20240301090000000");
  EXPECT_TRUE(item.IsProfileReadonly());
  EXPECT_TRUE(item.IsProfileHidden());
  EXPECT_STREQ(item.GetGraphicFilename(), "pic.png") << "the picture's name only";
  // The Japanese text given under l_ja_jpn is found under l_jp_jpn, and the later l_jp_jpn text
  // does not replace it. The repeated German name is dropped in the same way. The overlong
  // language is not kept, so asking for it gives the profile's name, Scan.
  struct Case {
    const char* szLanguage;
    const char* szText;
  } const acase[] = {{"l_jp_jpn", "first"}, {"jp_jpn", "first"}, {"l_de_deu", "Abtasten"}, {"DE_DEU", "Abtasten"},
                     {"l_averyveryverylong", "Scan"}};
  // The lookup takes a language with or without its l_ prefix and in upper case as well.
  for (const Case& c : acase) EXPECT_STREQ(item.GetLocaleText(c.szLanguage), c.szText) << c.szLanguage;
  int iEntries = 0;
  // A used entry adds 1 and an empty one 0, which leaves Japanese and German; null is passed for
  // both outputs because only the count matters.
  for (int i = 0; i < DB_PROFILE_LOCALES; i++) iEntries += item.GetLocaleEntry(i, nullptr, nullptr);
  EXPECT_EQ(iEntries, 2);
}

namespace {

// An item whose header gives these names.
void ReadHeader(CDbProfileItem& a_item, const std::string& a_strInside) {
  const std::string str = "<header>" + a_strInside + "</header>";
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad(str.c_str(), (int)str.size()), OS_STS_SUCCESS);
  xml.NodeRewind();
  ASSERT_EQ(a_item.LoadHeader(&xml), DB_STS_SUCCESS);
}

}  // namespace

TEST(ProfileHeader, TheShownNameFollowsTheLanguagesOfTheLocale) {
  DbTestDatabase db;
  CDbProfileItem item(&db.Db());
  // No locale has the language xx_yyy, so its text must not be shown in place of the id.
  ReadHeader(item, "<id>Plain</id><l_xx_yyy><![CDATA[Other]]></l_xx_yyy>");
  EXPECT_STREQ(item.GetLocaleText(nullptr), "Plain") << "no language of the locale: the name";
  ReadHeader(item, "<l_de_deu><![CDATA[Deutsch]]></l_de_deu><l_en_usa><![CDATA[English]]></l_en_usa>");
  ASSERT_NE(g_poslocale, nullptr);
  const std::string strLanguage = g_poslocale->FindLanguageName(0, OS_LANGFIND_DEFAULT);
  // English is the expected text for German's absence in general, not just for en_usa: a French
  // locale, for example, finds no name of its own here and gets English.
  EXPECT_STREQ(item.GetLocaleText(nullptr), strLanguage == "de_deu" ? "Deutsch" : "English") << strLanguage;
}

TEST(ProfileHeader, AUserCopyKeepsTheInstalledNamesUntilItsNameDiffers) {
  DbTestDatabase db;
  CDbProfileItem installed(&db.Db());
  ReadHeader(installed, "<id>Colour</id><profileid>1</profileid><l_en_usa><![CDATA[Colour]]></l_en_usa>"
                        "<l_de_deu><![CDATA[Farbe]]></l_de_deu>");
  struct Case {
    const char* szWhat;
    const char* szHeader;
    bool blUser, blForce;
    EOSSTS eossts;
    const char* szGerman;  // the copy's name in German afterwards
  } const acase[] = {
      {"not a user copy", "<id>Colour</id><profileid>1</profileid>", false, false, DB_STS_FAIL, "Colour"},
      {"another id", "<id>Colour</id><profileid>2</profileid>", true, false, DB_STS_FAIL, "Colour"},
      {"same name", "<id>Colour</id><profileid>1</profileid>", true, false, DB_STS_SUCCESS, "Farbe"},
      {"new name given", "<id>Colour</id><profileid>1</profileid>", true, true, DB_STS_SUCCESS, "Colour"},
      {"renamed", "<id>Mine</id><profileid>1</profileid><l_de_deu><![CDATA[Meins]]></l_de_deu>", true, false,
       DB_STS_SUCCESS, "Mine"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    CDbProfileItem copy(&db.Db());
    ReadHeader(copy, c.szHeader);
    copy.SetProfileUser(c.blUser);
    EXPECT_EQ(copy.FixLocale(&installed, c.blForce), c.eossts);
    // When the copy has no German name the lookup gives its id, which is why the refused rows show
    // Colour. The plain copy takes Farbe from the installed profile, and the forced one does not.
    // The renamed copy even loses its own Meins, so German shows Mine.
    EXPECT_STREQ(copy.GetLocaleText("l_de_deu"), c.szGerman);
  }
  // Two rows are refused, and the log is read after the loop, so this shows that the message was
  // written but not by which row.
  EXPECT_TRUE(db.Services().Log().Has("FixLocale wasn't called properly..."));
}
