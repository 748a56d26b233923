// db_cdatabase_printer.cpp: expansion of the imprinter's print sequence and
// of the digital stamp's template into text lines, their length checks, the
// preview text of one token, and the last printer error.
//
// Each line is gathered in a buffer that grows with what its tokens give,
// so that the length check sees the whole expansion; only then is it copied
// into the caller's fixed-size line, and a line that does not fit is refused
// rather than cut.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_cdatabase_state.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_copycut.h"

namespace {

// Turns one-letter tokens into text. The print and stamp paths check the delimiter, pack their
// arguments into an Expansion and walk the sequence or template, calling AppendToken for one
// character at a time. A setting's maximum length is tested in characters, the fixed line size in
// bytes by StoreLines. The token preview takes its own path: it reads the current settings instead
// of arguments and shares only the range checks and text helpers. Date and time tokens give
// patterns such as "MM/DD/YYYY", not values from the clock.
constexpr int LINESIZE = 512;
// Must agree with the first dimension of the caller's array: an array parameter decays to a
// pointer, so the compiler does not notice a mismatch, and the memset and StoreLines would run
// over the wrong number of lines.
constexpr int PRINTERLINES = 4;
constexpr int STAMPLINES = 3;

// ---- Token texts ------------------------------------------------------------------

const char* const s_aszDelimiter[] = {nullptr, "", "/", "-", ".", " "};
// Indexed directly by the format setting. Entry 0 is null because 0 is not a valid format; DateOk
// keeps it from being read. "DDD" has no "%s", so format 7 ignores the delimiter.
const char* const s_aszDate[] = {nullptr,          "MM%sDD%sYYYY", "MM%sDD%sYY", "DD%sMM%sYYYY", "DD%sMM%sYY",
                                 "YYYY%sMM%sDD",   "YY%sMM%sDD",   "DDD",        "YYYY%sDDD",    "YY%sDDD"};
// Unlike the date table this one starts at a valid entry 0, so a time format of 0 means "HH:MM"
// and TimeOk accepts it.
const char* const s_aszTime[] = {"HH:MM",    "HH:mm",       "HH:mm:ss", "HH:mm:ss.xx",    "hh:mm",
                                 "hh:mm:ss", "hh:mm:ss.xx", "hh:mm tt", "hh:mm:ss tt", "hh:mm:ss.xx tt"};

enum { INDEX_COMPRESS = 1, INDEX_DISPLAY = 2, INDEX_SUPPRESS = 3 };

// These ranges are the only guard on the table indexes, so a table that gains or loses an entry
// needs its range changed with it.
bool DelimiterOk(long a_l) { return a_l >= 1 && a_l <= 5; }
bool DateOk(long a_l) { return a_l >= 1 && a_l <= 9; }
bool TimeOk(long a_l) { return a_l >= 0 && a_l <= 9; }
bool IndexFormatOk(long a_l) { return a_l == INDEX_COMPRESS || a_l == INDEX_DISPLAY || a_l == INDEX_SUPPRESS; }

// The date template with the delimiter in each "%s" (formats and delimiter checked).
std::string DateText(long a_lFormat, long a_lDelimiter) {
  // Format 1 with delimiter 2 gives "MM/DD/YYYY"; delimiter 1 is the empty text and gives
  // "MMDDYYYY". Neither index is checked here, and index 0 would dereference a null pointer.
  const char* szDelimiter = s_aszDelimiter[a_lDelimiter];
  std::string str;
  for (const char* sz = s_aszDate[a_lFormat]; *sz; sz++) {
    if (sz[0] == '%' && sz[1] == 's') {
      str += szDelimiter;
      // Steps over the 's'; the loop's own increment then leaves the marker behind.
      sz++;
    } else {
      str += *sz;
    }
  }
  return str;
}

// The counter zero-padded to the digit count, its leading zeros shown as
// the index format asks (format checked). The buffer is sized from the
// width the counter asks for; a width beyond a line is held at a line's
// size, which is already too long for any line.
std::string CounterText(long a_lCounter, long a_lDigits, long a_lFormat) {
  // Clamped while still a long, so that the narrowing to int cannot change the value. A width of
  // 512 already makes 512 bytes, one more than StoreLines accepts. A negative width makes printf
  // left-justify with spaces instead of zeros.
  const int iWidth = a_lDigits > LINESIZE ? LINESIZE : a_lDigits < -LINESIZE ? -LINESIZE : (int)a_lDigits;
  // A first pass only measures. The digit count is a minimum, so counter 12345 with 3 digits still
  // gives all five characters.
  const int iLength = snprintf(nullptr, 0, "%0*ld", iWidth, a_lCounter);
  if (iLength < 0) return std::string();
  // One byte more for the terminator that snprintf writes; the resize below takes it off again.
  std::string str((size_t)iLength + 1, '\0');
  snprintf(&str[0], str.size(), "%0*ld", iWidth, a_lCounter);
  str.resize((size_t)iLength);
  if (a_lFormat != INDEX_DISPLAY) {
    const char cFill = a_lFormat == INDEX_SUPPRESS ? '_' : '<';
    // Counter 42 with 5 digits shows as "00042", "<<<42" or "___42". The loop stops at the first
    // character that is not '0', so a counter of 0 is replaced entirely, and a negative one keeps
    // its zeros because the minus sign comes first.
    for (size_t i = 0; i < str.size() && str[i] == '0'; i++) str[i] = cFill;
  }
  return str;
}

// Right-aligned in nine columns with spaces, so 42 takes seven leading spaces and those count
// towards the line length. A longer number widens the text; 32 bytes hold any 64-bit value.
std::string NumberText(long a_l) {
  char sz[32];
  snprintf(sz, sizeof sz, "%9ld", a_l);
  return sz;
}

// Characters of a UTF-8 text (continuation bytes do not count).
size_t Utf8Chars(const std::string& a_str) {
  // A two-byte character such as an accented letter counts once, because only its lead byte passes
  // the test. Maximum lengths are in characters, while StoreLines counts bytes.
  size_t sizet = 0;
  for (unsigned char uch : a_str)
    if ((uch & 0xc0) != 0x80) sizet++;
  return sizet;
}

// ---- Expansion --------------------------------------------------------------------

// The values a sequence or template is expanded with, and the texts of the
// errors of one kind of expansion.
struct Expansion {
  long lDelimiter, lDateFormat, lCounter, lDigits, lIndexFormat, lTimeFormat, lDocument, lSheet;
  // Borrowed pointers, valid only as long as the caller's arguments. A null entry stands for a
  // text that was not given and expands to nothing.
  const char* aszMessage[6];
  const char* aszAddress[4];  // printer only
  // When false, 'A' to 'F' and '#' are not tokens and end in the token error.
  bool blPrinter;
  // These error texts are used as format strings: the first three take one int, szTokenError takes
  // one character.
  const char* szIndexError;
  const char* szTimeError;
  const char* szDateError;
  const char* szTokenError;
};

// Appends the output of one upper-case token to a_str: 0, or 4 (logged).
EOSSTS AppendToken(const Expansion& a_x, char a_c, std::string& a_str) {
  // The caller must have upper-cased the token and checked the delimiter, since DateText indexes
  // with it unchecked. The formats are checked here, and only when their token occurs, so a bad
  // time format does no harm in a sequence without 'T'. 'Z' succeeds with no output, which lets it
  // serve as filler.
  if (a_c == ' ') {
    a_str += ' ';
  } else if (a_c == 'Z' || (a_c == '#' && a_x.blPrinter)) {
  } else if (a_c >= '1' && a_c <= '6') {
    if (a_x.aszMessage[a_c - '1']) a_str += a_x.aszMessage[a_c - '1'];
  } else if (a_x.blPrinter && a_c >= 'A' && a_c <= 'D') {
    if (a_x.aszAddress[a_c - 'A']) a_str += a_x.aszAddress[a_c - 'A'];
  } else if (a_x.blPrinter && (a_c == 'E' || a_c == 'F')) {
    a_str += NumberText(a_c == 'E' ? a_x.lDocument : a_x.lSheet);
  } else if (a_c == 'S') {
    if (!IndexFormatOk(a_x.lIndexFormat)) {
      OSLOG(OS_LOG_ERROR, a_x.szIndexError, (int)a_x.lIndexFormat);
      return DB_STS_REFUSED;
    }
    a_str += CounterText(a_x.lCounter, a_x.lDigits, a_x.lIndexFormat);
  } else if (a_c == 'T') {
    if (!TimeOk(a_x.lTimeFormat)) {
      OSLOG(OS_LOG_ERROR, a_x.szTimeError, (int)a_x.lTimeFormat);
      return DB_STS_REFUSED;
    }
    a_str += s_aszTime[a_x.lTimeFormat];
  } else if (a_c == 'Y') {
    if (!DateOk(a_x.lDateFormat)) {
      OSLOG(OS_LOG_ERROR, a_x.szDateError, (int)a_x.lDateFormat);
      return DB_STS_REFUSED;
    }
    a_str += DateText(a_x.lDateFormat, a_x.lDelimiter);
  } else {
    OSLOG(OS_LOG_ERROR, a_x.szTokenError, a_c);
    return DB_STS_REFUSED;
  }
  return OS_STS_SUCCESS;
}

// Copies the gathered lines into the caller's lines: false (the lines
// keep what fitted before) when one does not fit its 512 bytes.
bool StoreLines(const std::string* a_pstr, int a_iLines, char (*a_aszLines)[LINESIZE], const char* a_szWhat) {
  for (int i = 0; i < a_iLines; i++) {
    // A text of 512 bytes is refused because the terminator needs the last byte; 511 is the
    // longest that fits.
    if (a_pstr[i].size() >= (size_t)LINESIZE) {
      OSLOG(OS_LOG_ERROR, "%s line %d needs %d bytes, more than a line holds.", a_szWhat, i, (int)a_pstr[i].size());
      return false;
    }
    memcpy(a_aszLines[i], a_pstr[i].c_str(), a_pstr[i].size() + 1);
  }
  return true;
}

}  // namespace

// ---- Printer lines ------------------------------------------------------------------------

EOSSTS CDatabase::ConstructPrinterStrings(char a_aszLines[4][512], const char* a_szSequence, long a_lDelimiter,
                                          long a_lDateFormat, long a_lCounter, long a_lDigits, long a_lIndexFormat,
                                          long a_lTimeFormat, long a_lDocument, long a_lSheet,
                                          const char* a_szMessage1, const char* a_szMessage2,
                                          const char* a_szMessage3, const char* a_szMessage4,
                                          const char* a_szMessage5, const char* a_szMessage6,
                                          const char* a_szAddressA, const char* a_szAddressB,
                                          const char* a_szAddressC, const char* a_szAddressD) {
  // Refusals up to the delimiter check leave the caller's lines untouched; after the memset a
  // refused token or an exceeded maximum leaves them empty.
  if (!a_aszLines || !a_szSequence) {
    OSLOG(OS_LOG_ERROR, "Bad argument to ConstructPrinterStrings...");
    return DB_STS_REFUSED;
  }
  if (!DelimiterOk(a_lDelimiter)) {
    OSLOG(OS_LOG_ERROR, "Invalid printer delimiter %d", (int)a_lDelimiter);
    return DB_STS_REFUSED;
  }
  const Expansion x = {a_lDelimiter,
                       a_lDateFormat,
                       a_lCounter,
                       a_lDigits,
                       a_lIndexFormat,
                       a_lTimeFormat,
                       a_lDocument,
                       a_lSheet,
                       {a_szMessage1, a_szMessage2, a_szMessage3, a_szMessage4, a_szMessage5, a_szMessage6},
                       {a_szAddressA, a_szAddressB, a_szAddressC, a_szAddressD},
                       true,
                       "Invalid printer index format %d",
                       "Invalid printer time format %d",
                       "Invalid printer date format %d",
                       "Invalid template defined %c"};
  const int iMax = StringGetMaxLength(DB_ID_PRINTERWRITESEQUENCESTRING);
  // With image addresses the sequence is split into four equal segments, one per output line.
  // Otherwise 0 switches the split off and everything goes into the first line.
  const int iSegment = IsIdSupported(DB_ID_IMAGEADDRESS) ? iMax / 4 : 0;
  memset(a_aszLines, 0, (size_t)PRINTERLINES * LINESIZE);

  std::string astr[PRINTERLINES];
  int iLine = 0;
  for (int i = 0; a_szSequence[i]; i++) {
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
    const char c = (char)toupper((unsigned char)a_szSequence[i]);
    if (iSegment > 0 && i > 0 && i % iSegment == 0) iLine++;
    std::string strToken;
    EOSSTS eossts = AppendToken(x, c, strToken);
    if (eossts != OS_STS_SUCCESS) return eossts;
    // Skipped before the line test, so trailing 'Z' filler past the fourth segment is accepted and
    // only real output there is refused.
    if (strToken.empty()) continue;
    // A sequence longer than four segments has nowhere to print the rest.
    if (iLine >= PRINTERLINES) {
      OSLOG(OS_LOG_ERROR, "Print string has output past line %d...%c", PRINTERLINES, c);
      return DB_STS_REFUSED;
    }
    astr[iLine] += strToken;
  }

  // The limit applies to each line: a maximum of 160 allows 40 characters per line, while 250, or
  // one below 80, is used whole. This does not depend on whether the sequence was split.
  const int iLimit = (iMax >= 80 && iMax <= 249) ? iMax / 4 : iMax;
  for (int i = 0; i < PRINTERLINES; i++) {
    if (Utf8Chars(astr[i]) > (size_t)iLimit) {
      OSLOG(OS_LOG_ERROR, "Print string exceeds maximum allowed %d.", iLimit);
      SetLastPrinterError("E_EXCEEDSMAXIMUM");
      return DB_STS_REFUSED;
    }
  }
  // A second check is needed because a line within its character limit can still be too long in
  // bytes, with multi-byte text or a large maximum.
  if (!StoreLines(astr, PRINTERLINES, a_aszLines, "Print string")) {
    OSLOG(OS_LOG_ERROR, "Print string exceeds maximum allowed %d.", iLimit);
    SetLastPrinterError("E_EXCEEDSMAXIMUM");
    return DB_STS_REFUSED;
  }
  return OS_STS_SUCCESS;
}

// ---- Stamp lines ----------------------------------------------------------------------------

// Expands a stamp template into three gathered lines: 0 or 4 (logged).
static EOSSTS ExpandStamp(const char* a_szTemplate, long a_lDelimiter, long a_lDateFormat, long a_lCounter,
                          long a_lDigits, long a_lIndexFormat, long a_lTimeFormat, const char* const a_aszMessage[6],
                          std::string a_astr[STAMPLINES]) {
  if (!a_szTemplate) {
    OSLOG(OS_LOG_ERROR, "Stamp Text template is null...");
    return DB_STS_REFUSED;
  }
  if (!DelimiterOk(a_lDelimiter)) {
    OSLOG(OS_LOG_ERROR, "Invalid Stamp Date delimiter %d", (int)a_lDelimiter);
    return DB_STS_REFUSED;
  }
  // Document and sheet stay 0 because the tokens that read them are for the printer only.
  Expansion x = {a_lDelimiter,
                 a_lDateFormat,
                 a_lCounter,
                 a_lDigits,
                 a_lIndexFormat,
                 a_lTimeFormat,
                 0,
                 0,
                 {},
                 {},
                 false,
                 "Invalid Stamp Text index format %d",
                 "Invalid Stamp Text time format %d",
                 "Invalid Stamp date format %d",
                 "Invalid Stamp Text template character found: %c"};
  for (int i = 0; i < 6; i++) x.aszMessage[i] = a_aszMessage[i];
  int iLine = 0;
  for (const char* sz = a_szTemplate; *sz; sz++) {
    const char c = (char)toupper((unsigned char)*sz);
    // 'N' is a line break handled before AppendToken, which does not know it. "1NN2" puts message
    // 1 on the first line, leaves the second empty and puts message 2 on the third.
    if (c == 'N') {
      iLine++;
      continue;
    }
    // Tokens past the third line are still tested; their output is dropped.
    std::string strToken;
    EOSSTS eossts = AppendToken(x, c, strToken);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if (iLine < STAMPLINES) a_astr[iLine] += strToken;
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDatabase::ConstructStampTextStrings(char a_aszLines[3][512], const char* a_szTemplate, long a_lDelimiter,
                                            long a_lDateFormat, long a_lCounter, long a_lDigits,
                                            long a_lIndexFormat, long a_lTimeFormat, const char* a_szMessage1,
                                            const char* a_szMessage2, const char* a_szMessage3,
                                            const char* a_szMessage4, const char* a_szMessage5,
                                            const char* a_szMessage6) {
  if (!a_aszLines) {
    OSLOG(OS_LOG_ERROR, "Bad argument to ConstructStampTextStrings...");
    return DB_STS_REFUSED;
  }
  // Cleared before the template is looked at, so a refused template leaves three empty lines.
  memset(a_aszLines, 0, (size_t)STAMPLINES * LINESIZE);
  const char* const aszMessage[6] = {a_szMessage1, a_szMessage2, a_szMessage3,
                                     a_szMessage4, a_szMessage5, a_szMessage6};
  std::string astr[STAMPLINES];
  EOSSTS eossts = ExpandStamp(a_szTemplate, a_lDelimiter, a_lDateFormat, a_lCounter, a_lDigits, a_lIndexFormat,
                              a_lTimeFormat, aszMessage, astr);
  if (eossts != OS_STS_SUCCESS) return eossts;
  // Only the 512-byte line size is enforced here; the template setting's maximum length is tested
  // in ValidateStampTextStrings.
  return StoreLines(astr, STAMPLINES, a_aszLines, "Stamp Text") ? OS_STS_SUCCESS : DB_STS_REFUSED;
}

EOSSTS CDatabase::ValidateStampTextStrings(const char* a_szTemplate, long a_lDelimiter, long a_lDateFormat,
                                           long a_lCounter, long a_lDigits, long a_lIndexFormat, long a_lTimeFormat,
                                           const char* a_szMessage1, const char* a_szMessage2,
                                           const char* a_szMessage3, const char* a_szMessage4,
                                           const char* a_szMessage5, const char* a_szMessage6) {
  if (!ConfigExists("stamp", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_ASSERT, "Digital Stamping is not supported");
    return OS_STS_FAIL;
  }
  // While the database is loading the texts are accepted without being expanded or measured.
  if (TestDbState(DB_STATE_LOADING)) return OS_STS_SUCCESS;
  const char* const aszMessage[6] = {a_szMessage1, a_szMessage2, a_szMessage3,
                                     a_szMessage4, a_szMessage5, a_szMessage6};
  std::string astr[STAMPLINES];
  EOSSTS eossts = ExpandStamp(a_szTemplate, a_lDelimiter, a_lDateFormat, a_lCounter, a_lDigits, a_lIndexFormat,
                              a_lTimeFormat, aszMessage, astr);
  if (eossts != OS_STS_SUCCESS) return eossts;
  const int iMax = StringGetMaxLength(DB_ID_STAMPTEXTTEMPLATE);
  for (int i = 0; i < STAMPLINES; i++) {
    // A negative maximum counts as 0. Cast directly to size_t it would become a huge number that
    // no text exceeds.
    if (Utf8Chars(astr[i]) > (size_t)(iMax < 0 ? 0 : iMax)) {
      OSLOG(OS_LOG_ERROR, "Stamp Text string %d exceeds maximum length %d.", i, iMax);
      SetLastPrinterError("E_EXCEEDSMAXIMUM");
      return DB_STS_REFUSED;
    }
  }
  return OS_STS_SUCCESS;
}

// ---- Token preview ----------------------------------------------------------------------------

// The current text of a setting as preview: at most 511 bytes, cut on a
// character boundary; "" when the setting is not in this database.
static void PreviewText(CDatabase* a_pdatabase, int a_iId, char* a_szOut) {
  // Returns without writing when there is no text, so the caller must have cleared the buffer,
  // which has to hold 512 bytes.
  CDbDatum* p = a_pdatabase->Find(a_iId);
  const char* sz = p ? p->GetCurrentString() : nullptr;
  if (!sz) return;
  // Stops at 511 bytes. If the byte at the cut is a continuation byte, the length steps back to
  // its lead byte, dropping the whole character: one that fills bytes 510 and 511 leaves 510
  // bytes.
  size_t sizet = strnlen(sz, LINESIZE - 1);
  while (sizet > 0 && sz[sizet] && ((unsigned char)sz[sizet] & 0xc0) == 0x80) sizet--;
  memcpy(a_szOut, sz, sizet);
  a_szOut[sizet] = '\0';
}

// A long setting's current value, or a_iDefault when it is not in this database.
static int PrinterValueOr(CDatabase* a_pdatabase, int a_iId, int a_iDefault) {
  // The callers pass 0 as default. For the index format, date format and delimiter 0 is invalid,
  // so a missing setting refuses the token; for the time format it selects "HH:MM".
  if (!a_pdatabase->IsIdSupported(a_iId)) return a_iDefault;
  CDbDatum* p = a_pdatabase->Find(a_iId);
  return p ? p->GetCurrentLong() : a_iDefault;
}

EOSSTS CDatabase::ConvertPrinterSequenceToSimulation(char a_cToken, char* a_szSimulation) {
  // The buffer must hold 512 bytes, since most tokens clear that much. Tokens are not upper-cased
  // here, so a lower-case one is refused.
  if (!a_szSimulation) {
    OSLOG(OS_LOG_ASSERT, "a_szSimulation is null...");
    return OS_STS_FAIL;
  }
  // Whatever the answer, the caller gets a terminated text.
  a_szSimulation[0] = '\0';
  if (!ConfigExists("printer", DB_CONFIGTARGET_COMMON) && !ConfigExists("printonimage", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_ASSERT, "Printer is not supported");
    return OS_STS_FAIL;
  }
  if (a_cToken == ' ') {
    a_szSimulation[1] = '\0';
    a_szSimulation[0] = ' ';
    return OS_STS_SUCCESS;
  }
  if (a_cToken == '#' || a_cToken == 'Z') return OS_STS_SUCCESS;

  std::string str;
  if (a_cToken >= '1' && a_cToken <= '6') {
    memset(a_szSimulation, 0, LINESIZE);
    // Relies on the six message ids being consecutive; the image address ids below must be as
    // well.
    PreviewText(this, DB_ID_PRINTERWRITESEQUENCEMESSAGE1 + (a_cToken - '1'), a_szSimulation);
    return OS_STS_SUCCESS;
  }
  if (a_cToken >= 'A' && a_cToken <= 'D') {
    memset(a_szSimulation, 0, LINESIZE);
    PreviewText(this, DB_ID_IMAGEADDRESS_A + (a_cToken - 'A'), a_szSimulation);
    return OS_STS_SUCCESS;
  }
  if (a_cToken == 'E' || a_cToken == 'F') {
    const int iId = a_cToken == 'E' ? DB_ID_INDEXINGDOCUMENT : DB_ID_INDEXINGSHEET;
    // Unlike the print settings, a missing document or sheet setting is a failure and gets no
    // default.
    if (!IsIdSupported(iId)) {
      OSLOG(OS_LOG_ERROR, a_cToken == 'E' ? "Indexing Document not defined..." : "Indexing Sheet not defined...");
      return OS_STS_FAIL;
    }
    str = NumberText(GetCurrentLongFromId(iId));
  } else if (a_cToken == 'S') {
    const int iFormat = PrinterValueOr(this, DB_ID_PRINTERINDEXFORMAT, 0);
    if (!IndexFormatOk(iFormat)) {
      OSLOG(OS_LOG_ERROR, "Invalid printer index format %d", iFormat);
      return DB_STS_REFUSED;
    }
    str = CounterText(PrinterValueOr(this, DB_ID_PRINTERINDEX, 0), PrinterValueOr(this, DB_ID_PRINTERINDEXDIGITS, 0), iFormat);
  } else if (a_cToken == 'T') {
    const int iFormat = PrinterValueOr(this, DB_ID_PRINTERTIMEFORMAT, 0);
    if (!TimeOk(iFormat)) {
      OSLOG(OS_LOG_ERROR, "Invalid printer time format %d", iFormat);
      return DB_STS_REFUSED;
    }
    str = s_aszTime[iFormat];
  } else if (a_cToken == 'Y') {
    const int iDelimiter = PrinterValueOr(this, DB_ID_PRINTERDATEDELIMITER, 0);
    const int iFormat = PrinterValueOr(this, DB_ID_PRINTERDATEFORMAT, 0);
    if (!DelimiterOk(iDelimiter)) {
      OSLOG(OS_LOG_ERROR, "Invalid printer delimiter %d", iDelimiter);
      return DB_STS_REFUSED;
    }
    if (!DateOk(iFormat)) {
      OSLOG(OS_LOG_ERROR, "Invalid printer date format %d", iFormat);
      return DB_STS_REFUSED;
    }
    str = DateText(iFormat, iDelimiter);
  } else {
    OSLOG(OS_LOG_ERROR, "Invalid template defined %c", a_cToken);
    return DB_STS_REFUSED;
  }
  memset(a_szSimulation, 0, LINESIZE);
  // The cleared buffer supplies the terminator. An overlong text is cut to 511 bytes here, where
  // StoreLines would refuse it.
  memcpy(a_szSimulation, str.c_str(), str.size() < LINESIZE ? str.size() : LINESIZE - 1);
  return OS_STS_SUCCESS;
}

// ---- Last printer error --------------------------------------------------------------------------

void CDatabase::SetLastPrinterError(const char* a_szKey) {
  if (!m_p) return;
  // An empty key clears the error. Otherwise the key is looked up as a label and the label's text
  // is stored, not the key.
  if (!a_szKey || !a_szKey[0]) {
    m_p->szLastPrinterError[0] = '\0';
    return;
  }
  // A label longer than the slot is kept cut rather than leaving an older error.
  OsCopyCut(m_p->szLastPrinterError, sizeof m_p->szLastPrinterError, LabelGet(a_szKey, "???", -1));
}

// Points into the database's own state, so the next SetLastPrinterError changes the text behind
// it.
const char* CDatabase::GetLastPrinterError() { return m_p ? m_p->szLastPrinterError : ""; }
