// db_cdbprofileitem_modified.cpp: whether the settings differ from the
// profile: the PROFILES marks of the settings, some of which do not count
// while a UI program command runs, then the sort manager's answer.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "os_coslog.h"

namespace {

// Whether the cropping mode of one window and bin allows a cropping box.
bool CroppingBoxAllowed(CDbDatum* a_p, int a_iBin) {
  CDbDatum* pMode = CDbDatum::Slot(a_p->GetWindow(), DB_ID_CROPPINGMODE, a_iBin);
  return pMode && CDatabase::IsCroppingBoxAllow(pMode->GetCurrentLongNoCallback());
}

// While a UI program command runs, marks of the cropping box count only where
// a box is allowed, and the page count never counts.
bool MarkCounts(CDbDatum* a_p) {
  switch (a_p->GetId()) {
    case DB_ID_FRAMEHEIGHT:
    case DB_ID_FRAMEWIDTH:
    case DB_ID_FRAMEXOFFSET:
    case DB_ID_FRAMEYOFFSET:
    case DB_ID_IMAGESKEWANGLE:
    case DB_ID_WINDOWSIZE:
      return CroppingBoxAllowed(a_p, a_p->GetBin());
    case DB_ID_SUPPORTEDSIZES:
      for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++)
        if (CroppingBoxAllowed(a_p, iBin)) return true;
      return false;
    case DB_ID_PAGECOUNT:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool CDbProfileItem::IsProfileModified() const {
  if (!m_p || !m_p->pdatabase || m_p->m_blIsProfileHidden) return false;
  CDatabase* pdatabase = m_p->pdatabase;
  const bool blUi = CDbDatum::TestDbState(DB_STATE_FORCEUI);
  for (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_PROFILES); p;
       p = pdatabase->NotifyGetNext(DB_NOTIFY_PROFILES, p)) {
    if (blUi && !MarkCounts(p)) continue;
    OSLOG(OS_LOG_DEBUG, "Modified ID = %d...", (int)p->GetId());
    return true;
  }
  return pdatabase->SorterIsProfileModified();
}
