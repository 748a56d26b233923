// The digital stamp settings on the printing model and on a model without
// stamps: the gates, access that follows the stamp switches, the template's
// normalisation and the stamp text check, the counter against its digits,
// the hex colours, the placement ranges and the stamp side.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_rulesmodel.h"
#include "db_stamptest.h"

namespace {

// Drives the stamp settings through the database and checks what the rules store, refuse, reset or
// disable. A test first configures the model, then turns on the switch its settings depend on, and
// only then stores. Values that a store would check first are put in place directly and followed
// by a rule pass. A refusal is looked at from three sides: the returned status, the log or last
// printer error, and the old value still being there.
constexpr int ON = DB_ID_STAMPTEXT_ENUM_ON;
constexpr int OFF = DB_ID_STAMPTEXT_ENUM_OFF;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;

int Access(int a_iId) { return (int)CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetAccess(); }
int Value(int a_iId) { return CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetCurrentLongNoCallback(); }

class Stamp : public DbStampTest {
 protected:
  // The last printer error as the label of a_szKey would give it.
  std::string PrinterError(const char* a_szKey) {
    // Copied before the next line replaces the error with that of a_szKey; no error reads as empty
    // text. On a match the key comes back, otherwise the error found, so a failing check prints
    // it. The key's error stays set afterwards, which is why tests clear the error before the
    // store they examine.
    const std::string strNow = m_db->GetLastPrinterError() ? m_db->GetLastPrinterError() : "";
    m_db->SetLastPrinterError(a_szKey);
    const std::string strKey = m_db->GetLastPrinterError() ? m_db->GetLastPrinterError() : "";
    return strNow == strKey ? a_szKey : strNow;
  }
  // Puts the value in without the checks of a store, then runs the rule pass with this setting as
  // the one that changed.
  void Pass(int a_iId, int a_iValue) {
    CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->SetCurrentLongSimple(a_iValue);
    m_db->FixCurrentAll(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE));
  }
};

}  // namespace

// ---- Gates and access --------------------------------------------------------------------------------------------

TEST(StampModels, WithoutTheStampKeyNoStampSettingIsThere) {
  DbTestDatabase db;
  ASSERT_TRUE(DbRulesConfigure(db.Db(), DbRulesModel()));
  db->FixAccessAll();
  // The loop counts through the ids, so it covers the stamp settings as long as they are numbered
  // in one run between these two.
  for (int iId = DB_ID_STAMPBORDER; iId <= DB_ID_STAMPTEXTTIMEFORMAT; iId++) EXPECT_EQ(Access(iId), 0) << iId;
}

TEST_F(Stamp, SwitchesDecideTheAccessOfWhatFollowsThem) {
  Configure();
  EXPECT_EQ(Access(DB_ID_STAMPTEXT), RW);
  // Nothing is stamped yet, so the counter is visible but not writable.
  EXPECT_EQ(Access(DB_ID_STAMPCOUNT), DB_ACCESS_READWRITEDISABLED);
  struct Case {
    int iSwitch;
    // Switches with fewer than three followers repeat one to fill the array.
    int aiFollower[3];
  } acase[] = {
      {DB_ID_STAMPTEXT, {DB_ID_STAMPTEXTTEMPLATE, DB_ID_STAMPTEXTMESSAGE6, DB_ID_STAMPTEXTCOLORHEX}},
      {DB_ID_STAMPBORDER, {DB_ID_STAMPBORDERCOLORHEX, DB_ID_STAMPBORDERTHICKNESS, DB_ID_STAMPBORDERTHICKNESS}},
      {DB_ID_STAMPGRAPHIC, {DB_ID_STAMPGRAPHICALIGNMENT, DB_ID_STAMPGRAPHICFILENAME, DB_ID_STAMPGRAPHICALIGNMENT}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iSwitch);
    for (int iId : c.aiFollower) EXPECT_EQ(Access(iId), DIS) << iId;
    // Read while the border is off. Switching on and off may change the access of the thickness
    // but must not change its value.
    const int iThickness = Value(DB_ID_STAMPBORDERTHICKNESS);
    // ON is the stamp text's constant but is stored in all three switches, so their enumerations
    // have to use the same number for on.
    ASSERT_EQ(Store(c.iSwitch, ON), DB_STS_SUCCESS);
    for (int iId : c.aiFollower) EXPECT_EQ(Access(iId), RW) << iId;
    // The counter counts while something is stamped (not a border alone).
    EXPECT_EQ(Access(DB_ID_STAMPCOUNT), c.iSwitch == DB_ID_STAMPBORDER ? DB_ACCESS_READWRITEDISABLED : RW);
    // Each case ends with its switch off, so the counter's access in the next one depends on that
    // case's switch alone.
    ASSERT_EQ(Store(c.iSwitch, OFF), DB_STS_SUCCESS);
    for (int iId : c.aiFollower) EXPECT_EQ(Access(iId), DIS) << iId;
    EXPECT_EQ(Value(DB_ID_STAMPBORDERTHICKNESS), iThickness);
  }
}

TEST_F(Stamp, ThePositionNeedsTheModelsRange) {
  // Only the horizontal position loses its maximum. It disappears, while the vertical position and
  // the opacity stay writable: one missing range does not take its neighbours away.
  Configure([](CDatabase& a_db) { a_db.ConfigDelete("stamppositionx_rangemax", DB_CONFIGTARGET_COMMON); });
  EXPECT_EQ(Access(DB_ID_STAMPPOSITIONX), 0);
  EXPECT_EQ(Access(DB_ID_STAMPPOSITIONY), RW);
  EXPECT_EQ(Access(DB_ID_STAMPOPACITY), RW);
  CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_STAMPPOSITIONY, DB_BIN_MACHINE));
  EXPECT_EQ(p->GetMax(), 39600);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 0);
}

// ---- The template and the stamp text check --------------------------------------------------------------------

TEST_F(Stamp, TheTemplateIsStoredUpperCaseWithTwoLineBreaksAtMost) {
  Configure();
  EXPECT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "1n2N3n4"), DB_STS_NOTMODIFIABLE);  // the stamp text is off
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, ON), DB_STS_SUCCESS);
  ASSERT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "1n2N3n4"), DB_STS_SUCCESS);
  // The letters are raised, the third line break is dropped so that 3 and 4 stand together, and a
  // Z follows the 4. The template 1N2N3, stored in the next test, gets no such addition.
  EXPECT_EQ(Text(DB_ID_STAMPTEXTTEMPLATE), "1N2N34Z");
  EXPECT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "1Q"), DB_STS_REFUSED);
  EXPECT_TRUE(Logged("Invalid Stamp Text template character found: Q"));
  // A refused template leaves the stored one as it was.
  EXPECT_EQ(Text(DB_ID_STAMPTEXTTEMPLATE), "1N2N34Z");
}

TEST_F(Stamp, MessagesMustFitTheirLine) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, ON), DB_STS_SUCCESS);
  // Each message has a line of its own here, so the three texts of 20 characters are accepted.
  ASSERT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "1N2N3"), DB_STS_SUCCESS);
  for (int iId : {DB_ID_STAMPTEXTMESSAGE1, DB_ID_STAMPTEXTMESSAGE2, DB_ID_STAMPTEXTMESSAGE3})
    ASSERT_EQ(StoreText(iId, std::string(20, 'a').c_str()), DB_STS_SUCCESS);
  m_db->SetLastPrinterError(nullptr);
  EXPECT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "123"), DB_STS_REFUSED);
  EXPECT_EQ(PrinterError("E_EXCEEDSMAXIMUM"), "E_EXCEEDSMAXIMUM");
  EXPECT_TRUE(Logged("Stamp Text string 0 exceeds maximum length 40."));
  EXPECT_EQ(Text(DB_ID_STAMPTEXTTEMPLATE), "1N2N3");
  // Text after the third line measures nothing.
  EXPECT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "1N2N3N123"), DB_STS_SUCCESS);
}

// ---- The counter -------------------------------------------------------------------------------------------------

TEST_F(Stamp, TheCountMustFitTheIndexDigitsWhileTheTextIsOn) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, ON), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_STAMPTEXTINDEXDIGITS, 3), DB_STS_SUCCESS);
  m_db->SetLastPrinterError(nullptr);
  // 1000 has four digits where three are allowed, and 999 just fits. Once the text is off the
  // limit no longer applies, and the same 1000 is stored.
  EXPECT_EQ(Store(DB_ID_STAMPCOUNT, 1000), DB_STS_REFUSED);
  EXPECT_EQ(PrinterError("E_EXCEEDSMAXIMUMDIGITS"), "E_EXCEEDSMAXIMUMDIGITS");
  EXPECT_TRUE(Logged("Length of Stamp Count exceeds the maximum number of digits"));
  EXPECT_EQ(Store(DB_ID_STAMPCOUNT, 999), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, OFF), DB_STS_SUCCESS);
  EXPECT_EQ(Store(DB_ID_STAMPCOUNT, 1000), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_STAMPCOUNT), 1000);
}

TEST_F(Stamp, FewerIndexDigitsThanTheCountResetTheCount) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, ON), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_STAMPCOUNT, 12345), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_STAMPTEXTINDEXDIGITS, 5), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_STAMPCOUNT), 12345);
  // Here the digits are what changes, so the store succeeds and the count gives way: 12345 fits
  // five digits but not four, and goes back to 0 instead of being cut.
  ASSERT_EQ(Store(DB_ID_STAMPTEXTINDEXDIGITS, 4), DB_STS_SUCCESS);
  EXPECT_EQ(Value(DB_ID_STAMPCOUNT), 0);
}

// A count whose stamp lines would not fit (texts a profile brought in) is
// refused, as the printer error the check leaves says.
TEST_F(Stamp, ACountWhoseLinesDoNotFitIsRefused) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, ON), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_STAMPTEXTINDEXDIGITS, 1), DB_STS_SUCCESS);
  ASSERT_EQ(StoreText(DB_ID_STAMPTEXTMESSAGE1, std::string(20, 'a').c_str()), DB_STS_SUCCESS);
  // One message and the count make 20 + 1 = 21 characters, within the limit of 40.
  ASSERT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "1S"), DB_STS_SUCCESS);
  EXPECT_EQ(StoreText(DB_ID_STAMPTEXTTEMPLATE, "11S"), DB_STS_REFUSED);  // 20 + 20 + 1 > 40
  EXPECT_EQ(Store(DB_ID_STAMPCOUNT, 5), DB_STS_SUCCESS);
  // As a profile load stores them, unchecked.
  CDbDatum::Slot(0, DB_ID_STAMPTEXTTEMPLATE, DB_BIN_MACHINE)->SetCurrentStringSimple("11S");
  m_db->SetLastPrinterError(nullptr);
  // 6 has one digit, as allowed, so the digit check cannot be the cause. The line of the template
  // set above measures 41 and refuses the count, which stays 5.
  EXPECT_EQ(Store(DB_ID_STAMPCOUNT, 6), DB_STS_REFUSED);
  EXPECT_EQ(PrinterError("E_EXCEEDSMAXIMUM"), "E_EXCEEDSMAXIMUM");
  EXPECT_EQ(Value(DB_ID_STAMPCOUNT), 5);
}

// ---- Colours -----------------------------------------------------------------------------------------------------

TEST_F(Stamp, HexColoursTakeOneToSixHexDigits) {
  Configure();
  // Both switches have to be on: the colours are disabled while their switch is off, and the texts
  // would not be what decides the result.
  ASSERT_EQ(Store(DB_ID_STAMPTEXT, ON), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_STAMPBORDER, ON), DB_STS_SUCCESS);
  // The bounds are one and six characters, so the empty text and the seven digits fail on length,
  // and G and the markup fail on their characters. Case does not matter, as a0B1c2 shows.
  const struct {
    const char* szText;
    EOSSTS eossts;
  } acase[] = {{"a0B1c2", DB_STS_SUCCESS}, {"F", DB_STS_SUCCESS},  {"", DB_STS_FAIL},
               {"1234567", DB_STS_FAIL},   {"00000G", DB_STS_FAIL}, {"<x/>", DB_STS_FAIL}};
  for (int iId : {DB_ID_STAMPTEXTCOLORHEX, DB_ID_STAMPBORDERCOLORHEX})
    for (const auto& c : acase) {
      SCOPED_TRACE(c.szText);
      EXPECT_EQ(StoreText(iId, c.szText), c.eossts);
    }
  EXPECT_TRUE(Logged("Hex Color string must be between 1 and 6 characters in length...<1234567>"));
  EXPECT_TRUE(Logged("Invalid character in Hex Color string...<00000G>"));
}

// ---- Side --------------------------------------------------------------------------------------------------------

TEST_F(Stamp, AOneSidedDocumentMovesTheStampToItsSide) {
  Configure();
  const struct {
    int iDocument;
    int iSide;
  } acase[] = {{DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, DB_ID_STAMPSIDE_ENUM_REAR},
               {DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, DB_ID_STAMPSIDE_ENUM_BOTHSIDES},
               {DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, DB_ID_STAMPSIDE_ENUM_FRONT}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iDocument);
    // Each case starts from both sides, so the result comes from its own document and not from the
    // side the previous one left. For the two-sided document nothing has to move.
    CDbDatum::Slot(0, DB_ID_STAMPSIDE, DB_BIN_MACHINE)->SetCurrentLongSimple(DB_ID_STAMPSIDE_ENUM_BOTHSIDES);
    Pass(DB_ID_INPUTDOCUMENT, c.iDocument);
    EXPECT_EQ(Value(DB_ID_STAMPSIDE), c.iSide);
  }
}
