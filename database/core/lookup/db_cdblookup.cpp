// db_cdblookup.cpp: the lookup table: loading the LOOKUP text, attaching
// the records to the setting objects, and the searches.
#include "db_cdblookup.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "db_cdbdatum.h"
#include "db_dumpfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"

namespace {

// Maps element paths to handler names. The same letter means different things by depth: an l
// directly below lookup is a record's TWAIN lexicon, while an l inside Z starts a new item. Z has
// no handler of its own and serves only as the level that separates the two.
const char szLookupDispatcher[] =
    "<lookup enter='this.EnterLookup'><a enter='this.EnterSetSzDbId'></a><b enter='this.EnterSetDbId'></b>"
    "<c enter='this.EnterSetLexicon'></c><k enter='this.EnterSetTwainGroup'></k>"
    "<l enter='this.EnterSetTwainLexicon'></l><Z><l enter='this.EnterSetSzDbIdEnum'></l>"
    "<m enter='this.EnterSetDbIdEnum'></m><n enter='this.EnterSetLexiconEnum'></n></Z></lookup>";

// More items than any table can sensibly hold: a header asking for more is hostile.
constexpr long LOOKUP_MAXENUMS = 65536;
// Extra bytes behind the text. They hold its closing NUL and the copies TakeContent makes of
// contents it can't use in place.
constexpr size_t LOOKUP_SPARE = 65536;

}  // namespace

// Named outside the anonymous namespace: CDbLookupImpl::State holds it.
// One loaded (or loading) table: the kept text and the two arrays, all
// page-backed blocks of g_posmem.
struct LookupTable {
  // Start of the block, kept apart from szBase because this is the pointer that must be freed.
  char* szText;
  size_t sizetText;    // bytes of the block
  // Grows during the parse: each copy TakeContent puts into the spare room is added, so it also
  // marks where the next copy goes.
  size_t sizetLoaded;  // bytes of text the parser saw (from szBase)
  char* szBase;        // start of the parsed text in szText
  DbLookup2* pdblookup2;
  int iRecordsAllocated;
  DbLookup2Enum* pdblookup2enum;
  // Like iRecordsAllocated, set only once both arrays exist. Both bound every index that the
  // handlers form.
  int iEnumsAllocated;
  int iRecord;  // index of the record being filled, -1 before the first
  // Runs over the items of the whole table, not of one record. It is -1 until the first item
  // arrives.
  int iEnum;
};

namespace {

void* PageAlloc(size_t a_sizet) {
  return g_posmem ? g_posmem->Alloc(a_sizet, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true, "CDbLookup") : nullptr;
}

void PageFree(void* a_pv) {
  if (a_pv && g_posmem) g_posmem->Free(a_pv, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true);
}

// Works on a partly built table too, since PageFree ignores null. The memset makes a second call
// harmless, but leaves iRecord at 0 rather than -1, so whether a table is loaded must be told from
// pdblookup2 and not from iRecord.
void FreeTable(LookupTable& a_t) {
  PageFree(a_t.szText);
  PageFree(a_t.pdblookup2);
  PageFree(a_t.pdblookup2enum);
  memset(&a_t, 0, sizeof a_t);
}

// qsort hands over the addresses of array slots, hence the double indirection. The two comparisons
// replace a subtraction, which would wrap for unsigned ids: 3 against 0xffffffff gives 0 - 1 = -1,
// as it should.
int CompareId(const void* a_pv1, const void* a_pv2) {
  const DbLookup2* p1 = *(DbLookup2* const*)a_pv1;
  const DbLookup2* p2 = *(DbLookup2* const*)a_pv2;
  return (p1->u32Id > p2->u32Id) - (p1->u32Id < p2->u32Id);
}
int CompareLexicon(const void* a_pv1, const void* a_pv2) {
  return strcmp((*(DbLookup2* const*)a_pv1)->szLexicon, (*(DbLookup2* const*)a_pv2)->szLexicon);
}
int CompareTwain(const void* a_pv1, const void* a_pv2) {
  return strcmp((*(DbLookup2* const*)a_pv1)->szTwainLexicon, (*(DbLookup2* const*)a_pv2)->szTwainLexicon);
}

}  // namespace

struct CDbLookupImpl::State {
  COsResource* posresource;
  EDBAPI edbapi;
  char szEntry[32];
  LookupTable tableLoaded;
  // Filled by the handlers while tableLoaded keeps answering searches. Open2 moves it over only
  // after the whole text has been accepted.
  LookupTable tableLoading;
  // Whether the last successful load hooked its records into the setting objects. The destructor
  // uses it to decide who frees the run-time item tables.
  bool blAttached;
  bool blFailed;  // set by a handler that refused the text
  // Used length of each row of apdblookup2. The rows differ in length because a record without an
  // id or lexicon is left out of that row.
  int aiCount[3];
  DbLookup2* apdblookup2[3][DB_LOOKUP_MAXRECORDS];  // by id, lexicon, TWAIN lexicon
  // The id search's answer for each id, made once per load: reports and
  // rules look records up by id many times per task.
  DbLookup2* apdblookup2ById[DB_IDS];
};

// calloc leaves every pointer null and every count zero, so searches before the first load find
// nothing instead of reading garbage. If it fails, m_p stays null, which the CDbLookup methods
// that use this state test for first.
CDbLookupImpl::CDbLookupImpl() : m_p((State*)calloc(1, sizeof(State))) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_p->posresource = new (std::nothrow) COsResource();
  if (!m_p->posresource) OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
}

CDbLookupImpl::~CDbLookupImpl() {
  if (!m_p) return;
  // Run-time item tables belong to the main table only: a private copy
  // (scan history) never frees them.
  if (m_p->blAttached && m_p->tableLoaded.pdblookup2) {
    // This has to run before the records are freed, because the setting objects are recognised by
    // the record they point to. The range test picks only objects whose record lies in this
    // table's own array.
    for (int i = 1; i <= DB_ID_MAX; i++) {
      CDbDatum* p = CDbDatum::Slot(0, i, 0);
      if (p && p->GetLookup() && p->GetLookup() >= m_p->tableLoaded.pdblookup2 &&
          p->GetLookup() < m_p->tableLoaded.pdblookup2 + m_p->tableLoaded.iRecordsAllocated)
        p->FreeDynamicLookup2EnumTable();
    }
  }
  FreeTable(m_p->tableLoaded);
  FreeTable(m_p->tableLoading);
  delete m_p->posresource;
  free(m_p);
}

namespace {

// The cast relies on Parse registering the CDbLookupImpl itself as the dispatch object "this".
CDbLookupImpl::State* StateOf(OsXmlCallback* a_p) { return ((CDbLookupImpl*)a_p->pvObject)->m_p; }

// Points a field at the handler's content inside the kept text and ends it
// there; false when the content does not lie inside the kept text.
bool TakeContent(OsXmlCallback* a_p, const char** a_psz) {
  CDbLookupImpl::State* ps = StateOf(a_p);
  LookupTable& t = ps->tableLoading;
  int lOffset = 0, lSize = 0;
  // The parser's location is used only if the kept text holds exactly the bytes the handler was
  // given, so content that the parser changed is copied instead. The >= keeps one byte free behind
  // the content for the NUL: with 100 bytes loaded, offset 90 and size 10 go to the copy branch.
  if (a_p->posxml->NodeGetContentLocation(&lOffset, &lSize) != OS_STS_SUCCESS || lOffset < 0 || lSize < 0 ||
      (size_t)lOffset + (size_t)lSize >= t.sizetLoaded ||
      strncmp(t.szBase + lOffset, a_p->szContent, (size_t)lSize) != 0 || a_p->szContent[lSize] != '\0') {
    // A CDATA section or anything unusual: copy into the spare room.
    size_t sizetUsed = (size_t)(t.szBase - t.szText) + t.sizetLoaded + 1;
    size_t sizetLen = strlen(a_p->szContent);
    // All copies of one load share the spare room, and running out refuses the text. With 1000
    // bytes loaded and no skipped prefix, a first copy of 5 characters starts at 1001, behind the
    // text's own NUL. It ends with its NUL at 1006, and the next copy starts at 1007.
    if (sizetUsed + sizetLen + 1 > t.sizetText) return false;
    char* sz = t.szText + sizetUsed;
    // Spare room is handed out from the end of the text upward.
    t.sizetLoaded += sizetLen + 1;
    memcpy(sz, a_p->szContent, sizetLen + 1);
    *a_psz = sz;
    return true;
  }
  // Overwrites the byte just behind the content in the kept text, so the field needs no memory of
  // its own. This works only while the block is writable; Open2 makes it read-only after the
  // parse.
  t.szBase[lOffset + lSize] = '\0';
  *a_psz = t.szBase + lOffset;
  return true;
}

// Sets the flag as well as returning the failure, so Parse rejects the text even if the dispatcher
// were to report success.
EOSSTS Refuse(OsXmlCallback* a_p, const char* a_szWhy) {
  OSLOG(OS_LOG_ASSERT, "lookup refused: %s...", a_szWhy);
  StateOf(a_p)->blFailed = true;
  return OS_STS_FAIL;
}

// Null before the first record. The handlers for a record's parts use this to refuse elements that
// come too early.
DbLookup2* CurrentRecord(OsXmlCallback* a_p) {
  LookupTable& t = StateOf(a_p)->tableLoading;
  return (t.iRecord >= 0 && t.iRecord < t.iRecordsAllocated) ? &t.pdblookup2[t.iRecord] : nullptr;
}

DbLookup2Enum* CurrentEnum(OsXmlCallback* a_p) {
  LookupTable& t = StateOf(a_p)->tableLoading;
  return (t.iEnum >= 0 && t.iEnum < t.iEnumsAllocated) ? &t.pdblookup2enum[t.iEnum] : nullptr;
}

// The attribute holds the highest index in hexadecimal, not the count, hence the + 1: "1f" gives
// 32 entries. A missing attribute gives -1, which the caller's <= 0 test refuses.
long HeaderCount(OsXmlCallback* a_p, const char* a_szName) {
  char szValue[64];
  if (a_p->posxml->NodeGetProperty(a_szName, szValue, sizeof szValue) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "NodeGetProperty failed...");
    return -1;
  }
  return (long)COsString::StrToFastHex(szValue) + 1;
}

}  // namespace

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterLookup(OsXmlCallback* a_p) {
  LookupTable& t = StateOf(a_p)->tableLoading;
  // A second header would overwrite the array pointers and lose the first blocks.
  if (t.pdblookup2) return Refuse(a_p, "a second lookup element");
  t.iRecord = t.iEnum = -1;
  long lRecords = HeaderCount(a_p, "records");
  if (lRecords <= 0) return Refuse(a_p, "records");
  // The index rows in State have a fixed length of DB_LOOKUP_MAXRECORDS, and BuildIndexes fills
  // them without a check of its own. This limit is what keeps it in bounds.
  if (lRecords > DB_LOOKUP_MAXRECORDS) return Refuse(a_p, "more than 512 records");
  long lEnums = HeaderCount(a_p, "enums");
  if (lEnums <= 0 || lEnums > LOOKUP_MAXENUMS) return Refuse(a_p, "enums");
  t.pdblookup2 = (DbLookup2*)PageAlloc((size_t)lRecords * sizeof(DbLookup2));
  t.pdblookup2enum = (DbLookup2Enum*)PageAlloc((size_t)lEnums * sizeof(DbLookup2Enum));
  // If only one allocation worked, its pointer stays in the table, and Open2 releases it through
  // FreeTable when the load fails.
  if (!t.pdblookup2 || !t.pdblookup2enum) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    StateOf(a_p)->blFailed = true;
    return OS_STS_FAIL;
  }
  t.iRecordsAllocated = (int)lRecords;
  t.iEnumsAllocated = (int)lEnums;
  return OS_STS_SUCCESS;
}

// The name element is what opens a record, so it must come before the record's other elements:
// they all apply to the record opened last.
EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetSzDbId(OsXmlCallback* a_p) {
  LookupTable& t = StateOf(a_p)->tableLoading;
  if (!t.pdblookup2 || t.iRecord + 1 >= t.iRecordsAllocated) return Refuse(a_p, "more records than announced");
  t.iRecord++;
  DbLookup2* p = &t.pdblookup2[t.iRecord];
  p->i32EnumCount = 0;
  return TakeContent(a_p, &p->szName) ? OS_STS_SUCCESS : Refuse(a_p, "name");
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetDbId(OsXmlCallback* a_p) {
  DbLookup2* p = CurrentRecord(a_p);
  if (!p) return Refuse(a_p, "id outside a record");
  p->u32Id = COsString::StrToFastHex(a_p->szContent);
  // Keeps the id usable as an index into apdblookup2ById. Id 0 passes, but such a record gets no
  // place in the id index and can be reached only by its position or lexicons.
  if (p->u32Id >= (uint32_t)DB_IDS) return Refuse(a_p, "id outside the table");
  return OS_STS_SUCCESS;
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetLexicon(OsXmlCallback* a_p) {
  DbLookup2* p = CurrentRecord(a_p);
  if (!p) return Refuse(a_p, "lexicon outside a record");
  return TakeContent(a_p, &p->szLexicon) ? OS_STS_SUCCESS : Refuse(a_p, "lexicon");
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetTwainGroup(OsXmlCallback* a_p) {
  DbLookup2* p = CurrentRecord(a_p);
  if (!p) return Refuse(a_p, "group outside a record");
  // Repeated group elements merge their bits instead of replacing each other: 0x1 followed by 0x4
  // leaves both set.
  p->u32TwainGroup |= COsString::StrToFastHex(a_p->szContent);
  return OS_STS_SUCCESS;
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetTwainLexicon(OsXmlCallback* a_p) {
  DbLookup2* p = CurrentRecord(a_p);
  if (!p) return Refuse(a_p, "TWAIN lexicon outside a record");
  return TakeContent(a_p, &p->szTwainLexicon) ? OS_STS_SUCCESS : Refuse(a_p, "TWAIN lexicon");
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetSzDbIdEnum(OsXmlCallback* a_p) {
  LookupTable& t = StateOf(a_p)->tableLoading;
  DbLookup2* p = CurrentRecord(a_p);
  if (!p) return Refuse(a_p, "item outside a record");
  if (t.iEnum + 1 >= t.iEnumsAllocated) return Refuse(a_p, "more items than announced");
  t.iEnum++;
  DbLookup2Enum* pe = &t.pdblookup2enum[t.iEnum];
  // A record's items are one run of the array.
  if (p->i32EnumCount == 0) p->pdblookup2enum = pe;
  else if (p->pdblookup2enum + p->i32EnumCount != pe) return Refuse(a_p, "items of a record apart");
  p->i32EnumCount++;
  return TakeContent(a_p, &pe->szName) ? OS_STS_SUCCESS : Refuse(a_p, "item name");
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetDbIdEnum(OsXmlCallback* a_p) {
  DbLookup2Enum* pe = CurrentEnum(a_p);
  if (!pe || !CurrentRecord(a_p)) return Refuse(a_p, "value outside an item");
  pe->u32Value = COsString::StrToFastHex(a_p->szContent);
  return OS_STS_SUCCESS;
}

EOSSTS CDbLookupImpl::CDbLookupImpl_EnterSetLexiconEnum(OsXmlCallback* a_p) {
  DbLookup2Enum* pe = CurrentEnum(a_p);
  if (!pe || !CurrentRecord(a_p)) return Refuse(a_p, "lexicon outside an item");
  return TakeContent(a_p, &pe->szLexicon) ? OS_STS_SUCCESS : Refuse(a_p, "item lexicon");
}

// ---- CDbLookup --------------------------------------------------------------

#define LOOKUP_IMPL_OR(ret)                                  \
  do {                                                       \
    if (!m_pdblookupimpl || !m_pdblookupimpl->m_p) {         \
      OSLOG(OS_LOG_ASSERT, "m_pdblookupimpl is null...");    \
      return ret;                                            \
    }                                                        \
  } while (0)

CDbLookup::CDbLookup() : m_pdblookupimpl(new (std::nothrow) CDbLookupImpl()) {}

CDbLookup::~CDbLookup() { delete m_pdblookupimpl; }

// Reads the text into the loading table's block (length + spare room).
static EOSSTS CopyText(CDbLookupImpl::State* a_ps, const char* a_szModule, const char* a_szText,
                       size_t a_sizetText) {
  LookupTable& t = a_ps->tableLoading;
  const char* szSource = a_szText;
  size_t sizetSource = a_sizetText;
  // A null text selects the resource entry. Its data is copied into the block before Close,
  // because the records go on pointing into the text long after the load.
  if (!a_szText) {
    if (!a_ps->posresource || a_ps->posresource->Open(a_szModule, a_ps->szEntry, OS_RESOURCETYPE_DATA) !=
                                  OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error finding API...%s", a_ps->szEntry);
      return DB_STS_BADARG;
    }
    szSource = (const char*)a_ps->posresource->GetPointer();
    sizetSource = (size_t)a_ps->posresource->GetSize();
  }
  t.sizetText = sizetSource + LOOKUP_SPARE;
  t.szText = (char*)PageAlloc(t.sizetText);
  if (!t.szText) {
    if (!a_szText) a_ps->posresource->Close();
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return DB_STS_BADARG;
  }
  if (szSource && sizetSource) memcpy(t.szText, szSource, sizetSource);
  if (!a_szText) a_ps->posresource->Close();
  // The text ends at its first NUL, as the parser reads it.
  size_t sizetText = strnlen(t.szText, sizetSource);
  t.szBase = t.szText;
  if (sizetText >= 3 && (unsigned char)t.szText[0] == 0xef) {
    // Offsets from the parser count from szBase, so the length has to shrink by the same three
    // bytes: 1003 becomes 1000.
    t.szBase += 3;
    sizetText -= 3;
  }
  t.sizetLoaded = sizetText;
  return OS_STS_SUCCESS;
}

static EOSSTS Parse(CDbLookupImpl* a_pimpl) {
  CDbLookupImpl::State* ps = a_pimpl->m_p;
  LookupTable& t = ps->tableLoading;
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = OS_STS_SUCCESS;
  posxml->SetAtomIncrement(0x4000);
  // DocumentLoad takes an int, so the size is checked before the cast could turn it negative.
  if (t.sizetLoaded > (size_t)0x7fffffff || posxml->DocumentLoad(t.szBase, (int)t.sizetLoaded) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DocumentLoad failed...");
    eossts = OS_STS_FAIL;
  } else if (posxml->DispatchAddObject("this", "CDbLookupImpl", a_pimpl) != OS_STS_SUCCESS ||
             posxml->DispatchLoad(szLookupDispatcher) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "ParseLoad failed...");
    eossts = OS_STS_FAIL;
  } else if (posxml->Dispatch(nullptr) != OS_STS_SUCCESS || ps->blFailed) {
    OSLOG(OS_LOG_ERROR, "Parse failed...");
    // A header alone isn't enough: a text that opens no record counts as a failed load, which
    // leaves the previous table in use.
    eossts = OS_STS_FAIL;
  } else if (!t.pdblookup2 || t.iRecord < 0) {
    OSLOG(OS_LOG_ERROR, "Parse failed...");
    eossts = OS_STS_FAIL;
  }
  // The parser can go now, because the records point into the kept text and not into its memory.
  posxml->DocumentFree();
  delete posxml;
  return eossts;
}

// Binary search over one row; the key must be compared in the same order the row was sorted in.
// With 5 entries it starts at slot 2, then goes on in slots 0 to 1 or 3 to 4. An empty row starts
// with iHigh at -1 and gives null. Lexicons must match exactly, including case.
static DbLookup2* Search(CDbLookupImpl::State* a_ps, int a_iIndex, const void* a_pvKey) {
  int iLow = 0, iHigh = a_ps->aiCount[a_iIndex] - 1;
  while (iLow <= iHigh) {
    int iMid = (iLow + iHigh) / 2;
    DbLookup2* p = a_ps->apdblookup2[a_iIndex][iMid];
    int iCmp;
    if (a_iIndex == 0) {
      uint32_t u = *(const uint32_t*)a_pvKey;
      iCmp = (u > p->u32Id) - (u < p->u32Id);
    } else {
      iCmp = strcmp((const char*)a_pvKey, a_iIndex == 1 ? p->szLexicon : p->szTwainLexicon);
    }
    if (iCmp == 0) return p;
    if (iCmp < 0) iHigh = iMid - 1;
    else iLow = iMid + 1;
  }
  return nullptr;
}

static void BuildIndexes(CDbLookupImpl::State* a_ps) {
  LookupTable& t = a_ps->tableLoaded;
  memset(a_ps->aiCount, 0, sizeof a_ps->aiCount);
  // Stops at the last record filled, as the header may announce more than the text delivers.
  // Records with an empty key are left out, which also spares the comparison functions from null
  // strings.
  for (int i = 0; i < t.iRecordsAllocated && i <= t.iRecord; i++) {
    DbLookup2* p = &t.pdblookup2[i];
    if (p->u32Id) a_ps->apdblookup2[0][a_ps->aiCount[0]++] = p;
    if (p->szLexicon && p->szLexicon[0]) a_ps->apdblookup2[1][a_ps->aiCount[1]++] = p;
    if (p->szTwainLexicon && p->szTwainLexicon[0]) a_ps->apdblookup2[2][a_ps->aiCount[2]++] = p;
  }
  qsort(a_ps->apdblookup2[0], (size_t)a_ps->aiCount[0], sizeof(DbLookup2*), CompareId);
  qsort(a_ps->apdblookup2[1], (size_t)a_ps->aiCount[1], sizeof(DbLookup2*), CompareLexicon);
  qsort(a_ps->apdblookup2[2], (size_t)a_ps->aiCount[2], sizeof(DbLookup2*), CompareTwain);
  memset(a_ps->apdblookup2ById, 0, sizeof a_ps->apdblookup2ById);
  for (int i = 0; i < a_ps->aiCount[0]; i++) {
    const uint32_t u = a_ps->apdblookup2[0][i]->u32Id;
    // Asks Search rather than storing the record at i, so that several records with the same id
    // give one consistent answer. With three equal ids and no others, slot 1 is found and stored
    // all three times.
    if (u < (uint32_t)DB_IDS) a_ps->apdblookup2ById[u] = Search(a_ps, 0, &u);
  }
}

// Every setting object of the record's id gets the record; the window copies
// too when window 1 holds a real copy.
static void Attach(LookupTable& a_t) {
  CDbDatum* pdbdatumFirst = CDbDatum::DbDatumFindQuick(0, 0, 0);
  // The object at id 0 gets the first record whatever that record's id is; the loop below skips id
  // 0.
  if (pdbdatumFirst) pdbdatumFirst->SetLookup(&a_t.pdblookup2[0]);
  for (int i = 0; i <= a_t.iRecord; i++) {
    DbLookup2* p = &a_t.pdblookup2[i];
    if (!p->u32Id || p->u32Id >= (uint32_t)DB_IDS) continue;
    for (int b = 0; b < DB_BINS; b++) {
      CDbDatum* p0 = CDbDatum::DbDatumFind(0, (int)p->u32Id, b);
      if (p0) p0->SetLookup(p);
      CDbDatum* p1 = CDbDatum::Slot(1, (int)p->u32Id, b);
      // If the window 1 slot is empty or its object reports another window, there are no copies to
      // serve, and the higher windows are skipped for this bin.
      if (!p1 || p1->GetWindow() != 1) continue;
      for (int w = 1; w < DB_WINDOWS; w++) {
        CDbDatum* pw = CDbDatum::DbDatumFind(w, (int)p->u32Id, b);
        if (pw) pw->SetLookup(p);
      }
    }
  }
}

EOSSTS CDbLookup::Open2(EDBAPI a_edbapi, const char* a_szModule, const char* a_szText, size_t a_sizetText,
                        bool a_blAttach) {
  LOOKUP_IMPL_OR(OS_STS_FAIL);
  CDbLookupImpl::State* ps = m_pdblookupimpl->m_p;
  if (a_edbapi != DB_API_NATIVE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized API...%d", (int)a_edbapi);
    return DB_STS_BADARG;
  }
  COsString::SStrCpy(ps->szEntry, sizeof ps->szEntry, "LOOKUP");
  FreeTable(ps->tableLoading);
  // The flag outlives a refused load, so without this reset every later load would fail too.
  ps->blFailed = false;
  EOSSTS eossts = CopyText(ps, a_szModule, a_szText, a_sizetText);
  if (eossts == OS_STS_SUCCESS) eossts = Parse(m_pdblookupimpl);
  if (eossts != OS_STS_SUCCESS) {
    FreeTable(ps->tableLoading);
    return eossts;
  }
  // The new table replaces the old one only now, so a failed load never
  // leaves a setting object pointing into freed records.
  LookupTable tableOld = ps->tableLoaded;
  // A plain structure copy hands over ownership of the three blocks. The loading side is cleared
  // right after, or the next load's FreeTable would free the blocks now in use.
  ps->tableLoaded = ps->tableLoading;
  memset(&ps->tableLoading, 0, sizeof ps->tableLoading);
  ps->edbapi = a_edbapi;
  ps->blAttached = a_blAttach;
  if (a_blAttach) Attach(ps->tableLoaded);
  // Reads tableLoaded, so it must follow the swap. It must also come before the old table is
  // freed, since until then the index rows still point at the old records.
  BuildIndexes(ps);
  FreeTable(tableOld);
  if (g_posmem) {
    g_posmem->SetAccess(ps->tableLoaded.szText, OS_MEMACCESS_READONLY);
    // Protects the records against stray writes; the item array stays writable. Code that changes
    // a record has to call SetWritable(true) first.
    g_posmem->SetAccess(ps->tableLoaded.pdblookup2, OS_MEMACCESS_READONLY);
  }
  if (g_poslog && g_poslog->GetIsDump()) Dump(nullptr);
  return OS_STS_SUCCESS;
}

// One array access instead of a search. Zero, negative and too large ids give null, as does an id
// that no record has.
DbLookup2* CDbLookup::FindEdbid(int a_iId) {
  LOOKUP_IMPL_OR(nullptr);
  // A load refuses ids past the table's.
  return a_iId > 0 && a_iId < DB_IDS ? m_pdblookupimpl->m_p->apdblookup2ById[a_iId] : nullptr;
}

DbLookup2* CDbLookup::FindLexicon(const char* a_szLexicon) {
  LOOKUP_IMPL_OR(nullptr);
  return a_szLexicon ? Search(m_pdblookupimpl->m_p, 1, a_szLexicon) : nullptr;
}

DbLookup2* CDbLookup::FindDriverLexicon(const char* a_szTwainLexicon) {
  LOOKUP_IMPL_OR(nullptr);
  return a_szTwainLexicon ? Search(m_pdblookupimpl->m_p, 2, a_szTwainLexicon) : nullptr;
}

// The item searches: linear over the record's items, first match wins.
enum { ITEM_VALUE, ITEM_LEXICON, ITEM_LABEL };
// Needs no loaded table of its own, only the record passed in. Values are compared as unsigned, so
// -1 finds an item of 0xffffffff. Items without a lexicon or label are passed over in those
// searches, and a null search text matches nothing.
static DbLookup2Enum* FindItem(const DbLookup2* a_p, int a_iKind, int a_iValue, const char* a_sz) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_pdblookup2 is NULL...");
    return nullptr;
  }
  for (int i = 0; i < a_p->i32EnumCount && a_p->pdblookup2enum; i++) {
    DbLookup2Enum* pe = &a_p->pdblookup2enum[i];
    if (a_iKind == ITEM_VALUE && pe->u32Value == (uint32_t)a_iValue) return pe;
    if (a_iKind == ITEM_LEXICON && a_sz && pe->szLexicon && !strcmp(pe->szLexicon, a_sz)) return pe;
    if (a_iKind == ITEM_LABEL && a_sz && pe->szLabel && !strcmp(pe->szLabel, a_sz)) return pe;
  }
  return nullptr;
}

DbLookup2Enum* CDbLookup::FindDbEnum(const DbLookup2* a_p, int a_iValue) {
  return FindItem(a_p, ITEM_VALUE, a_iValue, nullptr);
}
DbLookup2Enum* CDbLookup::FindLexiconEnum(const DbLookup2* a_p, const char* a_sz) {
  return FindItem(a_p, ITEM_LEXICON, 0, a_sz);
}
DbLookup2Enum* CDbLookup::FindLabelEnum(const DbLookup2* a_p, const char* a_sz) {
  return FindItem(a_p, ITEM_LABEL, 0, a_sz);
}

// The index counts within the record, starting at 0, not within the whole item array. An index out
// of range gives null without a log line, unlike a null record.
DbLookup2Enum* CDbLookup::FindDbEnumIndex(const DbLookup2* a_p, int a_iIndex) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_pdblookup2 is NULL...");
    return nullptr;
  }
  if (a_iIndex < 0 || a_iIndex >= a_p->i32EnumCount || !a_p->pdblookup2enum) return nullptr;
  return &a_p->pdblookup2enum[a_iIndex];
}

int CDbLookup::GetRecordCount() {
  LOOKUP_IMPL_OR(0);
  const LookupTable& t = m_pdblookupimpl->m_p->tableLoaded;
  // iRecord is the index of the last record filled, so the count is what the text delivered, not
  // what its header announced: 32 announced and 30 filled gives 30.
  return t.pdblookup2 ? t.iRecord + 1 : 0;
}

DbLookup2* CDbLookup::GetRecord(int a_iIndex) {
  LOOKUP_IMPL_OR(nullptr);
  const LookupTable& t = m_pdblookupimpl->m_p->tableLoaded;
  if (!t.pdblookup2 || a_iIndex < 0 || a_iIndex > t.iRecord) return nullptr;
  return &t.pdblookup2[a_iIndex];
}

// Switches the access of the whole record array, not of one record. Callers should set it back to
// read-only when their changes are done. Without a loaded table it does nothing.
void CDbLookup::SetWritable(bool a_blWritable) {
  LOOKUP_IMPL_OR();
  const LookupTable& t = m_pdblookupimpl->m_p->tableLoaded;
  if (g_posmem && t.pdblookup2)
    g_posmem->SetAccess(t.pdblookup2, a_blWritable ? OS_MEMACCESS_READWRITE : OS_MEMACCESS_READONLY);
}

void CDbLookup::Dump(const char* a_szName) {
  LOOKUP_IMPL_OR();
  OSLOG(OS_LOG_INFO, ">>> CDbLookupImpl::Dump(%s)", a_szName ? a_szName : "(null)");
  const LookupTable& t = m_pdblookupimpl->m_p->tableLoaded;
  if (!t.pdblookup2) return;
  char szPath[512];
  if (DbDumpPath(szPath, sizeof szPath, a_szName, "QvmDbLookup") < 0) return;
  int iFd = DbDumpCreate(szPath);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "Error creating...<%s>", szPath);
    return;
  }
  char szLine[1024];
  // Fields the text never set are null, which must not reach a %s.
  auto Text = [](const char* a_sz) { return a_sz ? a_sz : ""; };
  for (int i = 0; i <= t.iRecord; i++) {
    const DbLookup2* p = &t.pdblookup2[i];
    // Each text column is padded and cut to 40 characters, so columns line up and the line fits
    // the buffer. The id is printed in decimal, though the source text gives it in hexadecimal.
    COsString::SStrPrintf(szLine, sizeof szLine, "%-40.40s(%4ld) %-40.40s %-40.40s 0x%04lx %-40.40s %4d\r\n",
                          Text(p->szName), (long)p->u32Id, Text(p->szLexicon), Text(p->szTwainLexicon),
                          (unsigned long)p->u32TwainGroup, Text(p->szLabel), p->i32EnumCount);
    DbDumpWrite(iFd, szLine);
    for (int k = 0; k < p->i32EnumCount && p->pdblookup2enum; k++) {
      const DbLookup2Enum* pe = &p->pdblookup2enum[k];
      COsString::SStrPrintf(szLine, sizeof szLine, "\t%-40.40s %-40.40s %-40.40s\r\n", Text(pe->szName),
                            Text(pe->szLexicon), Text(pe->szLabel));
      DbDumpWrite(iFd, szLine);
    }
  }
  close(iFd);
}

#undef LOOKUP_IMPL_OR
