// drv_cdrvtwaindirect_convert.cpp: converting a value's text into the
// number (or text) of its setting: the standard vocabulary by its word
// tables and converters, the maker's by the setting lexicon; attributes
// without a converter of their own by their setting's container, in the
// setting's own units (an enumeration by its value lexicons, a range by a
// text's leading number), never as an unconverted 0.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "drv_cdrvtwaindirect.h"

namespace {

// The texts of the standard vocabulary and the numbers they stand for, per setting.
struct WordRow {
  // Rows are matched on this setting and the exact, case-sensitive text together, so "off" can
  // stand in many rows with different numbers.
  int iEdbid;
  const char* szText;
  int iNumber;
};
// ConvertStandard scans this table before its own cases. Several words may share a number: "fixed"
// and "fixedAutomaticLength" both give 2. A setting with at least one row here never reaches the
// container conversion, so its row list, together with a case in ConvertStandard's switch, is its
// whole vocabulary.
const WordRow s_awordrow[] = {
    {DB_ID_AUTOMATICDESKEW, "on", DB_ID_AUTOMATICDESKEW_ENUM_TRUE},
    {DB_ID_AUTOMATICDESKEW, "off", DB_ID_AUTOMATICDESKEW_ENUM_FALSE},
    {DB_ID_AUTOSCAN, "on", DB_ID_AUTOSCAN_ENUM_TRUE},
    {DB_ID_AUTOSCAN, "off", DB_ID_AUTOSCAN_ENUM_FALSE},
    {DB_ID_BLANKPAGEMODE, "on", 3},
    {DB_ID_BLANKPAGEMODE, "off", 2},
    {DB_ID_COMPRESSION, "none", 1},
    {DB_ID_COMPRESSION, "group4", 6},
    {DB_ID_COMPRESSION, "jpeg", 7},
    {DB_ID_CROPPINGMODE, "automatic", 1},
    {DB_ID_CROPPINGMODE, "automaticMultiple", 6},
    {DB_ID_CROPPINGMODE, "fixed", 2},
    {DB_ID_CROPPINGMODE, "fixedAutomaticLength", 2},
    {DB_ID_CROPPINGMODE, "long", 5},
    {DB_ID_CROPPINGMODE, "relative", 3},
    {DB_ID_FEEDERMODE, "normal", 1},
    {DB_ID_FEEDERMODE, "fragile", 5},
    {DB_ID_FEEDERMODE, "photograph", 2},
    {DB_ID_FEEDERMODE, "thick", 7},
    {DB_ID_HALFTONES, "dynamic", 24},
    {DB_ID_HALFTONES, "errorDiffusion", 24},
    {DB_ID_HALFTONES, "thresholding", 3},
    {DB_ID_IMAGEMERGE, "off", 1},
    {DB_ID_IMAGEMERGE, "frontAboveRear", 2},
    {DB_ID_IMAGEMERGE, "frontBelowRear", 3},
    {DB_ID_IMAGEMERGE, "frontLeftOfRear", 4},
    {DB_ID_IMAGEMERGE, "frontRightOfRear", 5},
    {DB_ID_MULTIFEEDRESPONSE, "alarm", 1},
    {DB_ID_MULTIFEEDRESPONSE, "stop", 4},
    {DB_ID_MULTIFEEDRESPONSE, "pauseAndWait", 9},
    {DB_ID_NOISEFILTER, "off", 1},
    {DB_ID_NOISEFILTER, "automatic", 2},
    {DB_ID_NOISEFILTER, "lonePixel", 3},
    {DB_ID_NOISEFILTER, "majorityRule", 4},
    {DB_ID_ORTHOGONALROTATE, "0", 1},
    {DB_ID_ORTHOGONALROTATE, "90", 3},
    {DB_ID_ORTHOGONALROTATE, "180", 4},
    {DB_ID_ORTHOGONALROTATE, "270", 5},
    {DB_ID_ORTHOGONALROTATE, "automatic", 2},
    {DB_ID_PIXELFLAVOR, "off", 1},
    {DB_ID_PIXELFLAVOR, "on", 2},
    {DB_ID_ULTRASONICSENSITIVITY, "off", 1},
    {DB_ID_ULTRASONICSENSITIVITY, "on", 3},
};

// Resolutions in dots per inch and their XRESOLUTION numbers.
const int s_aiDpi[] = {50, 75, 100, 150, 200, 240, 250, 260, 300, 400, 500, 600, 1200, 2400, 3600, 4800, 9600, 19200};
constexpr int kDpi = (int)(sizeof(s_aiDpi) / sizeof(s_aiDpi[0]));
// The number is the table position counted from 1, so the order of s_aiDpi must not change: 9
// gives 300, 12 gives 600. The result 0 means "no such resolution", and callers test for it.
int DpiOf(int a_iNumber) { return a_iNumber >= 1 && a_iNumber <= kDpi ? s_aiDpi[a_iNumber - 1] : 0; }
// Exact matches only: 300 gives 9, 301 gives 0.
int NumberOfDpi(int a_iDpi) {
  for (int i = 0; i < kDpi; i++)
    if (s_aiDpi[i] == a_iDpi) return i + 1;
  return 0;
}

// The leading number: white space, a sign, digits (0 without digits);
// *a_pblDigits tells whether there were any.
long Leading(const char* a_sz, bool* a_pblDigits) {
  char* pszEnd = nullptr;
  long l = strtol(a_sz, &pszEnd, 10);
  if (a_pblDigits) *a_pblDigits = pszEnd != a_sz;
  // Where long is wider than int, the clamp keeps callers' casts to int from wrapping. It also
  // lets the page count recognise a number that is too large, as it arrives as INT_MAX.
  if (l > INT_MAX) l = INT_MAX;
  if (l < INT_MIN) l = INT_MIN;
  return l;
}

// Stricter than Leading, which skips white space: "-5" and "12abc" pass, " 5" and "abc" do not.
bool StartsWithNumber(const char* a_sz) {
  if (*a_sz == '+' || *a_sz == '-') a_sz++;
  return isdigit((unsigned char)*a_sz) != 0;
}

}  // namespace

// Maker's vocabulary and standard attributes without a converter: by the
// setting's container. False: refused.
static bool ConvertByContainer(CSwordValue* a_pvalue, int a_iEdbid) {
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  // The id 0 stands for no setting and has no container to convert by.
  if (!pdatabase || !a_iEdbid) return false;
  const char* szText = a_pvalue->GetValue();
  switch (pdatabase->GetContainerTypeFromId(a_iEdbid)) {
    case DB_CONTAINERTYPE_ENUM: {
      const DbLookup2* p = pdatabase->LookupEdbid(a_iEdbid);
      // An empty text is not looked up and counts as unknown, which refuses the value.
      const DbLookup2Enum* pe = p && szText[0] ? pdatabase->LookupLexiconEnum(p, szText) : nullptr;
      if (!pe) return false;
      a_pvalue->SetNumber((int)pe->u32Value);
      return true;
    }
    case DB_CONTAINERTYPE_STRING: a_pvalue->SetText(); return true;
    case DB_CONTAINERTYPE_RANGE:
      // Without this test a text such as "abc" would reach Leading and be stored as 0.
      if (!StartsWithNumber(szText)) return false;
      a_pvalue->SetNumber((int)Leading(szText, nullptr));
      return true;
    default: return false;
  }
}

// The allowed resolutions of XRESOLUTION now (dots per inch, list order, at most 32).
static int CurrentResolutions(int* a_aiDpi) {
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  CDbDatum* p = pdatabase ? pdatabase->Find(DB_ID_XRESOLUTION) : nullptr;
  int n = p ? pdatabase->EnumGetCurrentItemCount(p) : 0;
  // Callers pass arrays of 32 entries, so this cap guards their bounds.
  if (n > 32) n = 32;
  int k = 0;
  // Numbers without an entry in s_aiDpi are skipped, so the count returned can be smaller than the
  // setting's item count.
  for (int i = 0; i < n; i++)
    if (const int iDpi = DpiOf(pdatabase->EnumGetCurrentItem(p, i))) a_aiDpi[k++] = iDpi;
  return k;
}

// "closest", "closestGreaterThan", "closestLessThan" of r among the allowed.
static int Closest(const char* a_szWord, int a_iR, const int* a_aiDpi, int a_n) {
  // Needs a_n of at least 1, as the last entry is read without a test, and a list in ascending
  // order. An equal resolution counts as a match: among 200, 300 and 600, asking for 300 gives
  // 300, 301 gives 600, and 700 falls back to the last, 600.
  if (!strcmp(a_szWord, "closestGreaterThan")) {
    for (int i = 0; i < a_n; i++)
      if (a_aiDpi[i] >= a_iR) return a_aiDpi[i];
    return a_aiDpi[a_n - 1];
  }
  // Nothing lies below the first entry, so both remaining words settle for it, "closestLessThan"
  // included.
  if (a_iR <= a_aiDpi[0]) return a_aiDpi[0];
  if (!strcmp(a_szWord, "closestLessThan")) {
    int iFound = a_aiDpi[0];
    for (int i = 0; i < a_n; i++)
      if (a_aiDpi[i] <= a_iR) iFound = a_aiDpi[i];
    return iFound;
  }
  for (int i = 0; i + 1 < a_n; i++) {
    const int iLo = a_aiDpi[i], iHi = a_aiDpi[i + 1];
    // Plain "closest" takes the nearer neighbour and goes up from the midpoint on: between 200 and
    // 300, 249 gives 200 and 250 gives 300.
    if (iLo <= a_iR && a_iR < iHi) return a_iR >= (iLo + iHi) / 2 ? iHi : iLo;
  }
  return a_aiDpi[a_n - 1];
}

// The standard vocabulary's resolution: the number, or 0 (unknown value).
static int StandardResolution(CSwordValue* a_pvalue, CSwordValue* a_pfirst) {
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  const char* szText = a_pvalue->GetValue();
  const int iNumber = NumberOfDpi(atoi(szText));
  char szDigits[16];
  snprintf(szDigits, sizeof(szDigits), "%d", DpiOf(iNumber));
  // Writing the number back as digits and comparing rejects what atoi lets through: "300dpi" reads
  // as 300 but differs from "300". Number 1 (50 dpi) is not accepted as digits either and ends as
  // unknown.
  if (iNumber > 1 && !strcmp(szDigits, szText)) return iNumber;
  int aiDpi[32];
  if (!strncmp(szText, "closest", 7)) {
    if (strcmp(szText + 7, "") && strcmp(szText + 7, "GreaterThan") && strcmp(szText + 7, "LessThan")) return 0;
    CSwordValue* pbefore = nullptr;
    // Stops at the value just before this one in the list; the "closest" words refer to that
    // value's number.
    for (CSwordValue* p = a_pfirst; p && p != a_pvalue; p = p->GetNextValue()) pbefore = p;
    const int n = CurrentResolutions(aiDpi);
    // With no number directly before it, or no allowed resolutions, the word has nothing to
    // measure against and the setting's default is used. This test also keeps Closest from being
    // called with an empty list.
    if (!pbefore || !isdigit((unsigned char)pbefore->GetValue()[0]) || !n)
      return pdatabase ? pdatabase->GetDefaultLongFromId(DB_ID_XRESOLUTION) : 0;
    char szBefore[16];
    snprintf(szBefore, sizeof(szBefore), "%.15s", pbefore->GetValue());
    const int iDpi = Closest(szText, (int)Leading(szBefore, nullptr), aiDpi, n);
    // A result of 50 or 75 dpi is reported as 75 dpi, so the "closest" words never choose 50.
    return iDpi < 100 ? DB_ID_XRESOLUTION_ENUM_75_DPI : NumberOfDpi(iDpi);
  }
  if (!strcmp(szText, "maximum") || !strcmp(szText, "minimum")) {
    const int n = CurrentResolutions(aiDpi);
    // The second letter tells "maximum" from "minimum"; the last and first entries serve as the
    // extremes, which again relies on ascending order.
    return n ? NumberOfDpi(aiDpi[szText[1] == 'a' ? n - 1 : 0]) : 0;
  }
  if (!strcmp(szText, "optical")) {
    // The cases are numbers of the XNATIVERESOLUTION setting, not dots per inch. Other numbers,
    // and a missing database, give 600 dpi.
    switch (pdatabase ? pdatabase->GetCurrentLongFromId(DB_ID_XNATIVERESOLUTION) : 0) {
      case 1: return DB_ID_XRESOLUTION_ENUM_200_DPI;
      case 2: return DB_ID_XRESOLUTION_ENUM_300_DPI;
      case 4: return DB_ID_XRESOLUTION_ENUM_1200_DPI;
      case 5: return DB_ID_XRESOLUTION_ENUM_2400_DPI;
      default: return DB_ID_XRESOLUTION_ENUM_600_DPI;
    }
  }
  if (!strcmp(szText, "preview")) return DB_ID_XRESOLUTION_ENUM_150_DPI;
  return 0;
}

// Resolution: the status (READY, IGNORE or UNKNOWNVALUE).
static int ProcessResolution(CSwordValue* a_pvalue, bool a_blMaker, CSwordValue* a_pfirst) {
  if (a_blMaker) {
    char sz[SWORD_TEXTSIZE + 8];
    // The lexicon is searched with the unit attached: "300" becomes "300_dpi", while a text that
    // already holds an underscore is used as it stands.
    snprintf(sz, sizeof(sz), "%s%s", a_pvalue->GetValue(), strchr(a_pvalue->GetValue(), '_') ? "" : "_dpi");
    CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
    const DbLookup2* p = pdatabase ? pdatabase->LookupEdbid(DB_ID_XRESOLUTION) : nullptr;
    const DbLookup2Enum* pe = p ? pdatabase->LookupLexiconEnum(p, sz) : nullptr;
    // An unknown maker's text is ignored, whereas the standard vocabulary below reports an unknown
    // value; ApplyException is then called with a different status.
    if (!pe) return SWORD_STATUS_IGNORE;
    a_pvalue->SetNumber((int)pe->u32Value);
    return SWORD_STATUS_READY;
  }
  const int iNumber = StandardResolution(a_pvalue, a_pfirst);
  // Tests the resolution instead of the number, so a default from the database that lies outside
  // s_aiDpi is refused as well as 0.
  if (!DpiOf(iNumber)) return SWORD_STATUS_UNKNOWNVALUE;
  a_pvalue->SetNumber(iNumber);
  // The reply shows the resolution chosen ("300" for "closest").
  char sz[16];
  snprintf(sz, sizeof(sz), "%d", DpiOf(iNumber));
  a_pvalue->ReplaceText(sz);
  return SWORD_STATUS_READY;
}

// The standard converters: the status.
static int ConvertStandard(CSwordValue* a_pvalue, int a_iEdbid, ETDBIN a_etdbin, CSwordValue* a_pfirst) {
  const char* szText = a_pvalue->GetValue();
  // Remembers that the setting has rows in the table even if none matched; the end of the function
  // needs it.
  bool blWords = false;
  for (const WordRow& row : s_awordrow) {
    if (row.iEdbid != a_iEdbid) continue;
    blWords = true;
    if (strcmp(row.szText, szText)) continue;
    a_pvalue->SetNumber(row.iNumber);
    return SWORD_STATUS_READY;
  }
  switch (a_iEdbid) {
    case 0: return SWORD_STATUS_READY;  // accepted, maps to no setting
    case DB_ID_XRESOLUTION: return ProcessResolution(a_pvalue, false, a_pfirst);
    case DB_ID_COMPRESSION:
      // "none", "group4" and "jpeg" were already settled by the table. "autoVersion1" depends on
      // the pixel format: bitonal takes 6, the number of "group4", gray or color takes 7, that of
      // "jpeg"; other formats ignore it.
      if (strcmp(szText, "autoVersion1") || !(TdBinIsBitonal(a_etdbin) || TdBinIsGrayOrColor(a_etdbin)))
        return SWORD_STATUS_IGNORE;
      a_pvalue->SetNumber(TdBinIsBitonal(a_etdbin) ? 6 : 7);
      return SWORD_STATUS_READY;
    case DB_ID_CONTRAST:
    case DB_ID_THRESHOLD: {
      // Only bitonal; the bound is tested unsigned, so a negative number is refused.
      const long l = Leading(szText, nullptr);
      // The accepted ranges are 0 to 100 for contrast and 0 to 255 for threshold, both ends
      // included.
      if (!TdBinIsBitonal(a_etdbin) || (unsigned long)l > (a_iEdbid == DB_ID_CONTRAST ? 100UL : 255UL))
        return SWORD_STATUS_IGNORE;
      a_pvalue->SetNumber((int)l);
      return SWORD_STATUS_READY;
    }
    case DB_ID_PAGECOUNT: {
      if (!strcmp(szText, "maximum")) {
        // -1 stands for no limit on the pages; digits can never produce it, since signs are
        // refused below.
        a_pvalue->SetNumber(-1);
        return SWORD_STATUS_READY;
      }
      const size_t sizet = strlen(szText);
      // Digits alone are allowed, so "+5", "5 " and an empty text are ignored although Leading
      // would read a number from the first two.
      if (!sizet || strspn(szText, "0123456789") != sizet) return SWORD_STATUS_IGNORE;
      const long l = Leading(szText, nullptr);
      // Leading clamps, so 99999999999 arrives as INT_MAX and is refused here rather than stored
      // as a wrong count; INT_MAX itself is refused with it, and so is 0.
      if (l <= 0 || l >= INT_MAX) return SWORD_STATUS_IGNORE;
      a_pvalue->SetNumber((int)l);
      return SWORD_STATUS_READY;
    }
    default: break;
  }
  // An unlisted word of a setting with rows stops here. Going on to the container could accept a
  // name from the setting's own lexicon that is not standard vocabulary.
  if (blWords) return SWORD_STATUS_IGNORE;
  return ConvertByContainer(a_pvalue, a_iEdbid) ? SWORD_STATUS_READY : SWORD_STATUS_IGNORE;
}

// Chooses the converter by which row the caller found: a lexicon entry means the maker's
// vocabulary and wins over a standard row, and with neither the value is ignored. a_pfirst is the
// head of the value list, needed by the "closest" words.
int CSwordValue::Process(CSwordValue* a_pfirst, ETDBIN a_etdbin, const DbLookup2* a_pdblookup2,
                         const TwainDirectLookup* a_prow) {
  // The result of an earlier call is cleared first, so a refused value does not keep an old
  // number.
  m_iNumber = 0;
  m_blText = false;
  m_iStatus = SWORD_STATUS_READY;
  if (a_pdblookup2) {
    const int iId = (int)a_pdblookup2->u32Id;
    // Resolutions leave the general path because their texts may lack the "_dpi" ending the
    // lexicon uses.
    if (iId == DB_ID_XRESOLUTION) m_iStatus = ProcessResolution(this, true, a_pfirst);
    else if (!ConvertByContainer(this, iId)) m_iStatus = SWORD_STATUS_IGNORE;
  } else if (a_prow) {
    m_iStatus = ConvertStandard(this, a_prow->iEdbid, a_etdbin, a_pfirst);
  } else {
    m_iStatus = SWORD_STATUS_IGNORE;
  }
  if (m_iStatus == SWORD_STATUS_READY) return m_iStatus;
  // Any status but READY is handed to the exception handling, whose answer becomes the result of
  // this call.
  return ApplyException(".value");
}
