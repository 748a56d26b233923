// db_cdbnotify.cpp: the change-notification lists.
#include "db_cdbnotify.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdbdatum.h"
#include "db_cdbdatum_state.h"
#include "os_coslog.h"

namespace {

constexpr int NOTIFY_IDS = DB_IDS_NOENDMARK;  // ids 0 to DB_ID_MAX; the end mark has no slot
constexpr int NOTIFY_KINDS = 6;
constexpr int NOTIFY_ROWS = DB_WINDOWS * DB_BINS;  // the most rows of a list
constexpr int NOTIFY_WORDS = (NOTIFY_IDS + 63) / 64;
constexpr int NOTIFY_ROWWORDS = (NOTIFY_ROWS + 63) / 64;

// The rows of each list: the value and profiles lists one per window and
// bin, the access and constraint lists one per bin, the sides and images
// lists one. The rows of all lists lie back to back, the small lists'
// first: a list's marks take the pages its rows need and no more.
constexpr int s_aiNotifyRows[NOTIFY_KINDS] = {NOTIFY_ROWS, DB_BINS, DB_BINS, NOTIFY_ROWS, 1, 1};
constexpr int s_aiNotifyFirstRow[NOTIFY_KINDS] = {2 + 2 * DB_BINS, 2, 2 + DB_BINS, 2 + 2 * DB_BINS + NOTIFY_ROWS, 0, 1};
constexpr int NOTIFY_ALLROWS = 2 * NOTIFY_ROWS + 2 * DB_BINS + 2;
static_assert(s_aiNotifyFirstRow[3] + s_aiNotifyRows[3] == NOTIFY_ALLROWS, "the rows of the lists end the table");

}  // namespace

// Named outside the anonymous namespace: CDbNotifyImpl holds it.
// A mark of the value, access, constraint or profiles lists names the
// table's own object of its slot (for access and constraint the window-0
// object), so those lists are their bits alone and the object is read from
// the table: a first pass marks every window's objects, and lists of
// pointers by window, bin and id (370 KB) cost it a page fault per page.
// The sides and images lists keep the object marked, of any window or bin.
struct DbNotifyState {
  // The rows of each list that may hold a mark (every row that got one
  // since the list was last emptied): a task marks few, and the clearing
  // and the walks of every task skip the other rows.
  uint64_t au64Rows[NOTIFY_KINDS][NOTIFY_ROWWORDS];
  int iSidesCount;
  int iImagesCount;
  // Which slots of each row (window and bin, bin, or the one row of a
  // list) hold a mark, by id: a walk skips the empty slots a word at a time.
  // The rows of list k start at s_aiNotifyFirstRow[k].
  uint64_t au64Marked[NOTIFY_ALLROWS][NOTIFY_WORDS];
  CDbDatum* apSides[NOTIFY_IDS];
  CDbDatum* apImages[NOTIFY_IDS];
};

namespace {

// The list kind of the lowest bit of a mask (-1: none of the six).
int LowestKind(int a_iMask) {
  for (int i = 0; i < 6; i++)
    if (a_iMask & (1 << i)) return i;
  return -1;
}

bool InLists(const CDbDatum* a_p) {
  return DbIsWindow(a_p->GetWindow()) && DbIsBin(a_p->GetBin()) && a_p->GetId() >= 0 && a_p->GetId() < NOTIFY_IDS;
}

}  // namespace

class CDbNotifyImpl {
 public:
  DbNotifyState* m_p = nullptr;

  // The kept object's slot of the sides or images list; null for the
  // other lists, whose objects are the table's.
  CDbDatum** KeptSlotOf(int a_iKind, int a_iId) {
    return a_iKind == 4 ? &m_p->apSides[a_iId] : a_iKind == 5 ? &m_p->apImages[a_iId] : nullptr;
  }
  static bool InRange(int a_iWindow, int a_iBin, int a_iId) {
    return DbIsWindow(a_iWindow) && DbIsBin(a_iBin) && a_iId >= 0 && a_iId < NOTIFY_IDS;
  }
  // The mark words of a row of a list.
  uint64_t* Words(int a_iKind, int a_iRow) const { return m_p->au64Marked[s_aiNotifyFirstRow[a_iKind] + a_iRow]; }
  bool IsMarked(int a_iKind, int a_iRow, int a_iId) const { return (Words(a_iKind, a_iRow)[a_iId / 64] >> (a_iId % 64)) & 1; }
  // The object the list `kind` holds in slot (window, bin, id); null when
  // none (or for a slot outside the lists).
  CDbDatum* At(int a_iKind, int a_iWindow, int a_iBin, int a_iId) {
    if (a_iKind < 0 || a_iKind >= NOTIFY_KINDS || !InRange(a_iWindow, a_iBin, a_iId)) return nullptr;
    if (CDbDatum** pp = KeptSlotOf(a_iKind, a_iId)) return *pp;
    if (!IsMarked(a_iKind, RowOf(a_iKind, a_iWindow, a_iBin), a_iId)) return nullptr;
    return DbTableSlot(a_iKind == 1 || a_iKind == 2 ? 0 : a_iWindow, a_iId, a_iBin);
  }
  // The row of the occupancy bits that holds (window, bin) of the list.
  static int RowOf(int a_iKind, int a_iWindow, int a_iBin) {
    return (a_iKind == 0 || a_iKind == 3) ? a_iWindow * DB_BINS + a_iBin : a_iKind <= 2 ? a_iBin : 0;
  }
  // Keeps the occupancy bit of a slot in step with the slot.
  void Mark(int a_iKind, const CDbDatum* a_p, bool a_blMarked) {
    const int iRow = RowOf(a_iKind, a_p->GetWindow(), a_p->GetBin());
    uint64_t& u64 = Words(a_iKind, iRow)[a_p->GetId() / 64];
    const uint64_t u64Bit = (uint64_t)1 << (a_p->GetId() % 64);
    u64 = a_blMarked ? (u64 | u64Bit) : (u64 & ~u64Bit);
    if (a_blMarked) m_p->au64Rows[a_iKind][iRow / 64] |= (uint64_t)1 << (iRow % 64);
  }
  bool RowMayHoldMarks(int a_iKind, int a_iRow) const {
    return (m_p->au64Rows[a_iKind][a_iRow / 64] >> (a_iRow % 64)) & 1;
  }
  // Whether any bin's row of a window of the list may hold a mark (a walk
  // from a changed setting passes ten windows that mostly hold none).
  bool WindowMayHoldMarks(int a_iKind, int a_iWindow) const {
    for (int b = 0; b < DB_BINS; b++)
      if (RowMayHoldMarks(a_iKind, RowOf(a_iKind, a_iWindow, b))) return true;
    return false;
  }
  // The rows that hold a mark, from the marks themselves (after they were
  // copied in whole).
  void RowsFromMarks() {
    memset(m_p->au64Rows, 0, sizeof m_p->au64Rows);
    for (int iKind = 0; iKind < NOTIFY_KINDS; iKind++)
      for (int iRow = 0; iRow < s_aiNotifyRows[iKind]; iRow++)
        for (int iWord = 0; iWord < NOTIFY_WORDS; iWord++)
          if (Words(iKind, iRow)[iWord]) m_p->au64Rows[iKind][iRow / 64] |= (uint64_t)1 << (iRow % 64);
  }
  // The first marked id from a_iId on in a row; NOTIFY_IDS when none.
  int NextMarked(int a_iKind, int a_iRow, int a_iId) const {
    if (!RowMayHoldMarks(a_iKind, a_iRow)) return NOTIFY_IDS;
    const uint64_t* au64 = Words(a_iKind, a_iRow);
    for (int iWord = a_iId / 64; iWord < NOTIFY_WORDS; iWord++) {
      uint64_t u64 = au64[iWord];
      if (iWord == a_iId / 64) u64 &= ~(uint64_t)0 << (a_iId % 64);
      if (u64) return iWord * 64 + __builtin_ctzll(u64);
    }
    return NOTIFY_IDS;
  }
  // Calls a_fn with every marked slot of the sides and images lists, in
  // the order of the bits.
  template <class F>
  void ForEachKeptMarked(F a_fn) {
    for (int iKind = 4; iKind < NOTIFY_KINDS; iKind++)
      for (int iWord = 0; iWord < NOTIFY_WORDS; iWord++)
        for (uint64_t u64 = Words(iKind, 0)[iWord]; u64; u64 &= u64 - 1)
          a_fn(KeptSlotOf(iKind, iWord * 64 + __builtin_ctzll(u64)));
  }
  // Empties every marked slot of the list and its occupancy bits.
  void ClearMarked(int a_iKind) {
    // The rows that may hold a mark, by their bits (a task marks few).
    for (int iRowWord = 0; iRowWord < NOTIFY_ROWWORDS; iRowWord++)
      for (uint64_t u64Rows = m_p->au64Rows[a_iKind][iRowWord]; u64Rows; u64Rows &= u64Rows - 1) {
        const int iRow = iRowWord * 64 + __builtin_ctzll(u64Rows);
        ClearRow(a_iKind, iRow);
      }
    memset(m_p->au64Rows[a_iKind], 0, sizeof m_p->au64Rows[a_iKind]);
    if (int* piCount = CountOf(a_iKind)) *piCount = 0;
  }
  // Empties every marked slot of one row of the list.
  void ClearRow(int a_iKind, int a_iRow) {
    for (int iWord = 0; iWord < NOTIFY_WORDS; iWord++) {
      uint64_t& u64 = Words(a_iKind, a_iRow)[iWord];
      if (a_iKind >= 4)
        for (uint64_t u = u64; u; u &= u - 1) *KeptSlotOf(a_iKind, iWord * 64 + __builtin_ctzll(u)) = nullptr;
      u64 = 0;
    }
  }
  int* CountOf(int a_iKind) {
    return a_iKind == 4 ? &m_p->iSidesCount : a_iKind == 5 ? &m_p->iImagesCount : nullptr;
  }
  void Store(int a_iKind, CDbDatum* a_p) {
    if (CDbDatum** pp = KeptSlotOf(a_iKind, a_p->GetId())) {
      if (!*pp) (*CountOf(a_iKind))++;
      *pp = a_p;
      Mark(a_iKind, a_p, true);
      return;
    }
    // Access and constraint marks name the window-0 object of a copy: none
    // there, no mark.
    Mark(a_iKind, a_p, a_iKind == 1 || a_iKind == 2 ? DbTableSlot(0, a_p->GetId(), a_p->GetBin()) != nullptr : true);
  }
  void Clear(int a_iKind, CDbDatum* a_p) {
    // A row that got no mark since it was emptied holds none (nor a kept
    // object): nothing to write. A first pass clears the marks of every
    // setting whose access it sets, and the rows no task ever marked stay
    // untouched pages.
    if (!RowMayHoldMarks(a_iKind, RowOf(a_iKind, a_p->GetWindow(), a_p->GetBin()))) return;
    if (CDbDatum** pp = KeptSlotOf(a_iKind, a_p->GetId())) {
      if (*pp) (*CountOf(a_iKind))--;
      *pp = nullptr;
    }
    Mark(a_iKind, a_p, false);
  }
  // Scans the list from (window, bin, id) on in GetFirst order.
  CDbDatum* Scan(int a_iKind, int a_iWindow, int a_iBin, int a_iId) {
    const bool blWindows = a_iKind == 0 || a_iKind == 3;
    const bool blBins = a_iKind <= 3;
    for (int w = a_iWindow; w < (blWindows ? DB_WINDOWS : 1); w++) {
      if (blWindows && !WindowMayHoldMarks(a_iKind, w)) continue;
      int iFirstBin = (w == 0) ? 1 : 2;
      if (!blBins) iFirstBin = 0;
      int b = (w == a_iWindow && a_iBin > iFirstBin) ? a_iBin : iFirstBin;
      for (; b <= (blBins ? 5 : 0); b++) {
        int i = (w == a_iWindow && b == a_iBin) ? a_iId : 1;
        if (i < 1) i = 1;
        if (i >= NOTIFY_IDS) continue;
        for (i = NextMarked(a_iKind, RowOf(a_iKind, w, b), i); i < NOTIFY_IDS;
             i = NextMarked(a_iKind, RowOf(a_iKind, w, b), i + 1)) {
          if (CDbDatum* p = At(a_iKind, w, b, i)) return p;
        }
      }
    }
    return nullptr;
  }
};

#define NOTIFY_IMPL_OR(ret)                                          \
  do {                                                               \
    if (!m_pdbnotifyimpl || !m_pdbnotifyimpl->m_p) {                 \
      OSLOG(OS_LOG_ASSERT, "m_pdbnotifyimpl is null...");            \
      return ret;                                                    \
    }                                                                \
  } while (0)

CDbNotify::CDbNotify() : m_pdbnotifyimpl(new (std::nothrow) CDbNotifyImpl()) {
  if (!m_pdbnotifyimpl) return;
  m_pdbnotifyimpl->m_p = (DbNotifyState*)calloc(1, sizeof(DbNotifyState));
  if (!m_pdbnotifyimpl->m_p) OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
}

CDbNotify::~CDbNotify() {
  if (m_pdbnotifyimpl) free(m_pdbnotifyimpl->m_p);
  delete m_pdbnotifyimpl;
}

void CDbNotify::Set(int a_iMask, CDbDatum* a_pdbdatum) {
  NOTIFY_IMPL_OR();
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL...");
    return;
  }
  if (a_pdbdatum->GetAccess() == 0) {
    OSLOG(OS_LOG_ERROR, "access is undefined...");
    return;
  }
  if (!InLists(a_pdbdatum)) return;
  // The lists of the mask's bits, lowest first.
  for (unsigned u = (unsigned)a_iMask & 0x3Fu; u; u &= u - 1) m_pdbnotifyimpl->Store(__builtin_ctz(u), a_pdbdatum);
}

void CDbNotify::Reset(int a_iMask, CDbDatum* a_pdbdatum) {
  NOTIFY_IMPL_OR();
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL...");
    return;
  }
  if (!InLists(a_pdbdatum)) return;
  for (unsigned u = (unsigned)a_iMask & 0x3Fu; u; u &= u - 1) m_pdbnotifyimpl->Clear(__builtin_ctz(u), a_pdbdatum);
}

void CDbNotify::SetAll(int a_iMask) {
  NOTIFY_IMPL_OR();
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) Set(a_iMask, p);
}

void CDbNotify::ResetAll(int a_iMask) {
  NOTIFY_IMPL_OR();
  // Only the marked slots are cleared: the lists are large and the marks
  // of one task few.
  for (int k = 0; k < NOTIFY_KINDS; k++)
    if (a_iMask & (1 << k)) m_pdbnotifyimpl->ClearMarked(k);
}

CDbDatum* CDbNotify::Get(int a_iMask, int a_iWindow, int a_iBin, int a_iId) {
  NOTIFY_IMPL_OR(nullptr);
  return m_pdbnotifyimpl->At(LowestKind(a_iMask), a_iWindow, a_iBin, a_iId);
}

CDbDatum* CDbNotify::GetFirst(int a_iMask) {
  NOTIFY_IMPL_OR(nullptr);
  int iKind = LowestKind(a_iMask);
  if (iKind < 0) return nullptr;
  return m_pdbnotifyimpl->Scan(iKind, 0, iKind <= 3 ? 1 : 0, 1);
}

CDbDatum* CDbNotify::GetNext(int a_iMask, CDbDatum* a_pdbdatum) {
  NOTIFY_IMPL_OR(nullptr);
  int iKind = LowestKind(a_iMask);
  if (!a_pdbdatum || iKind < 0 || !InLists(a_pdbdatum)) return nullptr;
  int iWindow = (iKind == 0 || iKind == 3) ? a_pdbdatum->GetWindow() : 0;
  int iBin = iKind <= 3 ? a_pdbdatum->GetBin() : 0;
  return m_pdbnotifyimpl->Scan(iKind, iWindow, iBin, a_pdbdatum->GetId() + 1);
}

int CDbNotify::GetSidesCount() {
  NOTIFY_IMPL_OR(0);
  return m_pdbnotifyimpl->m_p->iSidesCount;
}

int CDbNotify::GetImagesCount() {
  NOTIFY_IMPL_OR(0);
  return m_pdbnotifyimpl->m_p->iImagesCount;
}

// The copy: the occupancy bits, the two counts, then the object of each
// marked slot of the sides and images lists in the order of the bits (the
// other lists' objects are the table's).
bool CDbNotify::SaveState(std::vector<unsigned char>& a_vec) const {
  if (!m_pdbnotifyimpl || !m_pdbnotifyimpl->m_p) return false;
  const DbNotifyState* p = m_pdbnotifyimpl->m_p;
  const size_t sizetHead = sizeof p->au64Marked + 2 * sizeof(int);
  a_vec.resize(sizetHead);
  memcpy(a_vec.data(), p->au64Marked, sizeof p->au64Marked);
  memcpy(a_vec.data() + sizeof p->au64Marked, &p->iSidesCount, sizeof(int));
  memcpy(a_vec.data() + sizeof p->au64Marked + sizeof(int), &p->iImagesCount, sizeof(int));
  m_pdbnotifyimpl->ForEachKeptMarked([&](CDbDatum** a_pp) {
    const unsigned char* puc = reinterpret_cast<const unsigned char*>(a_pp);
    a_vec.insert(a_vec.end(), puc, puc + sizeof(CDbDatum*));
  });
  return true;
}

bool CDbNotify::LoadState(const std::vector<unsigned char>& a_vec) {
  if (!m_pdbnotifyimpl || !m_pdbnotifyimpl->m_p) return false;
  DbNotifyState* p = m_pdbnotifyimpl->m_p;
  const size_t sizetHead = sizeof p->au64Marked + 2 * sizeof(int);
  if (a_vec.size() < sizetHead) return false;
  for (int iKind = 0; iKind < NOTIFY_KINDS; iKind++) m_pdbnotifyimpl->ClearMarked(iKind);
  memcpy(p->au64Marked, a_vec.data(), sizeof p->au64Marked);
  m_pdbnotifyimpl->RowsFromMarks();
  memcpy(&p->iSidesCount, a_vec.data() + sizeof p->au64Marked, sizeof(int));
  memcpy(&p->iImagesCount, a_vec.data() + sizeof p->au64Marked + sizeof(int), sizeof(int));
  size_t sizetAt = sizetHead;
  m_pdbnotifyimpl->ForEachKeptMarked([&](CDbDatum** a_pp) {
    if (sizetAt + sizeof(CDbDatum*) > a_vec.size()) return;
    memcpy(a_pp, a_vec.data() + sizetAt, sizeof(CDbDatum*));
    sizetAt += sizeof(CDbDatum*);
  });
  return sizetAt == a_vec.size();
}

#undef NOTIFY_IMPL_OR
