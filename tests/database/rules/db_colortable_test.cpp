// The rules of the colour tables on configured models: no colour table
// without rgb_24, the built-in tables with their default and labels that
// follow the language (a label too long for its field cut at a character
// boundary, never emptied), the document and media type following the
// colour table with a device library, their take-over across bins and the
// override's document type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db_cdblabel.h"
#include "db_colortables.h"
#include "db_deviceheaders.h"
#include "db_imagerulestest.h"
#include "db_ruleinvariants.h"
#include "db_rulesmodel_image.h"
#include "db_testdb.h"

using namespace rulesmodel;

namespace {

constexpr int BF = DB_BIN_BITONAL_FRONT;
constexpr int BR = DB_BIN_BITONAL_REAR;
constexpr int CF = DB_BIN_COLOR_FRONT;
constexpr int CR = DB_BIN_COLOR_REAR;
constexpr int PHOTO = DB_ID_DOCUMENTTYPE_ENUM_PHOTO;
constexpr int TEXT = DB_ID_DOCUMENTTYPE_ENUM_TEXT;
constexpr int GLOSSY = DB_ID_MEDIATYPE_ENUM_GLOSSYPAPER;

std::string Label(int a_iValue) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const DbLookup2Enum* pe = pdatabase->LookupDbEnum(pdatabase->LookupEdbid(DB_ID_COLORTABLE), a_iValue);
  return pe && pe->szLabel ? pe->szLabel : "-";
}

// "a" and 32 two-byte characters: 65 bytes, two more than a label holds.
std::string LongLabel() {
  std::string str = "a";
  for (int i = 0; i < 32; i++) str += "\xc3\xa9";
  return str;
}

// A label column of one language with the given records.
std::string Labels(const std::vector<std::pair<std::string, std::string>>& a_vec) {
  std::string str = "<labels bytes='0' records='" + std::to_string(a_vec.size()) +
                    "'><a>bytes=0,0</a><en_usa>bytes=1,1</en_usa><endlangs></endlangs>";
  for (const auto& r : a_vec) str += "<a>" + r.first + "</a><c>" + r.second + "</c>";
  return str + "</labels>";
}

class ColorTable : public DbImageRulesTest {
 protected:
  void SetUp() override { Configure(DbImageModel{}); }
};

}  // namespace

TEST(ColorTableLabel, ALongLabelIsCutAtACharacterBoundary) {
  const std::string strLong = LongLabel();
  const struct {
    std::string strText;
    size_t sizetField;
    std::string strKept;
  } acase[] = {
      {"picture", 64, "picture"},
      {strLong, 64, strLong.substr(0, 63)},   // the cut falls between two characters
      {strLong, 63, strLong.substr(0, 61)},   // it would split one: that one goes whole
      {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac"},
      {"", 64, ""},
  };
  for (const auto& c : acase) {
    char sz[64];
    memset(sz, 'x', sizeof sz);
    DbCopyLabelCut(sz, c.sizetField, c.strText.c_str());
    EXPECT_EQ(std::string(sz), c.strKept) << c.strText << " " << c.sizetField;
  }
}

TEST(ColorTableModels, NoColourTableWithoutFullColour) {
  DbTestDatabase db;
  DbImageModel model;
  model.rules.blColour = false;
  ASSERT_TRUE(DbImageConfigure(db.Db(), model));
  for (int b = BF; b <= CR; b++) EXPECT_EQ(Access(DB_ID_COLORTABLE, b), 0) << b;
}

TEST_F(ColorTable, TheBuiltInTablesWithTheirDefaultAndLabels) {
  EXPECT_EQ(Items(DB_ID_COLORTABLE, CF), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Enum(DB_ID_COLORTABLE, CF)->GetDefaultLong(), 5);
  EXPECT_EQ(Label(3), "picture");
  EXPECT_EQ(Label(5), "text with picture");
  EXPECT_EQ(DbRuleInvariants(m_db.Db(), DB_ID_COLORTABLE, DB_ID_COLORTABLE), "");
}

// A new label column relabels the tables; a label longer than its field
// is cut, and the tables after it stay listed.
TEST_F(ColorTable, TheLabelsFollowTheLanguage) {
  const std::string strText =
      Labels({{"colortable_picture", "Bilder"}, {"colortable_text", LongLabel()}});
  ASSERT_EQ(m_db->GetDbLabel()->LoadText("en_usa", strText.c_str(), strText.size()), OS_STS_SUCCESS);
  EXPECT_EQ(Label(3), "Bilder");
  EXPECT_EQ(Label(4), LongLabel().substr(0, 63));
  EXPECT_EQ(Label(5), "text with picture");
  // The language's rule then loads the tables again: still three.
  Pass(DB_ID_LANGUAGE, DB_BIN_MACHINE, Value(DB_ID_LANGUAGE));
  EXPECT_EQ(Label(4), LongLabel().substr(0, 63));
  Enum(DB_ID_COLORTABLE, CF)->FixDefault();
  EXPECT_EQ(Items(DB_ID_COLORTABLE, CF), (std::vector<int>{3, 4, 5}));
}

// Tables written past the built-ins (as a device may) are gone once the
// tables load again: the record after the built-ins ends the table.
TEST_F(ColorTable, ALoadEndsTheTableAfterTheBuiltIns) {
  DbColorTableHeader* p = (DbColorTableHeader*)m_db->DeviceGetColorTableHeader();
  ASSERT_NE(p, nullptr);
  for (int i = 1; i < 9; i++) {
    p[i].i32Value = 10 + i;
    snprintf(p[i].szLabel, sizeof p[i].szLabel, "device table %d", i);
    memset(p[i].achData, 0x5a, sizeof p[i].achData);
  }
  Enum(DB_ID_COLORTABLE, CF)->FixDefault();
  EXPECT_EQ(Items(DB_ID_COLORTABLE, CF), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Label(3), "picture");
  const DbColorTableHeader& rEnd = p[DB_COLORTABLE_BUILTINS];
  EXPECT_EQ(rEnd.i32Value, 0);
  EXPECT_EQ(rEnd.szLabel[0], '\0');
  for (int i = 0; i < DB_COLORTABLE_BUILTINS; i++) EXPECT_EQ(p[i].achData[0], 0) << i;
}

TEST_F(ColorTable, TheDocumentAndMediaTypeFollowTheColourTable) {
  ASSERT_NE(Access(DB_ID_DEVICEDLL, DB_BIN_MACHINE), 0);
  const struct {
    int iTable, iDocument, iMedia;
  } acase[] = {{3, PHOTO, GLOSSY},
               {4, TEXT, DB_ID_MEDIATYPE_ENUM_PLAINPAPER},
               {5, DB_ID_DOCUMENTTYPE_ENUM_TEXTWITHGRAPHICS, DB_ID_MEDIATYPE_ENUM_PLAINPAPER}};
  for (const auto& c : acase) {
    Pass(DB_ID_COLORTABLE, CF, c.iTable);
    EXPECT_EQ(Value(DB_ID_DOCUMENTTYPE, CF), c.iDocument) << c.iTable;
    EXPECT_EQ(Value(DB_ID_MEDIATYPE, CF), c.iMedia) << c.iTable;
  }
  // Without a device library nothing follows.
  CDbDatum::Slot(0, DB_ID_DEVICEDLL, DB_BIN_MACHINE)->SetAccess(DB_ACCESS_UNDEFINED);
  Pass(DB_ID_COLORTABLE, CF, 3);
  EXPECT_EQ(Value(DB_ID_DOCUMENTTYPE, CF), DB_ID_DOCUMENTTYPE_ENUM_TEXTWITHGRAPHICS);
}

TEST_F(ColorTable, ADocumentTypeIsTakenOverByTheOtherBins) {
  Pass(DB_ID_DOCUMENTTYPE, CF, PHOTO);
  for (int b : {BF, BR, CR}) EXPECT_EQ(Value(DB_ID_DOCUMENTTYPE, b), PHOTO) << b;
  // Per side: only the partner takes it over.
  m_db->ConfigAdd("documentmediatypeperside", DB_CONFIGTARGET_COMMON);
  Pass(DB_ID_DOCUMENTTYPE, CF, TEXT);
  EXPECT_EQ(Value(DB_ID_DOCUMENTTYPE, BF), TEXT);
  EXPECT_EQ(Value(DB_ID_DOCUMENTTYPE, CR), PHOTO);
}

TEST_F(ColorTable, AnOverridesDocumentTypeIsSent) {
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_DOCUMENTTYPE, CF);
  EXPECT_EQ(imagemodel::Sent(p, TEXT, "documenttype"), "text");
  m_db->GetOverride()[0] = PHOTO;
  EXPECT_EQ(imagemodel::Sent(p, TEXT, "documenttype"), "photo");
  m_db->GetOverride()[0] = 0;
}
