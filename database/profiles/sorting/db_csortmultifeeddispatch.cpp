// db_csortmultifeeddispatch.cpp: the loader of the multifeed sorting configuration.
#include "db_csortmultifeeddispatch.h"

#include <new>

#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxml.h"

namespace {

// The handlers name the feature; its forwarders CDbSortMultifeed_<Method>
// are bound by name.
const char s_szSortMultifeedTemplate[] =
    "<sortmultifeedconfig enter='dbsortmultifeed.EnterSortmultifeedconfig' "
    "exit='dbsortmultifeed.ExitSortmultifeedconfig'>"
    "<sortmultifeedenable enter='dbsortmultifeed.EnterSortmultifeedconfigSortmultifeedenable'>"
    "</sortmultifeedenable>"
    "<sortmultifeedpaperdestination enter='dbsortmultifeed.EnterSortmultifeedconfigSortmultifeedpaperdestination'>"
    "</sortmultifeedpaperdestination>"
    "</sortmultifeedconfig>";

}  // namespace

CSortMultifeedDispatch::CSortMultifeedDispatch(CDbSortMultifeed* a_pfeature)
    : m_posxml(nullptr), m_pfeature(a_pfeature), m_szTemplate(s_szSortMultifeedTemplate), m_blDestroyed(false) {
  m_posxml = new (std::nothrow) COsXml();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxml, (int)sizeof(COsXml), "COsXml");
}

CSortMultifeedDispatch::~CSortMultifeedDispatch() {
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (!m_blDestroyed) {
    m_blDestroyed = true;
    if (m_posxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxml);
    delete m_posxml;
    m_posxml = nullptr;
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

EOSSTS CSortMultifeedDispatch::SetupDispatchTemplate() {
  if (!m_posxml) return OS_STS_FAIL;
  EOSSTS eossts = m_posxml->DispatchAddObject("this", "CSortMultifeedDispatch", this);
  if (eossts == OS_STS_SUCCESS) eossts = m_posxml->DispatchAddObject("dbsortmultifeed", "CDbSortMultifeed", m_pfeature);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
    return eossts;
  }
  eossts = m_posxml->DispatchLoad(m_szTemplate);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
  return eossts;
}

EOSSTS CSortMultifeedDispatch::Process(const char* a_szText) {
  if (!m_posxml) return OS_STS_FAIL;
  const EOSSTS eossts = m_posxml->DocumentLoadAndDispatch(a_szText, this);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
  return eossts;
}
