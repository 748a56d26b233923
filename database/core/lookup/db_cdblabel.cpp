// db_cdblabel.cpp: the label table.
#include "db_cdblabel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "db_cdbdatum.h"
#include "db_cdblookup.h"
#include "db_colortables.h"
#include "db_deviceheaders.h"
#include "db_dumpfile.h"
#include "os_coscfg.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosxml.h"

// Named outside the anonymous namespace: CDbLabelImpl holds them.
struct LabelRecord {
  const char* szKey;
  uintptr_t uReserved;
  const char* szText;
};

// One loaded column: records first, then the strings, in one page-backed block.
struct LabelTable {
  char* pBlock;
  size_t sizetBlock;
  size_t sizetUsed;
  int iCount;
  LabelRecord* aprecord[DB_LABEL_MAXRECORDS];
};

// The text last loaded, read once for every column: per record its key and
// the texts of the elements after it up to the next key, back to back in
// one string, and the records' order by key (the same in every column). A
// change of language then builds its column from here instead of parsing
// the whole text again.
struct LabelSource {
  struct Record {
    uint32_t uKey;    // offset of the key in strTexts
    uint32_t uFirst;  // index in vecuText of the first text after the key
    uint32_t uCount;  // texts before the next key
  };
  // The text read (a load of other bytes reads again); of the running
  // binary's entry only its language table, up to sizetEndLangs (the entry
  // is read once, and a copy of it whole was some 150 pages at every start).
  std::string strText;
  size_t sizetEndLangs = 0;
  std::string strTexts;  // NUL-terminated texts
  std::vector<Record> vecrecord;  // in the text's order
  std::vector<uint32_t> vecuText;
  std::vector<uint32_t> vecuSorted;  // record indexes in key order
  // Key to place in key order, when no key is there twice (a search then
  // finds the one record of the key).
  std::unordered_map<std::string_view, uint32_t> mapuPlace;
  bool blLocal = false;  // read from the running binary's entry
  uint64_t u64Serial = 0;  // told apart from every source read before
  // The columns built so far (read-only blocks), by column number: a change
  // back to a language takes its table as it is.
  std::vector<LabelTable*> vecptable;
  ~LabelSource();
};

namespace {

int CompareRecords(const void* a_pv1, const void* a_pv2) {
  return strcmp((*(LabelRecord* const*)a_pv1)->szKey, (*(LabelRecord* const*)a_pv2)->szKey);
}

// Copies a string into the block's string area; "" when it does not fit.
const char* Keep(LabelTable& a_t, const char* a_sz) {
  size_t sizet = strlen(a_sz) + 2;  // the NUL and one byte of space
  if (a_t.sizetUsed + sizet > a_t.sizetBlock) return "";
  char* szAt = a_t.pBlock + a_t.sizetUsed;
  memcpy(szAt, a_sz, sizet - 1);
  a_t.sizetUsed += sizet;
  return szAt;
}

void FreeBlock(LabelTable* a_pt) {
  if (a_pt && a_pt->pBlock && g_posmem) g_posmem->Free(a_pt->pBlock, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true);
  free(a_pt);
}

}  // namespace

LabelSource::~LabelSource() {
  for (LabelTable* p : vecptable) FreeBlock(p);
}

class CDbLabelImpl {
 public:
  LabelTable* m_ptable = nullptr;
  LabelSource* m_psource = nullptr;
  uint64_t u64Sources = 0;       // sources read so far
  uint64_t u64HookedSerial = 0;  // the source the record labels were hooked from (0 none)
  CDbLookup* m_pdblookup = nullptr;
  DbColorTableHeader* m_pColorTable = nullptr;
  DbEcdoHeader* m_pEcdo = nullptr;
  DbEcdoHeader* m_pEcdoCustom = nullptr;
  char m_szLanguage[32] = "";
};

static void HookDeviceNames(CDbLookup* a_pdblookup, const CDbLabelImpl* a_pimpl, LabelTable* a_pt);
static EOSSTS UseSource(CDbLabelImpl* a_pimpl, LabelSource* a_psource, const char* a_szLanguage);
static EOSSTS LoadFrom(CDbLabelImpl* a_pimpl, const char* a_szLanguage, const char* a_szText, size_t a_sizetText,
                       bool a_blLocal);

#define LABEL_IMPL_OR(ret)                                 \
  do {                                                     \
    if (!m_pdblabelimpl) {                                 \
      OSLOG(OS_LOG_ASSERT, "m_pdblabelimpl is null...");   \
      return ret;                                          \
    }                                                      \
  } while (0)

CDbLabel::CDbLabel() : m_pdblabelimpl(new (std::nothrow) CDbLabelImpl()) {
  if (!m_pdblabelimpl) OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
}

CDbLabel::~CDbLabel() {
  Close();
  delete m_pdblabelimpl;
}

void CDbLabel::SetLookup(CDbLookup* a_pdblookup) {
  LABEL_IMPL_OR();
  m_pdblabelimpl->m_pdblookup = a_pdblookup;
}

void CDbLabel::SetDeviceHeaders(DbColorTableHeader* a_pColorTable, DbEcdoHeader* a_pEcdo,
                                DbEcdoHeader* a_pEcdoCustom) {
  LABEL_IMPL_OR();
  m_pdblabelimpl->m_pColorTable = a_pColorTable;
  m_pdblabelimpl->m_pEcdo = a_pEcdo;
  m_pdblabelimpl->m_pEcdoCustom = a_pEcdoCustom;
}

void CDbLabel::PointDeviceNames() {
  LABEL_IMPL_OR();
  CDbLookup* pdblookup = m_pdblabelimpl->m_pdblookup;
  if (!pdblookup) return;
  // Only value labels and names move, and they live in the enum array,
  // which stays writable: the records' protection is not lifted.
  HookDeviceNames(pdblookup, m_pdblabelimpl, m_pdblabelimpl->m_ptable);
}

const char* CDbLabel::GetLanguage() {
  LABEL_IMPL_OR("");
  return m_pdblabelimpl->m_szLanguage;
}

EOSSTS CDbLabel::Open() {
  LABEL_IMPL_OR(OS_STS_FAIL);
  const char* szCurrent = g_poslocale ? g_poslocale->GetLanguageName() : "en_usa";
  if (!szCurrent) szCurrent = "en_usa";
  if (!strcmp(m_pdblabelimpl->m_szLanguage, szCurrent)) {
    OSLOG(OS_LOG_DEBUG, "Language strings already loaded %s", szCurrent);
    return OS_STS_SUCCESS;
  }
  return Load(szCurrent);
}

EOSSTS CDbLabel::Load(const char* a_szLanguage) {
  LABEL_IMPL_OR(OS_STS_FAIL);
  // The running binary's entry does not change while it runs: read once, it
  // serves every later change of language.
  if (m_pdblabelimpl->m_psource && m_pdblabelimpl->m_psource->blLocal)
    return UseSource(m_pdblabelimpl, m_pdblabelimpl->m_psource, a_szLanguage);
  COsResource* posresource = new (std::nothrow) COsResource();
  if (!posresource) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  if (posresource->Open("OsResourceGetLocal", "LABELS", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Error finding LABELS resource...");
    delete posresource;
    return OS_STS_FAIL;
  }
  const EOSSTS eossts = LoadFrom(m_pdblabelimpl, a_szLanguage, (const char*)posresource->GetPointer(),
                                 (size_t)posresource->GetSize(), true);
  delete posresource;
  if (eossts != OS_STS_SUCCESS) return eossts;
  if (m_pdblabelimpl->m_psource) m_pdblabelimpl->m_psource->blLocal = true;
  if (g_poslog && g_poslog->GetIsDump()) Dump(nullptr);
  return eossts;
}

// Column index of the first candidate language found in the language table
// (the text before "<endlangs>"); -1 when none is.
static int FindColumn(const char* a_szTable, size_t a_sizetTable) {
  std::string strTable(a_szTable, a_sizetTable);
  for (int n = 0;; n++) {
    const char* szCandidate = g_poslocale ? g_poslocale->FindLanguageName(n, OS_LANGFIND_DEFAULT)
                                          : (n == 0 ? "en_usa" : nullptr);
    if (!szCandidate || !szCandidate[0]) return -1;
    OSLOG(OS_LOG_DEBUG, "Open: check for language %s", szCandidate);
    std::string strTag = std::string("<") + szCandidate + ">";
    size_t sizetAt = strTable.find(strTag);
    if (sizetAt == std::string::npos) continue;
    size_t sizetBytes = strTable.find(">bytes=", sizetAt);
    size_t sizetComma = sizetBytes == std::string::npos ? sizetBytes : strTable.find(',', sizetBytes);
    size_t sizetEnd = strTable.find('<', sizetAt + strTag.size());
    if (sizetComma == std::string::npos || sizetComma > sizetEnd) {
      OSLOG(OS_LOG_ASSERT, "Couldn't find the comma, using first language..");
      return 0;
    }
    return (int)(COsString::StrToFastHex(strTable.c_str() + sizetComma + 1) & 0xff);
  }
}

// True when the current node is the element named a_szName.
static bool IsElement(COsXml* a_posxml, const char* a_szName) {
  char szName[16];
  return a_posxml->NodeGetName(szName, sizeof szName) == OS_STS_SUCCESS && !strcmp(szName, a_szName);
}

static void NodeText(COsXml* a_posxml, char* a_szBuffer, int a_iSize) {
  if (a_posxml->NodeGetContent(a_szBuffer, a_iSize, false) != OS_STS_SUCCESS) a_szBuffer[0] = '\0';
}

// Appends the current node's text to the source's texts; its offset.
static uint32_t AddText(COsXml* a_posxml, LabelSource& a_source) {
  static char s_szContent[65536];
  NodeText(a_posxml, s_szContent, sizeof s_szContent);
  const uint32_t u = (uint32_t)a_source.strTexts.size();
  a_source.strTexts.append(s_szContent, strlen(s_szContent) + 1);
  return u;
}

// Reads the records: key of each "a", then the texts of the siblings after
// it up to the next "a" (a column past them leaves the record's text empty).
static void ReadRecords(COsXml* a_posxml, LabelSource& a_source, int a_iRecords) {
  a_posxml->NodeRewind();
  if (a_posxml->NodeChild() != OS_STS_SUCCESS) return;
  // Past the language table: the first "a" after "endlangs".
  bool blPastLanguages = false;
  do {
    if (IsElement(a_posxml, "endlangs")) blPastLanguages = true;
    else if (blPastLanguages && IsElement(a_posxml, "a")) break;
  } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  if (!blPastLanguages || !IsElement(a_posxml, "a")) return;
  // No more texts than atoms: one block for their places, not one more at
  // every doubling.
  const int iAtoms = a_posxml->GetAtomsInuse();
  if (iAtoms > 0) a_source.vecuText.reserve((size_t)iAtoms);
  bool blMore = true;
  while (blMore && (int)a_source.vecrecord.size() < a_iRecords &&
         (int)a_source.vecrecord.size() < DB_LABEL_MAXRECORDS) {
    LabelSource::Record record;
    record.uKey = AddText(a_posxml, a_source);
    record.uFirst = (uint32_t)a_source.vecuText.size();
    while (true) {
      if (a_posxml->NodeSibling() != OS_STS_SUCCESS) {
        blMore = false;
        break;
      }
      if (IsElement(a_posxml, "a")) break;
      a_source.vecuText.push_back(AddText(a_posxml, a_source));
    }
    record.uCount = (uint32_t)a_source.vecuText.size() - record.uFirst;
    a_source.vecrecord.push_back(record);
  }
}

static int CompareSourceRecords(const void* a_pv1, const void* a_pv2, void* a_pvTexts) {
  const LabelSource::Record* const* pp1 = (const LabelSource::Record* const*)a_pv1;
  const LabelSource::Record* const* pp2 = (const LabelSource::Record* const*)a_pv2;
  const char* szTexts = (const char*)a_pvTexts;
  return strcmp(szTexts + (*pp1)->uKey, szTexts + (*pp2)->uKey);
}

// The records' order by key: the order the table's sort gives them.
static void SortRecords(LabelSource& a_source) {
  std::vector<const LabelSource::Record*> vecp;
  vecp.reserve(a_source.vecrecord.size());
  for (const LabelSource::Record& r : a_source.vecrecord) vecp.push_back(&r);
  qsort_r(vecp.data(), vecp.size(), sizeof vecp[0], CompareSourceRecords, (void*)a_source.strTexts.data());
  a_source.vecuSorted.clear();
  for (const LabelSource::Record* p : vecp) a_source.vecuSorted.push_back((uint32_t)(p - a_source.vecrecord.data()));
  a_source.mapuPlace.clear();
  a_source.mapuPlace.reserve(vecp.size());
  for (size_t i = 0; i < vecp.size(); i++) {
    if (!a_source.mapuPlace.emplace(a_source.strTexts.c_str() + vecp[i]->uKey, (uint32_t)i).second) {
      a_source.mapuPlace.clear();
      return;
    }
  }
}

// The text read into a source: null (logged) when it is not a labels text
// or holds no record, or memory runs out (*a_peossts then DB_STS_NOMEMORY).
static LabelSource* ReadSource(const char* a_szText, size_t a_sizetText, bool a_blLocal, EOSSTS* a_peossts) {
  *a_peossts = OS_STS_FAIL;
  LabelSource* psource = new (std::nothrow) LabelSource();
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!psource || !posxml) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    delete psource;
    delete posxml;
    return nullptr;
  }
  try {
    const char* szEndLangs = (const char*)memmem(a_szText, a_sizetText, "<endlangs>", 10);
    psource->sizetEndLangs = szEndLangs ? (size_t)(szEndLangs - a_szText) : std::string::npos;
    psource->strText.assign(a_szText, a_blLocal && szEndLangs ? psource->sizetEndLangs : a_sizetText);
    psource->blLocal = a_blLocal;
    posxml->SetAtomIncrement(0x4000);
    const size_t sizetBom = a_sizetText >= 3 && (unsigned char)a_szText[0] == 0xef ? 3 : 0;
    if (a_sizetText > 0x7fffffff ||
        posxml->DocumentLoad(a_szText + sizetBom, (int)(a_sizetText - sizetBom)) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "Load: Invalid file format");
      delete posxml;
      delete psource;
      return nullptr;
    }
    char szRecords[256] = "";
    posxml->NodeRewind();
    posxml->NodeGetProperty("records", szRecords, sizeof szRecords);
    long lRecords = (long)COsString::StrToFastHex(szRecords);
    if (lRecords > DB_LABEL_MAXRECORDS) lRecords = DB_LABEL_MAXRECORDS;
    // The texts are parts of the text read: one block for them, not one
    // more at every doubling.
    psource->strTexts.reserve(a_sizetText);
    ReadRecords(posxml, *psource, (int)lRecords);
    posxml->DocumentFree();
    delete posxml;
    posxml = nullptr;
    if (psource->vecrecord.empty()) {
      OSLOG(OS_LOG_ASSERT, "Load: Invalid file format");
      delete psource;
      return nullptr;
    }
    SortRecords(*psource);
  } catch (const std::bad_alloc&) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    delete posxml;
    delete psource;
    *a_peossts = DB_STS_NOMEMORY;
    return nullptr;
  }
  return psource;
}

// True when the source was read from these bytes (the text up to its first
// NUL or a_sizetText).
static bool ReadFrom(const LabelSource* a_psource, const char* a_szText, size_t a_sizetText) {
  if (!a_psource || a_psource->blLocal) return false;
  const size_t sizet = a_psource->strText.size();
  return a_sizetText >= sizet && !memcmp(a_szText, a_psource->strText.data(), sizet) &&
         (a_sizetText == sizet || a_szText[sizet] == '\0');
}

// The column's table from the source, in one block: the records in the
// text's order, then their strings; the index in key order.
static LabelTable* BuildTable(const LabelSource& a_source, int a_iColumn) {
  const size_t sizetIndex = (size_t)(a_iColumn < 1 ? 1 : a_iColumn) - 1;
  const size_t sizetRecords = a_source.vecrecord.size();
  LabelTable* ptable = (LabelTable*)calloc(1, sizeof(LabelTable));
  if (ptable) {
    ptable->sizetBlock = (sizetRecords + 1) * sizeof(LabelRecord) + 4096;
    for (const LabelSource::Record& r : a_source.vecrecord) {
      ptable->sizetBlock += strlen(a_source.strTexts.c_str() + r.uKey) + 2;
      if (sizetIndex < r.uCount)
        ptable->sizetBlock += strlen(a_source.strTexts.c_str() + a_source.vecuText[r.uFirst + sizetIndex]) + 2;
    }
    ptable->pBlock = g_posmem ? (char*)g_posmem->Alloc(ptable->sizetBlock, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL,
                                                       true, "CDbLabel")
                              : nullptr;
  }
  if (!ptable || !ptable->pBlock) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    FreeBlock(ptable);
    return nullptr;
  }
  ptable->sizetUsed = (sizetRecords + 1) * sizeof(LabelRecord);
  LabelRecord* arecord = (LabelRecord*)ptable->pBlock;
  for (size_t i = 0; i < sizetRecords; i++) {
    const LabelSource::Record& r = a_source.vecrecord[i];
    arecord[i].szKey = Keep(*ptable, a_source.strTexts.c_str() + r.uKey);
    arecord[i].uReserved = 0;
    arecord[i].szText =
        sizetIndex < r.uCount ? Keep(*ptable, a_source.strTexts.c_str() + a_source.vecuText[r.uFirst + sizetIndex]) : "";
  }
  for (size_t i = 0; i < sizetRecords; i++) ptable->aprecord[i] = &arecord[a_source.vecuSorted[i]];
  ptable->iCount = (int)sizetRecords;
  return ptable;
}

static const char* FindText(LabelTable* a_pt, const char* a_szKey) {
  if (!a_pt || !a_szKey) return nullptr;
  LabelRecord record = {a_szKey, 0, nullptr};
  LabelRecord* precord = &record;
  LabelRecord** pp = (LabelRecord**)bsearch(&precord, a_pt->aprecord, (size_t)a_pt->iCount, sizeof(LabelRecord*),
                                            CompareRecords);
  return pp ? (*pp)->szText : nullptr;
}

// True when the field holds its NUL (the device filled it whole).
static bool Ended(const char* a_sz, size_t a_sizet) { return memchr(a_sz, '\0', a_sizet) != nullptr; }


// The dropouts of one of the device's tables, each table up to its first
// entry of value 0 or without a name: their values are labelled with the
// display texts and, with a_blWords, named with the device's names. The
// text of "(none)" is taken from a_pt again (a new language).
static void HookEcdo(CDbLookup* a_pdblookup, int a_iId, DbEcdoHeader* a_pEcdo, int a_iEntries, bool a_blWords,
                     LabelTable* a_pt) {
  CDbDatum* p = CDbDatum::Slot(0, a_iId, 0);
  DbLookup2* pdblookup2 = p ? p->GetLookup() : nullptr;
  for (int i = 0; a_pEcdo && pdblookup2 && i < a_iEntries && a_pEcdo[i].i32Value != 0 && a_pEcdo[i].szEcdo[0]; i++) {
    DbEcdoHeader& e = a_pEcdo[i];
    const char* szNone = e.i32Value == 2 ? FindText(a_pt, "enum_ecdo_(none)") : nullptr;
    if (szNone) COsString::SStrCpy(e.szText, sizeof e.szText, szNone);
    if (!Ended(e.szEcdo, sizeof e.szEcdo) || !Ended(e.szText, sizeof e.szText)) continue;
    DbLookup2Enum* pe = a_pdblookup->FindDbEnum(pdblookup2, e.i32Value);
    if (!pe) continue;
    pe->szLabel = e.szText;
    if (a_blWords) pe->szLexicon = e.szEcdo;
  }
}

// The colour tables' labels (from record 1 on, up to the first one with
// value 0 or an empty label): those of the built-in tables are taken from
// a_pt again (a new language), and each labels its COLORTABLE value. Then
// the colour dropouts. Only the enum array is written.
static void HookDeviceNames(CDbLookup* a_pdblookup, const CDbLabelImpl* a_pimpl, LabelTable* a_pt) {
  DbColorTableHeader* pColorTable = a_pimpl->m_pColorTable;
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_COLORTABLE, 0);
  DbLookup2* pdblookup2 = p ? p->GetLookup() : nullptr;
  for (int i = 1; pColorTable && pdblookup2 && i < DB_COLORTABLE_HEADERS; i++) {
    DbColorTableHeader& r = pColorTable[i];
    if (r.i32Value == 0 || r.szLabel[0] == 0) break;
    const DbColorTableBuiltIn* pbuiltin = DbColorTableBuiltInOf(r.i32Value);
    if (pbuiltin && pbuiltin->szKey && a_pt) {
      const char* szText = FindText(a_pt, pbuiltin->szKey);
      DbCopyLabelCut(r.szLabel, sizeof r.szLabel, szText ? szText : pbuiltin->szFallback);
    }
    DbLookup2Enum* pe = r.i32Value > 2 && Ended(r.szLabel, sizeof r.szLabel)
                            ? a_pdblookup->FindDbEnum(pdblookup2, r.i32Value)
                            : nullptr;
    if (pe) pe->szLabel = r.szLabel;
  }
  HookEcdo(a_pdblookup, DB_ID_ECDO, a_pimpl->m_pEcdo, DB_ECDO_HEADERS, true, a_pt);
  HookEcdo(a_pdblookup, DB_ID_ECDOCUSTOM, a_pimpl->m_pEcdoCustom, DB_ECDOCUSTOM_HEADERS, false, a_pt);
}

// The text of a key in a table built from a_source: by the source's key
// map when it has one, else by a search of the table.
static const char* SourceText(const LabelSource& a_source, LabelTable* a_pt, const char* a_szKey) {
  if (a_source.mapuPlace.empty()) return FindText(a_pt, a_szKey);
  auto it = a_source.mapuPlace.find(a_szKey);
  return it == a_source.mapuPlace.end() ? nullptr : a_pt->aprecord[it->second]->szText;
}

// "enum_<setting>_<value>" into a_szKey (cut to the buffer as a formatted
// print would).
static void EnumKey(char (&a_szKey)[256], const char* a_szSetting, const char* a_szValue) {
  const size_t sizetSetting = strlen(a_szSetting), sizetValue = strlen(a_szValue);
  if (5 + sizetSetting + 1 + sizetValue >= sizeof a_szKey) {
    COsString::SStrPrintf(a_szKey, sizeof a_szKey, "enum_%s_%s", a_szSetting, a_szValue);
    return;
  }
  memcpy(a_szKey, "enum_", 5);
  memcpy(a_szKey + 5, a_szSetting, sizetSetting);
  a_szKey[5 + sizetSetting] = '_';
  memcpy(a_szKey + 6 + sizetSetting, a_szValue, sizetValue + 1);
}

// The setting labels of the lookup records. The record array is read-only
// and lifting that costs two protection changes, so they are made only when
// a record's text changes: a label of the same text hooked from a column of
// the same source stays where it is (those columns live as long as the
// source). True when a record label was written.
static bool HookRecords(CDbLabelImpl* a_pimpl, const LabelSource& a_source, LabelTable* a_pt) {
  CDbLookup* pdblookup = a_pimpl->m_pdblookup;
  const bool blSameSource = a_pimpl->u64HookedSerial == a_source.u64Serial;
  DbLookup2* apdblookup2[DB_IDS];
  const char* aszLabel[DB_IDS];
  int iCount = 0;
  for (int i = 1; i < DB_IDS; i++) {
    CDbDatum* p = CDbDatum::Slot(0, i, 0);
    DbLookup2* pdblookup2 = p ? p->GetLookup() : nullptr;
    if (!pdblookup2) continue;
    const char* szText = pdblookup2->szLexicon ? SourceText(a_source, a_pt, pdblookup2->szLexicon) : nullptr;
    const char* szLabel = szText ? szText : "???";
    if (blSameSource && pdblookup2->szLabel && !strcmp(pdblookup2->szLabel, szLabel)) continue;
    apdblookup2[iCount] = pdblookup2;
    aszLabel[iCount++] = szLabel;
  }
  a_pimpl->u64HookedSerial = a_source.u64Serial;
  if (!iCount) return false;
  pdblookup->SetWritable(true);
  for (int k = 0; k < iCount; k++) apdblookup2[k]->szLabel = aszLabel[k];
  pdblookup->SetWritable(false);
  return true;
}

// Setting and value labels of the lookup records; the value labels live in
// the enum array, which stays writable.
static void Hook(CDbLabelImpl* a_pimpl, const LabelSource& a_source, LabelTable* a_pt) {
  CDbLookup* pdblookup = a_pimpl->m_pdblookup;
  if (!pdblookup) return;
  HookRecords(a_pimpl, a_source, a_pt);
  for (int i = 1; i < DB_IDS; i++) {
    CDbDatum* p = CDbDatum::Slot(0, i, 0);
    DbLookup2* pdblookup2 = p ? p->GetLookup() : nullptr;
    if (!pdblookup2) continue;
    for (int k = 0; k < pdblookup2->i32EnumCount && pdblookup2->pdblookup2enum; k++) {
      DbLookup2Enum* pe = &pdblookup2->pdblookup2enum[k];
      char szKey[256];
      EnumKey(szKey, pdblookup2->szLexicon ? pdblookup2->szLexicon : "", pe->szLexicon ? pe->szLexicon : "");
      const char* szText = SourceText(a_source, a_pt, szKey);
      pe->szLabel = szText ? szText : "???";
    }
  }
  HookDeviceNames(pdblookup, a_pimpl, a_pt);
}

// The column of the current language from a_psource, built unless it was
// before; hooked, it becomes the loaded table, and a_psource the source
// (the one before goes once nothing points into it). A failure keeps the
// table and source loaded before, and frees a_psource when it is new.
static EOSSTS UseSource(CDbLabelImpl* a_pimpl, LabelSource* a_psource, const char* a_szLanguage) {
  const bool blNew = a_psource != a_pimpl->m_psource;
  if (blNew) a_psource->u64Serial = ++a_pimpl->u64Sources;
  const int iColumn = FindColumn(a_psource->strText.c_str(), a_psource->sizetEndLangs);
  if (iColumn < 0) {
    OSLOG(OS_LOG_ASSERT, "Load: English not found, so bail...");
    if (blNew) delete a_psource;
    return OS_STS_FAIL;
  }
  if (a_psource->vecptable.size() <= (size_t)iColumn) a_psource->vecptable.resize((size_t)iColumn + 1, nullptr);
  LabelTable*& rptable = a_psource->vecptable[(size_t)iColumn];
  if (!rptable) {
    rptable = BuildTable(*a_psource, iColumn);
    if (!rptable) {
      if (blNew) delete a_psource;
      return DB_STS_NOMEMORY;
    }
    g_posmem->SetAccess(rptable->pBlock, OS_MEMACCESS_READONLY);
  }
  // The lookup labels move to the new column before the old source goes.
  Hook(a_pimpl, *a_psource, rptable);
  a_pimpl->m_ptable = rptable;
  if (blNew) {
    delete a_pimpl->m_psource;
    a_pimpl->m_psource = a_psource;
  }
  COsString::SStrCpy(a_pimpl->m_szLanguage, sizeof a_pimpl->m_szLanguage, a_szLanguage ? a_szLanguage : "");
  return OS_STS_SUCCESS;
}

// Loads the labels of a_szLanguage from a_szText (a_blLocal: the running
// binary's entry), reading it unless the source loaded was read from the
// same bytes.
static EOSSTS LoadFrom(CDbLabelImpl* a_pimpl, const char* a_szLanguage, const char* a_szText, size_t a_sizetText,
                       bool a_blLocal) {
  if (!a_szText) return OS_STS_FAIL;
  LabelSource* psource = a_pimpl->m_psource;
  if (!ReadFrom(psource, a_szText, a_sizetText)) {
    const size_t sizetText = strnlen(a_szText, a_sizetText);
    const char* szEnd = (const char*)memmem(a_szText, sizetText, "<endlangs>", 10);
    if (!memmem(a_szText, sizetText, "<a>bytes=", 9) || !szEnd) {
      OSLOG(OS_LOG_ASSERT, "Load: Invalid file format");
      return OS_STS_FAIL;
    }
    if (FindColumn(a_szText, (size_t)(szEnd - a_szText)) < 0) {
      OSLOG(OS_LOG_ASSERT, "Load: English not found, so bail...");
      return OS_STS_FAIL;
    }
    EOSSTS eossts;
    psource = ReadSource(a_szText, sizetText, a_blLocal, &eossts);
    if (!psource) return eossts;
  }
  return UseSource(a_pimpl, psource, a_szLanguage);
}

EOSSTS CDbLabel::LoadText(const char* a_szLanguage, const char* a_szText, size_t a_sizetText) {
  LABEL_IMPL_OR(OS_STS_FAIL);
  const EOSSTS eossts = LoadFrom(m_pdblabelimpl, a_szLanguage, a_szText, a_sizetText, false);
  if (eossts == OS_STS_SUCCESS && g_poslog && g_poslog->GetIsDump()) Dump(nullptr);
  return eossts;
}

const char* CDbLabel::Get(const char* a_szKey, int a_iIndex) {
  LABEL_IMPL_OR("???");
  LabelTable* pt = m_pdblabelimpl->m_ptable;
  if (a_iIndex < 0) return FindText(pt, a_szKey);
  if (!pt || a_iIndex >= pt->iCount) return nullptr;
  static char s_szBuffer[8192];
  memset(s_szBuffer, 0, sizeof s_szBuffer);
  const LabelRecord* p = pt->aprecord[a_iIndex];
  size_t sizetKey = strnlen(p->szKey, sizeof s_szBuffer - 2);
  memcpy(s_szBuffer, p->szKey, sizetKey);
  COsString::SStrNcpy(s_szBuffer + sizetKey + 1, sizeof s_szBuffer - sizetKey - 1, p->szText,
                      sizeof s_szBuffer - sizetKey - 2);
  return s_szBuffer;
}

void CDbLabel::Close() {
  LABEL_IMPL_OR();
  // Lookup labels must not point into the freed block.
  if (m_pdblabelimpl->m_ptable && m_pdblabelimpl->m_pdblookup) {
    CDbLookup* pdblookup = m_pdblabelimpl->m_pdblookup;
    pdblookup->SetWritable(true);
    for (int i = 0; i < pdblookup->GetRecordCount(); i++) {
      DbLookup2* p = pdblookup->GetRecord(i);
      p->szLabel = nullptr;
      for (int k = 0; k < p->i32EnumCount && p->pdblookup2enum; k++) p->pdblookup2enum[k].szLabel = nullptr;
    }
    pdblookup->SetWritable(false);
  }
  delete m_pdblabelimpl->m_psource;
  m_pdblabelimpl->m_psource = nullptr;
  m_pdblabelimpl->u64HookedSerial = 0;
  m_pdblabelimpl->m_ptable = nullptr;
  m_pdblabelimpl->m_szLanguage[0] = '\0';
}

void CDbLabel::Dump(const char* a_szFolder) {
  LABEL_IMPL_OR();
  LabelTable* pt = m_pdblabelimpl->m_ptable;
  if (!pt) return;
  const char* szFolder = a_szFolder ? a_szFolder : (g_poscfg ? g_poscfg->Get(1, 16) : "");
  char szPath[512];
  if (COsString::SStrPrintf(szPath, sizeof szPath, "%s/QvmLabel.txt", szFolder ? szFolder : "") < 0) return;
  int iFd = DbDumpCreate(szPath);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "Error creating...<%s>", szPath);
    return;
  }
  char szLine[1200];
  for (int i = 0; i < pt->iCount; i++) {
    COsString::SStrPrintf(szLine, sizeof szLine, "%-40.40s %04lx <%.1000s>\r\n", pt->aprecord[i]->szKey,
                          (unsigned long)pt->aprecord[i]->uReserved, pt->aprecord[i]->szText);
    DbDumpWrite(iFd, szLine);
  }
  close(iFd);
}

#undef LABEL_IMPL_OR
