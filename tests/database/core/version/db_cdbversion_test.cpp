// Tests of the version texts.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbversion.h"
#include "db_testdb.h"

namespace {

// Checks the version texts held by CDbVersion, driving the slots of DB_VERSION_SLOTS through a
// table of setter and getter member pointers, so a slot added to that list is tested without new
// code. The sibling test points the home directory at a temporary folder, writes program files
// with a VERSION entry there and reads them back through the getters. The configuration is set
// before a CDbVersion is asked for a text. The last test checks that a database hands out a
// version object of its own.
struct Slot {
  const char* szName;
  void (CDbVersion::*pfnSet)(const char*);
  const char* (CDbVersion::*pfnGet)();
};
const Slot s_aslot[] = {
#define DB_VERSION_SLOT(name, file, exe) {#name, &CDbVersion::SetVersion##name, &CDbVersion::GetVersion##name},
    DB_VERSION_SLOTS(DB_VERSION_SLOT)
#undef DB_VERSION_SLOT
};

// Writes a file carrying a VERSION entry.
void WriteVersionFile(const std::string& a_strPath, const char* a_szVersion) {
  testsupport::WriteFile(a_strPath, std::string(64, 'x'));
  COsResource osresource;
  ASSERT_EQ(osresource.Update(a_strPath.c_str(), "VERSION", OS_RESOURCETYPE_DATA, strlen(a_szVersion),
                              const_cast<char*>(a_szVersion), 0, nullptr, false, false),
            OS_STS_SUCCESS);
}

}  // namespace

TEST(DbVersion, SlotsAreSeparateAndBounded) {
  DbTestServices services;
  testsupport::TempDir tmp;  // an empty home: no sibling program
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, tmp.path().c_str());
  CDbVersion dbversion;
  for (const Slot& s : s_aslot) EXPECT_STREQ((dbversion.*s.pfnGet)(), "") << s.szName;
  // Fill the whole table before reading it back: if two slots shared one buffer, the later name
  // would replace the earlier one and the next loop would show it.
  for (const Slot& s : s_aslot) (dbversion.*s.pfnSet)(s.szName);
  for (const Slot& s : s_aslot) EXPECT_STREQ((dbversion.*s.pfnGet)(), s.szName);
  // 511 bytes fit with the terminator; 512 leave the slot as it was.
  const std::string str511(511, 'v'), str512(512, 'w');
  dbversion.SetVersionDriver(str511.c_str());
  EXPECT_EQ(dbversion.GetVersionDriver(), str511);
  dbversion.SetVersionDriver(str512.c_str());
  EXPECT_EQ(dbversion.GetVersionDriver(), str511);
  dbversion.SetVersionCaller(nullptr);
  EXPECT_STREQ(dbversion.GetVersionCaller(), "Caller");
}

TEST(DbVersion, SiblingProgramsAreReadWhileTheirSlotIsEmpty) {
  DbTestServices services;
  testsupport::TempDir tmp;
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, tmp.path().c_str());
  CDbVersion dbversion;
  EXPECT_STREQ(dbversion.GetVersionUi(), "");
  EXPECT_STREQ(dbversion.GetVersionDriverRimexe(), "");
  // The file appears later: the next call reads it.
  WriteVersionFile(tmp.path() + "/scanpanel.exe", "02030000");
  WriteVersionFile(tmp.path() + "/driverrimexe", "03040000");
  WriteVersionFile(tmp.path() + "/guidepost.exe", "04050000");
  // The expected text comes from COsResource itself, so the test does not depend on how the digits
  // of the entry are turned into a version text.
  char szExpected[32];
  ASSERT_EQ(COsResource::GetVersion((tmp.path() + "/scanpanel.exe").c_str(), szExpected, sizeof szExpected, "VERSION",
                                    false),
            OS_STS_SUCCESS);
  EXPECT_STREQ(dbversion.GetVersionUi(), szExpected);
  EXPECT_STRNE(dbversion.GetVersionDriverRimexe(), "");
  EXPECT_STRNE(dbversion.GetVersionGuidePost(), "");
  // A version set by a report is not replaced by the file's.
  CDbVersion dbversionReported;
  // scanpanel.exe still lies in the home directory here, so an empty slot would have been filled
  // from it.
  dbversionReported.SetVersionUi("9.9");
  EXPECT_STREQ(dbversionReported.GetVersionUi(), "9.9");
}

TEST(DbVersion, EveryDatabaseHasItsOwn) {
  DbTestDatabase db;
  ASSERT_NE(db->GetDbVersion(), nullptr);
  EXPECT_STREQ(db->GetDbVersion()->GetVersionDriver(), "");
}
