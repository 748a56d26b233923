// db_csortsizedispatch.cpp: the loader of the size sorting configuration.
#include "db_csortsizedispatch.h"

#include "db_sortloader.h"
#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxml.h"

namespace {

#define SS "dbsortsize.EnterSortsizeconfigSortsizerule"
// The handlers name the feature; its forwarders CDbSortSize_<Method> are bound by name.
const char s_szSortSizeTemplate[] =
    "<sortsizeconfig enter='dbsortsize.EnterSortsizeconfig' exit='dbsortsize.ExitSortsizeconfig'>"
    "<sortsizeenable enter='dbsortsize.EnterSortsizeconfigSortsizeenable'></sortsizeenable>"
    "<sortsizerule enter='" SS "' exit='dbsortsize.ExitSortsizeconfigSortsizerule'>"
    "<sortmgrid enter='" SS "Sortmgrid'></sortmgrid>"
    "<sortsizepaperdestination enter='" SS "Sortsizepaperdestination'></sortsizepaperdestination>"
    "<sortsizelengthmode enter='" SS "Sortsizelengthmode'></sortsizelengthmode>"
    "<sortsizelength1 enter='" SS "Sortsizelength1'></sortsizelength1>"
    "<sortsizelength2 enter='" SS "Sortsizelength2'></sortsizelength2>"
    "</sortsizerule>"
    "</sortsizeconfig>";
#undef SS

}  // namespace

CSortSizeDispatch::CSortSizeDispatch(CDbSortSize* a_pfeature)
    : m_posxml(SortLoaderNewParser()), m_pfeature(a_pfeature), m_szTemplate(s_szSortSizeTemplate),
      m_blDestroyed(false) {}

CSortSizeDispatch::~CSortSizeDispatch() {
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

EOSSTS CSortSizeDispatch::SetupDispatchTemplate() {
  static const SortLoaderNames s_names = {"CSortSizeDispatch", "dbsortsize", "CDbSortSize"};
  return SortLoaderSetup(m_posxml, s_names, this, m_pfeature, m_szTemplate);
}

EOSSTS CSortSizeDispatch::Process(const char* a_szText) { return SortLoaderProcess(m_posxml, a_szText, this); }
