// The rules of the image format, compression, JPEG quality and pixel
// flavour settings on configured models: the formats and compressions a
// model offers, the window copies of the format, what a preview and a
// custom dropout learning scan are sent, group4 against jpeg across bins,
// the access of the quality and of the polarity codes, and the polarity
// sent under group4.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_cdbprofileitem.h"
#include "db_ruleinvariants.h"
#include "db_rules_image.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"
#include "os_coscfg.h"

using namespace rulesmodel;
using imagemodel::Sent;

namespace {

// Each test builds a database from a model description, puts settings into a chosen state and then
// reads back values, offered items, access or the text sent to the device. Settings change in two
// ways: a store through the database lets the rules react, while SetCurrentLongSimple changes a
// value without them, so a test can run one pass or one send on a state of its own making. The
// datums are reached through static CDbDatum calls and the load and learn states are static too,
// so a state that is set has to be cleared before later steps. The configuration object g_poscfg
// is likewise shared and must be prepared before the model is configured.
constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int BW = DB_ID_IMAGEFORMAT_ENUM_BW;
constexpr int GRAY = DB_ID_IMAGEFORMAT_ENUM_GRAY_8;
constexpr int RGB = DB_ID_IMAGEFORMAT_ENUM_RGB_24;
constexpr int NONE = DB_ID_COMPRESSION_ENUM_NONE;
constexpr int PACKBITS = DB_ID_COMPRESSION_ENUM_PACKBITS;
constexpr int G4 = DB_ID_COMPRESSION_ENUM_GROUP4;
constexpr int JPEG = DB_ID_COMPRESSION_ENUM_JPEG;
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;

// Walks the bins by counting up, so it relies on the four bin constants being consecutive. Element
// 0 is the bitonal front, then bitonal rear, colour front and colour rear, which is the order of
// the expected vectors in the tables below.
std::vector<int> Accesses(int a_iId) {
  std::vector<int> vec;
  for (int b = BF; b <= CR; b++) vec.push_back(Access(a_iId, b));
  return vec;
}

class ImageFormat : public ::testing::Test {
 protected:
  // The ASSERT macros return without a value on failure, so this helper has to stay void. The load
  // status is checked first because configuring makes sense only on a database that loaded.
  void Configure(const DbImageModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbImageConfigure(m_db.Db(), a_model));
  }
  // Stores into window 0 through the database, so the settings that depend on this one are brought
  // up to date before it returns. Tests that must avoid those reactions call SetCurrentLongSimple
  // on the datum instead.
  EOSSTS Store(int a_iId, int a_iBin, int a_iValue) {
    return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, a_iBin), a_iValue, false);
  }
  std::string Invariants() { return DbRuleInvariants(m_db.Db(), DB_ID_COMPRESSION, DB_ID_PIXELFLAVORCODES); }
  // GoogleTest constructs the fixture anew for each test, so every test configures a database
  // object of its own.
  DbTestDatabase m_db;
};

// ---- Models ----------------------------------------------------------------------------------------------------

TEST(ImageFormatModels, TheModelDecidesTheFormatsAndWhetherItCompresses) {
  struct Case {
    const char* szWhat;
    DbImageModel model;
    const char* szScanBridge;
    std::vector<int> vecBitonal, vecColour;  // IMAGEFORMAT items of bins 2 and 4
    std::vector<int> vecCompression;         // COMPRESSION items of bin 4; none: more than none
    std::vector<int> vecJpegAccess;          // JPEGQUALITY bins 2-5
  };
  DbImageModel nogray;
  // Replaces the model's format enumeration before the rules read it. Without gray_8 the colour
  // bins are left with rgb_24 alone, while the bitonal bins still offer bw.
  nogray.pfnEdit = [](CDatabase& a_db) { imagemodel::SetEnum(a_db, "imageformat", {"bw", "rgb_24"}); };
  const Case acase[] = {
      {"SIMDUPLEX1", {}, nullptr, {BW}, {GRAY, RGB}, {}, {DIS, DIS, DIS, DIS}},
      {"no gray_8", nogray, nullptr, {BW}, {RGB}, {}, {DIS, DIS, DIS, DIS}},
      {"compression not allowed",
       imagemodel::NoCompression(),
       nullptr,
       {BW},
       {GRAY, RGB},
       {NONE},
       {DIS, DIS, DIS, DIS}},
      {"a scan bridge", {}, "1", {BW}, {GRAY, RGB}, {NONE}, {DIS, DIS, DIS, DIS}},
      {"scan bridge 0", {}, "0", {BW}, {GRAY, RGB}, {}, {DIS, DIS, DIS, DIS}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // A database is configured once per case here, which is why this test does not use the fixture
    // and its single database.
    DbTestDatabase db;
    // The version has to be in place before DbImageConfigure, because the compression list is
    // settled there: with "1" the colour front offers nothing but none, with "0" it offers the
    // same choice as with no version given.
    if (c.szScanBridge) g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION, c.szScanBridge);
    ASSERT_TRUE(DbImageConfigure(db.Db(), c.model));
    EXPECT_EQ(Items(DB_ID_IMAGEFORMAT, BF), c.vecBitonal);
    EXPECT_EQ(Items(DB_ID_IMAGEFORMAT, CF), c.vecColour);
    // An empty expected list does not mean that no items are offered. It marks a model that
    // compresses, for which more than two entries are required without fixing which ones they are.
    if (c.vecCompression.empty())
      EXPECT_GT(Items(DB_ID_COMPRESSION, CF).size(), 2u);
    else
      EXPECT_EQ(Items(DB_ID_COMPRESSION, CF), c.vecCompression);
    // Holds for every case: even a model that can compress starts uncompressed, which is also why
    // the quality is expected disabled in all four bins.
    EXPECT_EQ(Value(DB_ID_COMPRESSION, CF), NONE);
    EXPECT_EQ(Accesses(DB_ID_JPEGQUALITY), c.vecJpegAccess);
    // Written back for the cases that set nothing as well, so a later case does not start with the
    // bridge version of an earlier one.
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION, "");
    EXPECT_EQ(DbRuleInvariants(db.Db(), DB_ID_COMPRESSION, DB_ID_PIXELFLAVORCODES), "");
  }
}

// ---- Window copies ---------------------------------------------------------------------------------------------

// The copies start with window 0's format; a change reaches the copies of
// its own bin only.
TEST_F(ImageFormat, AChangedFormatReachesOnlyItsOwnBinsWindowCopies) {
  DbImageModel model;
  model.rules.iWindows = 3;
  Configure(model);
  // Reads windows 1 and 2 directly and without the callback, so the result is what is stored
  // there. Window 0 is left out because it is the source of the copying.
  auto Copies = [](int a_iBin) {
    return std::vector<int>{CDbDatum::Slot(1, DB_ID_IMAGEFORMAT, a_iBin)->GetCurrentLongNoCallback(),
                            CDbDatum::Slot(2, DB_ID_IMAGEFORMAT, a_iBin)->GetCurrentLongNoCallback()};
  };
  EXPECT_EQ(Copies(BF), (std::vector<int>{BW, BW}));
  EXPECT_EQ(Copies(CF), (std::vector<int>{RGB, RGB}));
  EXPECT_EQ(Copies(CR), (std::vector<int>{RGB, RGB}));
  ASSERT_EQ(Store(DB_ID_IMAGEFORMAT, CF, GRAY), DB_STS_SUCCESS);
  EXPECT_EQ(Copies(CF), (std::vector<int>{GRAY, GRAY}));
  EXPECT_EQ(Copies(BF), (std::vector<int>{BW, BW}));
  EXPECT_EQ(Copies(BR), (std::vector<int>{BW, BW}));
  EXPECT_EQ(Copies(CR), (std::vector<int>{RGB, RGB}));
  // A window's own format is its own: a store there leaves the others.
  ASSERT_EQ(m_db->SetCurrentLong(CDbDatum::Slot(1, DB_ID_IMAGEFORMAT, CR), GRAY, false), DB_STS_SUCCESS);
  EXPECT_EQ(Copies(CR), (std::vector<int>{GRAY, RGB}));
  EXPECT_EQ(Value(DB_ID_IMAGEFORMAT, CR), RGB);
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_IMAGEFORMAT, DB_ID_IMAGEFORMAT), "");
}

// A profile's replay runs window 0's pass before the windows': the formats
// the profile gave the windows stay theirs.
TEST_F(ImageFormat, AProfileReplayKeepsTheWindowsOwnFormats) {
  DbImageModel model;
  model.rules.iWindows = 3;
  Configure(model);
  // The three windows now hold three different formats: rgb_24 in window 0, gray_8 in window 1 and
  // bw in window 2. A copy made from window 0 during the replay would therefore show in either of
  // the others.
  CDbDatum::Slot(1, DB_ID_IMAGEFORMAT, CF)->SetCurrentLongSimple(GRAY);
  CDbDatum::Slot(2, DB_ID_IMAGEFORMAT, CF)->SetCurrentLongSimple(BW);
  CDbProfileItem item(&m_db.Db());
  // The loading state is what holds back the copying from window 0, so it has to surround the
  // whole replay. It must be cleared before the store further down, which expects the copying to
  // work again.
  CDbDatum::SetDbState(DB_STATE_LOADING);
  item.FixCurrentAccessAll();
  CDbDatum::ClearDbState(DB_STATE_LOADING);
  EXPECT_EQ(CDbDatum::Slot(1, DB_ID_IMAGEFORMAT, CF)->GetCurrentLongNoCallback(), GRAY);
  EXPECT_EQ(CDbDatum::Slot(2, DB_ID_IMAGEFORMAT, CF)->GetCurrentLongNoCallback(), BW);
  EXPECT_EQ(Value(DB_ID_IMAGEFORMAT, CF), RGB);
  // Outside a load a change of window 0 still reaches them.
  ASSERT_EQ(Store(DB_ID_IMAGEFORMAT, CF, GRAY), DB_STS_SUCCESS);
  EXPECT_EQ(CDbDatum::Slot(2, DB_ID_IMAGEFORMAT, CF)->GetCurrentLongNoCallback(), GRAY);
}

// ---- Device configuration --------------------------------------------------------------------------------------

TEST_F(ImageFormat, LearningADropoutWithoutANameIsSentFullColour) {
  Configure({});
  // Points into the database's own settings block, so what the loop writes through it is what the
  // send looks at.
  char* pEcdo = (char*)m_db->GetEcdoCustomSettings();
  ASSERT_NE(pEcdo, nullptr);
  struct Case {
    bool blLearning;
    const char* szName;
    int iValue;
    const char* szSent;
  };
  // Full colour needs both conditions. Learning with "(none)" turns gray_8 and even bw into
  // rgb_24; without learning, or with a real name such as "Zeta", the requested gray_8 goes out
  // unchanged.
  const Case acase[] = {
      {false, "(none)", GRAY, "gray_8"},
      {true, "(none)", GRAY, "rgb_24"},
      {true, "(none)", BW, "rgb_24"},
      {true, "Zeta", GRAY, "gray_8"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::string(c.szName) + (c.blLearning ? " learning" : ""));
    // The block is cleared before the name is written at byte 40, so nothing of the previous
    // case's settings is left in it.
    memset(pEcdo, 0, 1024);
    strcpy(pEcdo + 40, c.szName);
    if (c.blLearning) CDbDatum::SetDbState(DB_STATE_ECDOLEARN);
    EXPECT_EQ(Sent(CDbDatum::Slot(0, DB_ID_IMAGEFORMAT, CF), c.iValue, "imageformat"), c.szSent);
    // Cleared in every round, including those that did not set it, so the learning state cannot
    // carry over into the next case.
    CDbDatum::ClearDbState(DB_STATE_ECDOLEARN);
  }
}

TEST_F(ImageFormat, APreviewIsSentNoCompression) {
  Configure({});
  for (bool blPreview : {false, true}) {
    SCOPED_TRACE(blPreview);
    Enum(DB_ID_PREVIEWMODE)
        ->SetCurrentLongSimple(blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE : DB_ID_PREVIEWMODE_ENUM_FALSE);
    // The same jpeg value is requested in both rounds and only the preview mode differs. The round
    // without a preview shows that jpeg would be sent, so "none" in the other is due to the
    // preview.
    EXPECT_EQ(Sent(CDbDatum::Slot(0, DB_ID_COMPRESSION, CF), JPEG, "compressionmode"), blPreview ? "none" : "jpeg");
  }
}

// ---- Group4 and jpeg across bins -------------------------------------------------------------------------------

TEST_F(ImageFormat, Group4AndJpegAreOneChoiceAcrossBitonalAndColourBins) {
  Configure({});
  CDbEnum* pBitonal = Enum(DB_ID_COMPRESSION, BF);
  CDbEnum* pColour = Enum(DB_ID_COMPRESSION, CF);
  struct Compare {
    long lA, lB;
    bool blEqual;
  };
  // Compare answers 0 for equal. Group4 and jpeg count as equal in either order, because they are
  // the same choice expressed for a bitonal and for a colour bin; any other unlike pair in the
  // table stays different.
  const Compare acompare[] = {{G4, JPEG, true},  {JPEG, G4, true},        {G4, G4, true},
                              {G4, NONE, false}, {JPEG, PACKBITS, false}, {NONE, PACKBITS, false}};
  for (const Compare& c : acompare) {
    SCOPED_TRACE(std::to_string(c.lA) + " " + std::to_string(c.lB));
    EXPECT_EQ(pBitonal->Compare(c.lA, c.lB) == 0, c.blEqual);
  }
  struct Copy {
    CDbEnum* p;
    int iValue, iStored;
  };
  // Copy translates to the kind the receiving bin uses: group4 copied to a colour bin is stored as
  // jpeg, and jpeg copied to a bitonal bin as group4. None and packbits pass through unchanged.
  const Copy acopy[] = {{pColour, G4, JPEG},
                        {pColour, JPEG, JPEG},
                        {pColour, PACKBITS, PACKBITS},
                        {pBitonal, JPEG, G4},
                        {pBitonal, G4, G4},
                        {pBitonal, NONE, NONE},
                        {Enum(DB_ID_COMPRESSION, CR), G4, JPEG},
                        {Enum(DB_ID_COMPRESSION, BR), JPEG, G4}};
  for (const Copy& c : acopy) {
    SCOPED_TRACE(std::to_string(c.p->GetBin()) + ": " + std::to_string(c.iValue));
    // Starts from none, so a group4 or jpeg found afterwards was put there by Copy and is not left
    // from the row before.
    c.p->SetCurrentLongSimple(NONE);
    c.p->Copy(c.iValue);
    EXPECT_EQ(c.p->GetCurrentLongNoCallback(), c.iStored);
  }
}

// ---- Access ----------------------------------------------------------------------------------------------------

TEST_F(ImageFormat, TheQualityAndThePolarityCodesFollowTheirBinsCompression) {
  Configure({});
  struct Case {
    int iBin, iCompression;
    std::vector<int> vecJpeg, vecCodes;  // bins 2-5 after the store
  };
  // Start: no compression anywhere (quality and codes disabled).
  const Case acase[] = {
      {CF, JPEG, {DIS, DIS, RW, DIS}, {DIS, DIS, DIS, DIS}},
      {BF, G4, {DIS, DIS, RW, DIS}, {RW, DIS, DIS, DIS}},
      // Another compression leaves the codes as they were.
      {BF, PACKBITS, {DIS, DIS, RW, DIS}, {RW, DIS, DIS, DIS}},
      {BF, NONE, {DIS, DIS, RW, DIS}, {DIS, DIS, DIS, DIS}},
      {BR, JPEG, {DIS, RW, RW, DIS}, {DIS, DIS, DIS, DIS}},
      {CF, NONE, {DIS, RW, DIS, DIS}, {DIS, DIS, DIS, DIS}},
  };
  // The model is configured once, so the rows build on each other and their order matters. The
  // first row enables the quality of the colour front, and that RW stays in the expected vectors
  // until the last row sets the bin back to none. Inserting or moving a row changes what the later
  // ones must expect.
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iBin) + ": " + std::to_string(c.iCompression));
    ASSERT_EQ(Store(DB_ID_COMPRESSION, c.iBin, c.iCompression), DB_STS_SUCCESS);
    EXPECT_EQ(Accesses(DB_ID_JPEGQUALITY), c.vecJpeg);
    EXPECT_EQ(Accesses(DB_ID_PIXELFLAVORCODES), c.vecCodes);
    EXPECT_EQ(Invariants(), "");
  }
}

// The same stored jpeg gives two results. A pass under the loading state leaves the quality
// disabled, and the FixAccessAll after it derives read-write from the value already stored. A load
// therefore needs that call at its end for the access to match.
TEST_F(ImageFormat, ALoadKeepsTheQualitysAccess) {
  Configure({});
  Enum(DB_ID_COMPRESSION, CF)->SetCurrentLongSimple(JPEG);
  CDbDatum::SetDbState(DB_STATE_LOADING);
  m_db->FixCurrentAll(CDbDatum::Slot(0, DB_ID_COMPRESSION, CF));
  CDbDatum::ClearDbState(DB_STATE_LOADING);
  EXPECT_EQ(Access(DB_ID_JPEGQUALITY, CF), DIS);
  m_db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_JPEGQUALITY, CF), RW);
}

TEST_F(ImageFormat, AModelThatMayNotCompressKeepsTheQualityDisabled) {
  Configure(imagemodel::NoCompression());
  // Puts jpeg in although the model offers none but "none". The same steps enable the quality on a
  // compressing model, so the access that stays disabled comes from the model and not from the
  // value.
  Enum(DB_ID_COMPRESSION, CF)->SetCurrentLongSimple(JPEG);
  m_db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_JPEGQUALITY, CF), DIS);
}

// ---- Polarity under group4 -------------------------------------------------------------------------------------

TEST_F(ImageFormat, Group4SendsTheExclusiveOrOfTheFlavourAndItsCodes) {
  Configure({});
  constexpr int F = DB_ID_PIXELFLAVOR_ENUM_FALSE;
  constexpr int T = DB_ID_PIXELFLAVOR_ENUM_TRUE;
  constexpr int CHOC = DB_ID_PIXELFLAVORCODES_ENUM_CHOCOLATE;
  constexpr int VAN = DB_ID_PIXELFLAVORCODES_ENUM_VANILLA;
  struct Case {
    int iCompression, iFlavor, iCodes;
    const char* szSent;  // "-": nothing written
  };
  // Under group4 vanilla inverts the flavour and chocolate leaves it: true with vanilla is sent as
  // "false", false with vanilla as "true". The value 7 is neither code, so nothing is written.
  // With none or packbits the codes are ignored and the flavour goes out as it is.
  const Case acase[] = {
      {G4, F, CHOC, "false"}, {G4, F, VAN, "true"},   {G4, T, CHOC, "true"},   {G4, T, VAN, "false"},
      {G4, T, 7, "-"},        {NONE, T, VAN, "true"}, {NONE, F, VAN, "false"}, {PACKBITS, F, VAN, "false"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iCompression) + " " + std::to_string(c.iFlavor) + " " + std::to_string(c.iCodes));
    // Compression and codes are read from the flavour's own bin when it is sent, so both are set
    // on the bitonal front before the call. The flavour itself is passed as the value to send.
    Enum(DB_ID_COMPRESSION, BF)->SetCurrentLongSimple(c.iCompression);
    Enum(DB_ID_PIXELFLAVORCODES, BF)->SetCurrentLongSimple(c.iCodes);
    EXPECT_EQ(Sent(CDbDatum::Slot(0, DB_ID_PIXELFLAVOR, BF), c.iFlavor, "invertcolor"), c.szSent);
  }
}

}  // namespace
