// db_cdbprofileitem_reset.cpp: returning the settings to the built-in
// defaults and letting them settle.
#include <cstdlib>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_profilechecks.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "os_coscfg.h"
#include "os_coslog.h"

namespace {

// The TWAIN groups a profile reset touches.
constexpr uint32_t DB_GROUPMASK_RESET = 0x7121ffffu;
// Every sorting family.
constexpr int DB_SORTER_FAMILIES = 0x30000000;

// Settings that keep their values when a profile is applied: the operator
// sets them for the machine, not for a job.
constexpr int s_aiProtected[] = {DB_ID_INDICATORS,  DB_ID_INDICATORSMODE, DB_ID_INDICATORSWARMUP,
                                 DB_ID_PRINTERINDEX, DB_ID_STAMPCOUNT,     DB_ID_STAMPGRAPHICFILENAME};

bool IsProtected(int a_iId) {
  for (int i : s_aiProtected)
    if (i == a_iId) return true;
  return false;
}

bool ForceResetAll() {
  const char* sz = g_poscfg ? g_poscfg->Get("dsIdentity", "ForceProfileResetAll") : nullptr;
  return sz && strtol(sz, nullptr, 0) != 0;
}

// What one pass does with one accessible profile setting: 0 goes on.
typedef EOSSTS (*PFNSETTING)(CDatabase* a_pdatabase, CDbDatum* a_p);

EOSSTS ResetOne(CDatabase*, CDbDatum* a_p) {
  // The built-in profile describes window 0 only; a window copy (no
  // container of its own) keeps what the rules gave it.
  if (a_p->GetWindow() > 0) return OS_STS_SUCCESS;
  // The object's class, not its container number, says which reset it has.
  if (CDbEnum* p = dynamic_cast<CDbEnum*>(a_p)) return p->Reset(), OS_STS_SUCCESS;
  if (CDbRange* p = dynamic_cast<CDbRange*>(a_p)) return p->Reset(), OS_STS_SUCCESS;
  if (CDbString* p = dynamic_cast<CDbString*>(a_p)) return p->Reset(), OS_STS_SUCCESS;
  OSLOG(OS_LOG_ASSERT, "Bad container...%d %d", (int)a_p->GetId(), (int)a_p->GetContainerType());
  return OS_STS_FAIL;
}

// The current value becomes the profile value: the setting no longer counts as changed.
EOSSTS RecordOne(CDatabase* a_pdatabase, CDbDatum* a_p) {
  switch (a_p->GetDataType()) {
    case DB_DATATYPE_LONG: a_p->SetProfileLong(a_p->GetCurrentLong()); return OS_STS_SUCCESS;
    case DB_DATATYPE_STRING: a_pdatabase->UpdateProfilesString(a_p); return OS_STS_SUCCESS;
    default: OSLOG(OS_LOG_ASSERT, "Bad data type...%d %d", (int)a_p->GetId(), (int)a_p->GetDataType());
  }
  return OS_STS_FAIL;
}

// Runs a_pfn over the profile settings of every window and bin 1-5; a bin-1
// setting stands for its window. Stops at the first failure.
EOSSTS ForEachProfileSetting(CDatabase* a_pdatabase, int a_iWindows, bool a_blAll, PFNSETTING a_pfn) {
  const bool blAll = a_blAll || ForceResetAll();
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    if (!blAll && IsProtected(iId)) continue;
    for (int iWindow = 0; iWindow < a_iWindows; iWindow++) {
      for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
        CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin);
        if (!p || !ProfileSettingIsAccessible(p)) continue;
        if (!p->GetLookup()) {
          OSLOG(OS_LOG_ASSERT, "edbid missing its lookup.dbc entry...%d", iId);
          continue;
        }
        if (p->GetTwainGroup() & DB_GROUPMASK_RESET) {
          EOSSTS eossts = a_pfn(a_pdatabase, p);
          if (eossts != OS_STS_SUCCESS) return eossts;
        }
        if (iBin == DB_BIN_MACHINE) break;
      }
    }
  }
  return OS_STS_SUCCESS;
}

}  // namespace

// The windows are the items of WINDOW's default list (at least window 0).
int CDbProfileItem::WindowCount() const {
  CDbEnum* p = dynamic_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE));
  int iCount = p ? p->GetDefaultItemCount() : 1;
  if (iCount < 1) return 1;
  return iCount > DB_WINDOWS ? DB_WINDOWS : iCount;
}

EOSSTS CDbProfileItem::ResetToDatabaseResource(bool a_blAll) {
  if (!m_p || !m_p->pdatabase) return OS_STS_FAIL;
  m_p->pdatabase->SorterResetXml(DB_SORTER_FAMILIES);
  const int iWindows = WindowCount();
  EOSSTS eossts = ForEachProfileSetting(m_p->pdatabase, iWindows, a_blAll, ResetOne);
  if (eossts != OS_STS_SUCCESS) return eossts;
  // Back to the whole built-in database (not a profile's replay): the values
  // settle as the loaded database's do. The rules fix access and lists, but
  // a value back at its default is no caller's change to follow (image
  // addressing, patch detection and the document type would), so the
  // database ends as a fresh session's.
  const bool blLoading = CDbDatum::TestDbState(DB_STATE_LOADING);
  if (a_blAll) CDbDatum::SetDbState(DB_STATE_LOADING);
  FixCurrentAccessAll();
  if (a_blAll && !blLoading) CDbDatum::ClearDbState(DB_STATE_LOADING);
  return ForEachProfileSetting(m_p->pdatabase, iWindows, a_blAll, RecordOne);
}

void CDbProfileItem::FixCurrentAccessAll() {
  if (!m_p || !m_p->pdatabase) return;
  const int iWindows = WindowCount();
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    CDbDatum* p = CDbDatum::Slot(0, iId, DB_BIN_MACHINE);
    if (p && ProfileSettingIsAccessible(p)) {
      m_p->pdatabase->FixCurrentAll(p);
      continue;
    }
    for (int iWindow = 0; iWindow < iWindows; iWindow++)
      for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++) {
        CDbDatum* pBin = CDbDatum::Slot(iWindow, iId, iBin);
        if (pBin && ProfileSettingIsAccessible(pBin)) m_p->pdatabase->FixCurrentAll(pBin);
      }
  }
  m_p->pdatabase->FixAccessAll();
}
