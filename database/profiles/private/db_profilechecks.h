// db_profilechecks.h: the tests on a path and on a setting that several
// profile sources make.
#pragma once

#include <sys/stat.h>

#include "db_cdbdatum.h"
#include "db_profilecopy.h"

// Whether a_szPath names a regular file (see DbProfilePathStat).
inline bool ProfilePathIsFile(const char* a_szPath) {
  struct stat st;
  return DbProfilePathStat(a_szPath, &st) && S_ISREG(st.st_mode);
}

// Whether a profile may change the setting: its access is defined and not read-only.
inline bool ProfileSettingIsAccessible(const CDbDatum* a_p) {
  const EDBACCESS e = a_p->GetAccess();
  return e != DB_ACCESS_UNDEFINED && e != DB_ACCESS_READONLY && e != DB_ACCESS_READONLYHIDDEN;
}
