// Tests of one barcode sorting rule: values checked as they are set, the
// values that follow a type or mode, the lengths kept in order, the search
// region from the sheet size, access levels, copies and the two forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortrange.h"
#include "db_sortfixture.h"
#include "db_sorttext.h"

namespace {

// The limits and lists that the cases below rely on. Lengths run from 1 to 40, so "40" is accepted
// and "41" refused; "upca" as a type and "lessthan" as a length mode are left out on purpose of
// the refusal cases. Adding a value here can turn such a case into a success.
const char kBarcodeLists[] =
    "<reportinquiry>"
    "<range><id>sortbarcodelength</id><rangemin>1</rangemin><rangemax>40</rangemax></range>"
    "<enum><id>sortbarcodetype</id><value>any1d</value><value>nonedetected</value><value>code128</value>"
    "<value>qrcode</value></enum>"
    "<enum><id>sortbarcodecomparemode</id><value>none</value><value>number</value><value>string</value></enum>"
    "<enum><id>sortbarcodecomparemodenumber</id><value>equal</value><value>lessthan</value></enum>"
    "<enum><id>sortbarcodecomparemodestring</id><value>equal</value><value>contains</value></enum>"
    "<enum><id>sortbarcodelengthmode</id><value>any</value><value>equal</value><value>between</value></enum>"
    "</reportinquiry>";

// Prepares two configurations before each test: the sorter's own one gets the sorting lists above,
// and the database's one gets the barcode count, the search lists and the sheet size. The tests
// then build a rule directly on the sorter, call its setters and read the outcome back as text
// through Form and Value.
class DbSortBarcodeRuleTest : public DbSortFixture {
 protected:
  void SetUp() override {
    DbSortFixture::SetUp();
    Announce({});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without these
    // lists.
    ASSERT_TRUE(m_pdbsorter->GetSorterDbConfig()->ProcessReportInquiryXml("", kBarcodeLists, 1));
    CDbConfig* p = m_db->GetDbConfig();
    // The highest index comes from this range: "4" is accepted and "5" refused. The default index
    // 0 lies below the minimum of 1 and is still valid.
    p->RangeSetMin("barcodecount", 1, DB_CONFIGTARGET_ADF);
    p->RangeSetMax("barcodecount", 4, DB_CONFIGTARGET_ADF);
    for (const char* sz : {"horizontal", "vertical", "horizontalandvertical"})
      p->EnumAdd("barcodesearchmode", sz, DB_CONFIGTARGET_ADF);
    for (const char* sz : {"entiredocument", "partialdocument"})
      p->EnumAdd("barcodesearcharea", sz, DB_CONFIGTARGET_ADF);
    // The height is the larger of the two on purpose, so that the region test can tell which side
    // sets the limit.
    p->RangeSetMax("sheetwidth", 14400, DB_CONFIGTARGET_COMMON);
    p->RangeSetMax("sheetheight", 40800, DB_CONFIGTARGET_COMMON);
  }
  // Writes the rule as the report when the flag is true, or as the plain form when it is false. A
  // null text becomes "", and the result is a copy that outlives the local SortText. EXPECT is
  // used because the ASSERT macros cannot stand in a function that returns a value.
  std::string Form(CDbSortBarcodeRule& a_rule, bool a_blReport) {
    SortText text;
    EXPECT_TRUE(a_rule.ReconstructXML(&text, a_blReport));
    return text.Get() ? text.Get() : "";
  }
  // The content of the first element of that name in the rule's plain form.
  std::string Value(CDbSortBarcodeRule& a_rule, const std::string& a_strName) {
    const std::string str = Form(a_rule, false);
    // The brackets are part of the search, so "barcode" does not match inside <barcodesearchmode>.
    const size_t b = str.find("<" + a_strName + ">");
    // Tells an element that was not written from one that is empty, which gives "".
    if (b == std::string::npos) return "<absent>";
    // Skips the name and its two brackets: for "imagewidth" that is 10 + 2 = 12 characters past b.
    // Without a closing tag the rest of the form is returned.
    const size_t c = b + a_strName.size() + 2;
    return str.substr(c, str.find("</" + a_strName + ">", c) - c);
  }
};

using Setter = EOSSTS (CDbSortBarcodeRule::*)(const char*);

}  // namespace

TEST_F(DbSortBarcodeRuleTest, DefaultsAreTheListedOnes) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  // The whole text is compared, so order and indentation count, and so does what is missing: with
  // these modes there is no compare value, no length and no image region.
  EXPECT_EQ(Form(rule, false),
            "\t\t<sortbarcoderule>\n\t\t\t<sortbarcodetype>any1d</sortbarcodetype>\n"
            "\t\t\t<sortbarcodeside>front</sortbarcodeside>\n\t\t\t<sortbarcodeindex>0</sortbarcodeindex>\n"
            "\t\t\t<sortbarcodecomparemode>none</sortbarcodecomparemode>\n"
            "\t\t\t<sortbarcodelengthmode>any</sortbarcodelengthmode>\n\t\t\t<barcode>\n"
            "\t\t\t\t<barcodesearchmode>horizontalandvertical</barcodesearchmode>\n"
            "\t\t\t\t<barcodesearcharea>entiredocument</barcodesearcharea>\n\t\t\t</barcode>\n"
            "\t\t</sortbarcoderule>\n");
  // A rule whose id was never set answers "0".
  EXPECT_STREQ(rule.GetSortMgrId(), "0");
}

TEST_F(DbSortBarcodeRuleTest, SettersCheckEachValue) {
  // One setter call and its outcome. A null szElement skips the reading back, needed for values
  // that a default rule does not write, such as the compare number while the mode is none. A null
  // szLog skips the log check.
  struct Case {
    Setter pfn;
    const char* szValue;
    EOSSTS eExpected;
    const char* szElement;  // read back from the plain form after the set
    const char* szStored;
    const char* szLog;
  };
  // Used from its second character, which leaves 33 characters, one more than the accepted 32
  // below.
  const char kLong[] = "0123456789012345678901234567890123";  // 34 characters
  // Must live as long as the table, which keeps only the pointer from c_str().
  const std::string str32(32, 'x');
  // The refusal codes differ by setter and must not be merged: a value outside its list gives
  // DB_STS_FAIL, while a bad compare value or length gives DB_SORTER_STS_BADARG. An empty or null
  // compare value is DB_STS_FAIL again, yet an empty x offset succeeds.
  const Case acase[] = {
      {&CDbSortBarcodeRule::SetSortBarcodeType, "code128", DB_STS_SUCCESS, "sortbarcodetype", "code128", nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeType, "upca", DB_STS_FAIL, "sortbarcodetype", "any1d",
       "Invalid Value for 'sortbarcodetype'...<upca>"},
      {&CDbSortBarcodeRule::SetSortBarcodeSide, "rear", DB_STS_SUCCESS, "sortbarcodeside", "rear", nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeSide, "top", DB_STS_FAIL, "sortbarcodeside", "front",
       "Invalid Value for 'sortbarcodeside'...<top>"},
      {&CDbSortBarcodeRule::SetSortBarcodeIndex, "4", DB_STS_SUCCESS, "sortbarcodeindex", "4", nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeIndex, "5", DB_STS_FAIL, "sortbarcodeindex", "0",
       "Invalid Value for 'sortbarcodeindex'...<5>"},
      {&CDbSortBarcodeRule::SetSortBarcodeIndex, "-1", DB_STS_FAIL, "sortbarcodeindex", "0", nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeSearchMode, "vertical", DB_STS_SUCCESS, "barcodesearchmode", "vertical",
       nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeSearchMode, "diagonal", DB_STS_FAIL, "barcodesearchmode",
       "horizontalandvertical", "Invalid Value for 'sortbarcodesearchmode'...<diagonal>"},
      {&CDbSortBarcodeRule::SetSortBarcodeSearchArea, "middle", DB_STS_FAIL, "barcodesearcharea", "entiredocument",
       "Invalid Value for 'sortbarcodesearcharea'...<middle>"},
      {&CDbSortBarcodeRule::SetSortBarcodeLengthMode, "lessthan", DB_STS_FAIL, "sortbarcodelengthmode", "any",
       "Invalid Value for 'sortbarcodelengthmode'...<lessthan>"},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareMode, "regex", DB_STS_FAIL, "sortbarcodecomparemode", "none",
       "Invalid Value for 'sortbarcodecomparemode'...<regex>"},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareNumber, "0042", DB_STS_SUCCESS, nullptr, nullptr, nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareNumber, "1234567890", DB_SORTER_STS_BADARG, nullptr, nullptr,
       "ValidateSortBarcodeCompareNumber() - number of digits in input value <1234567890> is out of range: <1>-<9>..."},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareNumber, "12a", DB_SORTER_STS_BADARG, nullptr, nullptr,
       "Values for this field must be numeric...<12a>"},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareNumber, "", DB_STS_FAIL, nullptr, nullptr, nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareString, str32.c_str(), DB_STS_SUCCESS, nullptr, nullptr, nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareString, kLong + 1, DB_SORTER_STS_BADARG, nullptr, nullptr,
       "Invalid Value for 'sortbarcodecomparestring'...<123456789012345678901234567890123>"},
      {&CDbSortBarcodeRule::SetSortBarcodeCompareString, nullptr, DB_STS_FAIL, nullptr, nullptr, nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeLength1, "41", DB_SORTER_STS_BADARG, nullptr, nullptr,
       "Invalid Value for 'sortbarcodelength1'...<41>"},
      {&CDbSortBarcodeRule::SetSortBarcodeLength2, "x", DB_SORTER_STS_BADARG, nullptr, nullptr,
       "Values for this field must be numeric...<x>"},
      {&CDbSortBarcodeRule::SetSortBarcodeImageOffsetX, "abc", DB_STS_FAIL, nullptr, nullptr,
       "Values for this field must be numeric...<abc>"},
      {&CDbSortBarcodeRule::SetSortBarcodeImageOffsetX, "", DB_STS_SUCCESS, nullptr, nullptr, nullptr},
      {&CDbSortBarcodeRule::SetSortBarcodeImageWidth, "1199", DB_STS_FAIL, nullptr, nullptr,
       "Invalid Value for 'sortbarcodeimagewidth'...<1199>"},
  };
  for (const Case& c : acase) {
    // A std::string must not be built from a null pointer, and one case passes null.
    const std::string strWhat = std::string(c.szValue ? c.szValue : "null");
    // A new rule for each case, so a refused value has to leave the default in place, for example
    // "any1d" after "upca".
    CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
    EXPECT_EQ((rule.*c.pfn)(c.szValue), c.eExpected) << strWhat;
    if (c.szElement) {
      EXPECT_EQ(Value(rule, c.szElement), c.szStored) << strWhat;
    }
    // The cases share one fixture, so each expected text includes the refused value, which ties it
    // to its own case.
    if (c.szLog) {
      EXPECT_TRUE(Logged(c.szLog)) << strWhat;
    }
  }
}

TEST_F(DbSortBarcodeRuleTest, CompareValuesAreWrittenForTheirModeOnly) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  // The mode has to be number before the value can be read back, because the plain form leaves the
  // number out in other modes.
  ASSERT_EQ(rule.SetSortBarcodeCompareMode("number"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeCompareNumber("0042"), DB_STS_SUCCESS);
  EXPECT_EQ(Value(rule, "sortbarcodecomparenumber"), "0042");  // kept as text, zeros and all
  EXPECT_EQ(Value(rule, "sortbarcodecomparestring"), "<absent>");
  rule.ClearModifiedFlags();
  // A refused number keeps the old one and is marked so a report of changes carries it back.
  EXPECT_EQ(rule.SetSortBarcodeCompareNumber("1234567890"), DB_SORTER_STS_BADARG);
  EXPECT_EQ(Value(rule, "sortbarcodecomparenumber"), "0042");
  // Changing the mode swaps which element is written: the string appears and the number, though
  // set earlier, disappears.
  ASSERT_EQ(rule.SetSortBarcodeCompareMode("string"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeCompareString("a<b&c"), DB_STS_SUCCESS);
  // Markup characters are escaped in the plain form, which the check of both forms at the end
  // depends on.
  EXPECT_EQ(Value(rule, "sortbarcodecomparestring"), "a&lt;b&amp;c");
  EXPECT_EQ(Value(rule, "sortbarcodecomparenumber"), "<absent>");
  EXPECT_TRUE(SortWellFormed({Form(rule, false), Form(rule, true)}));
}

TEST_F(DbSortBarcodeRuleTest, NoneDetectedClearsComparisonAndLength) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  // Both modes are moved off their defaults first; otherwise the reset by "nonedetected" could not
  // be seen.
  ASSERT_EQ(rule.SetSortBarcodeCompareMode("number"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeLengthMode("equal"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeType("nonedetected"), DB_STS_SUCCESS);
  EXPECT_EQ(Value(rule, "sortbarcodecomparemode"), "none");
  EXPECT_EQ(Value(rule, "sortbarcodelengthmode"), "any");
  rule.Validate();
  const std::string strReport = Form(rule, true);
  for (const char* sz : {"sortbarcodeindex", "sortbarcodecomparemode", "sortbarcodelengthmode", "sortbarcodelength1"}) {
    // A hidden value is still listed in the report, so its id must be found. The first <access>
    // after the id is taken as its own, and 8 is the length of that tag.
    const size_t at = strReport.find(std::string("<id>") + sz + "</id>");
    ASSERT_NE(at, std::string::npos) << sz;
    const size_t b = strReport.find("<access>", at) + 8;
    EXPECT_EQ(strReport.substr(b, strReport.find("</access>", b) - b), "hidden") << sz;
  }
}

TEST_F(DbSortBarcodeRuleTest, BetweenKeepsTheLengthsInOrder) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  // In this mode the two lengths are independent: 10 and 5 are both accepted although the second
  // is smaller. That sets up the wrong order which "between" has to settle.
  ASSERT_EQ(rule.SetSortBarcodeLengthMode("equal"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeLength1("10"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeLength2("5"), DB_STS_SUCCESS);
  // The steps build on each other and cannot be reordered. Entering "between" lifts the second
  // length from 5 to 10; a first length of 12 pulls the second up to 12; a second of 3 pulls the
  // first down to 3; a second of 40 is already in order and leaves the first at 3. The value just
  // set wins and the other one follows.
  const struct {
    Setter pfn;
    const char* szValue;
    const char* szLength1;
    const char* szLength2;
  } astep[] = {{&CDbSortBarcodeRule::SetSortBarcodeLengthMode, "between", "10", "10"},
               {&CDbSortBarcodeRule::SetSortBarcodeLength1, "12", "12", "12"},
               {&CDbSortBarcodeRule::SetSortBarcodeLength2, "3", "3", "3"},
               {&CDbSortBarcodeRule::SetSortBarcodeLength2, "40", "3", "40"}};
  for (const auto& s : astep) {
    EXPECT_EQ((rule.*s.pfn)(s.szValue), DB_STS_SUCCESS) << s.szValue;
    EXPECT_EQ(Value(rule, "sortbarcodelength1"), s.szLength1) << s.szValue;
    EXPECT_EQ(Value(rule, "sortbarcodelength2"), s.szLength2) << s.szValue;
  }
}

TEST_F(DbSortBarcodeRuleTest, RegionFollowsTheLongerSheetSide) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  // The region elements are not written for the entire document, so the area is changed before
  // they are read.
  ASSERT_EQ(rule.SetSortBarcodeSearchArea("partialdocument"), DB_STS_SUCCESS);
  // The sheet height (40800) exceeds its width (14400): width and x offset reach it.
  EXPECT_EQ(Value(rule, "imagewidth"), "40800");
  EXPECT_EQ(Value(rule, "imageheight"), "40800");
  // The highest offset is 40800 - 1200 = 39600, so one unit more is refused. Measured against the
  // sheet width it would be 14400 - 1200 = 13200.
  EXPECT_EQ(rule.SetSortBarcodeImageOffsetX("39600"), DB_STS_SUCCESS);
  EXPECT_EQ(rule.SetSortBarcodeImageOffsetX("39601"), DB_STS_FAIL);
  EXPECT_TRUE(Logged("Invalid Value for 'sortbarcodeimageoffsetx'...<39601>"));
  EXPECT_EQ(rule.SetSortBarcodeImageOffsetY("13"), DB_STS_SUCCESS);  // not snapped to the step
  EXPECT_EQ(Value(rule, "imageoffsety"), "13");
  // The refused 39601 left the earlier offset untouched.
  EXPECT_EQ(Value(rule, "imageoffsetx"), "39600");
}

TEST_F(DbSortBarcodeRuleTest, CopyKeepsValuesAccessAndId) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  ASSERT_EQ(rule.SetSortMgrId(10), DB_STS_SUCCESS);
  // The id 10 is written as the single digit "a", not as "10".
  EXPECT_STREQ(rule.GetSortMgrId(), "a");
  // The type, modes and area chosen here bring the optional elements into the plain form, so that
  // comparing the forms covers the compare string, both lengths and the region as well.
  ASSERT_EQ(rule.SetSortBarcodeType("qrcode"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeCompareMode("string"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeCompareString("INV-"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeLengthMode("between"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeLength2("30"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeSearchArea("partialdocument"), DB_STS_SUCCESS);
  ASSERT_EQ(rule.SetSortBarcodeImageHeight("2400"), DB_STS_SUCCESS);
  rule.Validate();
  // Levels are set by hand as the last change before copying. The report writes access levels, so
  // comparing the reports shows whether the copy took them over.
  rule.SetAccessValues((EDBACCESS)8, (EDBACCESS)1, (EDBACCESS)1, (EDBACCESS)8);
  CDbSortBarcodeRule copy(&rule);
  EXPECT_STREQ(copy.GetSortMgrId(), "a");
  // The copy is compared with its source rather than with fixed text, so both must write the same
  // form.
  EXPECT_EQ(Form(copy, false), Form(rule, false));
  EXPECT_EQ(Form(copy, true), Form(rule, true));
}

TEST_F(DbSortBarcodeRuleTest, ReportListsValuesInDisplayOrderWithLabels) {
  CDbSortBarcodeRule rule(m_pdbsorter, nullptr);
  rule.Validate();
  const std::string strReport = Form(rule, true);
  // The model lists any1d, nonedetected, code128, qrcode: shown in display order.
  const std::vector<std::string> vecExpected = {"Code 128", "QR Code", "Any 1D barcode", "None Detected", "Front",
                                                "Any Value", "Horizontal", "Both", "Entire Document",
                                                "Part of Document"};
  // Each search starts at the previous match, so the labels must appear in the listed order. A
  // missing label leaves the position alone, and the later ones are still checked.
  size_t at = 0;
  for (const std::string& str : vecExpected) {
    const size_t next = strReport.find("<text><![CDATA[" + str + "]]></text>", at);
    EXPECT_NE(next, std::string::npos) << str;
    if (next != std::string::npos) at = next;
  }
  // Covers the whole report, including labels that the list above does not name.
  EXPECT_EQ(strReport.find("???"), std::string::npos);
  EXPECT_TRUE(SortWellFormed({strReport}));
}
