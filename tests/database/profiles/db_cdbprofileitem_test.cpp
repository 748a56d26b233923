// Tests of the built-in Default profile: the DATABASE entry of driver.so
// read into the settings database, a reset back to its defaults, and the
// refusal of damaged entries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_testdb.h"

namespace {

// Loads the built-in Default profile into the settings database and checks the values, limits and
// lists that result, then changes settings and selects or resets the profile to see which of them
// return. The later tests pass hand-written entries to LoadDatabaseText, first a valid one
// covering the record kinds and then damaged ones that must be refused with a log line. Settings
// are reached through CDbDatum::Slot, so a database has to exist before a test asks for one. The
// two list helpers copy an enum's default or current items into a vector, in order, and give an
// empty one for other settings.
std::vector<int> DefaultList(CDbDatum* a_p) {
  std::vector<int> v;
  CDbEnum* p = dynamic_cast<CDbEnum*>(a_p);
  if (p)
    for (int i = 0; i < p->GetDefaultItemCount(); i++) v.push_back(p->GetDefaultItem(i));
  return v;
}
// The current list is read apart from the default one because an entry can narrow it: in
// GrammarCases the default list is 2, 1 and the current list only 1.
std::vector<int> CurrentList(CDbDatum* a_p) {
  std::vector<int> v;
  CDbEnum* p = dynamic_cast<CDbEnum*>(a_p);
  if (p)
    for (int i = 0; i < p->GetCurrentItemCount(); i++) v.push_back(p->GetCurrentItem(i));
  return v;
}

// The bytes attribute stays at zeros whatever the length of the records, and the loader still
// accepts the entry.
std::string Db(const std::string& a_strRecords) { return "<db bytes='000000'>" + a_strRecords + "</db>"; }

}  // namespace

// ---- The real entry -------------------------------------------------------------

TEST(DbProfileItem, EnumRowsOfTheBuiltInEntry) {
  DbTestDatabase db(0, true);  // the database load reads the Default profile
  ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  // iValue is compared with both the current and the default value, and vList with both lists. The
  // order of the items counts too: WINDOWBIN must give 0, 2, 1, 3 as listed and not sorted.
  struct Row {
    int iId, iBin, iAccess, iDeviceData, iValue;
    std::vector<int> vList;
  } const arow[] = {
      {DB_ID_WINDOW, 1, 4, 0, 0, {0}},
      {DB_ID_WINDOWBIN, 1, 4, 0, 0, {0, 2, 1, 3}},
      {DB_ID_ADFUNIQUE, 1, 4, 0, 1, {2, 1}},
      {DB_ID_XNATIVERESOLUTION, 2, 3, 0, 3, {3}},
      {DB_ID_XNATIVERESOLUTION, 3, 3, 0, 3, {3}},
      {DB_ID_XNATIVERESOLUTION, 4, 3, 0, 3, {3}},
      {DB_ID_XNATIVERESOLUTION, 5, 3, 0, 3, {3}},
      {DB_ID_IMAGEFORMAT, 3, 4, 4, 1, {1}},
      {DB_ID_IMAGEFORMAT, 5, 4, 4, 3, {2, 3}},
  };
  for (const Row& r : arow) {
    SCOPED_TRACE(std::to_string(r.iId) + " bin " + std::to_string(r.iBin));
    CDbDatum* p = CDbDatum::Slot(0, r.iId, r.iBin);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetContainerType(), DB_CONTAINERTYPE_ENUM);
    EXPECT_EQ((int)p->GetOwnAccess(), r.iAccess);
    EXPECT_EQ((int)p->GetDeviceData(), r.iDeviceData);
    EXPECT_EQ(p->GetCurrentLongNoCallback(), r.iValue);
    EXPECT_EQ(p->GetDefaultLong(), r.iValue);
    EXPECT_EQ(DefaultList(p), r.vList);
    EXPECT_EQ(CurrentList(p), r.vList);
  }
}

TEST(DbProfileItem, RangeAndStringRowsOfTheBuiltInEntry) {
  DbTestDatabase db(0, true);
  ASSERT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  // The frame height runs from 0x4b0 to 0x9f60 in steps of 0xc, that is from 1200 to 40800 in
  // steps of 12, so the maximum lies exactly 3300 steps above the minimum.
  struct Row {
    int iId, iBin, iAccess, iValue, iMin, iMax, iStep;
  } const arow[] = {
      {DB_ID_TRANSPORTTIMEOUT, 1, 4, 2, 0, 0x78, 1},   {DB_ID_CONTRAST, 2, 4, 0, -50, 50, 1},
      {DB_ID_CONTRAST, 3, 4, 0, -50, 50, 1},           {DB_ID_CONTRAST, 4, 4, 0, -50, 50, 1},
      {DB_ID_CONTRAST, 5, 4, 0, -50, 50, 1},           {DB_ID_FRAMEHEIGHT, 2, 5, 0x4b0, 0x4b0, 0x9f60, 0xc},
      {DB_ID_FRAMEHEIGHT, 5, 5, 0x4b0, 0x4b0, 0x9f60, 0xc},
  };
  for (const Row& r : arow) {
    SCOPED_TRACE(std::to_string(r.iId) + " bin " + std::to_string(r.iBin));
    // The cast gives null both for a missing slot and for a setting that is not a range, so the
    // assertion below covers the two cases.
    CDbRange* p = dynamic_cast<CDbRange*>(CDbDatum::Slot(0, r.iId, r.iBin));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((int)p->GetOwnAccess(), r.iAccess);
    EXPECT_EQ(p->GetCurrentLongNoCallback(), r.iValue);
    EXPECT_EQ(p->GetDefaultLong(), r.iValue);
    EXPECT_EQ(p->GetMin(), r.iMin);
    EXPECT_EQ(p->GetMax(), r.iMax);
    EXPECT_EQ(p->GetStep(), r.iStep);
    EXPECT_EQ(p->GetDefaultMin(), r.iMin);
    EXPECT_EQ(p->GetDefaultMax(), r.iMax);
  }
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_MULTIFEEDSOUND, DB_BIN_MACHINE);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetContainerType(), DB_CONTAINERTYPE_STRING);
  EXPECT_EQ((int)p->GetOwnAccess(), 4);
  // 0xff allows 255 characters, far more than the name stored here.
  EXPECT_EQ(p->GetSizetMaxString(), 0xffu);
  EXPECT_STREQ(p->GetCurrentStringNoCallback(), "ding.wav");
  EXPECT_STREQ(p->GetDefaultString(), "ding.wav");
  // No setting outside the entry gained an access: CONTRAST has no machine object.
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_MACHINE), nullptr);
}

TEST(DbProfileItem, HeaderOnlyNamesTheItemAndLeavesTheDatabaseAlone) {
  DbTestDatabase db(0, true);
  CDbProfileItem item(&db.Db());
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_BITONAL_FRONT);
  ASSERT_NE(p, nullptr);
  // 17 marks the database: it survives a read of the header alone and goes back to 0 when the
  // records are applied, which tells the two loads below apart.
  p->SetCurrentLongSimple(17);
  ASSERT_EQ(item.LoadDatabaseResource(true), OS_STS_SUCCESS);
  EXPECT_STREQ(item.GetName(), "Default");
  EXPECT_STREQ(item.GetId(), "20060526175022900");
  EXPECT_STREQ(item.GetGroup(), "profileall");
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 17);
  // The same item is loaded a second time, now with its records, so an earlier header read does
  // not stand in the way of a full one.
  ASSERT_EQ(item.LoadDatabaseResource(false), OS_STS_SUCCESS);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 0);
}

// ---- Applying and resetting --------------------------------------------------------

TEST(DbProfileItem, SelectingDefaultReturnsChangedValuesAndKeepsProtectedOnes) {
  // The user's "sounds" folder holds the sound files the settings name.
  testsupport::TempDir tmp;
  // Set before the database is made, so that the folder is in force for the load as well as for
  // the profile calls that follow.
  testsupport::ScopedEnv env("QVM_PROFILESDIR", tmp.path().c_str());
  const std::string strSounds = tmp.path() + "/sounds";
  mkdir(strSounds.c_str(), 0777);
  for (const char* sz : {"/ding.wav", "/bell.wav"}) testsupport::WriteFile(strSounds + sz, "RIFF");
  DbTestDatabase db(0, true);
  CDatabase& d = db.Db();
  CDbDatum* pContrast = CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_COLOR_FRONT);
  CDbDatum* pTimeout = CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE);
  CDbDatum* pIndex = CDbDatum::Slot(0, DB_ID_PRINTERINDEX, DB_BIN_MACHINE);
  CDbDatum* pSound = CDbDatum::Slot(0, DB_ID_MULTIFEEDSOUND, DB_BIN_MACHINE);
  ASSERT_TRUE(pContrast && pTimeout && pIndex && pSound);
  // Each value set here differs from the built-in one, such as 20 against 0 and 30 against 2, so a
  // value that returns can be told from one that was never touched.
  ASSERT_EQ(d.SetCurrentLong(pContrast, 20, false), OS_STS_SUCCESS);
  ASSERT_EQ(d.SetCurrentLong(pTimeout, 30, false), OS_STS_SUCCESS);
  ASSERT_EQ(d.SetCurrentLong(pIndex, 7, false), OS_STS_SUCCESS);
  ASSERT_EQ(d.SetCurrentString(pSound, "bell.wav"), OS_STS_SUCCESS);

  // Right after loading the list is settled first: a name is refused once.
  EXPECT_EQ(d.ProfileSetCurrent("Default"), OS_STS_FAIL);
  EXPECT_TRUE(db.Services().Log().Has("m_blLoadedButNotSet error..."));
  // The refused call must not have applied any part of the profile, so the changed contrast is
  // still there.
  EXPECT_EQ(pContrast->GetCurrentLongNoCallback(), 20);
  ASSERT_EQ(d.ProfileSetCurrent("Default"), OS_STS_SUCCESS);
  EXPECT_EQ(pContrast->GetCurrentLongNoCallback(), 0);
  EXPECT_EQ(pTimeout->GetCurrentLongNoCallback(), 2);
  // The entry stores the bare name ding.wav; applying the profile turns it into the full path in
  // the user's sounds folder.
  EXPECT_EQ(std::string(pSound->GetCurrentStringNoCallback()), strSounds + "/ding.wav");
  EXPECT_EQ(pIndex->GetCurrentLongNoCallback(), 7) << "the printer index is the machine's, not the profile's";
  // The applied values are the profile's: nothing counts as changed.
  EXPECT_EQ(pContrast->GetProfileLong(), 0);
  // The profile's own copy of the text holds the full path too. If it kept the bare name, the
  // setting would differ from its profile right after being applied.
  EXPECT_EQ(std::string(pSound->GetProfilesString()), strSounds + "/ding.wav");

  ASSERT_EQ(d.SetCurrentLong(pContrast, -10, false), OS_STS_SUCCESS);
  // The list is settled by now, so a call without a name applies the current profile again and the
  // contrast goes from -10 back to 0. Directly after loading the same call would leave the values
  // alone.
  ASSERT_EQ(d.ProfileSetCurrent(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(pContrast->GetCurrentLongNoCallback(), 0);
  EXPECT_EQ(pIndex->GetCurrentLongNoCallback(), 7);

  ASSERT_EQ(d.ProfileReset(true), OS_STS_SUCCESS);
  // A reset with true goes further than selecting the profile: the printer index, which kept its 7
  // through both selections above, returns to 0.
  EXPECT_EQ(pIndex->GetCurrentLongNoCallback(), 0);
  // Other profiles do not exist here.
  EXPECT_EQ(d.ProfileSetCurrent("Mine"), OS_STS_FAIL);
  EXPECT_TRUE(db.Services().Log().Has("name not found...<Mine>"));
}

TEST(DbProfileItem, WithoutANameTheLoadedValuesStandOnce) {
  DbTestDatabase db(0, true);
  CDbDatum* pContrast = CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_COLOR_FRONT);
  ASSERT_NE(pContrast, nullptr);
  ASSERT_EQ(db->SetCurrentLong(pContrast, 20, false), OS_STS_SUCCESS);
  // The first call without a name after loading accepts the values as they are, so the 20 set by
  // the test stays.
  ASSERT_EQ(db->ProfileSetCurrent(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(pContrast->GetCurrentLongNoCallback(), 20);
  // The same call applies the profile from the second time on, and the contrast returns to its
  // default of 0.
  ASSERT_EQ(db->ProfileSetCurrent(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(pContrast->GetCurrentLongNoCallback(), 0);
}

// ---- Authored entries ------------------------------------------------------------------

TEST(DbProfileItem, GrammarCases) {
  DbTestDatabase db(0, true);
  CDbProfileItem item(&db.Db());
  // The directory ends with a slash because the loader puts it in place of the @MULTIMEDIA@ mark
  // as it stands: /opt/sounds/ and ding.wav join to /opt/sounds/ding.wav.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MULTIMEDIADIRECTORY, "/opt/sounds/");
  // The entry begins with a UTF-8 byte order mark, which the loader must pass over. Numbers are
  // hexadecimal and read as signed 32-bit values: 37 is setting 55, ffffffce is -50 and 32 is 50.
  // In a range bin d is the access, e the value, f the minimum, g the maximum and h the step.
  const std::string strText =
      "\xEF\xBB\xBF" +
      Db("<E><a>37</a><b>1</b><c>4</c></E>"  // a record without bins changes nothing
         "<R><a>37</a><b>1</b><c>4</c><BF><d>4</d><e>5</e><f>ffffffce</f><g>32</g><h>1</h></BF>"
         "<BR><d>5</d><e>6</e><f>fffffff6</f><g>a</g><h>2</h></BR>"
         "<CF><d>4</d><e>7</e><f>0</f><g>14</g><h>1</h></CF></R>"
         "<E><a>6</a><b>1</b><c>0</c><M><d>4</d><e>1</e><f>2</f><f>1</f><g>1</g></M></E>"
         "<S><a>b4</a><b>2</b><c>4</c><M><d>4</d><e>ff</e><f><![CDATA[@MULTIMEDIA@ding.wav]]></f></M></S>");
  ASSERT_EQ(item.LoadDatabaseText(strText.data(), strText.size(), false), OS_STS_SUCCESS);
  struct Range {
    // The entry has no element for bin 5, yet it is expected to hold the values of the front
    // colour bin: access 4, value 7 and a range from 0 to 20, the last written as 14 in
    // hexadecimal.
    int iBin, iAccess, iValue, iMin, iMax, iStep;
  } const arange[] = {{2, 4, 5, -50, 50, 1}, {3, 5, 6, -10, 10, 2}, {4, 4, 7, 0, 20, 1}, {5, 4, 7, 0, 20, 1}};
  for (const Range& r : arange) {
    SCOPED_TRACE(r.iBin);
    CDbRange* p = dynamic_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_CONTRAST, r.iBin));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((int)p->GetOwnAccess(), r.iAccess);
    EXPECT_EQ(p->GetCurrentLongNoCallback(), r.iValue);
    EXPECT_EQ(p->GetMin(), r.iMin);
    EXPECT_EQ(p->GetMax(), r.iMax);
    EXPECT_EQ(p->GetStep(), r.iStep);
  }
  CDbDatum* pUnique = CDbDatum::Slot(0, DB_ID_ADFUNIQUE, DB_BIN_MACHINE);
  // In a list bin the f elements form the default list and the g elements the current one, so f 2,
  // f 1, g 1 gives two default items and one current item.
  EXPECT_EQ(DefaultList(pUnique), (std::vector<int>{2, 1}));
  EXPECT_EQ(CurrentList(pUnique), (std::vector<int>{1}));
  EXPECT_STREQ(CDbDatum::Slot(0, DB_ID_MULTIFEEDSOUND, DB_BIN_MACHINE)->GetCurrentStringNoCallback(),
               "/opt/sounds/ding.wav");
}

namespace {

// a_i in lower-case hexadecimal, as the entries write numbers.
std::string Hex(int a_i) {
  char sz[16];
  // The cast to unsigned makes a negative number print as its eight-digit two's complement form;
  // with the terminator that needs nine of the sixteen bytes.
  snprintf(sz, sizeof sz, "%x", (unsigned)a_i);
  return sz;
}

}  // namespace

TEST(DbProfileItem, DamagedEntriesAreRefused) {
  DbTestDatabase db(0, true);
  CDbProfileItem item(&db.Db());
  // The text leaves out the opening tag and the id, so a case can put its own id in front. Its
  // range has the value 0, the limits 0 and 1 and the step 1.
  const std::string strGoodRange = "<b>1</b><c>4</c><BF><d>4</d><e>0</e><f>0</f><g>1</g><h>1</h></BF></R>";
  // The log lines print ids in signed decimal while the entries give them in hexadecimal: 37
  // appears as 55, 12f as 303 and fffffff0 as -16. A number after the id, as in 55 1, is the bin.
  struct Case {
    const char* szWhat;
    std::string strText;
    std::string strLog;  // the line that names the refusal
  } const acase[] = {
      {"not XML", "<db><E><a>6</a", "DATABASE resource not parsed..."},
      {"id 0", Db("<R><a>0</a>" + strGoodRange), "Bad record...<R> 0"},
      {"id past the table", Db("<R><a>" + Hex(DB_ID_LAST) + "</a>" + strGoodRange),
       "Bad record...<R> " + std::to_string(DB_ID_LAST)},
      {"id far past the table", Db("<R><a>fffffff0</a>" + strGoodRange), "Bad record...<R> -16"},
      {"missing c", Db("<R><a>37</a><b>1</b><BF><d>4</d><e>0</e><f>0</f><g>1</g><h>1</h></BF></R>"),
       "Bad record...<R> 55"},
      {"unknown bin", Db("<R><a>37</a><b>1</b><c>4</c><XF><d>4</d><e>0</e></XF></R>"), "Unrecognized container...<XF>"},
      {"bin the setting lacks", Db("<R><a>37</a><b>1</b><c>4</c><M><d>4</d><e>0</e><f>0</f><g>1</g><h>1</h></M></R>"),
       "NULL...55 1"},
      {"access out of range", Db("<R><a>37</a><b>1</b><c>4</c><BF><d>9</d><e>0</e><f>0</f><g>1</g><h>1</h></BF></R>"),
       "Bad bin...55 <BF>"},
      {"range without step", Db("<R><a>37</a><b>1</b><c>4</c><BF><d>4</d><e>0</e><f>0</f><g>1</g></BF></R>"),
       "Bad bin...55 <BF>"},
      {"range record on a list setting",
       Db("<R><a>6</a><b>1</b><c>0</c><M><d>4</d><e>1</e><f>0</f><g>1</g><h>1</h></M></R>"),
       "Record kind does not match the setting...<R> 6 1"},
      {"text record on a range setting", Db("<S><a>12f</a><b>2</b><c>0</c><M><d>4</d><e>ff</e><f>x</f></M></S>"),
       "Record kind does not match the setting...<S> 303 1"},
      {"list item not f or g", Db("<E><a>6</a><b>1</b><c>0</c><M><d>4</d><e>1</e><x>2</x></M></E>"),
       "Bad bin...6 <M>"},
      {"over-long number", Db("<E><a>6</a><b>1</b><c>0</c><M><d>4</d><e>000000000000000000001</e></M></E>"),
       "Bad bin...6 <M>"},
      {"unknown record", Db("<Q><a>6</a></Q>"), "Unrecognized container...<Q>"},
  };
  for (const Case& c : acase) {
    // One item and one database serve the whole table, so a refused entry must leave both fit for
    // the next load.
    EXPECT_EQ(item.LoadDatabaseText(c.strText.data(), c.strText.size(), false), OS_STS_FAIL) << c.szWhat;
    EXPECT_NE(db.Services().Log().Text().find(c.strLog), std::string::npos) << c.szWhat;
    // The loading state has to be cleared on the failing paths as well; if it stayed on, later
    // changes to settings would be taken for part of a load.
    EXPECT_FALSE(CDbDatum::TestDbState(DB_STATE_LOADING)) << c.szWhat;
  }
  std::string strLong = "<E><a>6</a><b>1</b><c>0</c><M><d>4</d><e>1</e>";
  // The remainder keeps each item at one digit, so it is the count of 1100 items that gets the
  // entry refused and not the size of a number.
  for (int i = 0; i < 1100; i++) strLong += "<f>" + std::to_string(i % 10) + "</f>";
  strLong = Db(strLong + "</M></E>");
  EXPECT_EQ(item.LoadDatabaseText(strLong.data(), strLong.size(), false), OS_STS_FAIL) << "list too long";
  EXPECT_NE(db.Services().Log().Text().find("Bad bin...6 <M>"), std::string::npos);
  // Records before a damaged one stay: the entry is not undone.
  const std::string strPartly = Db("<R><a>37</a>" + strGoodRange + "<Q></Q>");
  EXPECT_EQ(item.LoadDatabaseText(strPartly.data(), strPartly.size(), false), OS_STS_FAIL);
  // The good record names only the front bin, and the rear bin takes the same range, so its
  // maximum is now 1 instead of the built-in 50 although the load failed at the record after it.
  EXPECT_EQ(dynamic_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_CONTRAST, DB_BIN_BITONAL_REAR))->GetMax(), 1);
  // A header-only read of an entry without header fails too.
  const std::string strNoHeader = Db("<E><a>6</a><b>1</b><c>0</c></E>");
  EXPECT_EQ(item.LoadDatabaseText(strNoHeader.data(), strNoHeader.size(), true), OS_STS_FAIL);
}
