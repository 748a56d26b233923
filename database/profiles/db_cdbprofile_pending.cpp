// db_cdbprofile_pending.cpp: the profile operations whose bodies are not
// built yet. Each logs "Profile operation not available..." at level 64 and
// answers failure (DB_STS_FAIL, null, or nothing); each moves to a source
// of its own when it is built.
#include "db_cdbprofileitem.h"
#include "db_cdbprofilelist_impl.h"
#include "os_coslog.h"

#define PROFILE_NOTAVAILABLE(ret)                                            \
  do {                                                                       \
    OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__); \
    return ret;                                                              \
  } while (0)

// ---- Creating, saving, renaming -------------------------------------------------------
EOSSTS CDbProfileListImpl::Create(const char*, const char*, CDbProfileItem*, bool, bool, bool) {
  PROFILE_NOTAVAILABLE(DB_STS_FAIL);
}
EOSSTS CDbProfileListImpl::Save() { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileListImpl::Rename(const char*, const char*) { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileListImpl::ResetAllProfileNotifications() { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileItem::Save(CDbProfileItem*) { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileItem::Rename(const char*, const char*, CDbProfileItem*) { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileItem::ResetAllProfileNotifications() { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
void CDbProfileItem::SetProfileContainer() { PROFILE_NOTAVAILABLE(); }

// ---- Share file ------------------------------------------------------------------------
EOSSTS CDbProfileListImpl::UpdateShare(EDBID) { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileItem::SaveShare() { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }
EOSSTS CDbProfileItem::UpdateShare(EDBID) { PROFILE_NOTAVAILABLE(DB_STS_FAIL); }

// ---- Export and import -----------------------------------------------------------------

// ---- INI profiles ----------------------------------------------------------------------
