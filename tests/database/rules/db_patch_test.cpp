// The rules of the patch actions and the toggle patch on configured
// models: the actions a model lists, each action held by one patch type at
// most, the toggle patch modes a model lists, the toggle patch switched off
// where it cannot work, and what a preview is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_ruleinvariants.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

constexpr int M = DB_BIN_MACHINE;
constexpr int RW = DB_ACCESS_READWRITE;
// These values are taken from patch type 10 but compared with types 10 to 15, and NONE also with
// the toggle patch. The tests therefore rely on those enumerations giving the same numbers to the
// same choices.
constexpr int NONE = DB_ID_PATCHTYPE10_ENUM_NONE;
constexpr int ONESHEET = DB_ID_PATCHTYPE10_ENUM_MULTIFEEDOFFONESHEET;
constexpr int BETWEEN = DB_ID_PATCHTYPE10_ENUM_MULTIFEEDOFFBETWEEN;
constexpr int ENDJOB = DB_ID_PATCHTYPE10_ENUM_ENDJOB;

// A model whose "patchtypeaction" lists these words.
DbImageModel Actions(std::initializer_list<const char*> a_list) {
  DbImageModel model;
  // The words are copied into a vector that the lambda captures by value, because the array behind
  // an initializer_list is gone by the time DbImageConfigure runs the edit. The pointers
  // themselves stay valid, as the callers pass string literals.
  std::vector<const char*> vec(a_list);
  // The edit only adds words and clears nothing. The result is exactly a_list because the default
  // model has no "patchtypeaction" of its own, as the first case of ThePatchActionsAreTheModels
  // shows.
  model.pfnEdit = [vec](CDatabase& a_db) {
    for (const char* sz : vec) a_db.ConfigEnumAdd("patchtypeaction", sz, DB_CONFIGTARGET_COMMON);
  };
  return model;
}

// The actions of patch types 10-15.
std::vector<int> Patches() {
  // Counts through the ids, so the six patch types need consecutive ids. Index 0 of the result is
  // type 10 and index 5 is type 15, the order in which the expected vectors are written.
  std::vector<int> vec;
  for (int i = DB_ID_PATCHTYPE10; i <= DB_ID_PATCHTYPE15; i++) vec.push_back(Value(i));
  return vec;
}

class Patch : public ::testing::Test {
 protected:
  void Configure(const DbImageModel& a_model) {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(DbImageConfigure(m_db.Db(), a_model));
  }
  EOSSTS Store(int a_iId, int a_iValue) { return m_db->SetCurrentLong(CDbDatum::Slot(0, a_iId, M), a_iValue, false); }
  DbTestDatabase m_db;
};

TEST(PatchModels, ThePatchActionsAreTheModels) {
  struct Case {
    const char* szWhat;
    DbImageModel model;
    int iAccess;
    std::vector<int> vecItems;
  };
  // An access of 0 means the model does not have the setting, be it for lack of a list or of a
  // known word in it. The items come in a fixed order, not the configured one: the words start
  // with "endjob", yet NONE is expected first and ENDJOB last.
  const Case acase[] = {
      {"SIMDUPLEX1: no patchtypeaction", {}, 0, {}},
      {"all actions",
       Actions({"endjob", "none", "multifeedoffbetween", "multifeedoffonesheet"}),
       RW,
       {NONE, ONESHEET, BETWEEN, ENDJOB}},
      {"none and endjob", Actions({"endjob", "none"}), RW, {NONE, ENDJOB}},
      {"no known action", Actions({"staple"}), 0, {}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    ASSERT_TRUE(DbImageConfigure(db.Db(), c.model));
    for (int i = DB_ID_PATCHTYPE10; i <= DB_ID_PATCHTYPE15; i++) {
      EXPECT_EQ(Access(i, M), c.iAccess) << i;
      if (c.iAccess) {
        EXPECT_EQ(Items(i), c.vecItems) << i;
      }
    }
  }
}

TEST_F(Patch, AnActionIsHeldByOnePatchTypeAtMost) {
  Configure(Actions({"none", "multifeedoffonesheet", "multifeedoffbetween", "endjob"}));
  struct Case {
    int iId, iValue;
    std::vector<int> vecAfter;
  };
  // The steps build on each other, as the database is not reset between them. ENDJOB goes to type
  // 10 and is then stored in type 12, which sets type 10 back to NONE; in the last step type 13
  // takes ONESHEET from type 15 in the same way. NONE is the exception that several types may hold
  // at once, so storing it in type 11 changes nothing else.
  const Case acase[] = {
      {DB_ID_PATCHTYPE10, ENDJOB, {ENDJOB, NONE, NONE, NONE, NONE, NONE}},
      {DB_ID_PATCHTYPE12, ENDJOB, {NONE, NONE, ENDJOB, NONE, NONE, NONE}},
      {DB_ID_PATCHTYPE15, ONESHEET, {NONE, NONE, ENDJOB, NONE, NONE, ONESHEET}},
      {DB_ID_PATCHTYPE12, NONE, {NONE, NONE, NONE, NONE, NONE, ONESHEET}},
      {DB_ID_PATCHTYPE11, NONE, {NONE, NONE, NONE, NONE, NONE, ONESHEET}},
      {DB_ID_PATCHTYPE13, ONESHEET, {NONE, NONE, NONE, ONESHEET, NONE, NONE}},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(std::to_string(c.iId) + ": " + std::to_string(c.iValue));
    ASSERT_EQ(Store(c.iId, c.iValue), DB_STS_SUCCESS);
    EXPECT_EQ(Patches(), c.vecAfter);
  }
}

// ---- TOGGLEPATCH -------------------------------------------------------------------------------------------------

TEST(PatchModels, TheToggleModesAreTheModels) {
  struct Case {
    const char* szWhat;
    std::function<void(CDatabase&)> pfnEdit;
    int iAccess;
    size_t sizetItems;
  };
  const Case acase[] = {
      {"SIMDUPLEX1", nullptr, RW, 5},
      {"none and bothsides",
       [](CDatabase& a_db) {
         imagemodel::SetEnum(a_db, "patchtogglemode", {"none", "bothsides"});
       },
       RW, 2},
      {"no mode", [](CDatabase& a_db) { imagemodel::SetEnum(a_db, "patchtogglemode", {}); }, 0, 0},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    DbTestDatabase db;
    DbImageModel model;
    model.pfnEdit = c.pfnEdit;
    ASSERT_TRUE(DbImageConfigure(db.Db(), model));
    EXPECT_EQ(Access(DB_ID_TOGGLEPATCH, M), c.iAccess);
    if (c.iAccess) {
      EXPECT_EQ(Items(DB_ID_TOGGLEPATCH).size(), c.sizetItems);
    }
  }
}

TEST_F(Patch, TheTogglePatchIsSwitchedOffWhereItCannotWork) {
  Configure({});
  constexpr int BOTH = DB_ID_TOGGLEPATCH_ENUM_BOTHSIDES;
  struct Case {
    const char* szWhat;
    int iId, iBin, iValue;
    int iAccess;  // the changed setting's access during the pass
    int iAfter;
  };
  // The two cases marked "not writable" store the same value as the case before them and differ
  // only in access. A folded sleeve with RW gives NONE, while with DISABLED it leaves BOTH, so a
  // setting counts only while it can be written.
  const Case acase[] = {
      {"colour detection on", DB_ID_AUTOCOLORCONTENT, DB_BIN_COLOR_FRONT, DB_ID_AUTOCOLORCONTENT_ENUM_LOW, RW, NONE},
      {"colour detection off", DB_ID_AUTOCOLORCONTENT, DB_BIN_COLOR_FRONT, DB_ID_AUTOCOLORCONTENT_ENUM_NONE, RW, BOTH},
      {"long paper", DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT, DB_ID_CROPPINGMODE_ENUM_LONGPAPER, RW, NONE},
      {"fixed cropping", DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT, DB_ID_CROPPINGMODE_ENUM_FIXED, RW, BOTH},
      {"the flatbed", DB_ID_PAPERSOURCE, M, DB_ID_PAPERSOURCE_ENUM_FLATBED, RW, NONE},
      {"the feeder", DB_ID_PAPERSOURCE, M, DB_ID_PAPERSOURCE_ENUM_ADF, RW, BOTH},
      {"a folded sleeve", DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, RW, NONE},
      {"a folded sleeve not writable", DB_ID_SLEEVEDOCUMENT, M, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED, DB_ACCESS_DISABLED,
       BOTH},
      {"multi-document location", DB_ID_FLATBEDMULTIDOCLOCATE, M, DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_ON, RW, NONE},
      {"sleeve multi-document location", DB_ID_SLEEVEMULTIDOCLOCATE, M, 2, RW, NONE},
      {"a split count", DB_ID_SPLITDOCUMENTCOUNT, M, DB_ID_SPLITDOCUMENTCOUNT_ENUM_INTOTWOIMAGES, RW, NONE},
      {"a split count not writable", DB_ID_SPLITDOCUMENTCOUNT, M, DB_ID_SPLITDOCUMENTCOUNT_ENUM_INTOTWOIMAGES,
       DB_ACCESS_READWRITEDISABLED, BOTH},
      {"no split", DB_ID_SPLITDOCUMENTCOUNT, M, DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE, RW, BOTH},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    // An earlier case may have left NONE, so each case starts from BOTH again; otherwise a later
    // NONE would prove nothing.
    Enum(DB_ID_TOGGLEPATCH)->SetCurrentLongSimple(BOTH);
    CDbDatum* p = CDbDatum::Slot(0, c.iId, c.iBin);
    const EDBACCESS edbaccess = p->GetAccess();
    // The access has to be forced before FixCurrentAll, since the rule looks at it during that
    // pass, and it is put back afterwards for the next case. The stored value is not put back, so
    // later cases run on top of earlier ones.
    p->SetAccess((EDBACCESS)c.iAccess);
    p->SetCurrentLongSimple(c.iValue);
    m_db->FixCurrentAll(p);
    p->SetAccess(edbaccess);
    EXPECT_EQ(Value(DB_ID_TOGGLEPATCH), c.iAfter);
  }
}

TEST_F(Patch, APreviewIsSentNoToggling) {
  Configure({});
  for (bool blPreview : {false, true}) {
    SCOPED_TRACE(blPreview);
    Enum(DB_ID_PREVIEWMODE)
        ->SetCurrentLongSimple(blPreview ? DB_ID_PREVIEWMODE_ENUM_TRUE : DB_ID_PREVIEWMODE_ENUM_FALSE);
    // The value passed in is FRONTSIDE both times and only the preview mode differs, with no
    // FixCurrentAll in between. The word "none" is therefore put in while sending, not by a change
    // to the stored setting.
    EXPECT_EQ(
        imagemodel::Sent(CDbDatum::Slot(0, DB_ID_TOGGLEPATCH, M), DB_ID_TOGGLEPATCH_ENUM_FRONTSIDE, "patchtogglemode"),
        blPreview ? "none" : "frontside");
  }
}

}  // namespace
