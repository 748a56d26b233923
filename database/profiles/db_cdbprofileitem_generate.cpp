// db_cdbprofileitem_generate.cpp: writing a profile (or the share file, or a
// data file) as XML text.
#include "db_cdbprofileitem.h"
#include "os_coslog.h"

EOSSTS CDbProfileItem::Generate(const char*, COsXmlTask*) {
  OSLOG(OS_LOG_ASSERT, "Profile operation not available...%s", __func__);
  return DB_STS_FAIL;
}
