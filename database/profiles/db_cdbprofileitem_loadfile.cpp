// db_cdbprofileitem_loadfile.cpp: reading one profile's header (the Default
// profile: the built-in entry and the share record) and the share record.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"

EOSSTS CDbProfileItem::Load(bool a_blHeaderOnly, bool a_blResetFlags, bool, bool) {
  if (!m_p) return DB_STS_FAIL;
  if (m_p->m_szFilename[0]) {
    OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__);
    return DB_STS_FAIL;
  }
  EOSSTS eossts = LoadDatabaseResource(a_blHeaderOnly);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return eossts;
  }
  if (a_blResetFlags) {
    m_p->m_blIsProfileDatabaseResource = m_p->m_blIsProfileInstalled = true;
    m_p->m_blIsProfileDefault = m_p->m_blIsProfileReadonly = m_p->m_blIsProfileUser = false;
    SetProfileHidden(false);
  }
  m_p->m_blIsProfileDefault = true;
  if (LoadShare(true) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "LoadShare failed...");
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileItem::LoadShare(bool) {
  if (!m_p || !m_p->pdatabase) return DB_STS_FAIL;
  if (!m_p->pu32Share) {
    m_p->pu32Share = (uint32_t*)OSMEMALLOC(DB_PROFILESHARE_COUNT * sizeof(uint32_t), "ProfileShare");
    if (!m_p->pu32Share) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return DB_STS_FAIL;
    }
    memset(m_p->pu32Share, 0, DB_PROFILESHARE_COUNT * sizeof(uint32_t));
  }
  for (int i = 0; i < DB_PROFILESHARE_COUNT; i++)
    if (m_p->pdatabase->IsIdSupported(g_aedbidProfileShare[i]))
      m_p->pu32Share[i] = (uint32_t)m_p->pdatabase->GetDefaultLongFromId(g_aedbidProfileShare[i]);
  return DB_STS_SUCCESS;
}
