// db_cdbprofilelist_share.cpp: the list's door to the shared settings, which
// the Default item keeps.
#include "db_cdbprofilelist_impl.h"

EOSSTS CDbProfileListImpl::UpdateShare(EDBID a_edbid) {
  CDbProfileItem* p = GetDatabaseResourceProfile();
  return p ? p->UpdateShare(a_edbid) : DB_STS_SUCCESS;
}
