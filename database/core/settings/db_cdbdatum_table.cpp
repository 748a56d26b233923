// db_cdbdatum_table.cpp: the process-wide setting table, its header objects
// and the finding operations over it.
#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdbchanges.h"
#include "db_cdbdatum.h"
#include "db_cdbdatum_state.h"
#include "db_cdbnotify.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

// Holds one settings table per process, whose slots are pointers to settings by window, id and
// bin, beside a state word, the last modified setting and three owned header objects. CreateTable
// must run first, then InitStatic builds the header objects; without a table the setters change
// nothing. SetSlot places objects, DbDatumFindQuick reads a slot directly, and the first/next
// finds go through WalkFrom over window 0. Shutdown frees the header objects and the table, but
// not the settings in its slots.
DbDatumCommon* g_pdbdatumcommon = nullptr;

namespace {

// The walk reads window-0 objects only, whose access is their own (the
// inline read keeps a pass over every setting cheap).
inline bool Accessible(const CDbDatum* a_p) { return a_p && a_p->GetOwnAccess() != 0; }

}  // namespace

CDbMakeXml::CDbMakeXml() : m_posxmltask(OSMEMNEWLEVEL(OS_LOG_ASSERT, COsXmlTask, nullptr, DB_MAKEXMLTASKSIZE)) {}

CDbMakeXml::~CDbMakeXml() { OSMEMDELETE(m_posxmltask); }

EOSSTS CDbDatum::CreateTable() {
  if (g_pdbdatumcommon) {
    OSLOG(OS_LOG_ASSERT, "a settings database already exists in this process...");
    return OS_STS_FAIL;
  }
  // Zeroed memory is a valid empty table: every slot is null, and blHeaderMade is false, which
  // lets InitStatic run.
  g_pdbdatumcommon = (DbDatumCommon*)calloc(1, sizeof(DbDatumCommon));
  if (!g_pdbdatumcommon) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

bool CDbDatum::TableExists() { return g_pdbdatumcommon != nullptr; }

// The header objects belong to the table they were made in, so a table made
// after an earlier one was shut down gets its own.
void CDbDatum::InitStatic(bool a_blArm) {
  (void)a_blArm;
  if (!g_pdbdatumcommon || g_pdbdatumcommon->blHeaderMade) return;
  DbDatumCommon* p = g_pdbdatumcommon;
  // Set before the allocations, so a failed one is not tried again for this table and the pointers
  // after it stay null.
  p->blHeaderMade = true;
  p->u32State = 0;
  p->pdbdatumModified = nullptr;
  p->iWindowCount = DB_WINDOWS;
  p->pdbnotify = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbNotify);
  if (!p->pdbnotify) return;
  p->pdbmakexml = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbMakeXml);
  if (!p->pdbmakexml) return;
  p->pdbdatumFallback = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbDatum);
}

void CDbDatum::SetDatabase(CDatabase* a_pdatabase) {
  if (g_pdbdatumcommon) g_pdbdatumcommon->pdatabase = a_pdatabase;
}

CDatabase* CDbDatum::GetDatabase() { return DbTableDatabase(); }

void CDbDatum::Shutdown() {
  if (!g_pdbdatumcommon) return;
  OSMEMDELETE(g_pdbdatumcommon->pdbnotify);
  OSMEMDELETE(g_pdbdatumcommon->pdbmakexml);
  OSMEMDELETE(g_pdbdatumcommon->pdbdatumFallback);
  free(g_pdbdatumcommon);
  g_pdbdatumcommon = nullptr;
}

CDbDatum* CDbDatum::Slot(int a_iWindow, int a_iId, int a_iBin) { return DbTableSlot(a_iWindow, a_iId, a_iBin); }

CDbDatum* const* CDbDatum::Window0Slots() { return g_pdbdatumcommon ? g_pdbdatumcommon->apdbdatum : nullptr; }

void CDbDatum::ForEachObject(void (*a_pfn)(CDbDatum*, void*), void* a_pv) {
  if (!g_pdbdatumcommon || !a_pfn) return;
  // One running pointer follows the storage, so the loops must keep the table's layout: window
  // outermost, bin innermost.
  CDbDatum* const* ap = g_pdbdatumcommon->apdbdatum;
  for (int iWindow = 0; iWindow < DB_WINDOWS; iWindow++)
    for (int iId = 0; iId < DB_IDS; iId++)
      for (int iBin = 0; iBin < DB_BINS; iBin++) {
        CDbDatum* p = *ap++;
        // An object found in a slot other than its own is passed over, so one placed in several
        // slots reaches the callback once.
        if (p && p->m_iWindow == iWindow && p->m_iId == iId && p->m_iBin == iBin) a_pfn(p, a_pv);
      }
}

// Overwrites the pointer without deleting the object that was there. Places outside the table are
// ignored silently, and NotePlace is called before the slot changes.
void CDbDatum::SetSlot(int a_iWindow, int a_iId, int a_iBin, CDbDatum* a_pdbdatum) {
  if (!g_pdbdatumcommon || !DbIsWindow(a_iWindow) || !DbIsId(a_iId) || !DbIsBin(a_iBin)) return;
  dbchanges::NotePlace();
  g_pdbdatumcommon->apdbdatum[DbTableSlotIndex(a_iWindow, a_iId, a_iBin)] = a_pdbdatum;
}

CDbDatum* CDbDatum::DbDatumFind(int a_iWindow, int a_iId, int a_iBin) {
  return DbTableFind(a_iWindow, a_iId, a_iBin);
}

// Makes no range check of its own, so the caller must pass a valid window, id and bin. An empty
// slot gives the fallback object; null means no table or no fallback.
CDbDatum* CDbDatum::DbDatumFindQuick(int a_iWindow, int a_iId, int a_iBin) {
  if (!g_pdbdatumcommon) return nullptr;
  CDbDatum* p = g_pdbdatumcommon->apdbdatum[DbTableSlotIndex(a_iWindow, a_iId, a_iBin)];
  return p ? p : g_pdbdatumcommon->pdbdatumFallback;
}

// The walk: window 0, ids 1 to DB_ID_MAX, bins 1-5, starting after (id, bin).
static CDbDatum* WalkFrom(int a_iId, int a_iBin, int a_iOnlyBin, bool a_blIgnoreAccess) {
  if (!g_pdbdatumcommon) return nullptr;
  for (int i = a_iId; i <= DB_ID_MAX; i++) {
    // Only the first id starts at the given bin. From id 7, bin 4 the order is (7,4), (7,5),
    // (8,1).
    int b = (i == a_iId) ? a_iBin : 1;
    for (; b <= 5; b++) {
      if (a_iOnlyBin && b != a_iOnlyBin) continue;
      CDbDatum* p = g_pdbdatumcommon->apdbdatum[DbTableSlotIndex(0, i, b)];
      if (p && (a_blIgnoreAccess || Accessible(p))) return p;
    }
  }
  return nullptr;
}

CDbDatum* CDbDatum::DbDatumFindFirst() { return WalkFrom(1, 1, 0, false); }
CDbDatum* CDbDatum::DbDatumFindFirstInBin(int a_iBin) {
  // Bin 0 is refused because WalkFrom takes 0 as no bin filter and would return settings of other
  // bins.
  return DbIsBin(a_iBin) && a_iBin ? WalkFrom(1, 1, a_iBin, false) : nullptr;
}
CDbDatum* CDbDatum::DbDatumFindFirstIgnoreAccess() { return WalkFrom(1, 1, 0, true); }

CDbDatum* CDbDatum::DbDatumFindNext(CDbDatum* a_p) {
  if (!a_p || a_p->m_iWindow != 0) return nullptr;
  // After (7,5) the walk goes on at (8,1), after (7,2) at (7,3). Past DB_ID_MAX the loop in
  // WalkFrom does not run and the answer is null.
  return a_p->m_iBin >= 5 ? WalkFrom(a_p->m_iId + 1, 1, 0, false) : WalkFrom(a_p->m_iId, a_p->m_iBin + 1, 0, false);
}

CDbDatum* CDbDatum::DbDatumFindNextInBin(CDbDatum* a_p) {
  if (!a_p || a_p->m_iWindow != 0 || !a_p->m_iBin) return nullptr;
  return WalkFrom(a_p->m_iId + 1, 1, a_p->m_iBin, false);
}

CDbDatum* CDbDatum::DbDatumFindNextIgnoreAccess(CDbDatum* a_p) {
  if (!a_p || a_p->m_iWindow != 0) return nullptr;
  return a_p->m_iBin >= 5 ? WalkFrom(a_p->m_iId + 1, 1, 0, true) : WalkFrom(a_p->m_iId, a_p->m_iBin + 1, 0, true);
}

EDBBIN CDbDatum::GetBinOtherSide(EDBBIN a_edbbin) {
  // Swaps 2 with 3 and 4 with 5, so a second call gives the first bin back. Bins 0 and 1 return
  // unchanged without a log entry; a value that is no bin is logged and returned.
  static const int s_ai[] = {0, 1, 3, 2, 5, 4};
  if (!DbIsBin(a_edbbin) || a_edbbin < 2) {
    if (a_edbbin != 0 && a_edbbin != 1) OSLOG(OS_LOG_ERROR, "Unrecognized bin...%d", (int)a_edbbin);
    return a_edbbin;
  }
  return (EDBBIN)s_ai[a_edbbin];
}

EDBBIN CDbDatum::GetBinSameSide(EDBBIN a_edbbin) {
  // Swaps 2 with 4 and 3 with 5, with the same treatment of other values as GetBinOtherSide.
  static const int s_ai[] = {0, 1, 4, 5, 2, 3};
  if (!DbIsBin(a_edbbin) || a_edbbin < 2) {
    if (a_edbbin != 0 && a_edbbin != 1) OSLOG(OS_LOG_ERROR, "Unrecognized bin...%d", (int)a_edbbin);
    return a_edbbin;
  }
  return (EDBBIN)s_ai[a_edbbin];
}

CDbNotify* CDbDatum::GetDbNotify() { return g_pdbdatumcommon ? g_pdbdatumcommon->pdbnotify : nullptr; }
CDbMakeXml* CDbDatum::GetDbMakeXml() { return g_pdbdatumcommon ? g_pdbdatumcommon->pdbmakexml : nullptr; }
CDbDatum* CDbDatum::GetFallback() { return g_pdbdatumcommon ? g_pdbdatumcommon->pdbdatumFallback : nullptr; }

void CDbDatum::SetDbState(EDBSTATE a_edbstate) {
  // State n is bit n of the word, so state 3 sets 0x8; the range test keeps the shift within bits
  // 1 to 16.
  if (a_edbstate < 1 || a_edbstate > 16) {
    OSLOG(OS_LOG_ERROR, "Unrecognized a_edbstate...%d", (int)a_edbstate);
    return;
  }
  // Several threads set and test the word (requests, the UI's commands and its
  // writer): each bit changes on its own.
  if (g_pdbdatumcommon) __atomic_fetch_or(&g_pdbdatumcommon->u32State, 1u << a_edbstate, __ATOMIC_ACQ_REL);
}

void CDbDatum::ClearDbState(EDBSTATE a_edbstate) {
  if (a_edbstate < 1 || a_edbstate > 16) {
    OSLOG(OS_LOG_ERROR, "Unrecognized a_edbstate...%d", (int)a_edbstate);
    return;
  }
  if (g_pdbdatumcommon) __atomic_fetch_and(&g_pdbdatumcommon->u32State, ~(1u << a_edbstate), __ATOMIC_ACQ_REL);
}

bool CDbDatum::TestDbState(EDBSTATE a_edbstate) { return DbTableTestState(a_edbstate); }

uint32_t CDbDatum::GetDbStateWord() {
  return g_pdbdatumcommon ? __atomic_load_n(&g_pdbdatumcommon->u32State, __ATOMIC_ACQUIRE) : 0;
}
int CDbDatum::GetWindowCount() { return g_pdbdatumcommon ? g_pdbdatumcommon->iWindowCount : 0; }
void CDbDatum::SetWindowCount(int a_iCount) {
  if (g_pdbdatumcommon && a_iCount >= 1 && a_iCount <= DB_WINDOWS) g_pdbdatumcommon->iWindowCount = a_iCount;
}

// One pointer serves the whole table, so marking a second setting replaces the first, and
// WasModified is then false for the first.
void CDbDatum::SetModified() {
  if (g_pdbdatumcommon) g_pdbdatumcommon->pdbdatumModified = this;
}
void CDbDatum::ClearModified() {
  if (g_pdbdatumcommon) g_pdbdatumcommon->pdbdatumModified = nullptr;
}
bool CDbDatum::WasModified() const { return DbTableModified() == this; }
CDbDatum* CDbDatum::GetModified() { return DbTableModified(); }
