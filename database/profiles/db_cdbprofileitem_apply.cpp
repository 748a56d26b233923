// db_cdbprofileitem_apply.cpp: applying a profile to the settings database.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "os_coslog.h"

EOSSTS CDbProfileItem::SetCurrent(CDbProfileItem*, const char* a_szGroup, const char* a_szFile, unsigned,
                                  bool a_blKeep) {
  if (!m_p || !m_p->pdatabase) return DB_STS_FAIL;
  if (a_szFile || a_szGroup || m_p->m_szFilename[0]) {
    OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__);
    return DB_STS_FAIL;
  }
  CDbDatum::SetDbState(DB_STATE_LOADING);
  if (!a_blKeep) {
    EOSSTS eossts = ResetToDatabaseResource(false);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "ResetToDatabaseResource failed...");
      CDbDatum::ClearDbState(DB_STATE_LOADING);
      return eossts;
    }
    m_p->pdatabase->NotifyResetProfiles();
  }
  CDbDatum::ClearDbState(DB_STATE_LOADING);
  return DB_STS_SUCCESS;
}
