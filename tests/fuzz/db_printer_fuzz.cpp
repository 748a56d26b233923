// Fuzz target: a print sequence or stamp template of any shape (as an
// application may set it), with any formats, expanded into printer and
// stamp lines, previewed token by token, and its indexing tokens edited
// for every indexing format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "db_testdb.h"
#include "db_testsettings.h"

namespace {

// One database for the whole run: a printer with image addresses, so the
// sequence falls into four segments, and stamping. Static, so that the
// database and then its services (and their temporary folder) go at exit.
struct Fixture {
  DbTestServices services;
  CDatabase* pdatabase = new CDatabase();
  Fixture() {
    pdatabase->ConfigAdd("printer", DB_CONFIGTARGET_COMMON);
    pdatabase->ConfigAdd("stamp", DB_CONFIGTARGET_COMMON);
    DbTestString(DB_ID_IMAGEADDRESS, DB_BIN_MACHINE, 63, "1.0.0.0");
    DbTestString(DB_ID_STAMPTEXTTEMPLATE, DB_BIN_MACHINE, 40, "");
    DbTestString(DB_ID_PRINTERWRITESEQUENCEMESSAGE1, DB_BIN_MACHINE, 40, "message one");
    DbTestEnum(DB_ID_PRINTERDATEDELIMITER, DB_BIN_MACHINE, {1, 2, 3, 4, 5}, 2);
    DbTestEnum(DB_ID_PRINTERDATEFORMAT, DB_BIN_MACHINE, {1, 5, 9}, 5);
    DbTestEnum(DB_ID_PRINTERINDEXFORMAT, DB_BIN_MACHINE, {1, 2, 3}, 3);
    DbTestRange(DB_ID_PRINTERINDEX, DB_BIN_MACHINE, 105, 0, 999999999, 1);
    DbTestRange(DB_ID_PRINTERINDEXDIGITS, DB_BIN_MACHINE, 5, 1, 9, 1);
    // Every refusal writes a log line, which would take nearly all the run.
    poslog = g_poslog;
    g_poslog = nullptr;
  }
  ~Fixture() {
    g_poslog = poslog;
    delete pdatabase;
  }
  COsLog* poslog = nullptr;
};

CDatabase* Database() {
  static Fixture s_fixture;
  return s_fixture.pdatabase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  CDatabase* pdatabase = Database();
  if (a_sizetData < 4) return 0;
  // The first bytes choose the formats and the sequence's maximum length.
  const long lDelimiter = (int8_t)a_pu8Data[0] % 8, lDate = (int8_t)a_pu8Data[1] % 12;
  const long lDigits = (int8_t)a_pu8Data[2] * 4, lFormat = a_pu8Data[3] % 5;
  const size_t sizetMax = 1 + a_pu8Data[3] * 3u;
  std::string str((const char*)a_pu8Data + 4, a_sizetData - 4);
  str = str.substr(0, strnlen(str.c_str(), str.size()));

  DbTestString(DB_ID_PRINTERWRITESEQUENCESTRING, DB_BIN_MACHINE, sizetMax, str.substr(0, 1000).c_str());
  char aszPrinter[4][512];
  char aszStamp[3][512];
  const std::string strLong(300, 'x');
  pdatabase->ConstructPrinterStrings(aszPrinter, str.c_str(), lDelimiter, lDate, 1234567, lDigits, lFormat, lDate,
                                     7, 8, strLong.c_str(), "2", nullptr, "4", "", "6", "A", nullptr, "C", "D");
  pdatabase->ConstructStampTextStrings(aszStamp, str.c_str(), lDelimiter, lDate, -42, lDigits, lFormat, lDate, "1",
                                       strLong.c_str(), nullptr, "4", "5", "6");
  pdatabase->ValidateStampTextStrings(str.c_str(), lDelimiter, lDate, 9, lDigits, lFormat, lDate, "1", "2", "3", "4",
                                      "5", "6");
  char szPreview[512];
  for (size_t i = 0; i < str.size() && i < 64; i++) pdatabase->ConvertPrinterSequenceToSimulation(str[i], szPreview);
  for (int iFormat = 0; iFormat <= 6; iFormat++) pdatabase->UpdatePrintString(nullptr, iFormat);
  return 0;
}
