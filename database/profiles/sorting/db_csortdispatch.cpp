// db_csortdispatch.cpp: the steps every sorting configuration loader takes.
#include "db_csortdispatch.h"

#include <new>

#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxml.h"

// Runs a configuration text through an XML parser whose handlers act on a feature object.
// SetupDispatchTemplate has to succeed before Process, as it registers the objects and loads the
// template. Names, template and feature are kept by reference or pointer, not copied, so they must
// outlive the loader; the parser alone is owned.
CSortDispatch::CSortDispatch(const SortLoaderNames& a_names, const char* a_szTemplate, void* a_pvFeature)
    : m_posxml(new (std::nothrow) COsXml()),
      m_names(a_names),
      m_szTemplate(a_szTemplate),
      m_pvFeature(a_pvFeature),
      m_blDestroyed(false) {
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxml, (int)sizeof(COsXml), "COsXml");
}

CSortDispatch::~CSortDispatch() {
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

EOSSTS CSortDispatch::SetupDispatchTemplate() {
  if (!m_posxml) return OS_STS_FAIL;
  EOSSTS eossts = m_posxml->DispatchAddObject("this", m_names.szLoaderClass, this);
  // The feature is registered only if the loader was, so the one check below covers both calls.
  // Registration comes before DispatchLoad because the template's handler names refer to the
  // feature by its object name.
  if (eossts == OS_STS_SUCCESS) eossts = m_posxml->DispatchAddObject(m_names.szObject, m_names.szFeatureClass, m_pvFeature);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
    return eossts;
  }
  eossts = m_posxml->DispatchLoad(m_szTemplate);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
  return eossts;
}

EOSSTS CSortDispatch::Process(const char* a_szText) {
  if (!m_posxml) return OS_STS_FAIL;
  const EOSSTS eossts = m_posxml->DocumentLoadAndDispatch(a_szText, this);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
  return eossts;
}
