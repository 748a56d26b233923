// db_id_printerwritesequencestring.cpp: the rules of
// PRINTERWRITESEQUENCESTRING.
#include "db_id_printerwritesequencestring.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "db_cdbia.h"
#include "db_rules.h"
#include "db_rules_printer.h"
#include "os_coslog.h"

namespace {

// A device sequence holds 40 letters; four of them make 160.
constexpr size_t SEGMENT = 40;
constexpr size_t FOURSEGMENTS = 4 * SEGMENT;

// Counts characters by their lead bytes. Null is not accepted here: Convert and ValidateCut both
// test for it before they call.
size_t SequenceUtf8Chars(const char* a_sz) {
  size_t sizet = 0;
  for (const unsigned char* p = (const unsigned char*)a_sz; *p; p++)
    if ((*p & 0xc0) != 0x80) sizet++;
  return sizet;
}

bool ImageAddresses() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && pdatabase->IsIdSupported(DB_ID_IMAGEADDRESS);
}

// Rewrites a string written for the other layout (no store: no
// notification, no previous text).
void Convert(CPRINTERWRITESEQUENCESTRING* a_p) {
  const char* szCurrent = a_p->GetCurrentStringNoCallback();
  if (!szCurrent) return;
  const std::string str = szCurrent;
  const size_t sizetLength = SequenceUtf8Chars(szCurrent), sizetMax = a_p->GetSizetMaxString();
  // A string of exactly the maximum length already has the right layout. One with multi-byte
  // characters is left alone because the cutting below works on bytes, and a maximum of 0 gives no
  // layout to convert to.
  if (sizetLength == sizetMax || sizetLength != str.size() || !sizetMax) return;
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // Without image addresses the whole maximum is one segment. With them it is divided by the
  // number of levels on offer, raised to at least 1 so that the division holds: 160 with four
  // levels gives segments of 40.
  int iLevels = ImageAddresses() && pdatabase ? pdatabase->EnumGetCurrentItemCount(DB_ID_PRINTERIMAGEADDRESSLEVEL) : 1;
  if (iLevels < 1) iLevels = 1;
  const size_t sizetSegment = sizetMax / (size_t)iLevels;
  if (!sizetSegment) return;
  std::string strNew;
  // A string of exactly one segment grows by filling in front, so the old text becomes the last
  // segment: 40 letters with a maximum of 160 get 120 'Z' before them.
  if (sizetLength < sizetMax && sizetLength == sizetSegment) {
    OSLOG(OS_LOG_DEBUG, "Convert print string from non-IA to IA. before: %s", str.c_str());
    strNew = std::string(sizetMax - sizetSegment, 'Z') + str;
    OSLOG(OS_LOG_DEBUG, "Convert print string from non-IA to IA. afer: %s", strNew.c_str());
  } else if (sizetLength > sizetMax && sizetLength % sizetSegment == 0) {
    OSLOG(OS_LOG_DEBUG, "Convert print string from IA to non-IA. before: %s", str.c_str());
    // Keeps the last segment only: of 160 letters with a maximum of 40, letters 121 to 160 remain.
    strNew = str.substr(sizetLength - sizetSegment);
    // A to D, in either case, are image-address fields and cannot stay in this layout. One of them
    // is enough to replace the whole segment with 'Z'.
    if (strNew.find_first_of("ABCDabcd") != std::string::npos) {
      strNew.assign(sizetSegment, 'Z');
      OSLOG(OS_LOG_ASSERT, "Printer string has IA fields, so it has been cleared");
    }
    OSLOG(OS_LOG_DEBUG, "Convert print string from IA to non-IA. afer: %s", strNew.c_str());
  } else {
    // A length that fits neither layout, such as 50 letters with a maximum of 160, stays as it is.
    return;
  }
  a_p->SetCurrentStringSimple(strNew.c_str());
}

// Segment a_sizetSegment (letters a_sizetSegment * 40 + 1 on) as one device sequence:
// cut at the end of the text, empty past it.
void Sequence(CDbDatum* a_p, const char* a_szName, const std::string& a_str, size_t a_sizetSegment,
              EDBDEVICEDATA a_edbdevicedata) {
  const size_t sizetFrom = a_sizetSegment * SEGMENT;
  // The size test is needed because substr throws when its start lies past the end. With 100
  // letters, segment 2 starts at 80 and yields 20 letters, and segment 3 starts at 120 and is
  // empty.
  const std::string str = sizetFrom < a_str.size() ? a_str.substr(sizetFrom, SEGMENT) : std::string();
  DbRuleOwnElement(a_p, a_szName, str.c_str(), a_edbdevicedata);
}

}  // namespace

EOSSTS CPRINTERWRITESEQUENCESTRING::FixAccess() { return DbRulePrinterAccess(this); }

EOSSTS CPRINTERWRITESEQUENCESTRING::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  if (m.iId == DB_ID_INDEXINGFORMAT && pdatabase) {
    // While loading, the string keeps its letters, but the access below still follows the indexing
    // format.
    if (!DbRuleLoading()) pdatabase->UpdatePrintString(this, m.iValue);
    pdatabase->FixAccessPrinterDatum(this, DB_ID_INDEXINGFORMAT, m.iValue);
  } else if (DbRulePrinterModifiedIn({DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST,
                                      DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                                     &m)) {
    FixAccess();
  }
  // The conversion comes before the image-address rules, so they run on the string in its
  // converted layout.
  if (m.iId == DB_ID_PRINTERWRITESEQUENCESTRING) Convert(this);
  CDbIa* pdbia = pdatabase ? pdatabase->GetDbIa() : nullptr;
  return pdbia ? pdbia->FixCurrent(this) : DB_STS_SUCCESS;
}

EOSSTS CPRINTERWRITESEQUENCESTRING::FixDefault() {
  DbRulePrinterGate(this);
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !DbRulePrinterHas("iawritesequence160")) return DB_STS_SUCCESS;
  // The device takes four sequences of 40: that is the whole string with
  // image addresses, and one sequence without them.
  const size_t sizetMax = pdatabase->GetDbIa() ? FOURSEGMENTS : SEGMENT;
  // The new maximum is set before the default, which is cut to it by bytes, and the reset comes
  // last so that it works from the cut default.
  SetSizetMaxString(sizetMax);
  const char* szDefault = GetDefaultString();
  std::string str = szDefault ? szDefault : "";
  if (str.size() > sizetMax) str.resize(sizetMax);
  SetDefaultString(str.c_str());
  FixDefaultReset();
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERWRITESEQUENCESTRING::Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  if (!a_szText) return ValidateCut(a_edbidwindow, nullptr);
  // The caller's text is never cut: the check runs on a copy.
  std::string str = a_szText;
  // &str[0] points to a writable, terminated buffer even for an empty text, so ValidateCut can
  // place its terminator there. The cut is lost with the copy.
  return ValidateCut(a_edbidwindow, &str[0]);
}

EOSSTS CPRINTERWRITESEQUENCESTRING::ValidateCut(EDBID_WINDOW, char* a_szText) {
  // The order of these tests decides the answer: a string that is not modifiable is refused even
  // while loading, and a null text is refused only once loading is ruled out.
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  if (DbRulePrintSkip()) return DB_STS_SUCCESS;
  if (!DbRulePrintingSupported()) return DB_STS_MALFORMED;
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  if (!a_szText) return DB_STS_BADARG;
  // A longer text keeps its first letters, whole UTF-8 characters.
  const size_t sizetMax = GetSizetMaxString();
  if (SequenceUtf8Chars(a_szText) > sizetMax) {
    OSLOG(OS_LOG_DEBUG, "Exceeds the limit of %d unique 'items' in a print string...", (int)sizetMax);
    size_t sizetChars = 0;
    unsigned char* p = (unsigned char*)a_szText;
    // Only lead bytes are counted, and the count is compared before it is raised. With a maximum
    // of 40 the loop stops on the lead byte of character 41, so the terminator removes that
    // character whole and never splits one.
    for (; *p; p++)
      if ((*p & 0xc0) != 0x80 && sizetChars++ == sizetMax) break;
    *p = '\0';
  }
  return DbRulePrintStringCheck(GetId(), 0, a_szText);
}

EOSSTS CPRINTERWRITESEQUENCESTRING::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // The long carries the address of the text; a null address is written as an empty string.
  const char* sz = (const char*)(intptr_t)a_lValue;
  const std::string str = sz ? sz : "";
  if (!ImageAddresses()) return DbRuleOwnElement(this, "printerwritesequence1", str.c_str(), a_edbdevicedata);
  const bool blAllLevels =
      DbRulePrinterValue(DB_ID_PRINTERIMAGEADDRESSLEVEL, 0) == DB_ID_PRINTERIMAGEADDRESSLEVEL_ENUM_ALLLEVELS;
  if (!DbRulePrinterHas("iawritesequence160")) {
    OSLOG(OS_LOG_ASSERT, blAllLevels ? "Unsupported write sequence..." : "Unsupported write sequence length...");
    return DB_STS_SUCCESS;
  }
  const char* const aszName[] = {"printerwritesequence1", "printerwritesequence2", "printerwritesequence3"};
  // For all levels, each of the three elements carries segment index 3, letters 121 to 160.
  // Otherwise element i carries its own segment: letters 1 to 40, 41 to 80 and 81 to 120.
  for (size_t i = 0; i < 3; i++) Sequence(this, aszName[i], str, blAllLevels ? 3 : i, a_edbdevicedata);
  return DB_STS_SUCCESS;
}
