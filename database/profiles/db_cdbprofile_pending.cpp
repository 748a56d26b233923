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
