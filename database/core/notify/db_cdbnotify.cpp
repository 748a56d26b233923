// db_cdbnotify.cpp: the change-notification lists.
#include "db_cdbnotify.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdbdatum.h"
#include "os_coslog.h"

namespace {

constexpr int NOTIFY_IDS = 319;  // ids 0-318; the end mark has no slot

struct DbNotifyState {
  CDbDatum* apValue[DB_WINDOWS][DB_BINS][NOTIFY_IDS];
  CDbDatum* apAccess[DB_BINS][NOTIFY_IDS];
  CDbDatum* apConstraint[DB_BINS][NOTIFY_IDS];
  CDbDatum* apProfiles[DB_WINDOWS][DB_BINS][NOTIFY_IDS];
  CDbDatum* apSides[NOTIFY_IDS];
  CDbDatum* apImages[NOTIFY_IDS];
  int iSidesCount;
  int iImagesCount;
};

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

  // The slot of the list `kind` that holds this object; null when none.
  CDbDatum** SlotOf(int a_iKind, int a_iWindow, int a_iBin, int a_iId) {
    if (!DbIsWindow(a_iWindow) || !DbIsBin(a_iBin) || a_iId < 0 || a_iId >= NOTIFY_IDS) return nullptr;
    switch (a_iKind) {
      case 0: return &m_p->apValue[a_iWindow][a_iBin][a_iId];
      case 1: return &m_p->apAccess[a_iBin][a_iId];
      case 2: return &m_p->apConstraint[a_iBin][a_iId];
      case 3: return &m_p->apProfiles[a_iWindow][a_iBin][a_iId];
      case 4: return &m_p->apSides[a_iId];
      case 5: return &m_p->apImages[a_iId];
      default: return nullptr;
    }
  }
  int* CountOf(int a_iKind) {
    return a_iKind == 4 ? &m_p->iSidesCount : a_iKind == 5 ? &m_p->iImagesCount : nullptr;
  }
  void Store(int a_iKind, CDbDatum* a_p) {
    CDbDatum* pMarked = a_p;
    // Access and constraint marks name the window-0 object of a copy.
    if (a_iKind == 1 || a_iKind == 2) pMarked = CDbDatum::DbDatumFind(0, a_p->GetId(), a_p->GetBin());
    CDbDatum** pp = SlotOf(a_iKind, a_p->GetWindow(), a_p->GetBin(), a_p->GetId());
    if (!pp) return;
    int* piCount = CountOf(a_iKind);
    if (piCount && !*pp) (*piCount)++;
    *pp = pMarked;
  }
  void Clear(int a_iKind, CDbDatum* a_p) {
    CDbDatum** pp = SlotOf(a_iKind, a_p->GetWindow(), a_p->GetBin(), a_p->GetId());
    if (!pp) return;
    int* piCount = CountOf(a_iKind);
    if (piCount && *pp) (*piCount)--;
    *pp = nullptr;
  }
  // Scans the list from (window, bin, id) on in GetFirst order.
  CDbDatum* Scan(int a_iKind, int a_iWindow, int a_iBin, int a_iId) {
    const bool blWindows = a_iKind == 0 || a_iKind == 3;
    const bool blBins = a_iKind <= 3;
    for (int w = a_iWindow; w < (blWindows ? DB_WINDOWS : 1); w++) {
      int iFirstBin = (w == 0) ? 1 : 2;
      if (!blBins) iFirstBin = 0;
      int b = (w == a_iWindow && a_iBin > iFirstBin) ? a_iBin : iFirstBin;
      for (; b <= (blBins ? 5 : 0); b++) {
        int i = (w == a_iWindow && b == a_iBin) ? a_iId : 1;
        for (; i <= 318; i++) {
          CDbDatum** pp = SlotOf(a_iKind, w, b, i);
          if (pp && *pp) return *pp;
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
  for (int k = 0; k < 6; k++)
    if (a_iMask & (1 << k)) m_pdbnotifyimpl->Store(k, a_pdbdatum);
}

void CDbNotify::Reset(int a_iMask, CDbDatum* a_pdbdatum) {
  NOTIFY_IMPL_OR();
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL...");
    return;
  }
  if (!InLists(a_pdbdatum)) return;
  for (int k = 0; k < 6; k++)
    if (a_iMask & (1 << k)) m_pdbnotifyimpl->Clear(k, a_pdbdatum);
}

void CDbNotify::SetAll(int a_iMask) {
  NOTIFY_IMPL_OR();
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) Set(a_iMask, p);
}

void CDbNotify::ResetAll(int a_iMask) {
  NOTIFY_IMPL_OR();
  DbNotifyState* ps = m_pdbnotifyimpl->m_p;
  if (a_iMask & DB_NOTIFY_VALUE) memset(ps->apValue, 0, sizeof ps->apValue);
  if (a_iMask & DB_NOTIFY_ACCESS) memset(ps->apAccess, 0, sizeof ps->apAccess);
  if (a_iMask & DB_NOTIFY_CONSTRAINT) memset(ps->apConstraint, 0, sizeof ps->apConstraint);
  if (a_iMask & DB_NOTIFY_PROFILES) memset(ps->apProfiles, 0, sizeof ps->apProfiles);
  if (a_iMask & DB_NOTIFY_SIDES) {
    memset(ps->apSides, 0, sizeof ps->apSides);
    ps->iSidesCount = 0;
  }
  if (a_iMask & DB_NOTIFY_IMAGES) {
    memset(ps->apImages, 0, sizeof ps->apImages);
    ps->iImagesCount = 0;
  }
}

CDbDatum* CDbNotify::Get(int a_iMask, int a_iWindow, int a_iBin, int a_iId) {
  NOTIFY_IMPL_OR(nullptr);
  CDbDatum** pp = m_pdbnotifyimpl->SlotOf(LowestKind(a_iMask), a_iWindow, a_iBin, a_iId);
  return pp ? *pp : nullptr;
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
