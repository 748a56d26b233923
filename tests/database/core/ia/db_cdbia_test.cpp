// Tests of the image-address rules: the starting address and the field
// templates against their limits, the levels, the patch heads, the stock
// templates and the scanner's address followed by IMAGEADDRESS, the write
// sequence wiped when it names an empty field, INDEXINGFORMAT's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db_cdbenum.h"
#include "db_cdbia.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_testdb.h"
#include "os_cosxmltask.h"

namespace {

CDbEnum* MakeEnum(int a_iId, std::initializer_list<int> a_list, int a_iCurrent) {
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE));
  p->InitEnumLong((EDBID)a_iId, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iCurrent);
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  return p;
}

CDbString* MakeString(int a_iId, size_t a_sizetMax, const char* a_szText) {
  CDbString* p = static_cast<CDbString*>(CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE));
  p->InitString((EDBID)a_iId, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_sizetMax, a_szText,
                a_szText, a_szText, a_szText);
  return p;
}

CDbDatum* At(int a_iId) { return CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE); }

// A database with labels, a model that lists image addressing, its rules,
// the four field templates (9 characters each) and a 30-character address.
class DbIa : public ::testing::Test {
 protected:
  DbIa() : m_db(1) {
    m_db->UpdateLabels();
    m_db->ConfigEnumAdd("indexingformat", "none", DB_CONFIGTARGET_COMMON);
    m_db->ConfigEnumAdd("indexingformat", "imageaddress", DB_CONFIGTARGET_COMMON);
    m_db->FixDefaultAll();
    m_pdbia = m_db->GetDbIa();
    // Made after the default pass, whose rules would gate them on a model
    // without printing and templates.
    MakeString(DB_ID_IMAGEADDRESS, 30, "A");
    MakeString(DB_ID_IMAGEADDRESSSCANNER, 63, "");
    for (int i = 0; i < 4; i++) MakeString(DB_ID_IMAGEADDRESS_A + i, 9, "");
  }
  void Fields(const char* a_szA, const char* a_szB, const char* a_szC, const char* a_szD) {
    const char* asz[] = {a_szA, a_szB, a_szC, a_szD};
    for (int i = 0; i < 4; i++) At(DB_ID_IMAGEADDRESS_A + i)->SetCurrentStringSimple(asz[i]);
  }
  EOSSTS Check(int a_iId, const char* a_szText) { return m_pdbia->Validate(At(a_iId), DB_ID_WINDOW_ENUM_BASE, a_szText); }
  std::string Label(const char* a_szKey) { return m_db->LabelGet(a_szKey, "???", -1); }
  // Lets a setting react to the change of another.
  void Follow(int a_iChanged, std::initializer_list<int> a_ids) {
    At(a_iChanged)->SetModified();
    for (int i : a_ids) m_pdbia->FixCurrent(At(i));
    CDbDatum::ClearModified();
  }

  DbTestDatabase m_db;
  CDbIa* m_pdbia = nullptr;
};

}  // namespace

TEST_F(DbIa, StartingAddressAgainstTheFieldTemplates) {
  ASSERT_NE(m_pdbia, nullptr);
  Fields("FFFFFFFFF", "333333", "222222", "111111");
  struct Case {
    const char* szText;
    EOSSTS eossts;
    const char* szKey;
  } acase[] = {
      {"SCAN01.1.0.17", OS_STS_SUCCESS, nullptr},
      {"SCAN01.1.0.17.4", DB_STS_REFUSED, "E_IA_TOOMANYDOTS"},
      {"SCAN01.1234567.0.0", DB_STS_REFUSED, "E_IA_LENGTHTOOLONG"},
      {"SCAN01.1x.0.0", DB_STS_REFUSED, "E_IA_NOTDIGIT"},
      {"SC\tN01.1.0.0", DB_STS_REFUSED, "E_IA_NOTALPHANUMERIC"},
      {"SCAN01...", OS_STS_SUCCESS, nullptr},  // empty parts stand for zeros
  };
  for (const Case& c : acase) {
    m_db->SetLastImageAddressError(nullptr);
    EXPECT_EQ(Check(DB_ID_IMAGEADDRESS, c.szText), c.eossts) << c.szText;
    EXPECT_EQ(m_db->GetLastImageAddressError(), c.szKey ? Label(c.szKey) : std::string()) << c.szText;
  }
  EXPECT_EQ(Label("E_IA_TOOMANYDOTS"), "The image address has too many fields.");
  EXPECT_TRUE(m_db.Services().Log().Has("All available fields already in use"));
  // Empty templates close up: the parts meet FFF, 22 and 1 in that order.
  Fields("FFF", "", "22", "1");
  EXPECT_EQ(Check(DB_ID_IMAGEADDRESS, "AB.7.3"), OS_STS_SUCCESS);
  EXPECT_EQ(Check(DB_ID_IMAGEADDRESS, "AB.777.3"), DB_STS_REFUSED);
}

TEST_F(DbIa, FieldTemplates) {
  struct Case {
    const char* aszFields[4];
    int iField;
    const char* szText;
    const char* szKey;
  } acase[] = {
      {{"FFF", "", "", "1"}, 1, "3", "E_MUSTHAVE3"},
      {{"FFF", "", "", "1"}, 1, "2F", "E_NOMIXING"},
      {{"FFF", "", "", "1"}, 1, "4", "E_ONLY123F"},
      {{"FFF", "", "", "1"}, 1, "2222222222", "E_TOOLARGE9"},
      {{"FFFFFFFFF", "", "222222222", "111111111"}, 1, "3", "E_TOOLARGE27"},
      {{"FFF", "", "", "1"}, 1, "1", "E_ONLYONE123"},
      {{"FFF", "222", "333", "1"}, 1, "", "E_MUSTHAVE3"},  // clearing the level 2 a level 3 needs
      {{"FFF", "", "2", "1"}, 1, "33", nullptr},
      {{"FFF", "", "2", "1"}, 1, "", nullptr},
  };
  for (const Case& c : acase) {
    Fields(c.aszFields[0], c.aszFields[1], c.aszFields[2], c.aszFields[3]);
    m_db->SetLastImageAddressError(nullptr);
    EXPECT_EQ(Check(DB_ID_IMAGEADDRESS_A + c.iField, c.szText), c.szKey ? DB_STS_REFUSED : OS_STS_SUCCESS) << c.szText;
    EXPECT_EQ(m_db->GetLastImageAddressError(), c.szKey ? Label(c.szKey) : std::string()) << c.szText;
  }
  At(DB_ID_IMAGEADDRESS_B)->SetAccessQuiet(DB_ACCESS_READONLY);
  EXPECT_EQ(Check(DB_ID_IMAGEADDRESS_B, "4"), DB_STS_NOTMODIFIABLE);
  m_db->SetDbState(DB_STATE_LOADING);
  EXPECT_EQ(Check(DB_ID_IMAGEADDRESS_B, "4"), OS_STS_SUCCESS);
  m_db->ClearDbState(DB_STATE_LOADING);
  EXPECT_EQ(Check(DB_ID_SERIALNUMBER, "x"), OS_STS_FAIL);
}

TEST_F(DbIa, LevelsAndPatchHeads) {
  CDbEnum* pLevel = MakeEnum(DB_ID_BATCHLEVEL, {1, 2, 3}, 1);
  Fields("FFF", "22", "", "");
  EXPECT_EQ(m_pdbia->Validate(pLevel, DB_ID_WINDOW_ENUM_BASE, 2), OS_STS_SUCCESS);
  EXPECT_EQ(m_pdbia->Validate(pLevel, DB_ID_WINDOW_ENUM_BASE, 3), DB_STS_REFUSED);
  EXPECT_EQ(m_db->GetLastImageAddressError(), Label("E_LEVELTOFOLLOW"));
  EXPECT_TRUE(m_db.Services().Log().Has("Fail validation to set BatchLevel = 3"));
  EXPECT_EQ(m_pdbia->Validate(pLevel, DB_ID_WINDOW_ENUM_BASE, 7), DB_STS_REFUSED);  // not in the list
  // SkipIAValidation while the driver stores.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION, "1");
  m_db->SetDbState(DB_STATE_FORCEDRIVER);
  EXPECT_EQ(m_pdbia->Validate(pLevel, DB_ID_WINDOW_ENUM_BASE, 3), OS_STS_SUCCESS);
  m_db->ClearDbState(DB_STATE_FORCEDRIVER);
  EXPECT_EQ(m_pdbia->Validate(pLevel, DB_ID_WINDOW_ENUM_BASE, 3), DB_STS_REFUSED);

  CDbEnum* apHead[4];
  for (int i = 0; i < 4; i++) apHead[i] = MakeEnum(DB_ID_PATCHHEAD1 + i, {1, 2}, i == 0 ? 2 : 1);
  EXPECT_EQ(m_pdbia->Validate(apHead[0], DB_ID_WINDOW_ENUM_BASE, 1), DB_STS_REFUSED);  // the last one on
  apHead[2]->SetCurrentLongSimple(2);
  EXPECT_EQ(m_pdbia->Validate(apHead[0], DB_ID_WINDOW_ENUM_BASE, 1), OS_STS_SUCCESS);
  EXPECT_EQ(m_pdbia->Validate(apHead[0], DB_ID_WINDOW_ENUM_BASE, 2), OS_STS_SUCCESS);
  EXPECT_EQ(m_pdbia->Validate(At(DB_ID_SERIALNUMBER), DB_ID_WINDOW_ENUM_BASE, 1), OS_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("Unrecognized edbid...252"));
}

TEST_F(DbIa, StockTemplatesAndCustomChanges) {
  CDbEnum* pTemplates = MakeEnum(DB_ID_IMAGEADDRESSTEMPLATES, {1, 2, 3, 4, 5}, 2);
  CDbEnum* apLevel[3];
  for (int i = 0; i < 3; i++) apLevel[i] = MakeEnum(DB_ID_LEVELTOFOLLOW1 + i, {1, 2, 3}, 2);
  Fields("F", "3", "2", "1");
  pTemplates->SetCurrentLongSimple(4);  // stock template 2
  Follow(DB_ID_IMAGEADDRESSTEMPLATES, {DB_ID_IMAGEADDRESS_A, DB_ID_IMAGEADDRESS_B, DB_ID_IMAGEADDRESS_C,
                                       DB_ID_IMAGEADDRESS_D, DB_ID_IMAGEADDRESS, DB_ID_LEVELTOFOLLOW1,
                                       DB_ID_LEVELTOFOLLOW2, DB_ID_LEVELTOFOLLOW3});
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS_A)->GetCurrentStringNoCallback(), "FFFFFFFFF");
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS_B)->GetCurrentStringNoCallback(), "222222222");
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS_C)->GetCurrentStringNoCallback(), "111111111");
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS_D)->GetCurrentStringNoCallback(), "");
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS)->GetCurrentStringNoCallback(), "A.1.0");
  for (CDbEnum* p : apLevel) EXPECT_EQ(p->GetCurrentLongNoCallback(), 1);
  // A field changed by hand makes the template custom and empties the address.
  At(DB_ID_IMAGEADDRESS_B)->SetCurrentString("2222");
  Follow(DB_ID_IMAGEADDRESS_B, {DB_ID_IMAGEADDRESSTEMPLATES, DB_ID_IMAGEADDRESS});
  EXPECT_EQ(pTemplates->GetCurrentLongNoCallback(), 1);
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS)->GetCurrentStringNoCallback(), "");
  // A level to follow that no field supports is reset, with its error.
  apLevel[0]->SetCurrentLongSimple(3);
  Follow(DB_ID_IMAGEADDRESS_B, {DB_ID_LEVELTOFOLLOW1});
  EXPECT_EQ(apLevel[0]->GetCurrentLongNoCallback(), 1);
  EXPECT_EQ(m_db->GetLastImageAddressError(), Label("E_LEVELTOFOLLOWRESET"));
}

// With SkipIAValidation while the driver stores, no setting follows a stock
// template, a changed field or the scanner's address; without the driver's
// force they follow again.
TEST_F(DbIa, SkippedValidationLeavesTheFollowersAlone) {
  CDbEnum* pTemplates = MakeEnum(DB_ID_IMAGEADDRESSTEMPLATES, {1, 2, 3, 4, 5}, 2);
  for (int i = 0; i < 3; i++) MakeEnum(DB_ID_LEVELTOFOLLOW1 + i, {1, 2, 3}, 3);
  MakeEnum(DB_ID_BATCHLEVEL, {1, 2, 3}, 3);
  MakeEnum(DB_ID_BATCHSTARTFUNCTION, {1, 2, 3, 4}, 4);
  const std::initializer_list<int> ids = {DB_ID_IMAGEADDRESS_A,  DB_ID_IMAGEADDRESS_B, DB_ID_IMAGEADDRESS_C,
                                          DB_ID_IMAGEADDRESS_D,  DB_ID_IMAGEADDRESS,   DB_ID_LEVELTOFOLLOW1,
                                          DB_ID_LEVELTOFOLLOW2,  DB_ID_LEVELTOFOLLOW3, DB_ID_IMAGEADDRESSTEMPLATES,
                                          DB_ID_BATCHLEVEL,      DB_ID_BATCHSTARTFUNCTION};
  auto state = [&] {
    std::string str;
    for (int i : ids) {
      CDbDatum* p = At(i);
      str += p->GetDataType() == DB_DATATYPE_STRING ? std::string(p->GetCurrentStringNoCallback())
                                                    : std::to_string(p->GetCurrentLongNoCallback());
      str += '|';
    }
    return str;
  };
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION, "1");
  for (int iChanged : {DB_ID_IMAGEADDRESSTEMPLATES, DB_ID_IMAGEADDRESS_B, DB_ID_IMAGEADDRESSSCANNER}) {
    SCOPED_TRACE(iChanged);
    Fields("F", "3", "2", "1");
    pTemplates->SetCurrentLongSimple(4);  // stock template 2
    At(DB_ID_IMAGEADDRESS_B)->SetCurrentStringSimple("2222");
    At(DB_ID_IMAGEADDRESSSCANNER)->SetCurrentStringSimple("ABC.000012.0007.0000");
    const std::string strBefore = state();
    m_db->SetDbState(DB_STATE_FORCEDRIVER);
    Follow(iChanged, ids);
    m_db->ClearDbState(DB_STATE_FORCEDRIVER);
    EXPECT_EQ(state(), strBefore);
    Follow(iChanged, ids);
    EXPECT_NE(state(), strBefore) << "followed without the driver's force";
  }
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION, "0");
}

TEST_F(DbIa, TheScannersAddressBecomesTheStartingAddress) {
  Fields("FFFFFFFFF", "333333", "222222", "111111");
  char sz[DB_IA_ADDRESSSIZE];
  struct Case {
    const char* szScanner;
    const char* szExpected;
  } acase[] = {
      {"ABC.000012.0007.0000", "ABC.12.7.0"},
      {"ABC. 0012..", "ABC.12"},
      {"ABC.1.2.3.4.5", "ABC.1.2.3"},
      {"", ""},
  };
  for (const Case& c : acase) {
    EXPECT_EQ(m_pdbia->ConvertScannerAddress(c.szScanner, sz, sizeof sz), OS_STS_SUCCESS) << c.szScanner;
    EXPECT_STREQ(sz, c.szExpected) << c.szScanner;
  }
  // Longer than the address can hold: refused, nothing cut.
  const std::string strLong = std::string(60, 'A') + ".1";
  EXPECT_EQ(m_pdbia->ConvertScannerAddress(strLong.c_str(), sz, sizeof sz), DB_STS_REFUSED);
  EXPECT_STREQ(sz, "");
  EXPECT_TRUE(m_db.Services().Log().Has("scanner image address too long, refused..."));
  // Through the change of IMAGEADDRESSSCANNER; the address held its default,
  // so the text is its copy too.
  At(DB_ID_IMAGEADDRESSSCANNER)->SetCurrentStringSimple("ABC.000012.0007.0000");
  Follow(DB_ID_IMAGEADDRESSSCANNER, {DB_ID_IMAGEADDRESS});
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS)->GetCurrentStringNoCallback(), "ABC.12.7.0");
  At(DB_ID_IMAGEADDRESSSCANNER)->SetCurrentStringSimple(strLong.c_str());
  Follow(DB_ID_IMAGEADDRESSSCANNER, {DB_ID_IMAGEADDRESS});
  EXPECT_STREQ(At(DB_ID_IMAGEADDRESS)->GetCurrentStringNoCallback(), "ABC.12.7.0");
}

TEST_F(DbIa, AWriteSequenceNamingAnEmptyFieldIsWipedOut) {
  MakeEnum(DB_ID_IMAGEADDRESSTEMPLATES, {1, 2, 3}, 1);
  MakeEnum(DB_ID_INDEXINGFORMAT, {1, 5}, 5);
  CDbString* pSequence = MakeString(DB_ID_PRINTERWRITESEQUENCESTRING, 12, "AB");
  Fields("FFF", "", "", "");
  Follow(DB_ID_IMAGEADDRESSTEMPLATES, {DB_ID_PRINTERWRITESEQUENCESTRING});
  EXPECT_STREQ(pSequence->GetCurrentStringNoCallback(), "ZZZZZZZZZZZZ");
  // A field that can print keeps the sequence.
  pSequence->SetCurrentStringSimple("A");
  Follow(DB_ID_IMAGEADDRESSTEMPLATES, {DB_ID_PRINTERWRITESEQUENCESTRING});
  EXPECT_STREQ(pSequence->GetCurrentStringNoCallback(), "A");
}

TEST_F(DbIa, IndexingFormatKeepsTheConfiguredDefaults) {
  CDbEnum* p = MakeEnum(DB_ID_INDEXINGFORMAT, {1, 2, 3, 4, 5}, 1);
  EXPECT_EQ(m_pdbia->FixDefault(p), OS_STS_SUCCESS);
  EXPECT_EQ(p->GetDefaultItemCount(), 2);
  EXPECT_TRUE(p->HasDefaultItem(1) && p->HasDefaultItem(5));
  CDbRange* pDocument = static_cast<CDbRange*>(At(DB_ID_INDEXINGDOCUMENT));
  pDocument->InitRangeLong(DB_ID_INDEXINGDOCUMENT, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 0, 0,
                           9, 1, 0, 0, 9, 1);
  m_pdbia->FixDefault(pDocument);
  EXPECT_EQ(pDocument->GetAccess(), DB_ACCESS_UNDEFINED);
  // Only unlisted values: unsupported.
  m_db->ConfigEnumDelete("indexingformat", "none", DB_CONFIGTARGET_COMMON);
  m_db->ConfigEnumDelete("indexingformat", "imageaddress", DB_CONFIGTARGET_COMMON);
  CDbEnum* pAgain = MakeEnum(DB_ID_INDEXINGFORMAT, {2, 3}, 2);
  m_pdbia->FixDefault(pAgain);
  EXPECT_EQ(pAgain->GetAccess(), DB_ACCESS_UNDEFINED);
}

TEST_F(DbIa, PatchFeaturesGoToTheDeviceOffUnlessDetectionIsOn) {
  CDbEnum* pFeature = MakeEnum(DB_ID_PATCHFEATURE1, {1, 2}, 2);
  CDbEnum* pFormat = MakeEnum(DB_ID_INDEXINGFORMAT, {1, 5}, 1);
  MakeEnum(DB_ID_PATCHCODEDETECTIONENABLED, {1, 2}, 2);
  COsXmlTask* ptask = m_db->GetDbMakeXml()->GetTask();
  struct Case {
    int iFormat;
    const char* szSent;
  } acase[] = {{1, "<patchtype1>false</patchtype1>"}, {5, "<patchtype1>true</patchtype1>"}};
  for (const Case& c : acase) {
    pFormat->SetCurrentLongSimple(c.iFormat);
    ptask->Clear();
    ptask->StartNonTask("setconfig", 1);
    m_pdbia->MakeXml(pFeature, 2, DB_DEVICEDATA_FWADFFLATBED);
    ptask->FinalizeNonTask("setconfig");
    EXPECT_NE(std::string(ptask->GetTaskBuffer()).find(c.szSent), std::string::npos) << ptask->GetTaskBuffer();
  }
  m_pdbia->MakeXml(At(DB_ID_SERIALNUMBER), 1, DB_DEVICEDATA_FWADFFLATBED);
  EXPECT_TRUE(m_db.Services().Log().Has("Unrecognized edbid...252"));
}

// Outside a pass a get callback on INDEXINGFORMAT answers every read: the
// access and the patch switch follow each answer, read as often as before.
TEST_F(DbIa, AFormatWithAGetCallbackIsAskedAtEachRead) {
  CDbEnum* pFormat = MakeEnum(DB_ID_INDEXINGFORMAT, {1, 5}, 1);
  // Each ask flips the format between none (1) and image addressing (5).
  struct Asks {
    int iCount = 0;
  } asks;
  pFormat->RegisterCallback(
      DB_CALLBACK_GETLONG,
      [](void* a_pv) -> EOSSTS {
        DbCallbackInfo* pinfo = static_cast<DbCallbackInfo*>(a_pv);
        static_cast<Asks*>(pinfo->pvContext)->iCount++;
        pinfo->pdbdatum->SetCurrentLongSimple(pinfo->pdbdatum->GetCurrentLongNoCallback() == 1 ? 5 : 1);
        return OS_STS_SUCCESS;
      },
      &asks);
  MakeEnum(DB_ID_PATCHCODEDETECTIONENABLED, {1, 2}, 1);
  struct Case {
    int iId;
    int iAsks;       // reads of the format
    int iAccess;     // the access after FixCurrent
    int iValue;      // the value after FixCurrent (-1: a text)
  } acase[] = {
      // Image addressing (5) asks for the access, which reads none (1).
      {DB_ID_IMAGEADDRESS_A, 2, DB_ACCESS_READWRITEDISABLED, -1},
      // The same, then the switch reads 5 again and turns detection on.
      {DB_ID_PATCHCODEDETECTIONENABLED, 3, DB_ACCESS_READWRITEDISABLED, 2},
  };
  for (const Case& c : acase) {
    pFormat->SetCurrentLongSimple(1);
    asks.iCount = 0;
    At(c.iId)->SetAccess(DB_ACCESS_READWRITE);
    EXPECT_EQ(m_pdbia->FixCurrent(At(c.iId)), OS_STS_SUCCESS);
    EXPECT_EQ(asks.iCount, c.iAsks) << c.iId;
    EXPECT_EQ((int)At(c.iId)->GetOwnAccess(), c.iAccess) << c.iId;
    if (c.iValue >= 0) {
      EXPECT_EQ(At(c.iId)->GetCurrentLongNoCallback(), c.iValue) << c.iId;
    }
  }
}

// A change none of the rules follows leaves a setting as it is, unless image
// addressing is the format (its access is asked for) or the setting is the
// detection switch (it follows the format on every pass).
TEST_F(DbIa, AChangeTheRulesDoNotFollowChangesOnlyWhatTheFormatAsks) {
  CDbEnum* pFormat = MakeEnum(DB_ID_INDEXINGFORMAT, {1, 5}, 1);
  MakeEnum(DB_ID_PATCHCODEDETECTIONENABLED, {1, 2}, 1);
  CDbDatum* pOther = At(DB_ID_ENERGYSTAR);
  ASSERT_NE(pOther, nullptr);
  struct Case {
    int iFormat;
    int iChanged;
    int iId;
    int iAccessBefore, iAccessAfter;
    int iValueBefore, iValueAfter;  // -1: a text
  } acase[] = {
      {1, DB_ID_ENERGYSTAR, DB_ID_IMAGEADDRESS_A, DB_ACCESS_READWRITE, DB_ACCESS_READWRITE, -1, -1},
      {5, DB_ID_ENERGYSTAR, DB_ID_IMAGEADDRESS_A, DB_ACCESS_READWRITEDISABLED, DB_ACCESS_READWRITE, -1, -1},
      {1, DB_ID_IMAGEADDRESS_A, DB_ID_IMAGEADDRESS_A, DB_ACCESS_READWRITE, DB_ACCESS_READWRITE, -1, -1},
      {1, DB_ID_ENERGYSTAR, DB_ID_PATCHCODEDETECTIONENABLED, DB_ACCESS_READWRITE, DB_ACCESS_READWRITE, 2, 1},
      // (its access from the value it had: detection off)
      {5, DB_ID_ENERGYSTAR, DB_ID_PATCHCODEDETECTIONENABLED, DB_ACCESS_READWRITE, DB_ACCESS_DISABLED, 1, 2},
      // A change of the switch asks the access of the other patch settings.
      {1, DB_ID_PATCHCODEDETECTIONENABLED, DB_ID_PATCHFEATURE1, DB_ACCESS_READWRITE, DB_ACCESS_READWRITEDISABLED, -1,
       -1},
  };
  for (const Case& c : acase) {
    pFormat->SetCurrentLongSimple(c.iFormat);
    CDbDatum* p = At(c.iId);
    ASSERT_NE(p, nullptr) << c.iId;
    if (c.iId == DB_ID_PATCHFEATURE1 && p->GetOwnAccess() == DB_ACCESS_UNDEFINED) continue;  // not in this model
    p->SetAccess((EDBACCESS)c.iAccessBefore);
    if (c.iValueBefore >= 0) p->SetCurrentLongSimple(c.iValueBefore);
    Follow(c.iChanged, {c.iId});
    EXPECT_EQ((int)p->GetOwnAccess(), c.iAccessAfter) << c.iId << " after " << c.iChanged;
    if (c.iValueAfter >= 0) {
      EXPECT_EQ(p->GetCurrentLongNoCallback(), c.iValueAfter) << c.iId << " after " << c.iChanged;
    }
  }
}

// With image addressing as the format, a change none of the rules follows
// asks every setting for its access, from the format and the settings each
// access reads, and leaves every value as it was.
TEST_F(DbIa, UnderImageAddressingAChangeTheRulesDoNotFollowAsksEveryAccess) {
  MakeEnum(DB_ID_INDEXINGFORMAT, {1, 2, 3, 4, 5}, DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS);
  MakeEnum(DB_ID_PATCHCODEDETECTIONENABLED, {1, 2}, DB_ID_PATCHCODEDETECTIONENABLED_ENUM_TRUE);
  MakeEnum(DB_ID_BATCHCOUNTENABLED, {1, 2}, DB_ID_BATCHCOUNTENABLED_ENUM_TRUE);
  // The rest of them, as a model with every one of them has them.
  for (int iId : {DB_ID_LEVELTOFOLLOW1, DB_ID_LEVELTOFOLLOW3, DB_ID_IMAGEADDRESSTEMPLATES, DB_ID_BATCHLEVEL,
                  DB_ID_PATCHFEATURE1, DB_ID_PATCHTRANSFER, DB_ID_IMAGEADDRESSTEMPLATES_PREV})
    MakeEnum(iId, {1, 2}, 1);
  for (int iId : {DB_ID_BATCHCOUNT, DB_ID_INDEXINGDOCUMENT, DB_ID_INDEXINGSHEET})
    static_cast<CDbRange*>(At(iId))->InitRangeLong((EDBID)iId, DB_BIN_MACHINE, DB_ACCESS_READWRITE,
                                                   DB_DEVICEDATA_FWADFFLATBED, 1, 0, 100, 1, 1, 0, 100, 1);
  MakeString(DB_ID_PRINTERWRITESEQUENCESTRING, 30, "");
  struct Case {
    int iId;
    int iAccess;  // after the pass
  } acase[] = {
      {DB_ID_IMAGEADDRESS, DB_ACCESS_READWRITE},
      {DB_ID_IMAGEADDRESS_A, DB_ACCESS_READWRITE},
      {DB_ID_IMAGEADDRESS_D, DB_ACCESS_READWRITE},
      {DB_ID_IMAGEADDRESSSCANNER, DB_ACCESS_READWRITE},
      {DB_ID_IMAGEADDRESSTEMPLATES, DB_ACCESS_READWRITE},
      {DB_ID_LEVELTOFOLLOW1, DB_ACCESS_READWRITE},
      {DB_ID_LEVELTOFOLLOW3, DB_ACCESS_READWRITE},
      {DB_ID_BATCHCOUNTENABLED, DB_ACCESS_READWRITE},
      // Counting is on and no page or transfer count is set.
      {DB_ID_BATCHCOUNT, DB_ACCESS_READWRITE},
      {DB_ID_BATCHLEVEL, DB_ACCESS_READWRITE},
      // Image addressing is no single-page, multiple-page or Bates format.
      {DB_ID_INDEXINGDOCUMENT, DB_ACCESS_HIDDEN},
      {DB_ID_INDEXINGSHEET, DB_ACCESS_HIDDEN},
      // Detection is on.
      {DB_ID_PATCHFEATURE1, DB_ACCESS_READWRITE},
      {DB_ID_PATCHTRANSFER, DB_ACCESS_READWRITE},
      // Their access is nobody's business here.
      {DB_ID_IMAGEADDRESSTEMPLATES_PREV, DB_ACCESS_HIDDEN},
      {DB_ID_PRINTERWRITESEQUENCESTRING, DB_ACCESS_HIDDEN},
  };
  int iAsked = 0;
  for (const Case& c : acase) {
    CDbDatum* p = At(c.iId);
    if (!p || p->GetOwnAccess() == DB_ACCESS_UNDEFINED) continue;  // not in this model
    iAsked++;
    // From an access the pass must change (or keep, where it asks none).
    p->SetAccess(c.iAccess == DB_ACCESS_HIDDEN && c.iId != DB_ID_IMAGEADDRESSTEMPLATES_PREV &&
                         c.iId != DB_ID_PRINTERWRITESEQUENCESTRING
                     ? DB_ACCESS_READWRITE
                     : DB_ACCESS_HIDDEN);
    const std::string strBefore = p->GetDataType() == DB_DATATYPE_LONG
                                      ? std::to_string(p->GetCurrentLongNoCallback())
                                      : std::string(p->GetCurrentStringNoCallback() ? p->GetCurrentStringNoCallback() : "");
    Follow(DB_ID_ENERGYSTAR, {c.iId});
    EXPECT_EQ((int)p->GetOwnAccess(), c.iAccess) << c.iId;
    const std::string strAfter = p->GetDataType() == DB_DATATYPE_LONG
                                     ? std::to_string(p->GetCurrentLongNoCallback())
                                     : std::string(p->GetCurrentStringNoCallback() ? p->GetCurrentStringNoCallback() : "");
    EXPECT_EQ(strAfter, strBefore) << c.iId;
  }
  EXPECT_EQ(iAsked, 16);
}

TEST(DbIaHandle, LastErrorIsTheLabelBoundedAndClearable) {
  DbTestDatabase db;
  db->UpdateLabels();
  db->SetLastImageAddressError("E_IA_NOTDIGIT");
  EXPECT_STREQ(db->GetLastImageAddressError(), "The image address may hold only digits.");
  db->SetLastImageAddressError("E_NO_SUCH_KEY");
  EXPECT_STREQ(db->GetLastImageAddressError(), "???");
  db->SetLastImageAddressError("");
  EXPECT_STREQ(db->GetLastImageAddressError(), "");
  EXPECT_EQ(db->GetDbIa(), nullptr);
}
