// db_cdbsortbarcoderule.cpp: one barcode sorting rule: defaults, checks as
// values are set, access levels and its two forms.
#include "db_cdbsortbarcoderule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"

namespace {

// These tables go to AppendReportEnum as the order for the report's value lists. No count is
// passed with them, so the entry with the empty text marks the end and a new value has to go
// before it. They play no part in checking values; the Validate methods ask the sorter or the
// database.
const SorterUIOrder s_sortBarcodeTypeUI[] = {
    {"codabar", 0}, {"code128", 0}, {"code3of9", 0}, {"ean13", 0},  {"ean8", 0},         {"interleaved2of5", 0},
    {"upca", 0},    {"upce", 0},    {"pdf417", 0},   {"qrcode", 0}, {"any1d", 0},        {"nonedetected", 0},
    {"", 0}};
const SorterUIOrder s_sortBarcodeSideUI[] = {{"bothsides", 0}, {"front", 0}, {"rear", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeCompareModeUI[] = {{"none", 0}, {"number", 0}, {"string", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeCompareModeNumberUI[] = {
    {"equal", 0},       {"notequal", 0},      {"lessthan", 0}, {"greaterthan", 0},
    {"lessthanequal", 0}, {"greaterthanequal", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeCompareModeStringUI[] = {
    {"equal", 0},        {"notequal", 0}, {"contains", 0},   {"startswith", 0},
    {"notstartwith", 0}, {"endswith", 0}, {"notendwith", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeLengthModeUI[] = {{"any", 0},         {"equal", 0},   {"notequal", 0}, {"lessthan", 0},
                                                   {"greaterthan", 0}, {"between", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeSearchModeUI[] = {
    {"horizontal", 0}, {"vertical", 0}, {"horizontalandvertical", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeSearchAreaUI[] = {{"entiredocument", 0}, {"partialdocument", 0}, {"", 0}};

// The smallest width and height a region may have, and also the room that the largest offset
// leaves up to the far edge.
constexpr int kRegionMin = 1200;
constexpr int kRegionStep = 12;
// The key under which InitRegion looks up a datum for the sheet height before it falls back to the
// configured maximum.
constexpr int kPhysicalHeightAdjust = 208;
// Counted with strlen, so in bytes and without the terminator.
constexpr int kCompareTextMax = 32;

// The four region values: element, id in messages, name in the dump.
const struct {
  // The element name inside the region block, the same in the stored and the report form. The row
  // order is relied on elsewhere: InitRegion takes rows 0 and 1 as offsets, and rows 1 and 3 as
  // vertical.
  const char* szElement;
  const char* szMessageId;
  // Used directly as the format string of the log call in Dump, with one int as its argument, so
  // it must keep exactly one %d.
  const char* szDump;
} s_aregion[4] = {{"imageoffsetx", "sortbarcodeimageoffsetx", "         SortBarcodeImageOffsetX................<%d>"},
                  {"imageoffsety", "sortbarcodeimageoffsety", "         SortBarcodeImageOffsetY................<%d>"},
                  {"imagewidth", "sortbarcodeimagewidth", "         SortBarcodeImageWidth..................<%d>"},
                  {"imageheight", "sortbarcodeimageheight", "         SortBarcodeImageHeight.................<%d>"}};

// A missing holder reads as 0, so the stored form and the dump can be written even when a holder
// could not be created.
int NumberOf(const CDbSortRange* a_p) { return a_p ? a_p->GetCurrent() : 0; }

// Digits only (the empty text reads as 0); false for more than an int holds.
bool ReadNumber(const char* a_sz, int* a_pi) {
  const char* sz = a_sz ? a_sz : "";
  // Nine digits reach at most 999999999, which fits a 32 bit int, while ten digits could be
  // 2147483648 and overflow. The limit is on length, not value, so "0000000001" with its ten
  // digits is refused too.
  if (!COsString::IsNum(sz) || strlen(sz) > 9) return false;
  *a_pi = (int)strtol(sz, nullptr, 10);
  return true;
}

// Copies the access word alone; the text has already gone through the rule's setter by then.
void CopyString(CDbSortString* a_pTo, const CDbSortString* a_pFrom) {
  if (a_pTo && a_pFrom) a_pTo->SetAccess(a_pFrom->GetAccess());
}
// Takes over the bounds and the step together with the value, so the copy keeps the limits the
// source was made with even if the configuration would now give others.
void CopyRange(CDbSortRange* a_pTo, const CDbSortRange* a_pFrom) {
  if (!a_pTo || !a_pFrom) return;
  a_pTo->SetCurrentConstraints(a_pFrom->GetCurrent(), a_pFrom->GetMin(), a_pFrom->GetMax(), a_pFrom->GetStep(), false);
  a_pTo->SetAccess(a_pFrom->GetAccess());
}

}  // namespace

// The null holders matter: Initialize creates a holder just where the pointer is still null, and
// the setters it calls skip dependents that do not exist yet.
CDbSortBarcodeRule::CDbSortBarcodeRule(CDbSorter* a_pdbsorter, CDbSortBarcode* a_pfeature)
    : m_pdbsorter(a_pdbsorter),
      m_pfeature(a_pfeature),
      m_iLengthMin(0),
      m_iLengthMax(0),
      m_pType(nullptr),
      m_pSide(nullptr),
      m_pIndex(nullptr),
      m_pCompareMode(nullptr),
      m_pCompareModeNumber(nullptr),
      m_pCompareModeString(nullptr),
      m_pCompareNumber(nullptr),
      m_pCompareString(nullptr),
      m_pLengthMode(nullptr),
      m_pLength1(nullptr),
      m_pLength2(nullptr),
      m_pSearchMode(nullptr),
      m_pSearchArea(nullptr),
      m_apRegion{nullptr, nullptr, nullptr, nullptr},
      m_pSortMgrId(nullptr),
      m_eAccessChange((EDBACCESS)0),
      m_eAccessMoveDown((EDBACCESS)0),
      m_eAccessMoveUp((EDBACCESS)0),
      m_eAccessDelete((EDBACCESS)0),
      m_blCleanedUp(false) {
  Initialize();
}

// The delegated constructor first builds a complete rule with the defaults, and the body then lays
// the source's values over it. A text that its setter refuses therefore leaves the default
// standing.
CDbSortBarcodeRule::CDbSortBarcodeRule(const CDbSortBarcodeRule* a_psource)
    : CDbSortBarcodeRule(a_psource->m_pdbsorter, a_psource->m_pfeature) {
  const CDbSortBarcodeRule& s = *a_psource;
  // The type must stay the first row. Setting "nonedetected" resets the compare mode to "none" and
  // the length mode to "any", and the later rows then put the source's own modes back.
  const struct {
    EOSSTS (CDbSortBarcodeRule::*pfnSet)(const char*);
    CDbSortString* pTo;
    const CDbSortString* pFrom;
  } astring[] = {{&CDbSortBarcodeRule::SetSortBarcodeType, m_pType, s.m_pType},
                 {&CDbSortBarcodeRule::SetSortBarcodeSide, m_pSide, s.m_pSide},
                 {&CDbSortBarcodeRule::SetSortBarcodeCompareMode, m_pCompareMode, s.m_pCompareMode},
                 {&CDbSortBarcodeRule::SetSortBarcodeCompareModeNumber, m_pCompareModeNumber, s.m_pCompareModeNumber},
                 {&CDbSortBarcodeRule::SetSortBarcodeCompareModeString, m_pCompareModeString, s.m_pCompareModeString},
                 {&CDbSortBarcodeRule::SetSortBarcodeCompareNumber, m_pCompareNumber, s.m_pCompareNumber},
                 {&CDbSortBarcodeRule::SetSortBarcodeCompareString, m_pCompareString, s.m_pCompareString},
                 {&CDbSortBarcodeRule::SetSortBarcodeLengthMode, m_pLengthMode, s.m_pLengthMode},
                 {&CDbSortBarcodeRule::SetSortBarcodeSearchMode, m_pSearchMode, s.m_pSearchMode},
                 {&CDbSortBarcodeRule::SetSortBarcodeSearchArea, m_pSearchArea, s.m_pSearchArea}};
  for (const auto& c : astring) {
    if (c.pFrom && c.pFrom->GetCurrentString()) (this->*c.pfnSet)(c.pFrom->GetCurrentString());
    CopyString(c.pTo, c.pFrom);
  }
  // The id is hexadecimal text, so it is read with base 16 and written again by SetSortMgrId: "1f"
  // becomes 31 and then "1f" again.
  SetSortMgrId((int)strtol(s.GetSortMgrId(), nullptr, 16));
  CopyString(m_pSortMgrId, s.m_pSortMgrId);
  // The ranges are copied after the modes. Setting the length mode to "between" may raise the
  // second length, and at this point that can touch just the default lengths, which are
  // overwritten here.
  CopyRange(m_pIndex, s.m_pIndex);
  CopyRange(m_pLength1, s.m_pLength1);
  CopyRange(m_pLength2, s.m_pLength2);
  for (int i = 0; i < 4; i++) CopyRange(m_apRegion[i], s.m_apRegion[i]);
  SetAccessValues(s.m_eAccessChange, s.m_eAccessMoveUp, s.m_eAccessMoveDown, s.m_eAccessDelete);
}

CDbSortBarcodeRule::~CDbSortBarcodeRule() {
  // The lock word is static and so shared by all rules: two rules destroyed on different threads
  // release their holders one after the other.
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (!m_blCleanedUp) {
    m_blCleanedUp = true;
    OSMEMDELETE(m_pType);
    OSMEMDELETE(m_pSide);
    OSMEMDELETE(m_pIndex);
    OSMEMDELETE(m_pCompareMode);
    OSMEMDELETE(m_pCompareModeNumber);
    OSMEMDELETE(m_pCompareModeString);
    OSMEMDELETE(m_pCompareNumber);
    OSMEMDELETE(m_pCompareString);
    OSMEMDELETE(m_pLengthMode);
    OSMEMDELETE(m_pLength1);
    OSMEMDELETE(m_pLength2);
    OSMEMDELETE(m_pSearchMode);
    OSMEMDELETE(m_pSearchArea);
    // The loop variable is a reference to the pointer, so the macro works on the array's own
    // element and not on a copy of it.
    for (CDbSortRange*& p : m_apRegion) OSMEMDELETE(p);
    OSMEMDELETE(m_pSortMgrId);
    OSLOG(OS_LOG_DEBUG, "~CDbSortBarcodeRule() - holders deleted");
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

CDbSortRange* CDbSortBarcodeRule::NewLength() {
  // A new length starts at its lower bound. The two limits must have been read before, which is
  // why Initialize fetches them ahead of everything else.
  return OSMEMNEW(CDbSortRange, (EDBACCESS)0, m_iLengthMin, m_iLengthMin, m_iLengthMax, 1);
}

// Gives each missing holder its default. Holders that already exist keep their values, except that
// the four region ranges and the id are set anew on each call.
void CDbSortBarcodeRule::Initialize() {
  CDbConfig* pdbconfig = m_pdbsorter->GetSorterDbConfig();
  // Without a configuration both limits are 0, and 0 is then the one length that passes the check.
  m_iLengthMin = pdbconfig ? (int)pdbconfig->RangeGetMin("sortbarcodelength", DB_CONFIGTARGET_COMMON) : 0;
  m_iLengthMax = pdbconfig ? (int)pdbconfig->RangeGetMax("sortbarcodelength", DB_CONFIGTARGET_COMMON) : 0;
  if (!m_pType) SetSortBarcodeType("any1d");
  if (!m_pSide) SetSortBarcodeSide("front");
  // The holder is made here and not left to the setter, because the setter checks the value first
  // and would return without a holder if the database has no barcode count. This way the rule has
  // an index range, standing at 0, in either case.
  if (!m_pIndex && (m_pIndex = OSMEMNEW(CDbSortRange, (EDBACCESS)0, 0, 0, BarcodeCountMax(), 1)))
    SetSortBarcodeIndex("0");
  if (!m_pCompareMode) SetSortBarcodeCompareMode("none");
  if (!m_pCompareModeNumber) SetSortBarcodeCompareModeNumber("equal");
  if (!m_pCompareModeString) SetSortBarcodeCompareModeString("equal");
  if (!m_pCompareNumber) SetSortBarcodeCompareNumber("1");
  if (!m_pCompareString) SetSortBarcodeCompareString("?");
  if (!m_pLengthMode) SetSortBarcodeLengthMode("any");
  if (!m_pLength1) m_pLength1 = NewLength();
  if (!m_pLength2) m_pLength2 = NewLength();
  if (!m_pSearchMode) SetSortBarcodeSearchMode("horizontalandvertical");
  if (!m_pSearchArea) SetSortBarcodeSearchArea("entiredocument");
  for (int i = 0; i < 4; i++) {
    // The -1 bounds mark a range that has not been given its limits. InitRegion replaces them when
    // a database is at hand; if not, SetRegion recognises the mark and tries again.
    if (!m_apRegion[i]) m_apRegion[i] = OSMEMNEW(CDbSortRange, (EDBACCESS)0, -1, -1, -1, -1);
    InitRegion(i);
  }
  if (!m_pSortMgrId) m_pSortMgrId = OSMEMNEW(CDbSortString);
  // The id starts as "0" and stays so until SetSortMgrId is called with another place.
  SetSortMgrId(0);
}

EOSSTS CDbSortBarcodeRule::SetSortMgrId(int a_iIndex) {
  char sz[16];
  // Ids are places in lower case hexadecimal without a prefix: 10 is written as "a" and 31 as
  // "1f". GetSortMgrId hands out this text, and the lists and the edit commands find a rule by it.
  snprintf(sz, sizeof sz, "%x", (unsigned)a_iIndex);
  if (CDbSorter::SetSortString(m_pSortMgrId, sz, "sortmgrid") != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortMgrId() - SetCurrentString() failed...ID=%s; Value=%s; Error Code=%d", "sortmgrid",
          sz, 1);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

const char* CDbSortBarcodeRule::GetSortMgrId() const { return SortTextOf(m_pSortMgrId); }

// ---- Listed texts --------------------------------------------------------------------

EOSSTS CDbSortBarcodeRule::SetListed(CDbSortString** a_ppHolder, const char* a_szValue, const char* a_szId,
                                     const char* a_szSetter, bool a_blValid) {
  // The caller has already checked the value and passes the verdict. A refused value returns
  // before the holder is touched, so the previous text stays, and a holder that does not exist yet
  // is not created.
  if (!a_blValid) {
    OSLOG(OS_LOG_ERROR, "Invalid Value for '%s'...<%s>", a_szId, a_szValue ? a_szValue : "null");
    return DB_STS_FAIL;
  }
  // The holder is created on the first accepted value, which is how Initialize brings most of the
  // text holders into being.
  if (!*a_ppHolder) {
    OSLOG(OS_LOG_DEBUG, "%s() - creating the holder", a_szSetter);
    if (!(*a_ppHolder = OSMEMNEW(CDbSortString))) {
      OSLOG(OS_LOG_ASSERT, "%s() - OsMemAlloc failed...", a_szSetter);
      return DB_STS_NOMEMORY;
    }
  }
  const EOSSTS eossts = (*a_ppHolder)->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "%s() - SetCurrentString() failed...<%d>", a_szSetter, (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

void CDbSortBarcodeRule::MarkModified(std::initializer_list<CDbSortString*> a_strings,
                                      std::initializer_list<CDbSortRange*> a_ranges) {
  // Marks the settings that depend on the one just changed. The lists passed by the type, compare
  // mode, length mode and search area setters match the holders whose access Validate derives from
  // that setting, so a new dependency has to be entered in both places. Null entries are skipped
  // because the first setters run in Initialize before the later holders exist.
  for (CDbSortString* p : a_strings)
    if (p) p->SetModified(true);
  for (CDbSortRange* p : a_ranges)
    if (p) p->SetModified(true);
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeType(const char* a_szValue) {
  const EOSSTS eossts =
      SetListed(&m_pType, a_szValue, "sortbarcodetype", "SetSortBarcodeType", ValidateSortBarcodeType(a_szValue));
  if (eossts != DB_STS_SUCCESS) return eossts;
  // With "nonedetected" there is no barcode to compare or measure, so both modes fall back to
  // their neutral values. This happens on each such set, so a caller that wants to keep other
  // modes has to set them after the type.
  if (!strcmp(a_szValue, "nonedetected")) {
    SetSortBarcodeCompareMode("none");
    SetSortBarcodeLengthMode("any");
  }
  MarkModified({m_pCompareMode, m_pCompareModeNumber, m_pCompareModeString, m_pCompareNumber, m_pCompareString,
                m_pLengthMode},
               {m_pIndex, m_pLength1, m_pLength2});
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeSide(const char* a_szValue) {
  // No other setting depends on the side, so nothing else is marked as modified.
  return SetListed(&m_pSide, a_szValue, "sortbarcodeside", "SetSortBarcodeSide", ValidateSortBarcodeSide(a_szValue));
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeCompareMode(const char* a_szValue) {
  const EOSSTS eossts = SetListed(&m_pCompareMode, a_szValue, "sortbarcodecomparemode", "SetSortBarcodeCompareMode",
                                  ValidateSortBarcodeCompareMode(a_szValue));
  if (eossts == DB_STS_SUCCESS)
    MarkModified({m_pCompareModeNumber, m_pCompareModeString, m_pCompareNumber, m_pCompareString}, {});
  return eossts;
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeCompareModeNumber(const char* a_szValue) {
  // The value is kept whatever the compare mode is. While the mode is not "number", Validate hides
  // it and the stored form leaves it out.
  return SetListed(&m_pCompareModeNumber, a_szValue, "sortbarcodecomparemodenumber", "SetSortBarcodeCompareModeNumber",
                   ValidateSortBarcodeCompareModeNumber(a_szValue));
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeCompareModeString(const char* a_szValue) {
  return SetListed(&m_pCompareModeString, a_szValue, "sortbarcodecomparemodestring", "SetSortBarcodeCompareModeString",
                   ValidateSortBarcodeCompareModeString(a_szValue));
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeSearchMode(const char* a_szValue) {
  return SetListed(&m_pSearchMode, a_szValue, "sortbarcodesearchmode", "SetSortBarcodeSearchMode",
                   ValidateSortBarcodeSearchMode(a_szValue));
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeSearchArea(const char* a_szValue) {
  const EOSSTS eossts = SetListed(&m_pSearchArea, a_szValue, "sortbarcodesearcharea", "SetSortBarcodeSearchArea",
                                  ValidateSortBarcodeSearchArea(a_szValue));
  if (eossts == DB_STS_SUCCESS)
    MarkModified({}, {m_pIndex, m_apRegion[0], m_apRegion[1], m_apRegion[2], m_apRegion[3]});
  return eossts;
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeLengthMode(const char* a_szValue) {
  const EOSSTS eossts = SetListed(&m_pLengthMode, a_szValue, "sortbarcodelengthmode", "SetSortBarcodeLengthMode",
                                  ValidateSortBarcodeLengthMode(a_szValue));
  if (eossts != DB_STS_SUCCESS) return eossts;
  // Switching to "between" must not leave an inverted span: with lengths 10 and 4 the second is
  // raised to 10. The null tests are needed because Initialize sets the length mode before it
  // creates the two lengths.
  if (!strcmp(a_szValue, "between") && m_pLength1 && m_pLength2 && m_pLength2->GetCurrent() < m_pLength1->GetCurrent())
    m_pLength2->SetCurrent(m_pLength1->GetCurrent(), true);
  MarkModified({}, {m_pLength1, m_pLength2});
  return DB_STS_SUCCESS;
}

bool CDbSortBarcodeRule::ValidateSortBarcodeType(const char* a_sz) {
  // The allowed values come from the sorter under the setting's own name, not from the tables at
  // the top. The search mode and search area are the exception and go through ValidateModelList.
  return m_pdbsorter->ValidateEnum("sortbarcodetype", a_sz);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeSide(const char* a_sz) {
  return m_pdbsorter->ValidateEnum("sortbarcodeside", a_sz);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeCompareMode(const char* a_sz) {
  return m_pdbsorter->ValidateEnum("sortbarcodecomparemode", a_sz);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeCompareModeNumber(const char* a_sz) {
  return m_pdbsorter->ValidateEnum("sortbarcodecomparemodenumber", a_sz);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeCompareModeString(const char* a_sz) {
  return m_pdbsorter->ValidateEnum("sortbarcodecomparemodestring", a_sz);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeLengthMode(const char* a_sz) {
  return m_pdbsorter->ValidateEnum("sortbarcodelengthmode", a_sz);
}

bool CDbSortBarcodeRule::ValidateModelList(const char* a_szId, const char* a_szValue) {
  // If the database is missing or lists no value, even the defaults set by Initialize are refused.
  // SetListed then creates no holder, so m_pSearchMode and m_pSearchArea can be null in a finished
  // rule.
  CDatabase* pdatabase = m_pdbsorter->GetDatabase();
  // A model that lists no value at all accepts none.
  if (!a_szValue || !pdatabase || !pdatabase->ConfigEnumGetFirst(a_szId, DB_CONFIGTARGET_ADF)) return false;
  return pdatabase->ConfigEnumExists(a_szId, a_szValue, DB_CONFIGTARGET_ADF);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeSearchMode(const char* a_sz) {
  // The database knows this list without the "sort" prefix that the setter's messages use; the
  // element in both XML forms has the unprefixed name as well.
  return ValidateModelList("barcodesearchmode", a_sz);
}
bool CDbSortBarcodeRule::ValidateSortBarcodeSearchArea(const char* a_sz) {
  return ValidateModelList("barcodesearcharea", a_sz);
}

// ---- Index, compare number and text -------------------------------------------------------

int CDbSortBarcodeRule::BarcodeCountMax() {
  CDatabase* pdatabase = m_pdbsorter->GetDatabase();
  // Without a database the maximum is 0, which leaves 0 as the one possible index.
  return pdatabase ? (int)pdatabase->ConfigRangeGetMax("barcodecount", DB_CONFIGTARGET_ADF) : 0;
}

bool CDbSortBarcodeRule::ValidateSortBarcodeIndex(const char* a_szValue) {
  int i = 0;
  if (!ReadNumber(a_szValue, &i)) return false;
  CDatabase* pdatabase = m_pdbsorter->GetDatabase();
  // The existence of the entry is tested apart from its value, because BarcodeCountMax gives 0
  // without a database, and a missing limit would otherwise look like a limit of 0.
  if (!pdatabase || !pdatabase->ConfigExists("barcodecount_adf_rangemax", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_ERROR, "ValidateSortBarcodeIndex() - couldn't find <barcodecount> inquiry value...");
    return false;
  }
  // Both ends are included: with a maximum of 5 the indexes 0 to 5 pass. An empty text was read as
  // 0 and passes too.
  return i >= 0 && i <= BarcodeCountMax();
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeIndex(const char* a_szValue) {
  if (!ValidateSortBarcodeIndex(a_szValue)) {
    OSLOG(OS_LOG_ERROR, "Invalid Value for 'sortbarcodeindex'...<%s>", a_szValue ? a_szValue : "null");
    return DB_STS_FAIL;
  }
  if (!m_pIndex && !(m_pIndex = OSMEMNEW(CDbSortRange, (EDBACCESS)0, 0, 0, BarcodeCountMax(), 1))) {
    OSLOG(OS_LOG_ASSERT, "SetSortBarcodeIndex() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  // The maximum is read again on each set, so the range's upper bound follows the database and
  // does not stay at what it was when the holder was created.
  const EOSSTS eossts =
      m_pIndex->SetCurrentConstraints((int)strtol(a_szValue, nullptr, 10), 0, BarcodeCountMax(), 1, false);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrentConstraints() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

bool CDbSortBarcodeRule::ValidateSortBarcodeCompareNumber(const char* a_szValue) {
  CDbConfig* pdbconfig = m_pdbsorter->GetSorterDbConfig();
  if (!pdbconfig || !pdbconfig->Exists("sortbarcodecomparenumberdigits_rangemax", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_ERROR, "ValidateSortBarcodeCompareNumber() - couldn't find <sortbarcodecomparenumberdigits> inquiry "
                        "value...");
    return false;
  }
  // The number is checked and kept as text, and the configured limits are for its count of digits,
  // not its value. With limits 1 and 10 the text "0042" counts as four digits and keeps its
  // leading zeros.
  const char* sz = a_szValue ? a_szValue : "";
  if (!COsString::IsNum(sz)) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", sz);
    return false;
  }
  const int iMin = (int)pdbconfig->RangeGetMin("sortbarcodecomparenumberdigits", DB_CONFIGTARGET_COMMON);
  const int iMax = (int)pdbconfig->RangeGetMax("sortbarcodecomparenumberdigits", DB_CONFIGTARGET_COMMON);
  const size_t sizet = strlen(sz);
  // Negative limits are taken as 0 before the cast. Cast directly to size_t, a -1 would become the
  // largest value, so as a minimum it would refuse every text and as a maximum it would refuse
  // none.
  if (sizet < (size_t)(iMin < 0 ? 0 : iMin) || sizet > (size_t)(iMax < 0 ? 0 : iMax)) {
    OSLOG(OS_LOG_ERROR,
          "ValidateSortBarcodeCompareNumber() - number of digits in input value <%s> is out of range: <%d>-<%d>...", sz,
          iMin, iMax);
    return false;
  }
  return true;
}

bool CDbSortBarcodeRule::ValidateSortBarcodeCompareString(const char* a_szValue) {
  // From 1 to 32 bytes. The length is in bytes, so a character encoded in two bytes uses up two of
  // them.
  return a_szValue && a_szValue[0] && strlen(a_szValue) <= (size_t)kCompareTextMax;
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeCompareNumber(const char* a_szValue) {
  const char* sz = a_szValue ? a_szValue : "";
  // The verdict is already known at this point, so SetListed is told that the value is valid and
  // does not check again.
  if (ValidateSortBarcodeCompareNumber(sz))
    return SetListed(&m_pCompareNumber, sz, "sortbarcodecomparenumber", "SetSortBarcodeCompareNumber", true);
  // An empty text that fails the check is reported apart from a wrong one: plain failure with a
  // debug message and no flag, against the bad argument status below.
  if (!sz[0]) {
    OSLOG(OS_LOG_DEBUG, "SetSortBarcodeCompareNumber() - number of digits in input value is zero...");
    return DB_STS_FAIL;
  }
  OSLOG(OS_LOG_ERROR, "Invalid Value for 'sortbarcodecomparenumber'...<%s>. Reverting to previous value...", sz);
  // The old value stays in the holder and is marked as modified although it did not change, so
  // that it counts as changed after a refused input.
  MarkModified({m_pCompareNumber}, {});
  return DB_SORTER_STS_BADARG;
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeCompareString(const char* a_szValue) {
  const char* sz = a_szValue ? a_szValue : "";
  // The outcomes are those of the compare number: stored, plain failure for an empty text, or bad
  // argument with the unchanged holder marked as modified.
  if (ValidateSortBarcodeCompareString(sz))
    return SetListed(&m_pCompareString, sz, "sortbarcodecomparestring", "SetSortBarcodeCompareString", true);
  if (!sz[0]) {
    OSLOG(OS_LOG_DEBUG, "SetSortBarcodeCompareString() - number of characters in input value is zero...");
    return DB_STS_FAIL;
  }
  OSLOG(OS_LOG_ERROR, "Invalid Value for 'sortbarcodecomparestring'...<%s>", sz);
  MarkModified({m_pCompareString}, {});
  return DB_SORTER_STS_BADARG;
}

// ---- Lengths --------------------------------------------------------------------------

bool CDbSortBarcodeRule::ValidateSortBarcodeLength1(const char* a_szValue) {
  int i = 0;
  if (!ReadNumber(a_szValue, &i)) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", a_szValue ? a_szValue : "null");
    return false;
  }
  // Checks one length against the configured limits, both included. The order of the two lengths
  // is not looked at here; SetLength takes care of it by moving the other one.
  return i >= m_iLengthMin && i <= m_iLengthMax;
}
bool CDbSortBarcodeRule::ValidateSortBarcodeLength2(const char* a_szValue) {
  return ValidateSortBarcodeLength1(a_szValue);
}

EOSSTS CDbSortBarcodeRule::SetLength(CDbSortRange** a_ppHolder, const char* a_szValue, const char* a_szId,
                                     bool a_blLength1) {
  if (!ValidateSortBarcodeLength1(a_szValue)) {
    OSLOG(OS_LOG_ERROR, "Invalid Value for '%s'...<%s>", a_szId, a_szValue ? a_szValue : "null");
    // A refused length leaves the old value in place but marks it as modified, as the compare
    // texts do, and the status tells a bad value from a failure to store.
    if (*a_ppHolder) (*a_ppHolder)->SetModified(true);
    return DB_SORTER_STS_BADARG;
  }
  if (!*a_ppHolder && !(*a_ppHolder = NewLength())) {
    OSLOG(OS_LOG_ASSERT, "SetLength() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  const int i = a_szValue && a_szValue[0] ? (int)strtol(a_szValue, nullptr, 10) : 0;
  const EOSSTS eossts = (*a_ppHolder)->SetCurrentConstraints(i, m_iLengthMin, m_iLengthMax, 1, false);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrentConstraints() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  // Under "between" the other length follows so that the span stays ordered.
  if (SortTextIs(m_pLengthMode, "between") && m_pLength1 && m_pLength2) {
    // With a span of 5 to 8, setting the first length to 12 moves the second to 12, and setting
    // the second to 3 moves the first to 3. The length just set wins, unlike in
    // SetSortBarcodeLengthMode, where the second gives way. In other modes the lengths are
    // independent.
    if (a_blLength1 && m_pLength2->GetCurrent() < i) m_pLength2->SetCurrent(i, true);
    if (!a_blLength1 && i < m_pLength1->GetCurrent()) m_pLength1->SetCurrent(i, true);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcodeRule::SetSortBarcodeLength1(const char* a_szValue) {
  return SetLength(&m_pLength1, a_szValue, "sortbarcodelength1", true);
}
EOSSTS CDbSortBarcodeRule::SetSortBarcodeLength2(const char* a_szValue) {
  return SetLength(&m_pLength2, a_szValue, "sortbarcodelength2", false);
}

// ---- Region ---------------------------------------------------------------------------

EOSSTS CDbSortBarcodeRule::InitRegion(int a_iRegion) {
  CDbSortRange* p = m_apRegion[a_iRegion];
  CDatabase* pdatabase = m_pdbsorter->GetDatabase();
  // Without a database this still counts as success and the range keeps its -1 bounds, so that
  // SetRegion can complete it later.
  if (!p || !pdatabase) return DB_STS_SUCCESS;
  // A sheet height held in the database as a datum takes precedence over the configured maximum.
  CDbDatum* pdbdatum = pdatabase->Find(kPhysicalHeightAdjust);
  const int iHeight = pdbdatum ? pdatabase->GetCurrentLong(pdbdatum)
                               : (int)pdatabase->ConfigRangeGetMax("sheetheight", DB_CONFIGTARGET_COMMON);
  const int iWidth = (int)pdatabase->ConfigRangeGetMax("sheetwidth", DB_CONFIGTARGET_COMMON);
  // The width and the horizontal offset are bounded by the longer side.
  const int iSheetMax = iWidth > iHeight ? iWidth : iHeight;
  // Take a height of 6000 and a width of 9600, so that the longer side is 9600. The vertical
  // offset and the height are then bounded by 6000, the horizontal offset and the width by 9600.
  const int iExtent = (a_iRegion == 1 || a_iRegion == 3) ? iHeight : iSheetMax;
  const bool blOffset = a_iRegion < 2;
  const int iMin = blOffset ? 0 : kRegionMin;
  // An offset stops short of the edge by the smallest region size. With the extents 9600 and 6000
  // the offsets run from 0 to 8400 and from 0 to 4800, while the width runs from 1200 to 9600 and
  // the height from 1200 to 6000.
  const int iMax = blOffset ? iExtent - kRegionMin : iExtent;
  // Offsets start at 0 and sizes at their full extent, so the default region covers the whole
  // area. The upper bound is kept from falling below the lower: an extent of 1000 would give an
  // offset maximum of -200, which becomes 0.
  p->InitRangeLong((EDBACCESS)0, blOffset ? 0 : iExtent, iMin, iMax < iMin ? iMin : iMax, kRegionStep);
  return DB_STS_SUCCESS;
}
// The number passed here and in the setters below is the row in s_aregion and the slot in
// m_apRegion, and the two must stay in step.
EOSSTS CDbSortBarcodeRule::InitSortBarcodeImageOffsetX() { return InitRegion(0); }
EOSSTS CDbSortBarcodeRule::InitSortBarcodeImageOffsetY() { return InitRegion(1); }
EOSSTS CDbSortBarcodeRule::InitSortBarcodeImageWidth() { return InitRegion(2); }
EOSSTS CDbSortBarcodeRule::InitSortBarcodeImageHeight() { return InitRegion(3); }

bool CDbSortBarcodeRule::ValidateRegion(int a_iRegion, const char* a_szValue) {
  const CDbSortRange* p = m_apRegion[a_iRegion];
  int i = 0;
  if (!ReadNumber(a_szValue, &i)) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", a_szValue ? a_szValue : "null");
    return false;
  }
  // A range still at its -1 bounds refuses every input, as ReadNumber yields no negative number.
  // The step is not checked here, just the two bounds.
  return p && i >= p->GetMin() && i <= p->GetMax();
}

EOSSTS CDbSortBarcodeRule::SetRegion(int a_iRegion, const char* a_szValue) {
  CDbSortRange* p = m_apRegion[a_iRegion];
  // The rule may have been built before a database was available. The limits are then fetched now,
  // since otherwise the check below would refuse any value.
  if (p && p->GetMin() == -1 && p->GetMax() == -1) InitRegion(a_iRegion);
  int i = 0;
  if (!ReadNumber(a_szValue, &i)) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", a_szValue ? a_szValue : "null");
    return DB_STS_FAIL;
  }
  // This check also covers a missing range, for which ValidateRegion answers false, so the call on
  // p below is reached just with a holder present.
  if (!ValidateRegion(a_iRegion, a_szValue)) {
    OSLOG(OS_LOG_ERROR, "Invalid Value for '%s'...<%s>", s_aregion[a_iRegion].szMessageId, a_szValue);
    return DB_STS_FAIL;
  }
  const EOSSTS eossts = p->SetCurrent(i, false);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrentConstraints() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}
EOSSTS CDbSortBarcodeRule::SetSortBarcodeImageOffsetX(const char* a_sz) { return SetRegion(0, a_sz); }
EOSSTS CDbSortBarcodeRule::SetSortBarcodeImageOffsetY(const char* a_sz) { return SetRegion(1, a_sz); }
EOSSTS CDbSortBarcodeRule::SetSortBarcodeImageWidth(const char* a_sz) { return SetRegion(2, a_sz); }
EOSSTS CDbSortBarcodeRule::SetSortBarcodeImageHeight(const char* a_sz) { return SetRegion(3, a_sz); }

// ---- Access, flags, forms ----------------------------------------------------------------

EOSSTS CDbSortBarcodeRule::Validate() {
  // Derives what the user can reach from the current values. Everything is enabled first, and the
  // steps after that can hide but not enable, so their order among themselves does not matter
  // while the enabling must come first. Since the result does not depend on earlier access words,
  // the method can be run again after any change.
  auto setAccess = [](EDBACCESS a_e, std::initializer_list<CDbSortString*> a_strings,
                   std::initializer_list<CDbSortRange*> a_ranges) {
    for (CDbSortString* p : a_strings)
      if (p) p->SetAccess(a_e);
    for (CDbSortRange* p : a_ranges)
      if (p) p->SetAccess(a_e);
  };
  setAccess(DB_ACCESS_ENABLED,
         {m_pType, m_pSide, m_pCompareMode, m_pCompareModeNumber, m_pCompareModeString, m_pCompareNumber,
          m_pCompareString, m_pLengthMode, m_pSearchMode, m_pSearchArea},
         {m_pIndex, m_pLength1, m_pLength2, m_apRegion[0], m_apRegion[1], m_apRegion[2], m_apRegion[3]});
  // "any" needs no length, "between" needs both, and each other mode compares with the first one
  // alone.
  if (SortTextIs(m_pLengthMode, "any")) setAccess(DB_ACCESS_HIDDEN, {}, {m_pLength1, m_pLength2});
  else if (!SortTextIs(m_pLengthMode, "between")) setAccess(DB_ACCESS_HIDDEN, {}, {m_pLength2});
  const bool blNumber = SortTextIs(m_pCompareMode, "number");
  const bool blString = SortTextIs(m_pCompareMode, "string");
  // Each compare mode shows its own pair of operator and operand. With "none" both tests hold and
  // all four are hidden.
  if (!blNumber) setAccess(DB_ACCESS_HIDDEN, {m_pCompareModeNumber, m_pCompareNumber}, {});
  if (!blString) setAccess(DB_ACCESS_HIDDEN, {m_pCompareModeString, m_pCompareString}, {});
  // Index and region exclude each other: a partial search shows the four region values and hides
  // the index, and any other area does the reverse.
  if (SortTextIs(m_pSearchArea, "partialdocument")) setAccess(DB_ACCESS_HIDDEN, {}, {m_pIndex});
  else setAccess(DB_ACCESS_HIDDEN, {}, {m_apRegion[0], m_apRegion[1], m_apRegion[2], m_apRegion[3]});
  // Without a barcode there is nothing to compare, measure or count, so these are hidden whatever
  // the modes say. Type, side, search mode and search area stay enabled, and the region still
  // follows the search area.
  if (SortTextIs(m_pType, "nonedetected"))
    setAccess(DB_ACCESS_HIDDEN,
           {m_pCompareMode, m_pCompareModeNumber, m_pCompareModeString, m_pCompareNumber, m_pCompareString,
            m_pLengthMode},
           {m_pIndex, m_pLength1, m_pLength2});
  return DB_STS_SUCCESS;
}

void CDbSortBarcodeRule::SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown,
                                         EDBACCESS a_eDelete) {
  // Stores the four words as given; the rule does not derive them itself and hands them on in the
  // report form. Note the parameter order, change, up, down, delete: all four have the same type,
  // so the compiler does not notice a swap.
  m_eAccessChange = a_eChange;
  m_eAccessMoveUp = a_eMoveUp;
  m_eAccessMoveDown = a_eMoveDown;
  m_eAccessDelete = a_eDelete;
}

void CDbSortBarcodeRule::ClearModifiedFlags() {
  // Covers the settings alone. The id is left out, so its flag is not touched here.
  for (CDbSortString* p : {m_pType, m_pSide, m_pCompareMode, m_pCompareModeNumber, m_pCompareModeString,
                           m_pCompareNumber, m_pCompareString, m_pLengthMode, m_pSearchMode, m_pSearchArea})
    if (p) p->SetModified(false);
  for (CDbSortRange* p : {m_pIndex, m_pLength1, m_pLength2, m_apRegion[0], m_apRegion[1], m_apRegion[2], m_apRegion[3]})
    if (p) p->SetModified(false);
}

bool CDbSortBarcodeRule::ReconstructXML(SortText* a_ptext, bool a_blReport) {
  // Appends one rule in one of two forms: the stored form, with the values that are in force, or
  // the report form, with the rule's id, its access words and every setting.
  SortText& text = *a_ptext;
  auto plain = [&](const char* a_szTabs, const char* a_szId, const CDbSortString* a_p) {
    text.Appendf("%s<%s>", a_szTabs, a_szId);
    // Compare texts are the user's own: escaped so the stored form stays XML.
    text.AppendEscaped(SortTextOrNull(a_p));
    text.Appendf("</%s>\n", a_szId);
  };
  text.Append("\t\t<sortbarcoderule>\n");
  // The stored form writes no id, as a stored rule is known by its place. The type goes ahead of
  // the modes, because setting "nonedetected" on loading resets both and the modes that follow
  // must have the last word.
  if (!a_blReport) {
    plain("\t\t\t", "sortbarcodetype", m_pType);
    plain("\t\t\t", "sortbarcodeside", m_pSide);
    text.Appendf("\t\t\t<sortbarcodeindex>%d</sortbarcodeindex>\n", NumberOf(m_pIndex));
    plain("\t\t\t", "sortbarcodecomparemode", m_pCompareMode);
    // Just the pair that the compare mode uses is stored. The other pair is lost with the document
    // and has its defaults after loading, "equal" with "1" or "equal" with "?".
    if (SortTextIs(m_pCompareMode, "number")) {
      plain("\t\t\t", "sortbarcodecomparemodenumber", m_pCompareModeNumber);
      plain("\t\t\t", "sortbarcodecomparenumber", m_pCompareNumber);
    } else if (SortTextIs(m_pCompareMode, "string")) {
      plain("\t\t\t", "sortbarcodecomparemodestring", m_pCompareModeString);
      plain("\t\t\t", "sortbarcodecomparestring", m_pCompareString);
    }
    plain("\t\t\t", "sortbarcodelengthmode", m_pLengthMode);
    // The first length is stored for every mode but "any", and the second for "between" alone, the
    // same cases in which Validate leaves them visible for a type other than "nonedetected".
    if (!SortTextIs(m_pLengthMode, "any"))
      text.Appendf("\t\t\t<sortbarcodelength1>%d</sortbarcodelength1>\n", NumberOf(m_pLength1));
    if (SortTextIs(m_pLengthMode, "between"))
      text.Appendf("\t\t\t<sortbarcodelength2>%d</sortbarcodelength2>\n", NumberOf(m_pLength2));
    text.Append("\t\t\t<barcode>\n");
    plain("\t\t\t\t", "barcodesearchmode", m_pSearchMode);
    plain("\t\t\t\t", "barcodesearcharea", m_pSearchArea);
    // For other search areas the region is left out, and a loaded rule then has the default region
    // that InitRegion sets.
    if (SortTextIs(m_pSearchArea, "partialdocument")) {
      text.Append("\t\t\t\t<region>\n");
      for (int i = 0; i < 4; i++)
        text.Appendf("\t\t\t\t\t<%s>%d</%s>\n", s_aregion[i].szElement, NumberOf(m_apRegion[i]),
                     s_aregion[i].szElement);
      text.Append("\t\t\t\t</region>\n");
    }
    text.Append("\t\t\t</barcode>\n");
  } else {
    // The report hands over every setting without testing the modes. The holders passed on carry
    // the access words that Validate derived, so Validate has to run after a change and before the
    // report.
    SortAppendAccessItem(&text, GetSortMgrId(), m_eAccessChange, m_eAccessDelete, m_eAccessMoveUp, m_eAccessMoveDown);
    CDbSorter& s = *m_pdbsorter;
    const EDBCONFIGTARGET C = DB_CONFIGTARGET_COMMON;
    const EDBCONFIGTARGET A = DB_CONFIGTARGET_ADF;
    s.AppendReportEnum(&text, "sortbarcodetype", m_pType, nullptr, false, C, s_sortBarcodeTypeUI);
    s.AppendReportEnum(&text, "sortbarcodeside", m_pSide, nullptr, false, C, s_sortBarcodeSideUI);
    s.AppendReportRange(&text, "sortbarcodeindex", m_pIndex);
    s.AppendReportEnum(&text, "sortbarcodecomparemode", m_pCompareMode, nullptr, false, C, s_sortBarcodeCompareModeUI);
    s.AppendReportEnum(&text, "sortbarcodecomparemodenumber", m_pCompareModeNumber, nullptr, false, C,
                                 s_sortBarcodeCompareModeNumberUI);
    s.AppendReportString(&text, "sortbarcodecomparenumber", m_pCompareNumber);
    s.AppendReportEnum(&text, "sortbarcodecomparemodestring", m_pCompareModeString, nullptr, false, C,
                                 s_sortBarcodeCompareModeStringUI);
    s.AppendReportString(&text, "sortbarcodecomparestring", m_pCompareString);
    s.AppendReportEnum(&text, "sortbarcodelengthmode", m_pLengthMode, nullptr, false, C, s_sortBarcodeLengthModeUI);
    s.AppendReportRange(&text, "sortbarcodelength1", m_pLength1);
    s.AppendReportRange(&text, "sortbarcodelength2", m_pLength2);
    text.Append("\t\t\t<barcode>\n");
    // Both lists are taken for the ADF target, the one ValidateModelList checks against, so the
    // values offered and the values accepted come from the same place.
    s.AppendReportEnum(&text, "barcodesearchmode", m_pSearchMode, nullptr, true, A, s_sortBarcodeSearchModeUI);
    s.AppendReportEnum(&text, "barcodesearcharea", m_pSearchArea, nullptr, true, A, s_sortBarcodeSearchAreaUI);
    text.Append("\t\t\t\t<region>\n");
    for (int i = 0; i < 4; i++) s.AppendReportRange(&text, s_aregion[i].szElement, m_apRegion[i]);
    text.Append("\t\t\t\t</region>\n");
    text.Append("\t\t\t</barcode>\n");
  }
  text.Append("\t\t</sortbarcoderule>\n");
  // The appends are not tested one by one; the text is asked once at the end whether any of them
  // failed, and on false its content must not be used as a complete rule.
  return !text.Failed();
}

void CDbSortBarcodeRule::Dump() {
  OSLOG(OS_LOG_DEBUG, "      Rule......................................<%s>", GetSortMgrId());
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeType........................<%s>", SortTextOrNull(m_pType));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeSide........................<%s>", SortTextOrNull(m_pSide));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeIndex.......................<%d>", NumberOf(m_pIndex));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeCompareMode.................<%s>", SortTextOrNull(m_pCompareMode));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeCompareModeNumber...........<%s>", SortTextOrNull(m_pCompareModeNumber));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeCompareModeString...........<%s>", SortTextOrNull(m_pCompareModeString));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeCompareNumber...............<%s>", SortTextOrNull(m_pCompareNumber));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeCompareString...............<%s>", SortTextOrNull(m_pCompareString));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeLengthMode..................<%s>", SortTextOrNull(m_pLengthMode));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeLength1.....................<%d>", NumberOf(m_pLength1));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeLength2.....................<%d>", NumberOf(m_pLength2));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeSearchMode..................<%s>", SortTextOrNull(m_pSearchMode));
  OSLOG(OS_LOG_DEBUG, "         SortBarcodeSearchArea..................<%s>", SortTextOrNull(m_pSearchArea));
  // Like the lines above, this logs the region whatever the search area is, so values that are
  // hidden or not stored show up in the log too.
  for (int i = 0; i < 4; i++) OSLOG(OS_LOG_DEBUG, s_aregion[i].szDump, NumberOf(m_apRegion[i]));
}
