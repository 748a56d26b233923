// db_csortpatchdispatch.cpp: the loader of the patch sorting configuration.
#include "db_csortpatchdispatch.h"

#include "db_sortloader.h"
#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxml.h"

namespace {

#define SP "dbsortpatch.EnterSortpatchconfigSortpatchrule"
// The handlers name the feature; its forwarders CDbSortPatch_<Method> are bound by name.
const char s_szSortPatchTemplate[] =
    "<sortpatchconfig enter='dbsortpatch.EnterSortpatchconfig' exit='dbsortpatch.ExitSortpatchconfig'>"
    "<sortpatchenable enter='dbsortpatch.EnterSortpatchconfigSortpatchenable'></sortpatchenable>"
    "<sortpatchrule enter='" SP "' exit='dbsortpatch.ExitSortpatchconfigSortpatchrule'>"
    "<sortmgrid enter='" SP "Sortmgrid'></sortmgrid>"
    "<sortpatchtype enter='" SP "Sortpatchtype'></sortpatchtype>"
    "<sortpatchdeleteimage enter='" SP "Sortpatchdeleteimage'></sortpatchdeleteimage>"
    "<sortpatchpaperdestination enter='" SP "Sortpatchpaperdestination'></sortpatchpaperdestination>"
    "<sortpatchfollowingmode enter='" SP "Sortpatchfollowingmode'></sortpatchfollowingmode>"
    "<sortpatchfollowingcount enter='" SP "Sortpatchfollowingcount'></sortpatchfollowingcount>"
    "<sortpatchfollowingpaperdestination enter='" SP "Sortpatchfollowingpaperdestination'>"
    "</sortpatchfollowingpaperdestination>"
    "</sortpatchrule>"
    "</sortpatchconfig>";
#undef SP

}  // namespace

CSortPatchDispatch::CSortPatchDispatch(CDbSortPatch* a_pfeature)
    : m_posxml(SortLoaderNewParser()), m_pfeature(a_pfeature), m_szTemplate(s_szSortPatchTemplate),
      m_blDestroyed(false) {}

CSortPatchDispatch::~CSortPatchDispatch() {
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

EOSSTS CSortPatchDispatch::SetupDispatchTemplate() {
  static const SortLoaderNames s_names = {"CSortPatchDispatch", "dbsortpatch", "CDbSortPatch"};
  return SortLoaderSetup(m_posxml, s_names, this, m_pfeature, m_szTemplate);
}

EOSSTS CSortPatchDispatch::Process(const char* a_szText) { return SortLoaderProcess(m_posxml, a_szText, this); }
