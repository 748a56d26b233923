// The imprinter's print string and its fields on the printing model
// SIMPRINT1 (four segments of 40 with image addresses): the layout
// conversion, the device sequences, the checks that compose the printed
// lines, the date, time and index checks, and the image-address
// forwarders with the indexing format they move.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbstring.h"
#include "db_printmodel.h"
#include "db_rulesmodel.h"
#include "db_taskrecorder.h"

namespace {

constexpr EOSSTS REFUSED = DB_STS_REFUSED;

// The tests of this file take their settings from the machine bin with the first index 0, so the
// id alone is enough to name one.
CDbDatum* Slot(int a_iId) { return CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE); }
// A null pointer becomes an empty text, because building a std::string from null is undefined.
std::string Text(int a_iId) {
  const char* sz = Slot(a_iId)->GetCurrentStringNoCallback();
  return sz ? sz : "";
}

// Goes through the database's own store, so the checks run and their status comes back. Tests that
// must plant a text past those checks use SetCurrentStringSimple and then call FixCurrentAll
// themselves.
EOSSTS StoreText(PrintModel& a_m, int a_iId, const char* a_szText) {
  return a_m.db->SetCurrentString(Slot(a_iId), a_szText);
}

// The imprinter on, so that its settings are writable.
void PrinterOn(PrintModel& a_m) {
  // A failing ASSERT returns from this helper and not from the calling test, and it compiles only
  // in a function returning void.
  ASSERT_EQ(a_m.Store(DB_ID_PRINTERENABLED, DB_ID_PRINTERENABLED_ENUM_TRUE), DB_STS_SUCCESS);
}

// The level list cut to a_iLevels items.
void Levels(int a_iLevels) {
  // Items are taken off the end, so the first a_iLevels entries keep their places. A list that is
  // already short enough stays as it is.
  CDbEnum* p = rulesmodel::Enum(DB_ID_PRINTERIMAGEADDRESSLEVEL);
  while (p->GetCurrentItemCount() > a_iLevels) p->DeleteCurrentItem(p->GetCurrentItem(p->GetCurrentItemCount() - 1));
}

std::string Element(const std::string& a_strTask, const std::string& a_strName) {
  // The name must be followed directly by '>', so an opening tag with attributes is not found.
  const size_t sizetOpen = a_strTask.find("<" + a_strName + ">");
  if (sizetOpen == std::string::npos) return "<none>";
  // The 2 counts the '<' and the '>' around the name.
  size_t sizetText = sizetOpen + a_strName.size() + 2;
  size_t sizetEnd = a_strTask.find("</" + a_strName + ">", sizetText);
  std::string str = a_strTask.substr(sizetText, sizetEnd - sizetText);
  // The CDATA opening has 9 characters and its closing 3, hence 12 in all. A wrapped "Y#" is 14
  // characters long, and 14 - 12 leaves the 2 wanted.
  if (str.compare(0, 9, "<![CDATA[") == 0) str = str.substr(9, str.size() - 12);
  return str;
}

std::string SetConfig(PrintModel& a_m) {
  Recorder rec;
  EXPECT_EQ(a_m.db->MakeXmlAll(Recorder::Tapir, Recorder::Device, &rec), OS_STS_SUCCESS);
  EXPECT_TRUE(AllWellFormed(rec.vecDevice));
  const std::string* pstr = rec.Find("setconfig");
  return pstr ? *pstr : "";
}

}  // namespace

TEST(PrintString, AOneSegmentStringMovesToTheLastOfFourSegments) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  // Four segments of 40 make 160. This length decides what counts as a full string in the tests
  // below.
  ASSERT_EQ(Slot(DB_ID_PRINTERWRITESEQUENCESTRING)->GetSizetMaxString(), 160u);
  PrinterOn(m);
  Levels(4);
  // 4 + 36 characters fill exactly one segment of 40.
  const std::string str40 = "1Y2T" + std::string(36, '#');
  ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, str40.c_str()), DB_STS_SUCCESS);
  // The text lands at positions 121 to 160, and the three segments before it are filled with 'Z':
  // 3 x 40 = 120.
  EXPECT_EQ(Text(DB_ID_PRINTERWRITESEQUENCESTRING), std::string(120, 'Z') + str40);
  // A string of exactly the maximum is never converted.
  const std::string str160 = std::string(120, 'Z') + "1" + std::string(39, '#');
  // 120 + 1 + 39 is 160 characters, so there is no room left to move anything and the text is
  // stored as given.
  ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, str160.c_str()), DB_STS_SUCCESS);
  EXPECT_EQ(Text(DB_ID_PRINTERWRITESEQUENCESTRING), str160);
}

TEST(PrintString, TheDeviceSequencesFollowTheLevel) {
  const struct {
    int iLevel;
    const char *sz1, *sz2, *sz3;
  } acase[] = {
      {DB_ID_PRINTERIMAGEADDRESSLEVEL_ENUM_LEVEL1, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "Y#T#S#1#2#", ""},
      {DB_ID_PRINTERIMAGEADDRESSLEVEL_ENUM_ALLLEVELS, "", "", ""},  // letters 121 to 160: none
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iLevel);
    // A new model for each row keeps the string and level of one row out of the next.
    PrintModel m;
    ASSERT_TRUE(m.blOk);
    PrinterOn(m);
    // 40 + 10 = 50 characters is more than one segment, so the string is not moved to the last
    // segment as a text of 40 would be; the check after the store confirms it.
    const std::string str50 = std::string(40, 'Z') + "Y#T#S#1#2#";
    ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, str50.c_str()), DB_STS_SUCCESS);
    ASSERT_EQ(Text(DB_ID_PRINTERWRITESEQUENCESTRING), str50);
    // The level is set without running the rules, so the string stays the 50 characters just
    // checked and the result depends on the sending alone.
    Slot(DB_ID_PRINTERIMAGEADDRESSLEVEL)->SetCurrentLongSimple(c.iLevel);
    const std::string strTask = SetConfig(m);
    EXPECT_EQ(Element(strTask, "printerwritesequence1"), c.sz1);
    EXPECT_EQ(Element(strTask, "printerwritesequence2"), c.sz2);
    EXPECT_EQ(Element(strTask, "printerwritesequence3"), c.sz3);
  }
}

TEST(PrintString, TheChecksThatComposeThePrintedLines) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  PrinterOn(m);
  const std::string str41(41, 'Z');
  char szClient[200];
  // The text is copied into a local buffer because the temporary std::string ends with this
  // statement, while the table keeps a pointer to the text. 161 characters and the terminator fit
  // in the 200 bytes.
  snprintf(szClient, sizeof szClient, "%s", std::string(161, 'Z').c_str());
  const struct {
    const char* szText;
    EOSSTS eossts;
    const char* szError;
  } acase[] = {
      {"t y", DB_STS_SUCCESS, ""},       // lower case is the time and the date
      {"1Q", REFUSED, ""},               // not a code letter
      {szClient, DB_STS_SUCCESS, ""},    // over the maximum: checked as its first 160
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szText);
    // The last error outlives a call, so it is cleared before the check; otherwise a message from
    // an earlier step could be taken for this one.
    m.db->SetLastPrinterError(nullptr);
    // Validate is called directly, which tests the check without storing the text. The cast is
    // needed because Slot returns the base type.
    EXPECT_EQ(static_cast<CDbString*>(Slot(DB_ID_PRINTERWRITESEQUENCESTRING))->Validate(DB_ID_WINDOW_ENUM_BASE, c.szText), c.eossts);
    // An empty szError stands for no message at all. The rows shown all expect that, so the bad
    // letter in "1Q" is reported by the status and leaves no printer message.
    EXPECT_STREQ(m.db->GetLastPrinterError(), c.szError[0] ? m.db->LabelGet(c.szError, "???", -1) : "");
  }
  EXPECT_EQ(strlen(szClient), 161u);  // the caller's text is untouched
  // A message too long for a printed line (40) refuses the message.
  ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, (std::string(120, 'Z') + "1").c_str()), DB_STS_SUCCESS);
  m.db->SetLastPrinterError(nullptr);
  // The message is exactly 40 letters. The string prints it once through its single '1', which
  // just fills a line and is accepted.
  EXPECT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCEMESSAGE1, "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ"), DB_STS_SUCCESS);
  // A second '1' prints the message twice, 2 x 40 = 80 characters, so this time the string is
  // refused and, unlike a bad letter, it leaves a message.
  EXPECT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, (std::string(120, 'Z') + "11").c_str()), REFUSED);
  EXPECT_STRNE(m.db->GetLastPrinterError(), "");
}

// A text over the maximum (160) is cut to its first 160 characters, which
// are checked and stored; what lay past them is never looked at.
TEST(PrintString, AnOverLongStringIsCutToTheMaximumAndStored) {
  // 120 + 4 + 36 = 160 characters, the longest text that needs no cut.
  const std::string str160 = std::string(120, 'Z') + "1Y2T" + std::string(36, '#');
  const struct {
    std::string strText;
    EOSSTS eossts;
    std::string strStored;
  } acase[] = {
      {str160 + std::string(40, 'Q'), DB_STS_SUCCESS, str160},               // not code letters, cut away
      {str160 + "\xc3\xa9\xc3\xa9", DB_STS_SUCCESS, str160},                 // cut before a two-byte character
      {"Q" + std::string(200, 'Z'), REFUSED, str160},                        // the first 160 hold a bad letter
      {std::string(5000, 'Z'), DB_STS_SUCCESS, std::string(160, 'Z')},
  };
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  PrinterOn(m);
  // Stored beforehand so that the string has a known value before the first over-long text
  // arrives.
  ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, str160.c_str()), DB_STS_SUCCESS);
  // The rows share one model and their order matters. The refused third row expects the text that
  // the second row left, which shows that a refusal does not touch the stored value.
  for (const auto& c : acase) {
    // The traced value is the length, which tells the rows apart: 200, 164, 201 and 5000 bytes.
    SCOPED_TRACE(c.strText.size());
    EXPECT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, c.strText.c_str()), c.eossts);
    EXPECT_EQ(Text(DB_ID_PRINTERWRITESEQUENCESTRING), c.strStored);
  }
}

// The status separates the two kinds of failure: a setting that may not be changed gives
// DB_STS_NOTMODIFIABLE, while a text that fails its check gives DB_STS_REFUSED.
TEST(PrintString, ANotModifiableStringIsRefusedFirst) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  // The imprinter is off: the string is disabled.
  EXPECT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, "1"), DB_STS_NOTMODIFIABLE);
}

TEST(PrintString, WithoutImageAddressesOneSegmentOf40) {
  // The edit removes both "none" and "imageaddress" from the indexing formats, which leaves the
  // model without image-address rules; a test further down asserts that GetDbIa is null for the
  // same edit.
  PrintModel m([](CDatabase& a_db) {
    a_db.ConfigEnumDelete("indexingformat", "none", DB_CONFIGTARGET_COMMON);
    a_db.ConfigEnumDelete("indexingformat", "imageaddress", DB_CONFIGTARGET_COMMON);
  });
  ASSERT_TRUE(m.blOk);
  Slot(DB_ID_IMAGEADDRESS)->SetAccess(DB_ACCESS_UNDEFINED);
  ASSERT_EQ(Slot(DB_ID_PRINTERWRITESEQUENCESTRING)->GetSizetMaxString(), 40u);
  const struct {
    std::string strStored, strAfter;
  } acase[] = {
      {std::string(120, 'Z') + "1" + std::string(39, '#'), "1" + std::string(39, '#')},
      {std::string(120, 'Z') + "1B" + std::string(38, '#'), std::string(40, 'Z')},
  };
  for (const auto& c : acase) {
    // The maximum is raised to 160 just long enough to plant an old, long string and is then put
    // back to 40. FixCurrentAll thus meets a stored text that is longer than its maximum.
    Slot(DB_ID_PRINTERWRITESEQUENCESTRING)->SetSizetMaxString(160);
    Slot(DB_ID_PRINTERWRITESEQUENCESTRING)->SetCurrentStringSimple(c.strStored.c_str());
    Slot(DB_ID_PRINTERWRITESEQUENCESTRING)->SetSizetMaxString(40);
    m.db->FixCurrentAll(Slot(DB_ID_PRINTERWRITESEQUENCESTRING));
    // In the first row the last 40 of the 160 characters survive as the one segment. In the second
    // row the segment holds a 'B', an image-address field, so the whole string is replaced by 40
    // 'Z'.
    EXPECT_EQ(Text(DB_ID_PRINTERWRITESEQUENCESTRING), c.strAfter);
  }
  EXPECT_TRUE(m.Logged("Printer string has IA fields, so it has been cleared"));
  // A cleared string is still sent, as 40 'Z' and not as an empty element.
  EXPECT_EQ(Element(SetConfig(m), "printerwritesequence1"), std::string(40, 'Z'));
}

// A date needs ten characters with slashes in the fifth and eighth places, and a day that exists:
// 2000 is a leap year because 400 divides it, 1900 is not. "2024/0/229" has the right length and
// the right characters but a slash in the wrong place. A time needs five characters with the colon
// third and ends at 23:59. An empty text is accepted for both.
TEST(PrinterFields, TheDateAndTheTimeChecks) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  PrinterOn(m);
  const struct {
    int iId;
    const char* szText;
    EOSSTS eossts;
  } acase[] = {
      {DB_ID_PRINTERDATE, "2024/02/29", DB_STS_SUCCESS}, {DB_ID_PRINTERDATE, "2023/02/29", REFUSED},
      {DB_ID_PRINTERDATE, "2000/02/29", DB_STS_SUCCESS}, {DB_ID_PRINTERDATE, "1900/02/29", REFUSED},
      {DB_ID_PRINTERDATE, "2024-02-29", REFUSED},        {DB_ID_PRINTERDATE, "2024/0/229", REFUSED},
      {DB_ID_PRINTERDATE, "2024022900", REFUSED},        {DB_ID_PRINTERDATE, "2024/13/01", REFUSED},
      {DB_ID_PRINTERDATE, "", DB_STS_SUCCESS},           {DB_ID_PRINTERTIME, "23:59", DB_STS_SUCCESS},
      {DB_ID_PRINTERTIME, "24:00", REFUSED},             {DB_ID_PRINTERTIME, "12:60", REFUSED},
      {DB_ID_PRINTERTIME, "12345", REFUSED},             {DB_ID_PRINTERTIME, "1:234", REFUSED},
      {DB_ID_PRINTERTIME, "", DB_STS_SUCCESS},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szText);
    EXPECT_EQ(StoreText(m, c.iId, c.szText), c.eossts);
  }
}

TEST(PrinterFields, TheIndexMustFitItsDigitsWhilePrinting) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  // No printing: only the range decides.
  Slot(DB_ID_PRINTERINDEXDIGITS)->SetCurrentLongSimple(4);
  // 12345 has five digits against the four allowed, yet it is stored because the imprinter is
  // still off.
  EXPECT_EQ(m.Store(DB_ID_PRINTERINDEX, 12345), DB_STS_SUCCESS);
  PrinterOn(m);
  EXPECT_EQ(Slot(DB_ID_PRINTERINDEX)->GetCurrentLongNoCallback(), 0);  // the imprinter's switch checked it
  m.db->SetLastPrinterError(nullptr);
  // The same store that succeeded before the switch now fails, and the message names the digits as
  // the reason.
  EXPECT_EQ(m.Store(DB_ID_PRINTERINDEX, 12345), REFUSED);
  EXPECT_STREQ(m.db->GetLastPrinterError(), m.db->LabelGet("E_EXCEEDSMAXIMUMDIGITS", "???", -1));
  // The value the index is reset to is held to the same number of digits as the index itself.
  EXPECT_EQ(m.Store(DB_ID_PRINTERINDEXRESETVALUE, 12345), REFUSED);
  // The digits go up first so that 12345 fits. Taking them back to 4 is not refused; the index
  // that no longer fits is set to 0 instead.
  ASSERT_EQ(m.Store(DB_ID_PRINTERINDEXDIGITS, 5), DB_STS_SUCCESS);
  ASSERT_EQ(m.Store(DB_ID_PRINTERINDEX, 12345), DB_STS_SUCCESS);
  ASSERT_EQ(m.Store(DB_ID_PRINTERINDEXDIGITS, 4), DB_STS_SUCCESS);
  EXPECT_EQ(Slot(DB_ID_PRINTERINDEX)->GetCurrentLongNoCallback(), 0);
}

TEST(PrinterFields, AFieldThatWouldMakeALineTooLongIsRefused) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  PrinterOn(m);
  // The date format decides how many characters a 'Y' prints, and DDD prints 3. It is set first so
  // that the string stored below is still short enough.
  ASSERT_EQ(m.Store(DB_ID_PRINTERDATEFORMAT, DB_ID_PRINTERDATEFORMAT_ENUM_DDD), DB_STS_SUCCESS);
  ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCEMESSAGE1, "ABCDEFGHIJABCDEFGHIJ"), DB_STS_SUCCESS);
  ASSERT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCESTRING, (std::string(120, 'Z') + "YYYYY1").c_str()),
            DB_STS_SUCCESS);  // 5 x 3 + 20 letters
  // That would be 70 characters against a limit of 40. The check therefore also runs when a field
  // changes while the string itself stays the same.
  EXPECT_EQ(m.Store(DB_ID_PRINTERDATEFORMAT, DB_ID_PRINTERDATEFORMAT_ENUM_MMDDYYYY), REFUSED);  // 5 x 10 + 20
  EXPECT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCEMESSAGE1, "ABCDEFGHIJABCDEFGHIJABCDE"), DB_STS_SUCCESS);  // 40
  // The refused message is not stored, so the 25 letters from the store before it stay in force
  // for the steps below.
  EXPECT_EQ(StoreText(m, DB_ID_PRINTERWRITESEQUENCEMESSAGE1, "ABCDEFGHIJABCDEFGHIJABCDEF"), REFUSED);      // 41
  // A forced store with SkipIAValidation accepts.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION, "1");
  CDbDatum::SetDbState(DB_STATE_FORCEDRIVER);
  // The line would now be 5 x 10 + 25 = 75 characters, far over 40, and is accepted because of the
  // configuration entry and the database state together.
  EXPECT_EQ(m.Store(DB_ID_PRINTERDATEFORMAT, DB_ID_PRINTERDATEFORMAT_ENUM_MMDDYYYY), DB_STS_SUCCESS);
  // The state and the configuration are global, so both are put back; tests that run later in the
  // same process would otherwise inherit them.
  CDbDatum::ClearDbState(DB_STATE_FORCEDRIVER);
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION, "0");
}

TEST(PrinterFields, IncrementAndResetExcludeEachOtherAndTheLegacyDates) {
  PrintModel m(WithoutEnum("printerdateformat"));
  ASSERT_TRUE(m.blOk);
  PrinterOn(m);
  // Comparing vectors checks the order of the items as well as their presence.
  EXPECT_EQ(rulesmodel::Items(DB_ID_PRINTERDATEFORMAT),
            (std::vector<int>{DB_ID_PRINTERDATEFORMAT_ENUM_DDMMYYYY, DB_ID_PRINTERDATEFORMAT_ENUM_MMDDYYYY,
                              DB_ID_PRINTERDATEFORMAT_ENUM_YYYYMMDD, DB_ID_PRINTERDATEFORMAT_ENUM_DDD,
                              DB_ID_PRINTERDATEFORMAT_ENUM_YYYYDDD}));
  ASSERT_EQ(m.Store(DB_ID_PRINTERINDEXINCREMENT, DB_ID_PRINTERINDEXINCREMENT_ENUM_PATCHTRANSFER), DB_STS_SUCCESS);
  // Neither store is refused: the later one wins and moves the other setting off patch transfer.
  // Here the increment falls back to every sheet; in the opposite order, below, the reset falls
  // back to never.
  ASSERT_EQ(m.Store(DB_ID_PRINTERINDEXRESET, DB_ID_PRINTERINDEXRESET_ENUM_PATCHTRANSFER), DB_STS_SUCCESS);
  EXPECT_EQ(Slot(DB_ID_PRINTERINDEXINCREMENT)->GetCurrentLongNoCallback(), DB_ID_PRINTERINDEXINCREMENT_ENUM_EVERYSHEET);
  ASSERT_EQ(m.Store(DB_ID_PRINTERINDEXINCREMENT, DB_ID_PRINTERINDEXINCREMENT_ENUM_PATCHTRANSFER), DB_STS_SUCCESS);
  EXPECT_EQ(Slot(DB_ID_PRINTERINDEXRESET)->GetCurrentLongNoCallback(), DB_ID_PRINTERINDEXRESET_ENUM_NEVER);
}

TEST(ImageAddress, WithoutImageAddressRulesTheForwardersFallBack) {
  PrintModel m([](CDatabase& a_db) {
    a_db.ConfigEnumDelete("indexingformat", "none", DB_CONFIGTARGET_COMMON);
    a_db.ConfigEnumDelete("indexingformat", "imageaddress", DB_CONFIGTARGET_COMMON);
  });
  ASSERT_TRUE(m.blOk);
  // Everything below depends on this null pointer: there is no rules object for the forwarders to
  // pass their calls to.
  ASSERT_EQ(m.db->GetDbIa(), nullptr);
  for (int iId : {DB_ID_BATCHLEVEL, DB_ID_IMAGEADDRESS, DB_ID_IMAGEADDRESS_A, DB_ID_PATCHHEAD1,
                  DB_ID_PATCHCODEDETECTIONENABLED, DB_ID_LEVELTOFOLLOW1, DB_ID_PATCHTRANSFER,
                  DB_ID_PRINTERIMAGEADDRESSLEVEL})
    EXPECT_EQ((int)Slot(iId)->GetAccess(), 0) << iId;
  // Even 99 is accepted, because without the rules object no image-address rule can refuse it.
  EXPECT_EQ(static_cast<CDbEnum*>(Slot(DB_ID_BATCHLEVEL))->Validate(DB_ID_WINDOW_ENUM_BASE, 99), DB_STS_SUCCESS);
  Slot(DB_ID_PATCHHEAD1)->SetAccess(DB_ACCESS_READWRITE);  // even when reached, it writes nothing
  EXPECT_EQ(Element(SetConfig(m), "patchhead1"), "<none>");
}

TEST(ImageAddress, ImageAddressSettingsTurnTheIndexingFormat) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  ASSERT_NE(m.db->GetDbIa(), nullptr);
  CDbDatum* pFormat = Slot(DB_ID_INDEXINGFORMAT);
  // A format other than image address is planted first, so that a later change to it can be seen.
  pFormat->SetCurrentLongSimple(DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE);
  // A pass whose level kept its previous value changes nothing.
  Slot(DB_ID_LEVELTOFOLLOW2)->SetCurrentLongSimple(Slot(DB_ID_LEVELTOFOLLOW2)->GetPreviousLong());
  m.db->FixCurrentAll(Slot(DB_ID_LEVELTOFOLLOW2));
  EXPECT_EQ(pFormat->GetCurrentLongNoCallback(), DB_ID_INDEXINGFORMAT_ENUM_SINGLEPAGE);
  // A stored change from level 1 to level 2 (past the level's own check).
  ASSERT_EQ(Slot(DB_ID_LEVELTOFOLLOW2)->GetCurrentLongNoCallback(), DB_ID_LEVELTOFOLLOW2_ENUM_LEVEL1);
  // Unlike the step above, this leaves the current value different from the previous one, and that
  // difference is what makes the next pass turn the format.
  ASSERT_EQ(Slot(DB_ID_LEVELTOFOLLOW2)->ForceCurrentLong(DB_ID_LEVELTOFOLLOW2_ENUM_LEVEL2), DB_STS_SUCCESS);
  m.db->FixCurrentAll(Slot(DB_ID_LEVELTOFOLLOW2));
  EXPECT_EQ(pFormat->GetCurrentLongNoCallback(), DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS);
}

// A 'B' alone turns the format from none to image address. An 'E' in the same string prevents
// that: the format stays none and the refusal is logged.
TEST(ImageAddress, ThePrintStringTurnsTheIndexingFormatFromNone) {
  const struct {
    const char* szString;
    int iFormat;
  } acase[] = {{"1B", DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS}, {"1EB", DB_ID_INDEXINGFORMAT_ENUM_NONE}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szString);
    PrintModel m;
    ASSERT_TRUE(m.blOk);
    PrinterOn(m);
    Slot(DB_ID_INDEXINGFORMAT)->SetCurrentLongSimple(DB_ID_INDEXINGFORMAT_ENUM_NONE);
    // The string is planted past its own check, so the pass that follows has to deal with the
    // letters by itself.
    Slot(DB_ID_PRINTERWRITESEQUENCESTRING)->SetCurrentStringSimple((std::string(120, 'Z') + c.szString).c_str());
    m.db->FixCurrentAll(Slot(DB_ID_PRINTERWRITESEQUENCESTRING));
    EXPECT_EQ(Slot(DB_ID_INDEXINGFORMAT)->GetCurrentLongNoCallback(), c.iFormat);
    // The second argument is true just in the row that stays at none, so the test also demands
    // that the message is absent when the format was turned.
    EXPECT_EQ(m.Logged("'E' and 'F' are not allowed in Print string for Indexing Format 'None'"),
              c.iFormat == DB_ID_INDEXINGFORMAT_ENUM_NONE);
  }
}

TEST(ImageAddress, ForcedPatchDetectionStartsAtOne) {
  // Declared outside the edit so that the keys are still there when the rest of the model is built
  // and while the checks run.
  std::unique_ptr<DbDriverKeys> keys;
  PrintModel m([&](CDatabase&) {
    // The keys are created inside the edit, which runs while the model is being configured, so
    // they are in place before the patch detection gets its default.
    keys.reset(new DbDriverKeys);
    keys->Set(1023, "1");
  });
  ASSERT_TRUE(m.blOk);
  EXPECT_EQ(Slot(DB_ID_PATCHCODEDETECTIONENABLED)->GetDefaultLong(), 1);
  EXPECT_EQ(Slot(DB_ID_PATCHCODEDETECTIONENABLED)->GetCurrentLongNoCallback(), 1);
  // Ends the keys before the model. Left to the end of the scope they would outlive it, since
  // locals are destroyed in reverse order.
  keys.reset();
}
