// db_csortmultifeeddispatch.cpp: the loader of the multifeed sorting configuration.
#include "db_csortmultifeeddispatch.h"

#include "db_sortloader.h"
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
    : m_posxml(SortLoaderNewParser()), m_pfeature(a_pfeature), m_szTemplate(s_szSortMultifeedTemplate),
      m_blDestroyed(false) {}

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
  static const SortLoaderNames s_names = {"CSortMultifeedDispatch", "dbsortmultifeed", "CDbSortMultifeed"};
  return SortLoaderSetup(m_posxml, s_names, this, m_pfeature, m_szTemplate);
}

EOSSTS CSortMultifeedDispatch::Process(const char* a_szText) { return SortLoaderProcess(m_posxml, a_szText, this); }
