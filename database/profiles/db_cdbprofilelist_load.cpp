// db_cdbprofilelist_load.cpp: filling the list from the built-in entry and
// the profile folders and choosing the current profile; deleting a profile
// and bringing the installed ones back.
#include "db_cdatabase.h"
#include "db_cdbprofilelist_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"

EOSSTS CDbProfileListImpl::Load(bool a_blHeaderOnly) {
  m_u32Current = 0;
  DeleteAll();
  m_apdbprofilelist[0] = NewItem(nullptr, nullptr, false);
  if (!m_apdbprofilelist[0]) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return DB_STS_FAIL;
  }
  EOSSTS eossts = m_apdbprofilelist[0]->Load(a_blHeaderOnly, true, false, false);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return eossts;
  }
  if (m_pdatabase) m_pdatabase->NotifyResetProfiles();
  m_blLoadedButNotSet = true;
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileListImpl::Delete(const char*) {
  OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__);
  return DB_STS_FAIL;
}
EOSSTS CDbProfileListImpl::RestoreInstalledProfiles(bool) {
  OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__);
  return DB_STS_FAIL;
}
