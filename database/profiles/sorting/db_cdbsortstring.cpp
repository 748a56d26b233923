// db_cdbsortstring.cpp: the text holder of the sorting rules.
#include "db_cdbsortstring.h"

#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"

// Holds a private heap copy of one text together with an access level and a modified flag. Both
// constructors run through InitString into SetCurrentString, which releases the held pointer
// first; that is why the member starts as null. A holder built without an allocation failure
// therefore already counts as modified.
CDbSortString::CDbSortString(EDBACCESS a_edbaccess, const char* a_szText)
    : m_szCurrent(nullptr), m_edbaccess((EDBACCESS)0), m_blModified(false), m_blDestroyed(false) {
  InitString(a_edbaccess, a_szText);
}

CDbSortString::CDbSortString()
    : m_szCurrent(nullptr), m_edbaccess((EDBACCESS)0), m_blModified(false), m_blDestroyed(false) {
  InitString((EDBACCESS)0, "");
}

CDbSortString::~CDbSortString() {
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  // The lock is a function static, so all holders share it; the flag and the nulled pointer keep
  // the text from being released twice.
  if (!m_blDestroyed) {
    m_blDestroyed = true;
    OSMEMFREE(m_szCurrent);
    m_szCurrent = nullptr;
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

EOSSTS CDbSortString::InitString(EDBACCESS a_edbaccess, const char* a_szText) {
  const EOSSTS eossts = SetCurrentString(a_szText);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrentString failed...<%d>", (int)eossts);
    return eossts;
  }
  m_edbaccess = a_edbaccess;
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortString::SetCurrentString(const char* a_szText) {
  OSMEMFREE(m_szCurrent);
  m_szCurrent = nullptr;
  if (!a_szText) {
    m_blModified = true;
    return DB_STS_SUCCESS;
  }
  const size_t sizet = strlen(a_szText);
  char* sz = (char*)OSMEMALLOC(sizet + 2, "CDbSortString");
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "SetCurrentString() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  // Two spare zeroed bytes terminate the copy: "abc" takes 5 bytes, three copied and two left
  // zero.
  memset(sz, 0, sizet + 2);
  memcpy(sz, a_szText, sizet);
  m_szCurrent = sz;
  m_blModified = true;
  return DB_STS_SUCCESS;
}

EDBACCESS CDbSortString::SetAccess(EDBACCESS a_edbaccess) {
  const EDBACCESS edbaccessOld = m_edbaccess;
  m_edbaccess = a_edbaccess;
  return edbaccessOld;
}

// The window number is ignored, and an empty text passes; just null is refused.
EOSSTS CDbSortString::Validate(int, const char* a_szText) const {
  return a_szText ? DB_STS_SUCCESS : DB_STS_REFUSED;
}
