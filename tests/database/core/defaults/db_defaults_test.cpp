// Tests of the model default pass: the model's override text (the shipped
// one of the simulated override model and hostile ones), the image-address
// rules' life across passes and failed allocations, the sheet height, the
// per-setting pass and the dumps, the configured lists and access levels.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "db_cdbconfig.h"
#include "db_cdbenum.h"
#include "db_cdbia.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_deviceheaders.h"
#include "db_testdb.h"
#include "os_cosresource.h"
#include "testpaths.h"

// ---- Failing the n-th guarded allocation (OSMEMNEW uses new (std::nothrow)) ----
namespace {
// Counts down by itself: the n-th call takes it to 0, which also switches it off again, so one
// setting gives at most one failure. A test that arms it must still put it back to 0, because the
// code under test may make fewer such allocations than the number asked for.
int s_iFailNothrowNew = 0;  // 0: off; n: the n-th nothrow new from now fails
}  // namespace

// Replaces the global nothrow form for the whole test program, so each single-object new
// (std::nothrow) linked against it counts, whichever code makes it. The array form is not replaced
// and does not count.
void* operator new(std::size_t a_sizet, const std::nothrow_t&) noexcept {
  // The test for a positive number comes first, so the counter rests at 0 and never goes negative.
  // Armed with 2, the first call lowers it to 1 and gets memory, the second lowers it to 0 and
  // gets nullptr, and the third passes again.
  if (s_iFailNothrowNew > 0 && --s_iFailNothrowNew == 0) return nullptr;
  try {
    // Memory comes from the ordinary operator, so the ordinary delete can release it. Its
    // exception must be caught here: leaving a noexcept function with one would terminate the
    // program instead of returning nullptr.
    return ::operator new(a_sizet);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Sets up the window-0 object of the given id and bin in its own slot. Nothing is allocated here,
// so the caller has nothing to free. Default and current value both start as a_iCurrent, and both
// lists hold the same items, so a test can tell which of them a pass has changed.
CDbEnum* MakeEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent) {
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iCurrent);
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  return p;
}

// The range counterpart of MakeEnum: value, minimum, maximum and step are given twice, so the
// default and the current side start out equal and a later difference comes from the code under
// test.
CDbRange* MakeRange(int a_iId, int a_iBin, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep) {
  CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iMin,
                   a_iMax, a_iStep, a_iCurrent, a_iMin, a_iMax, a_iStep);
  return p;
}

// Always uses the machine bin and hands the same text to each text argument. A test that needs the
// current text to differ from the default one has to change it afterwards.
CDbString* MakeString(int a_iId, const char* a_szText) {
  CDbString* p = static_cast<CDbString*>(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE));
  p->InitString((EDBID)a_iId, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 63, a_szText, a_szText,
                a_szText, a_szText);
  return p;
}

// The model database text of one shipped DBCONFIG block: its <db> element.
std::string ShippedModelDb(const char* a_szModel) {
  // Each failure on the way (resource missing, model not listed, no db element) returns an empty
  // string, so the caller has to check for that before using the text.
  COsResource r;
  if (r.Open(testsupport::DriverSo(), "DBCONFIG", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) return "";
  // Copied with its explicit size, so no terminating zero is needed, and copied before Close so
  // that the text does not depend on the resource staying open.
  std::string strAll(static_cast<const char*>(r.GetPointer()), (size_t)r.GetSize());
  r.Close();
  // The closing bracket belongs to the search text, so a model whose name merely begins the same
  // is not taken: <SIMOVERRIDE1> does not match <SIMOVERRIDE10>.
  const std::string strStart = std::string("<") + a_szModel + ">", strEnd = std::string("</") + a_szModel + ">";
  const size_t sizetFrom = strAll.find(strStart), sizetTo = strAll.find(strEnd);
  if (sizetFrom == std::string::npos || sizetTo == std::string::npos) return "";
  // The db element is looked for inside this block only. Searched in the whole text, a model
  // without one would be given that of the next model.
  const std::string strBlock = strAll.substr(sizetFrom, sizetTo - sizetFrom);
  const size_t sizetDb = strBlock.find("<db>"), sizetDbEnd = strBlock.find("</db>");
  if (sizetDb == std::string::npos || sizetDbEnd == std::string::npos) return "";
  // The 5 is the length of the closing tag, which belongs to the result. For <db>x</db> the two
  // positions are 0 and 5, so 5 + 5 - 0 = 10 characters are taken, the whole element.
  return strBlock.substr(sizetDb, sizetDbEnd + 5 - sizetDb);
}

// The override objects: ADFACTIVEFEED and TRANSPORTTIMEOUT (machine) and
// XRESOLUTION in the four camera bins.
void MakeOverrideObjects() {
  // The starting values 3 and 2 differ from the 1 and 30 that the shipped override sets, so a pass
  // that does nothing cannot meet the expectations.
  MakeEnum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1, 2, 3}, 3);
  MakeRange(DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE, 2, 0, 120, 1);
  // Relies on the four camera bins having consecutive numbers from the bitonal front to the colour
  // rear. The start value 2 is neither of the two resolutions the override sets.
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) MakeEnum(DB_ID_XRESOLUTION, b, {2, 5, 9}, 2);
}

// Counts the entries whose name begins with the prefix. A folder that cannot be opened counts as
// 0, so an expected count of 1 also shows that the folder exists.
int CountFiles(const std::string& a_strFolder, const std::string& a_strPrefix) {
  int iCount = 0;
  DIR* pdir = opendir(a_strFolder.c_str());
  // With no open folder the loop starts with a null entry and ends at once, so readdir is never
  // called with a null handle.
  for (struct dirent* p = pdir ? readdir(pdir) : nullptr; p; p = readdir(pdir))
    if (std::string(p->d_name).compare(0, a_strPrefix.size(), a_strPrefix) == 0) iCount++;
  if (pdir) closedir(pdir);
  return iCount;
}

}  // namespace

// ---- The override text ------------------------------------------------------------------

TEST(DbModelDb, TheShippedOverrideSetsDefaultsAndCurrentValues) {
  DbTestDatabase db;
  const std::string strDb = ShippedModelDb("SIMOVERRIDE1");
  // An empty text would make the value checks below fail for the wrong reason, so the test ends
  // here if the shipped block was not found.
  ASSERT_FALSE(strDb.empty());
  MakeOverrideObjects();
  // This only hands over the text. The values change when the pass below applies it, so it has to
  // come before FixDefaultAll.
  ASSERT_EQ(db->GetDbConfig()->SetModelDb(strDb.c_str()), OS_STS_SUCCESS);
  db->FixDefaultAll();
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE);
  EXPECT_EQ(p->GetDefaultLong(), 1);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 1);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE)->GetDefaultLong(), 30);
  // The first block names the colour front: every camera bin; the second
  // the bitonal front: bins 2 and 3 only.
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_XRESOLUTION, DB_BIN_BITONAL_FRONT)->GetDefaultLong(), DB_ID_XRESOLUTION_ENUM_200_DPI);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_XRESOLUTION, DB_BIN_BITONAL_REAR)->GetDefaultLong(), DB_ID_XRESOLUTION_ENUM_200_DPI);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_XRESOLUTION, DB_BIN_COLOR_FRONT)->GetDefaultLong(), DB_ID_XRESOLUTION_ENUM_300_DPI);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_XRESOLUTION, DB_BIN_COLOR_REAR)->GetCurrentLongNoCallback(),
            DB_ID_XRESOLUTION_ENUM_300_DPI);
}

// XRESOLUTION exists here in the camera bins only, so the machine bin named in the text finds no
// object. That is logged and ends the override step, although the text itself is well formed.
TEST(DbModelDb, ACameraOnlySettingNamedForTheMachineEndsThePass) {
  DbTestDatabase db;
  MakeOverrideObjects();
  db->GetDbConfig()->SetModelDb(
      "<db><enum id='DB_ID_XRESOLUTION'><bin id='DB_BIN_MACHINE'><default>DB_ID_XRESOLUTION_ENUM_300_DPI</default>"
      "</bin></enum><range id='DB_ID_TRANSPORTTIMEOUT'><bin id='DB_BIN_MACHINE'><default>30</default></bin></range></db>");
  db->FixDefaultAll();
  EXPECT_TRUE(db.Services().Log().Has("edbid not found...<DB_ID_XRESOLUTION>"));
  // The pass stopped: the element behind it was not applied.
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE)->GetDefaultLong(), 2);
}

// Each case puts one bad element between two good ones. The first good one must keep its effect,
// since nothing is rolled back, and the last one must have none, since the step ends at the bad
// element.
TEST(DbModelDb, BrokenAndOverLongTextsStopThePassAndKeepWhatCameBefore) {
  const std::string strGood =
      "<range id='DB_ID_TRANSPORTTIMEOUT'><bin id='DB_BIN_MACHINE'><default>30</default></bin></range>";
  // 6 + 64 = 70 characters, which is over the limit for an id.
  const std::string strLongId = "DB_ID_" + std::string(64, 'X');
  struct Case {
    // The bad element, and the message that must appear for it. The message shows that the element
    // was refused for the intended reason: the value of 600 characters, for instance, has to be
    // reported as a value and not as an element that is too long.
    std::string strBroken;
    std::string strLog;
  } acase[] = {
      {"<enum id='" + strLongId + "'><bin id='DB_BIN_MACHINE'><default>1</default></bin></enum>",
       "override id too long, refused..."},
      {"<enum id='DB_ID_ADFACTIVEFEED'><bin id='" + std::string(70, 'B') + "'><default>x</default></bin></enum>",
       "override bin name too long, refused..."},
      {"<range id='DB_ID_ADFACTIVEFEED'><bin id='DB_BIN_MACHINE'><default>" + std::string(600, '7') +
           "</default></bin></range>",
       "override value too long, refused..."},
      {"<range id='DB_ID_ADFACTIVEFEED'>" + std::string(2100, ' ') + "</range>", "override element too long, refused..."},
      {"<string id='DB_ID_IMAGEADDRESS'><bin id='DB_BIN_MACHINE'><default>x</default></bin>",
       "OsXmlGetContent failed..."},
      {"<enum id=''><bin id='DB_BIN_MACHINE'><default>x</default></bin></enum>", "badly constructed db...<"},
      {"<enum id='DB_ID_ADFACTIVEFEED'><bin id='DB_BIN_SIDEWAYS'><default>x</default></bin></enum>",
       "badly constructed bin...<DB_BIN_SIDEWAYS>"},
      {"<enum id='DB_ID_ADFACTIVEFEED'><bin id='DB_BIN_MACHINE'><default></default></bin></enum>",
       "badly constructed db...<"},
  };
  for (const Case& c : acase) {
    // A new database for each case, so that neither the values nor the log lines of the case
    // before can satisfy the checks.
    DbTestDatabase db;
    MakeOverrideObjects();
    const std::string strText = "<db>" + strGood + c.strBroken +
                                "<enum id='DB_ID_ADFACTIVEFEED'><bin id='DB_BIN_MACHINE'>"
                                "<default>DB_ID_ADFACTIVEFEED_ENUM_NONE</default></bin></enum></db>";
    db->GetDbConfig()->SetModelDb(strText.c_str());
    // Runs the override step alone, so the other steps of FixDefaultAll have no part in the values
    // checked here.
    db->FixDefaultUsingModelDb();
    EXPECT_TRUE(db.Services().Log().Has(c.strLog)) << c.strLog;
    EXPECT_EQ(CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUT, DB_BIN_MACHINE)->GetDefaultLong(), 30) << c.strLog;
    // The element behind the bad one would have changed 3 to 1, so an unchanged 3 shows that it
    // was not reached.
    EXPECT_EQ(CDbDatum::Slot(0, DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE)->GetDefaultLong(), 3) << c.strLog;
  }
}

// The text names the value "none", as the configuration does, and not by its
// DB_ID_ADFACTIVEFEED_ENUM_ name. Unlike the broken texts above, this neither logs an error nor
// ends the step: the enum keeps its 3, and the string element behind it is still applied.
TEST(DbModelDb, ALexiconInsteadOfAValueNameChangesNothingSilently) {
  DbTestDatabase db;
  MakeOverrideObjects();
  db->GetDbConfig()->SetModelDb(
      "<db><enum id='DB_ID_ADFACTIVEFEED'><bin id='DB_BIN_MACHINE'><default>none</default></bin></enum>"
      "<string id='DB_ID_IMAGEADDRESS'><bin id='DB_BIN_MACHINE'><default>B.7</default></bin></string></db>");
  // Made after SetModelDb and still in time, because the text is applied only when the step runs.
  MakeString(DB_ID_IMAGEADDRESS, "A");
  db->FixDefaultUsingModelDb();
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE)->GetDefaultLong(), 3);
  EXPECT_STREQ(CDbDatum::Slot(0, DB_ID_IMAGEADDRESS, DB_BIN_MACHINE)->GetDefaultString(), "B.7");
  EXPECT_STREQ(CDbDatum::Slot(0, DB_ID_IMAGEADDRESS, DB_BIN_MACHINE)->GetCurrentStringNoCallback(), "B.7");
  EXPECT_TRUE(db.Services().Log().HasNot("edbid not found"));
  EXPECT_TRUE(db.Services().Log().HasNot("badly constructed"));
}

// ---- The pass ---------------------------------------------------------------------------------

TEST(DbFixDefaultAll, ImageAddressRulesAreKeptOnARepeatedPassAndFreedWhenNoLongerListed) {
  DbTestDatabase db(1);
  EXPECT_EQ(db->GetDbIa(), nullptr);
  // Having an "indexingformat" entry at all is what makes the pass create the rules; even the
  // value "none" is enough.
  db->ConfigEnumAdd("indexingformat", "none", DB_CONFIGTARGET_COMMON);
  db->FixDefaultAll();
  CDbIa* pdbia = db->GetDbIa();
  ASSERT_NE(pdbia, nullptr);
  EXPECT_TRUE(db.Services().Log().Has("new CDbIa"));
  db->FixDefaultAll();
  // The same object survives a second pass, so a pointer taken earlier stays usable for as long as
  // the entry is configured.
  EXPECT_EQ(db->GetDbIa(), pdbia);
  db->ConfigEnumDelete("indexingformat", "none", DB_CONFIGTARGET_COMMON);
  // This pass frees the rules, so pdbia must not be used from here on.
  db->FixDefaultAll();
  EXPECT_EQ(db->GetDbIa(), nullptr);
  EXPECT_TRUE(db.Services().Log().Has("db>>> fixdefaultall completed..."));
}

TEST(DbFixDefaultAll, ThePassGoesOnWhenTheImageAddressRulesCannotBeMade) {
  // First the handle, then its inside fails.
  for (int iFail : {1, 2}) {
    // A new database for each failure, because the later pass at the end of the loop body leaves
    // the rules in place.
    DbTestDatabase db(1);
    db->ConfigEnumAdd("indexingformat", "none", DB_CONFIGTARGET_COMMON);
    db->ConfigRangeSetMax("sheetheight", 36000, DB_CONFIGTARGET_COMMON);
    db->ConfigRangeSetMin("sheetheight", 1200, DB_CONFIGTARGET_ADF);
    // Starts at 40800, above the configured 36000, so the lowered value below proves that the
    // sheet height step ran after the failed allocation.
    CDbRange* p = MakeRange(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE, 40800, 1200, 40800, 12);
    // Armed only after all the setup, so that just the allocations of the pass are counted. The
    // numbers 1 and 2 hold only while the rules make the first nothrow allocations of the pass;
    // another one placed before them would take the failure instead.
    s_iFailNothrowNew = iFail;
    db->FixDefaultAll();
    // Switched off before the checks and the later pass, which has to be able to allocate.
    s_iFailNothrowNew = 0;
    EXPECT_EQ(db->GetDbIa(), nullptr) << iFail;
    EXPECT_TRUE(db.Services().Log().Has("OsMemNew failed...")) << iFail;
    // The rest of the pass ran: sheet height bounded, access fixed, completed.
    EXPECT_EQ(p->GetDefaultLong(), 36000) << iFail;
    EXPECT_TRUE(db.Services().Log().Has("db>>> fixdefaultall completed...")) << iFail;
    // A later pass makes them.
    db->FixDefaultAll();
    EXPECT_NE(db->GetDbIa(), nullptr) << iFail;
  }
}

TEST(DbFixDefaultAll, SheetHeightIsBoundedByTheConfiguredSheet) {
  struct Case {
    // The default the range starts with, and the configured limits. iMin is set for the flatbed or
    // the feeder depending on blFlatbedOnly, while iMax is always set for the common target.
    int iDefault, iMin, iMax;
    bool blFlatbedOnly;
    int iExpected;
  } acase[] = {
      {40800, 1200, 36000, false, 36000},  // lowered to the maximum
      {600, 1200, 36000, false, 1200},     // raised to the minimum
      {20000, 30000, 25000, false, 30000}, // a minimum above the maximum wins
      {20000, 1200, 36000, true, 20000},   // the flatbed's minimum for a flatbed-only model
  };
  for (const Case& c : acase) {
    DbTestDatabase db;
    CDbRange* p = MakeRange(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE, c.iDefault, 0, 40800, 12);
    db->ConfigRangeSetMax("sheetheight", (uint64_t)c.iMax, DB_CONFIGTARGET_COMMON);
    if (c.blFlatbedOnly) {
      // Having "model" for the flatbed and not for the feeder is what makes this a flatbed-only
      // model.
      db->ConfigAdd("model", DB_CONFIGTARGET_FLATBED);
      db->ConfigRangeSetMin("sheetheight", (uint64_t)c.iMin, DB_CONFIGTARGET_FLATBED);
      // A decoy: if the feeder's minimum were used, the default would be raised from 20000 to
      // 99999.
      db->ConfigRangeSetMin("sheetheight", 99999, DB_CONFIGTARGET_ADF);
    } else {
      db->ConfigRangeSetMin("sheetheight", (uint64_t)c.iMin, DB_CONFIGTARGET_ADF);
    }
    db->FixDefaultAll();
    // The third case fixes which limit has the last word: 20000 is within the maximum 25000 but
    // below the minimum 30000, and the result is 30000. Applying the maximum last would give
    // 25000.
    EXPECT_EQ(p->GetDefaultLong(), c.iExpected) << c.iDefault << " " << c.iMin << " " << c.iMax;
    EXPECT_EQ(p->GetCurrentLongNoCallback(), c.iExpected);
    // The configured minimum also replaces the range's own, which started as 0.
    EXPECT_EQ(p->GetDefaultMin(), c.iMin);
  }
}

TEST(DbFixDefaultAll, EverySettingFixesItsDefaultAndProfileAndTheDumpsAreWritten) {
  DbTestDatabase db(OS_LOGDEBUG_DUMP);
  db->ConfigEnumAdd("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  CDbEnum* pMachine = MakeEnum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1, 2, 3}, 2);
  // Set apart from the current value 2, so that the 2 expected after the pass must have been
  // written by it.
  pMachine->SetProfileLong(0);
  CDbString* pText = MakeString(DB_ID_IMAGEADDRESS, "A.1");
  // Only the current text changes; the default stays "A.1". The profile text expected below is
  // "B.2", which shows that the pass fills it from the current value and not from the default.
  pText->SetCurrentStringSimple("B.2");
  CDbEnum* pBitonal = MakeEnum(DB_ID_XRESOLUTION, DB_BIN_BITONAL_FRONT, {5, 9}, 5);
  CDbEnum* pColor = MakeEnum(DB_ID_XRESOLUTION, DB_BIN_COLOR_FRONT, {5, 9}, 5);
  db->FixDefaultAll();
  EXPECT_EQ(pMachine->GetProfileLong(), 2);
  EXPECT_STREQ(pText->GetProfilesString(), "B.2");
  // The colour bin of a bitonal-only model is no longer supported.
  EXPECT_EQ(pBitonal->GetAccess(), DB_ACCESS_READWRITE);
  EXPECT_EQ(pColor->GetAccess(), DB_ACCESS_UNDEFINED);
  // Exactly one file of each kind: one pass writes each dump once.
  EXPECT_EQ(CountFiles(db.Services().LogFolder(), "QvmDbFactoryDefaults_"), 1);
  EXPECT_EQ(CountFiles(db.Services().LogFolder(), "QvmDbInitial_"), 1);
}

TEST(DbFixDefaultAll, SupportQueries) {
  DbTestDatabase db;
  // One colour bin is enough for the id to count as colour, and the bitonal query must not be
  // misled by it.
  MakeEnum(DB_ID_XRESOLUTION, DB_BIN_COLOR_REAR, {5}, 5);
  CDbEnum* pHidden = MakeEnum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1}, 1);
  // A hidden setting still counts as supported; only the query that names hiding leaves it out.
  pHidden->SetAccessQuiet(DB_ACCESS_HIDDEN);
  EXPECT_EQ(db->IsIdColor(DB_ID_XRESOLUTION), 1);
  EXPECT_EQ(db->IsIdBitonal(DB_ID_XRESOLUTION), 0);
  EXPECT_EQ(db->IsIdSupportedAndNotHidden(DB_ID_XRESOLUTION), 1);
  EXPECT_EQ(db->IsIdSupported(DB_ID_ADFACTIVEFEED), 1);
  EXPECT_EQ(db->IsIdSupportedAndNotHidden(DB_ID_ADFACTIVEFEED), 0);
  for (int iId : {0, (int)DB_ID_LAST, -1})
    EXPECT_EQ(db->IsIdColor(iId) + db->IsIdBitonal(iId) + db->IsIdSupportedAndNotHidden(iId), 0) << iId;
  const int iSizes = db->GetDefaultSupportedSizes();
  // Either size is accepted, because the test sets nothing that would choose between them.
  EXPECT_TRUE(iSizes == DB_ID_SUPPORTEDSIZES_ENUM_A4 || iSizes == DB_ID_SUPPORTEDSIZES_ENUM_USLETTER);
}

// ---- Lists from the configuration ------------------------------------------------------------------

TEST(DbConfigLists, DefaultsNarrowedToTheConfiguredValues) {
  DbTestDatabase db;
  CDbEnum* p = MakeEnum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1, 2, 3}, 2);
  db->ConfigEnumAdd("adfactivefeed", "none", DB_CONFIGTARGET_ADF);
  db->ConfigEnumAdd("adfactivefeed", "normal", DB_CONFIGTARGET_ADF);
  // "none" is 1 and "normal" is 3, so 2 has no configured name and leaves both the default and the
  // current list.
  db->FixDefaultEnumFromDbConfig(p, DB_CONFIGTARGET_ADF, nullptr);
  EXPECT_EQ(p->GetDefaultItemCount(), 2);
  EXPECT_EQ(p->HasDefaultItem(2), 0);
  EXPECT_EQ(p->GetCurrentItemCount(), 2);
  // With a prefix the name is prefix_name.
  db->ConfigEnumAdd("tapir_adfactivefeed", "none", DB_CONFIGTARGET_ADF);
  // With the prefix only "tapir_adfactivefeed" is read, which has just "none". The unprefixed
  // entry, which would also allow 3, is not merged in, so one item remains.
  db->FixDefaultEnumFromDbConfig(p, DB_CONFIGTARGET_ADF, "tapir");
  EXPECT_EQ(p->GetDefaultItemCount(), 1);
  // More than sixteen values to remove: all of them go.
  CDbEnum* pSplit = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_SPLITDOCUMENTCOUNT, DB_BIN_MACHINE));
  pSplit->InitEnumLong(DB_ID_SPLITDOCUMENTCOUNT, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 1, 1);
  for (int i = 1; i <= 32; i++) pSplit->AddDefaultItem(i);
  db->ConfigEnumAdd("splitdocumentcount", "none", DB_CONFIGTARGET_ADF);
  // Only "none", the value 1, is configured, so 31 of the 32 items have to go in one call.
  db->FixDefaultEnumFromDbConfig(pSplit, DB_CONFIGTARGET_ADF, nullptr);
  EXPECT_EQ(pSplit->GetDefaultItemCount(), 1);
  EXPECT_EQ(pSplit->GetDefaultItem(0), 1);
  // A value without a lookup entry ends the operation with nothing removed.
  p->AddDefaultItem(77);
  db->FixDefaultEnumFromDbConfig(p, DB_CONFIGTARGET_ADF, nullptr);
  EXPECT_TRUE(db.Services().Log().Has("pdblookupenum is NULL for the Id = 3; Value = 77"));
  EXPECT_EQ(p->GetDefaultItemCount(), 2);
  // A null handle is only logged; the call has to return without touching anything.
  db->FixDefaultEnumFromDbConfig(nullptr, DB_CONFIGTARGET_ADF, nullptr);
  EXPECT_TRUE(db.Services().Log().Has("a_hdbdatum is NULL"));
}

TEST(DbConfigLists, DefaultsBuiltFromTheConfiguration) {
  DbTestDatabase db;
  CDbEnum* p = MakeEnum(DB_ID_ADFACTIVEFEED, DB_BIN_MACHINE, {1}, 1);
  db->ConfigEnumAdd("adfactivefeed", "gentle", DB_CONFIGTARGET_ADF);
  db->ConfigEnumAdd("adfactivefeed", "normal", DB_CONFIGTARGET_ADF);
  db->ConfigEnumAdd("adfactivefeed", "none", DB_CONFIGTARGET_ADF);
  // The third argument leaves "none" out although it is configured, so 2 and 3 remain. The old
  // default and current value 1 is then no longer listed, and both have to move to a value that
  // is.
  db->BuildDefaultEnumFromDbConfig(p, nullptr, true);
  EXPECT_EQ(p->GetDefaultItemCount(), 2);
  EXPECT_EQ(p->HasDefaultItem(1), 0);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  EXPECT_TRUE(p->HasCurrentItem(p->GetCurrentLongNoCallback()));
  EXPECT_TRUE(p->HasDefaultItem(p->GetDefaultLong()));
  // With a flatbed only values of both sides count.
  db->ConfigAdd("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  db->ConfigEnumAdd("adfactivefeed", "normal", DB_CONFIGTARGET_FLATBED);
  db->BuildDefaultEnumFromDbConfig(p, nullptr, true);
  EXPECT_EQ(p->GetDefaultItemCount(), 1);
  EXPECT_EQ(p->GetDefaultItem(0), 3);
  // Only "none", skipped: unsupported.
  CDbEnum* pSep = MakeEnum(DB_ID_ADFUNIQUE, DB_BIN_MACHINE, {1, 2}, 1);
  db->ConfigEnumAdd("adfunique", "false", DB_CONFIGTARGET_ADF);
  db->ConfigEnumAdd("adfunique", "false", DB_CONFIGTARGET_FLATBED);
  // Leaves "false" on the flatbed side only. The flatbed entry set above still applies, so no
  // value is common to both sides, and a setting with an empty list loses its access.
  db->ConfigEnumDelete("adfunique", "false", DB_CONFIGTARGET_ADF);
  db->BuildDefaultEnumFromDbConfig(pSep, nullptr, false);
  EXPECT_EQ(pSep->GetAccess(), DB_ACCESS_UNDEFINED);
}

TEST(DbConfigLists, OrderedListFromAValueRange) {
  DbTestDatabase db;
  CDbEnum* p = MakeEnum(DB_ID_XRESOLUTION, DB_BIN_BITONAL_FRONT, {5, 9}, 9);
  db->ConfigEnumAdd("resolutionxoptical", "200_dpi", DB_CONFIGTARGET_ADF);
  db->ConfigEnumAdd("resolutionxoptical", "300_dpi", DB_CONFIGTARGET_ADF);
  // Tries the values from 2 to 13 and keeps those whose names are configured: 5 for 200 dpi and 9
  // for 300 dpi. The current 9 is among them and stays.
  EXPECT_EQ(db->BuildOrderedListFromDbConfig(p, 2, 13, "resolutionxoptical", DB_CONFIGTARGET_ADF), OS_STS_SUCCESS);
  EXPECT_EQ(p->GetDefaultItemCount(), 2);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 9);
  db->ConfigEnumDelete("resolutionxoptical", "300_dpi", DB_CONFIGTARGET_ADF);
  // With 300 dpi gone, the current 9 is no longer listed and falls back to 5, the one value left.
  db->BuildOrderedListFromDbConfig(p, 2, 13, "resolutionxoptical", DB_CONFIGTARGET_ADF);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 5);
  EXPECT_EQ(db->BuildOrderedListFromDbConfig(nullptr, 2, 13, "x", DB_CONFIGTARGET_ADF), OS_STS_FAIL);
}

TEST(DbConfigLists, PaperSizesLargerThanTheSheetLeaveTheDefaultList) {
  DbTestDatabase db;
  // Neighbours removed together (legal, then 13200 x 20400) and a custom size
  // without dimensions; letter and A4 sit exactly on the sheet's limits.
  CDbEnum* p = MakeEnum(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE, {1, 2, 3, 5, 18, 75}, 2);
  db->ConfigRangeSetMax("sheetwidth", 10200, DB_CONFIGTARGET_COMMON);
  db->ConfigRangeSetMax("sheetheight", 14028, DB_CONFIGTARGET_COMMON);
  // A size goes only if it is larger than the sheet; one equal to the limit stays. When 3 is
  // removed, 5 moves into its place, so a walk that always steps on would miss it.
  EXPECT_EQ(db->EnumSizeConstrainDefaultList(p), OS_STS_SUCCESS);
  std::vector<int> vecLeft;
  for (int i = 0; i < p->GetDefaultItemCount(); i++) vecLeft.push_back(p->GetDefaultItem(i));
  // Compares the whole remaining list, so the order of the kept items is checked as well as their
  // number.
  EXPECT_EQ(vecLeft, (std::vector<int>{1, 2, 18}));
}

// ---- Access --------------------------------------------------------------------------------------

TEST(DbConfigAccess, MetersCalibrationsAndDiagnosticsFollowTheCurrentSide) {
  DbTestDatabase db;
  CDbEnum* p = MakeEnum(DB_ID_ADFUNIQUE, DB_BIN_MACHINE, {1, 2}, 1);
  // The current value of this setting tells which side is in use: 1 for the feeder, 2 for the
  // flatbed.
  CDbEnum* pFirmware = MakeEnum(DB_ID_FIRMWARE, DB_BIN_MACHINE, {1, 2}, 1);
  struct Case {
    int iFirmware;
    // With "metertypeenabled" set, the list decides: a listed meter is shown and an unlisted one
    // hidden. Without it the meter is shown, unless the flatbed is in use and blHideOnFlatbed is
    // set. The last case shows that a listed meter is shown even with that flag.
    bool blEnabledItem, blListed, blHideOnFlatbed;
    EDBACCESS edbaccess;
  } acase[] = {
      {1, true, true, false, DB_ACCESS_READWRITE},  {1, true, false, false, DB_ACCESS_HIDDEN},
      {1, false, false, true, DB_ACCESS_READWRITE}, {2, false, false, true, DB_ACCESS_HIDDEN},
      {2, false, false, false, DB_ACCESS_READWRITE}, {2, true, true, true, DB_ACCESS_READWRITE},
  };
  for (const Case& c : acase) {
    pFirmware->SetCurrentLongSimple(c.iFirmware);
    const EDBCONFIGTARGET e = c.iFirmware == 2 ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
    // The cases share one database, so the entries of the case before are removed from both sides
    // first.
    for (EDBCONFIGTARGET t : {DB_CONFIGTARGET_ADF, DB_CONFIGTARGET_FLATBED}) {
      db->ConfigDelete("metertypeenabled", t);
      db->ConfigEnumDelete("metertype", "roller", t);
    }
    // Set for the side in use only, so reading the other side would give the wrong access.
    if (c.blEnabledItem) db->ConfigAdd("metertypeenabled", e);
    if (c.blListed) db->ConfigEnumAdd("metertype", "roller", e);
    EXPECT_EQ(db->SetAccessMeters(p, "roller", c.blHideOnFlatbed), OS_STS_SUCCESS);
    EXPECT_EQ(p->GetAccess(), c.edbaccess) << c.iFirmware << c.blEnabledItem << c.blListed << c.blHideOnFlatbed;
  }
  // Back to the feeder, because the last case left the flatbed in use and "lamp" is configured for
  // the feeder only.
  pFirmware->SetCurrentLongSimple(1);
  db->ConfigEnumAdd("diagnostictype", "lamp", DB_CONFIGTARGET_ADF);
  db->SetAccessDiag(p, "lamp");
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  db->SetAccessDiag(p, "motor");
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_HIDDEN);
}

TEST(DbConfigAccess, EdgeFillFollowsTheConfiguredFill) {
  DbTestDatabase db;
  CDbRange* pBottom = MakeRange(DB_ID_IMAGEEDGEBOTTOM, DB_BIN_BITONAL_FRONT, 0, 0, 40800, 12);
  CDbRange* pTop = MakeRange(DB_ID_IMAGEEDGETOP, DB_BIN_BITONAL_FRONT, 0, 0, 40800, 12);
  // Without an object the answer is undefined access, not a failure.
  EXPECT_EQ(db->FixAccessEdgeFill(nullptr), DB_ACCESS_UNDEFINED);
  // No "edgefill" configured: unchanged.
  EXPECT_EQ(db->FixAccessEdgeFill(pBottom), DB_ACCESS_READWRITE);
  db->ConfigEnumAdd("edgefill", "none", DB_CONFIGTARGET_COMMON);
  CDbEnum* pFill = MakeEnum(DB_ID_IMAGEEDGEFILL, DB_BIN_BITONAL_FRONT, {1, 2, 3}, 1);
  // The top edge has to be asked before the bottom one: it keeps its access while the fill setting
  // exists, and the bottom edge's call below takes that setting away.
  EXPECT_EQ(db->FixAccessEdgeFill(pTop), DB_ACCESS_READWRITE);
  // Only "none" configured: the fill and the bottom edge go.
  EXPECT_EQ(db->FixAccessEdgeFill(pBottom), DB_ACCESS_UNDEFINED);
  // A side effect of the call for the bottom edge: it removes the access of the fill setting too,
  // and this is what the next call for the top edge depends on.
  EXPECT_EQ(pFill->GetAccess(), DB_ACCESS_UNDEFINED);
  // The fill gone: so does every edge.
  EXPECT_EQ(db->FixAccessEdgeFill(pTop), DB_ACCESS_UNDEFINED);
  EXPECT_EQ(pTop->GetAccess(), DB_ACCESS_UNDEFINED);
}

TEST(DbConfigAccess, MultipleColourEcdoEntries) {
  DbTestDatabase db;
  // Writes straight into the database's own header table, so the entries have to follow its rules,
  // including the empty name that ends it.
  DbEcdoHeader* p = (DbEcdoHeader*)db->DeviceGetEcdoHeader();
  p[0] = DbEcdoHeader{3, "Red", "Red", "", "normalformdata"};
  p[1] = DbEcdoHeader{4, "Multi", "Multi", "", ""};
  // The + 1 copies the terminating zero along with the name.
  memcpy(p[1].szAlgorithm, DB_ECDO_ALGORITHM_MULTIPLECOLOR, strlen(DB_ECDO_ALGORITHM_MULTIPLECOLOR) + 1);
  // The same number 4 again with another algorithm: one matching entry is enough, and the later
  // one does not cancel it.
  p[2] = DbEcdoHeader{4, "Again", "Again", "", "normalformdata"};
  p[3] = DbEcdoHeader{5, "", "", "", ""};
  // Entry 5 has the multiple colour algorithm but an empty name, so only the end of the table can
  // keep it from counting.
  memcpy(p[3].szAlgorithm, DB_ECDO_ALGORITHM_MULTIPLECOLOR, strlen(DB_ECDO_ALGORITHM_MULTIPLECOLOR) + 1);
  EXPECT_EQ(db->IsEcdoMultipleColor(4), 1);
  EXPECT_EQ(db->IsEcdoMultipleColor(3), 0);
  // Behind the end of the table (an empty name) nothing counts.
  EXPECT_EQ(db->IsEcdoMultipleColor(5), 0);
  // ReloadEcdo leaves no changed setting behind.
  MakeEnum(DB_ID_LANGUAGE, DB_BIN_MACHINE, {1}, 1);
  MakeEnum(DB_ID_ECDO, DB_BIN_BITONAL_FRONT, {2}, 2);
  db->ReloadEcdo();
  EXPECT_EQ(CDbDatum::GetModified(), nullptr);
}

// ---- The configuration dump ------------------------------------------------------------------------

TEST(DbConfigDump, NumbersAreWrittenWholeIn64Bits) {
  DbTestDatabase db(1);
  // Needs more than 32 bits: 0x123456789 is 4886718345, while its lower 32 bits alone would be
  // written as 591751049.
  db->ConfigSetNumber("bignumber", 0x123456789ull, DB_CONFIGTARGET_COMMON);
  db->ConfigDump();
  // The blanks on both sides make sure that the number stands alone and is not part of a longer
  // one.
  EXPECT_TRUE(db.Services().Log().Has(" 4886718345 "));
}
