// Tests of the printer and stamp strings: expansion of the print sequence
// and the stamp template, their length checks and the last printer error,
// the token preview, the indexing tokens following the indexing format,
// the printer settings' access and the printing and stamping switches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db_testdb.h"
#include "db_testsettings.h"

namespace {

// The values one expansion is asked for; the defaults expand every token.
struct PrintArgs {
  const char* szSequence = "";
  long lDelimiter = 2, lDateFormat = 1, lCounter = 105, lDigits = 5, lIndexFormat = 2, lTimeFormat = 1;
  long lDocument = 7, lSheet = 8;
  const char* aszMessage[6] = {"M1", "M2", "M3", "M4", "M5", "M6"};
  const char* aszAddress[4] = {"IA_A", "IA_B", "IA_C", "IA_D"};
};

struct Lines {
  char asz[4][512];
};

EOSSTS PrintLines(DbTestDatabase& a_db, const PrintArgs& a, Lines* a_plines) {
  return a_db->ConstructPrinterStrings(a_plines->asz, a.szSequence, a.lDelimiter, a.lDateFormat, a.lCounter,
                                       a.lDigits, a.lIndexFormat, a.lTimeFormat, a.lDocument, a.lSheet,
                                       a.aszMessage[0], a.aszMessage[1], a.aszMessage[2], a.aszMessage[3],
                                       a.aszMessage[4], a.aszMessage[5], a.aszAddress[0], a.aszAddress[1],
                                       a.aszAddress[2], a.aszAddress[3]);
}

EOSSTS Stamp(DbTestDatabase& a_db, const PrintArgs& a, Lines* a_plines) {
  return a_db->ConstructStampTextStrings(a_plines->asz, a.szSequence, a.lDelimiter, a.lDateFormat, a.lCounter,
                                         a.lDigits, a.lIndexFormat, a.lTimeFormat, a.aszMessage[0], a.aszMessage[1],
                                         a.aszMessage[2], a.aszMessage[3], a.aszMessage[4], a.aszMessage[5]);
}

EOSSTS ValidateStamp(DbTestDatabase& a_db, const PrintArgs& a) {
  return a_db->ValidateStampTextStrings(a.szSequence, a.lDelimiter, a.lDateFormat, a.lCounter, a.lDigits,
                                        a.lIndexFormat, a.lTimeFormat, a.aszMessage[0], a.aszMessage[1],
                                        a.aszMessage[2], a.aszMessage[3], a.aszMessage[4], a.aszMessage[5]);
}

// A database with a printer: the sequence setting of the given maximum
// length, with or without image addresses (four segments).
class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_db->ConfigAdd("printer", DB_CONFIGTARGET_COMMON);
    Sequence(40, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ");
  }
  CDbString* Sequence(size_t a_sizetMax, const char* a_sz) {
    return DbTestString(DB_ID_PRINTERWRITESEQUENCESTRING, DB_BIN_MACHINE, a_sizetMax, a_sz);
  }
  void ImageAddresses() { DbTestString(DB_ID_IMAGEADDRESS, DB_BIN_MACHINE, 63, "1.0.0.0"); }
  // The text followed by 'Z' up to 40 characters.
  static std::string Padded(const std::string& a_str) { return a_str + std::string(40 - a_str.size(), 'Z'); }
  const char* CurrentSequence() { return m_db->GetCurrentStringFromId(DB_ID_PRINTERWRITESEQUENCESTRING); }
  std::string Preview(char a_c, EOSSTS a_eosstsExpected = OS_STS_SUCCESS) {
    char sz[512];
    memset(sz, 'x', sizeof sz);
    EXPECT_EQ(m_db->ConvertPrinterSequenceToSimulation(a_c, sz), a_eosstsExpected) << a_c;
    EXPECT_NE(memchr(sz, 0, sizeof sz), nullptr) << a_c;
    return std::string(sz, strnlen(sz, sizeof sz));
  }

  DbTestDatabase m_db{1};
};

}  // namespace

TEST_F(Printer, CounterDigitsAndLeadingZeros) {
  struct Case {
    long lFormat;
    const char* szText;
  } const acase[] = {{3, "__105"}, {1, "<<105"}, {2, "00105"}};
  DbTestRange(DB_ID_PRINTERINDEX, DB_BIN_MACHINE, 105, 0, 999999999, 1);
  DbTestRange(DB_ID_PRINTERINDEXDIGITS, DB_BIN_MACHINE, 5, 1, 9, 1);
  CDbEnum* pFormat = DbTestEnum(DB_ID_PRINTERINDEXFORMAT, DB_BIN_MACHINE, {1, 2, 3}, 1);
  for (const Case& c : acase) {
    PrintArgs a;
    a.szSequence = "S";
    a.lIndexFormat = c.lFormat;
    Lines lines;
    ASSERT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS) << c.lFormat;
    EXPECT_STREQ(lines.asz[0], c.szText);
    Lines stamp;
    ASSERT_EQ(Stamp(m_db, a, &stamp), OS_STS_SUCCESS) << c.lFormat;
    EXPECT_STREQ(stamp.asz[0], c.szText);
    pFormat->SetCurrentLongSimple((int)c.lFormat);
    EXPECT_EQ(Preview('S'), c.szText);
  }
  // A counter of zero is all leading zeros; any other format is refused.
  PrintArgs a;
  a.szSequence = "S";
  a.lCounter = 0;
  a.lIndexFormat = 3;
  Lines lines;
  ASSERT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_STREQ(lines.asz[0], "_____");
  a.lIndexFormat = 4;
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Invalid printer index format 4"));
  EXPECT_EQ(Stamp(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Invalid Stamp Text index format 4"));
}

TEST_F(Printer, EveryTokenExpandsIntoItsSegmentsLine) {
  ImageAddresses();  // four segments of 10
  PrintArgs a;
  a.szSequence = "1 yZZZZZZZ" "T#aZZZZZZZ" "2ZZZZZZZZZ" "E FZZZZZZZ";
  Lines lines;
  ASSERT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_STREQ(lines.asz[0], "M1 MM/DD/YYYY");
  EXPECT_STREQ(lines.asz[1], "HH:mmIA_A");
  EXPECT_STREQ(lines.asz[2], "M2");
  EXPECT_STREQ(lines.asz[3], "        7         8");
  // Absent texts append nothing; filler alone gives four empty lines.
  a.szSequence = "3ZZZZZZZZZ" "B#########";
  a.aszMessage[2] = nullptr;
  a.aszAddress[1] = nullptr;
  memset(&lines, 'x', sizeof lines);
  ASSERT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  for (const char* sz : lines.asz) EXPECT_STREQ(sz, "");

  struct Case {
    long lDelimiter, lDate, lTime;
    const char* szSequence;
    EOSSTS eossts;
    const char* szText;  // line 0, or the log line of the refusal
  } const acase[] = {
      {5, 3, 1, "Y", OS_STS_SUCCESS, "DD MM YYYY"},    {1, 8, 1, "Y", OS_STS_SUCCESS, "YYYYDDD"},
      {4, 7, 1, "Y", OS_STS_SUCCESS, "DDD"},           {1, 1, 0, "T", OS_STS_SUCCESS, "HH:MM"},
      {1, 1, 9, "T", OS_STS_SUCCESS, "hh:mm:ss.xx tt"}, {1, 0, 1, "Y", DB_STS_REFUSED, "Invalid printer date format 0"},
      {1, 10, 1, "1", OS_STS_SUCCESS, "M1"},        {1, 1, 10, "T", DB_STS_REFUSED, "Invalid printer time format 10"},
      {6, 1, 1, "1", DB_STS_REFUSED, "Invalid printer delimiter 6"},
      {1, 1, 1, "1Q", DB_STS_REFUSED, "Invalid template defined Q"},
  };
  for (const Case& c : acase) {
    PrintArgs b;
    b.lDelimiter = c.lDelimiter;
    b.lDateFormat = c.lDate;
    b.lTimeFormat = c.lTime;
    b.szSequence = c.szSequence;
    EXPECT_EQ(PrintLines(m_db, b, &lines), c.eossts) << c.szSequence << " " << c.lDate << " " << c.lTime;
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_STREQ(lines.asz[0], c.szText);
    } else {
      EXPECT_TRUE(m_db.Services().Log().Has(c.szText)) << c.szText;
    }
  }
  // A format is only tested where its token is used.
  EXPECT_TRUE(m_db.Services().Log().HasNot("Invalid printer date format 10"));
}

TEST_F(Printer, ALongLineIsRefusedWithTheLabelOfItsError) {
  ASSERT_EQ(m_db->UpdateLabels(), OS_STS_SUCCESS);
  const std::string strLabel = m_db->LabelGet("E_EXCEEDSMAXIMUM", "???", -1);
  ASSERT_NE(strLabel, "???");
  // 80 to 249 characters: the limit is a quarter of the maximum length.
  Sequence(200, "");
  const std::string str40(40, 'x');
  PrintArgs a;
  a.aszMessage[0] = str40.c_str();
  a.aszMessage[1] = "1234567890";
  a.szSequence = "12";
  Lines lines;
  EXPECT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_STREQ(m_db->GetLastPrinterError(), "");
  a.szSequence = "12 ";
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Print string exceeds maximum allowed 50."));
  EXPECT_EQ(m_db->GetLastPrinterError(), strLabel);
  // The limit counts characters, not bytes: 50 two-byte characters pass.
  std::string strWide;
  for (int i = 0; i < 50; i++) strWide += "\xc3\xa9";
  a.aszMessage[0] = strWide.c_str();
  a.szSequence = "1";
  EXPECT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_EQ(strlen(lines.asz[0]), 100u);
  // Outside 80-249 the limit is the maximum length itself.
  Sequence(250, "");
  a.aszMessage[0] = str40.c_str();
  a.szSequence = "1111111";  // 280 characters
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Print string exceeds maximum allowed 250."));
  // The error is cleared by an empty key; a key without label reads "???".
  m_db->SetLastPrinterError("");
  EXPECT_STREQ(m_db->GetLastPrinterError(), "");
  m_db->SetLastPrinterError("E_NO_SUCH_KEY");
  EXPECT_STREQ(m_db->GetLastPrinterError(), "???");
  m_db->SetLastPrinterError(nullptr);
  EXPECT_STREQ(m_db->GetLastPrinterError(), "");
}

TEST_F(Printer, ALineTooLongForItsBufferIsRefusedNotCut) {
  // The limit in characters would allow it, but the line's 512 bytes cannot
  // hold it: the check must see the whole expansion and refuse.
  Sequence(1000, "");
  const std::string str200(200, 'x');
  PrintArgs a;
  for (const char*& sz : a.aszMessage) sz = str200.c_str();
  a.szSequence = "123";
  Lines lines;
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Print string exceeds maximum allowed 1000."));
  // A counter wider than a line cannot be printed either.
  a.szSequence = "S";
  a.lDigits = 100000;
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  a.lDigits = 5;
  EXPECT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_STREQ(lines.asz[0], "00105");
}

TEST_F(Printer, OutputPastTheFourthSegmentIsRefused) {
  // 41 characters of maximum length: four segments of 10 and one left over.
  ImageAddresses();
  Sequence(41, "");
  PrintArgs a;
  Lines lines;
  a.szSequence = "1ZZZZZZZZZ" "2ZZZZZZZZZ" "3ZZZZZZZZZ" "4ZZZZZZZZZ" "Z";
  ASSERT_EQ(PrintLines(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_STREQ(lines.asz[3], "M4");
  a.szSequence = "1ZZZZZZZZZ" "2ZZZZZZZZZ" "3ZZZZZZZZZ" "4ZZZZZZZZZ" "5";
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Print string has output past line 4"));
  // A bad token there is still a bad token.
  a.szSequence = "1ZZZZZZZZZ" "2ZZZZZZZZZ" "3ZZZZZZZZZ" "4ZZZZZZZZZ" "!";
  EXPECT_EQ(PrintLines(m_db, a, &lines), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Invalid template defined !"));
}

TEST_F(Printer, StampLinesAndTheirValidation) {
  PrintArgs a;
  a.szSequence = "1 nYNtNSN2";  // a fourth line is tested but dropped
  Lines lines;
  ASSERT_EQ(Stamp(m_db, a, &lines), OS_STS_SUCCESS);
  EXPECT_STREQ(lines.asz[0], "M1 ");
  EXPECT_STREQ(lines.asz[1], "MM/DD/YYYY");
  EXPECT_STREQ(lines.asz[2], "HH:mm");
  struct Case {
    const char* szTemplate;
    long lDelimiter, lDate, lTime;
    const char* szLog;
  } const acase[] = {
      {"1#", 1, 1, 1, "Invalid Stamp Text template character found: #"},
      {"E", 1, 1, 1, "Invalid Stamp Text template character found: E"},
      {"NNNA", 1, 1, 1, "Invalid Stamp Text template character found: A"},
      {"1", 0, 1, 1, "Invalid Stamp Date delimiter 0"},
      {"Y", 1, 0, 1, "Invalid Stamp date format 0"},
      {"T", 1, 1, 11, "Invalid Stamp Text time format 11"},
  };
  for (const Case& c : acase) {
    PrintArgs b;
    b.szSequence = c.szTemplate;
    b.lDelimiter = c.lDelimiter;
    b.lDateFormat = c.lDate;
    b.lTimeFormat = c.lTime;
    EXPECT_EQ(Stamp(m_db, b, &lines), DB_STS_REFUSED) << c.szTemplate;
    EXPECT_TRUE(m_db.Services().Log().Has(c.szLog)) << c.szLog;
  }

  // Validation: the model must stamp; each line is held to the template's length.
  a.szSequence = "1";
  EXPECT_EQ(ValidateStamp(m_db, a), OS_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("Digital Stamping is not supported"));
  m_db->ConfigAdd("stamp", DB_CONFIGTARGET_COMMON);
  DbTestString(DB_ID_STAMPTEXTTEMPLATE, DB_BIN_MACHINE, 10, "");
  a.szSequence = "12N1 2";
  EXPECT_EQ(ValidateStamp(m_db, a), OS_STS_SUCCESS);
  a.szSequence = "12N1 2 3 4";
  EXPECT_EQ(ValidateStamp(m_db, a), DB_STS_REFUSED);
  EXPECT_TRUE(m_db.Services().Log().Has("Stamp Text string 1 exceeds maximum length 10."));
  EXPECT_STRNE(m_db->GetLastPrinterError(), "");
  a.szSequence = "ABC";
  EXPECT_EQ(ValidateStamp(m_db, a), DB_STS_REFUSED);
  // While the built-in database is applied nothing is tested.
  m_db->SetDbState(DB_STATE_LOADING);
  EXPECT_EQ(ValidateStamp(m_db, a), OS_STS_SUCCESS);
  m_db->ClearDbState(DB_STATE_LOADING);
}

TEST_F(Printer, TokenPreviewAlwaysEndsInATerminator) {
  // Messages 1 and 2 present (the second as long as a text can be),
  // message 3 not in this database.
  DbTestString(DB_ID_PRINTERWRITESEQUENCEMESSAGE1, DB_BIN_MACHINE, 40, "Hello");
  const std::string strLong(1000, 'm');
  DbTestString(DB_ID_PRINTERWRITESEQUENCEMESSAGE2, DB_BIN_MACHINE, 1000, strLong.c_str());
  DbTestString(DB_ID_IMAGEADDRESS_B, DB_BIN_MACHINE, 63, "B.1.2");
  EXPECT_EQ(Preview('1'), "Hello");
  EXPECT_EQ(Preview('2'), strLong.substr(0, 511));
  EXPECT_EQ(Preview('3'), "");
  EXPECT_EQ(Preview('B'), "B.1.2");
  EXPECT_EQ(Preview('C'), "");
  EXPECT_EQ(Preview(' '), " ");
  EXPECT_EQ(Preview('Z'), "");
  EXPECT_EQ(Preview('#'), "");
  // No case conversion here.
  EXPECT_EQ(Preview('y', DB_STS_REFUSED), "");
  EXPECT_TRUE(m_db.Services().Log().Has("Invalid template defined y"));
  // The indexing numbers must exist.
  Preview('E', OS_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("Indexing Document not defined..."));
  Preview('F', OS_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("Indexing Sheet not defined..."));
  DbTestRange(DB_ID_INDEXINGDOCUMENT, DB_BIN_MACHINE, 42, 0, 999999999, 1);
  EXPECT_EQ(Preview('E'), "       42");
  // Time without a format setting; date and counter from their settings.
  EXPECT_EQ(Preview('T'), "HH:MM");
  DbTestEnum(DB_ID_PRINTERTIMEFORMAT, DB_BIN_MACHINE, {1, 2, 3}, 3);
  EXPECT_EQ(Preview('T'), "HH:mm:ss.xx");
  DbTestEnum(DB_ID_PRINTERDATEDELIMITER, DB_BIN_MACHINE, {1, 2, 3, 4, 5}, 3);
  DbTestEnum(DB_ID_PRINTERDATEFORMAT, DB_BIN_MACHINE, {1, 2, 9}, 9);
  EXPECT_EQ(Preview('Y'), "YY-DDD");
  DbTestEnum(DB_ID_PRINTERDATEDELIMITER, DB_BIN_MACHINE, {1, 2, 3, 4, 5}, 1);
  EXPECT_EQ(Preview('Y'), "YYDDD");
  // Bad calls.
  EXPECT_EQ(m_db->ConvertPrinterSequenceToSimulation('1', nullptr), OS_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("a_szSimulation is null..."));
  m_db->ConfigDelete("printer", DB_CONFIGTARGET_COMMON);
  Preview('1', OS_STS_FAIL);
  EXPECT_TRUE(m_db.Services().Log().Has("Printer is not supported"));
  m_db->ConfigAdd("printonimage", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(Preview('1'), "Hello");
}

TEST_F(Printer, IndexingTokensFollowTheIndexingFormat) {
  ImageAddresses();  // the indexing segment is the last 10 of 40
  const std::string strHead = "1ZZZZZZZZZ" "E2ZZZZZZZZ" "FZZZZZZZZZ";
  struct Case {
    int iFormat;
    const char* szBefore;
    const char* szAfter;
  } const acase[] = {
      {3, "ZZZZZZZZZZ", "E FZZZZZZZ"}, {3, "EZZZZZZZZZ", "E FZZZZZZZ"}, {3, "E FZZZZZZZ", "E FZZZZZZZ"},
      {3, "1EZZZZZZZZ", "1E FZZZZZZ"}, {3, "1E2E3E4E5Z", "E FZZZZZZZ"}, {3, "12ZZZZZZZZ", "12E FZZZZZ"},
      {3, "1234567Z8Z", "E FZZZZZZZ"}, {3, "1FZZZZZZZZ", "1E FZZZZZZ"}, {3, "1E2FZZZZZZ", "1E2FZZZZZZ"},
      {2, "ZZZZZZZZZZ", "EZZZZZZZZZ"}, {2, "EZZZZZZZZZ", "EZZZZZZZZZ"}, {2, "E FZZZZZZZ", "EZZZZZZZZZ"},
      {4, "1E2FZZZZZZ", "1E2ZZZZZZZ"}, {2, "1F2FZZZZZZ", "1E2EZZZZZZ"}, {2, "123Z456789", "123E456789"},
      {2, "1234567890", "EZZZZZZZZZ"}, {2, "1EZZZZZZZZ", "1EZZZZZZZZ"}, {1, "E FZZZZZZZ", "ZZZZZZZZZZ"},
      {5, "EZZZZZZZZZ", "ZZZZZZZZZZ"}, {1, "1E2F3ZZZZZ", "123ZZZZZZZ"}, {1, "ZZZZZZZZZZ", "ZZZZZZZZZZ"},
      {1, "12ZZZZZZZZ", "12ZZZZZZZZ"}, {0, "ZZZZZZZZZZ", "ZZZZZZZZZZ"}, {6, "EZZZZZZZZZ", "EZZZZZZZZZ"},
  };
  for (const Case& c : acase) {
    CDbString* p = Sequence(40, (strHead + c.szBefore).c_str());
    EXPECT_EQ(m_db->UpdatePrintString(p, c.iFormat), OS_STS_SUCCESS);
    // Only the last quarter is ever edited.
    EXPECT_EQ(CurrentSequence(), strHead + c.szAfter) << c.iFormat << " " << c.szBefore;
  }
  // Without image addresses the whole sequence is the indexing segment.
  DbTestString(DB_ID_IMAGEADDRESS, DB_BIN_MACHINE, 63, "", DB_ACCESS_UNDEFINED);
  CDbString* p = Sequence(10, "1E2FZZZZZZ");
  m_db->UpdatePrintString(p, 1);
  EXPECT_STREQ(CurrentSequence(), "12ZZZZZZZZ");
  m_db->UpdatePrintString(p, 3);
  EXPECT_STREQ(CurrentSequence(), "12E FZZZZZ");
}

TEST_F(Printer, AccessOfThePrinterSettings) {
  CDbEnum* pEnabled = DbTestSwitch(DB_ID_PRINTERENABLED, DB_BIN_MACHINE, 2);
  CDbEnum* pFront = DbTestSwitch(DB_ID_PRINTONIMAGEFRONT, DB_BIN_MACHINE, 1);
  CDbEnum* pPaper = DbTestEnum(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, {1, 2, 3}, 2);
  CDbEnum* pTest = DbTestSwitch(DB_ID_PRINTERTEST, DB_BIN_MACHINE, 1);
  CDbDatum* p = DbTestRange(DB_ID_PRINTERPOSITION, DB_BIN_MACHINE, 0, 0, 40800, 12);
  // The changed setting decides: printing on and writable gives read-write.
  m_db->FixAccessPrinterDatum(p, DB_ID_PRINTERTEST, 0);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  pTest->SetCurrentLongSimple(2);
  m_db->FixAccessPrinterDatum(p, DB_ID_PRINTERTEST, 2);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITEDISABLED);
  pPaper->SetCurrentLongSimple(3);
  m_db->FixAccessPrinterDatum(p, DB_ID_PAPERSOURCE, 3);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_DISABLED);
  pEnabled->SetCurrentLongSimple(1);
  m_db->FixAccessPrinterDatum(p, DB_ID_PRINTERENABLED, 1);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_DISABLED);
  // Printing on the image wins over everything else, with its item configured.
  pFront->SetCurrentLongSimple(2);
  m_db->FixAccessPrinterDatum(p, DB_ID_PRINTONIMAGEFRONT, 2);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_DISABLED);
  m_db->ConfigAdd("printonimage", DB_CONFIGTARGET_COMMON);
  m_db->FixAccessPrinterDatum(p, DB_ID_PRINTONIMAGEFRONT, 2);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  EXPECT_TRUE(m_db->IsDigitalPrintingEnabled());
  EXPECT_FALSE(m_db->IsPhysicalPrintingEnabled());

  // The indexing format: with indexing the setting is writable; without, it
  // is disabled only when the indexing segment holds nothing but indexing.
  m_db->FixAccessPrinterDatum(p, DB_ID_INDEXINGFORMAT, 1);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_DISABLED);
  m_db->FixAccessPrinterDatum(p, DB_ID_INDEXINGFORMAT, 3);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  Sequence(40, "1E");
  m_db->FixAccessPrinterDatum(p, DB_ID_INDEXINGFORMAT, 5);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  m_db->FixAccessPrinterDatum(p, DB_ID_INDEXINGFORMAT, 9);
  EXPECT_TRUE(m_db.Services().Log().Has("Unexpected Indexing Format encountered... 9"));
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_READWRITE);
  // No printer of either kind: the setting is not in this database.
  m_db->ConfigDelete("printer", DB_CONFIGTARGET_COMMON);
  m_db->ConfigDelete("printonimage", DB_CONFIGTARGET_COMMON);
  m_db->FixAccessPrinterDatum(p, DB_ID_INDEXINGFORMAT, 3);
  EXPECT_EQ(p->GetAccess(), DB_ACCESS_UNDEFINED);
}

TEST_F(Printer, PrintingFollowsTheIndexingFormat) {
  m_db->ConfigAdd("printonimage", DB_CONFIGTARGET_COMMON);
  CDbEnum* pEnabled = DbTestSwitch(DB_ID_PRINTERENABLED, DB_BIN_MACHINE, 1);
  CDbEnum* pFront = DbTestSwitch(DB_ID_PRINTONIMAGEFRONT, DB_BIN_MACHINE, 1);
  CDbEnum* pRear = DbTestSwitch(DB_ID_PRINTONIMAGEREAR, DB_BIN_MACHINE, 1);
  // Indexing on: the imprinter and the front print are switched on, never the rear.
  m_db->TurnPrintingOnOff(DB_ID_PRINTONIMAGEREAR, pRear, 3);
  EXPECT_EQ(pRear->GetCurrentLongNoCallback(), 1);
  m_db->TurnPrintingOnOff(DB_ID_PRINTERENABLED, pEnabled, 2);
  EXPECT_EQ(pEnabled->GetCurrentLongNoCallback(), 2);
  // Once one prints, the others stay off.
  m_db->TurnPrintingOnOff(DB_ID_PRINTONIMAGEFRONT, pFront, 2);
  EXPECT_EQ(pFront->GetCurrentLongNoCallback(), 1);
  // Indexing off with a segment of indexing only: printing goes off ...
  Sequence(40, Padded("E F").c_str());
  m_db->TurnPrintingOnOff(DB_ID_PRINTERENABLED, pEnabled, 1);
  EXPECT_EQ(pEnabled->GetCurrentLongNoCallback(), 1);
  // ... but not while the sequence prints something else, nor when read-only.
  pEnabled->SetCurrentLongSimple(2);
  Sequence(40, Padded("1E F").c_str());
  m_db->TurnPrintingOnOff(DB_ID_PRINTERENABLED, pEnabled, 5);
  EXPECT_EQ(pEnabled->GetCurrentLongNoCallback(), 2);
  Sequence(40, Padded("E").c_str());
  pEnabled->SetAccess(DB_ACCESS_READONLY);
  m_db->TurnPrintingOnOff(DB_ID_PRINTERENABLED, pEnabled, 1);
  EXPECT_EQ(pEnabled->GetCurrentLongNoCallback(), 2);
  EXPECT_EQ(m_db->TurnPrintingOnOff(DB_ID_PRINTERENABLED, nullptr, 1), OS_STS_SUCCESS);
}

TEST_F(Printer, StampingSwitchesAndPatchToggleState) {
  EXPECT_FALSE(m_db->IsDigitalStampingEnabled());
  DbTestRange(DB_ID_PRINTERINDEX, DB_BIN_MACHINE, 17, 0, 999999999, 1);
  EXPECT_EQ(m_db->GetStampCounter(), 17);
  DbTestRange(DB_ID_STAMPCOUNT, DB_BIN_MACHINE, 23, 0, 999999999, 1);
  EXPECT_EQ(m_db->GetStampCounter(), 23);
  CDbEnum* pText = DbTestSwitch(DB_ID_STAMPTEXT, DB_BIN_MACHINE, 1);
  DbTestSwitch(DB_ID_STAMPGRAPHIC, DB_BIN_MACHINE, 2);
  EXPECT_TRUE(m_db->IsDigitalStampingEnabled());

  // The rear preview is kept for a rear stamp, off the flatbed, with a rear camera.
  DbTestEnum(DB_ID_STAMPSIDE, DB_BIN_MACHINE, {1, 2, 3}, 3);
  EXPECT_FALSE(m_db->KeepStampingPreviewImageRear());
  CDbEnum* pRear = DbTestSwitch(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_REAR, 2);
  EXPECT_TRUE(m_db->KeepStampingPreviewImageRear());
  m_db->SetScanSource(DB_SCANSOURCE_FLATBED);
  EXPECT_FALSE(m_db->KeepStampingPreviewImageRear());
  m_db->SetScanSource(DB_SCANSOURCE_DEFAULT);
  DbTestSwitch(DB_ID_STAMPGRAPHIC, DB_BIN_MACHINE, 1);
  EXPECT_FALSE(m_db->KeepStampingPreviewImageRear());
  pText->SetCurrentLongSimple(2);
  EXPECT_TRUE(m_db->KeepStampingPreviewImageRear());

  char sz[64];
  m_db->GetPatchToggleState(DB_BIN_BITONAL_REAR, sz, sizeof sz);
  EXPECT_STREQ(sz, "off");
  DbTestEnum(DB_ID_TOGGLEPATCH, DB_BIN_MACHINE, {1, 2, 3}, 2);
  m_db->GetPatchToggleState(DB_BIN_BITONAL_REAR, sz, sizeof sz);
  EXPECT_STREQ(sz, "on");
  m_db->GetPatchToggleState(DB_BIN_COLOR_REAR, sz, sizeof sz);
  EXPECT_STREQ(sz, "off");
  DbTestSwitch(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR, 2);
  m_db->GetPatchToggleState(DB_BIN_BITONAL_REAR, sz, sizeof sz);
  EXPECT_STREQ(sz, "alwayson");
  // The text stays within the caller's size.
  memset(sz, 'x', sizeof sz);
  m_db->GetPatchToggleState(DB_BIN_COLOR_REAR, sz, 3);
  EXPECT_STREQ(sz, "al");
  EXPECT_EQ(sz[3], 'x');
  pRear->SetCurrentLongSimple(1);
  m_db->GetPatchToggleState(DB_BIN_BITONAL_REAR, sz, sizeof sz);
  EXPECT_STREQ(sz, "off");
}
