// db_sortloader.cpp: the steps the sorting configuration loaders share.
#include "db_sortloader.h"

#include <new>

#include "os_coslog.h"
#include "os_cosxml.h"

// Offers the loader steps as free functions around a parser the caller holds: create it, set it up
// once, then process texts. No state is kept here, and the caller must delete the parser. Creation
// can return null, which the two later steps answer with OS_STS_FAIL.
COsXml* SortLoaderNewParser() {
  COsXml* posxml = new (std::nothrow) COsXml();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posxml, (int)sizeof(COsXml), "COsXml");
  return posxml;
}

EOSSTS SortLoaderSetup(COsXml* a_posxml, const SortLoaderNames& a_names, void* a_pvLoader, void* a_pvFeature,
                       const char* a_szTemplate) {
  if (!a_posxml) return OS_STS_FAIL;
  EOSSTS eossts = a_posxml->DispatchAddObject("this", a_names.szLoaderClass, a_pvLoader);
  // Skipped when the first registration failed, so the status checked next belongs to the step
  // that went wrong.
  if (eossts == OS_STS_SUCCESS) eossts = a_posxml->DispatchAddObject(a_names.szObject, a_names.szFeatureClass, a_pvFeature);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
    return eossts;
  }
  eossts = a_posxml->DispatchLoad(a_szTemplate);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
  return eossts;
}

EOSSTS SortLoaderProcess(COsXml* a_posxml, const char* a_szText, void* a_pvLoader) {
  if (!a_posxml) return OS_STS_FAIL;
  // The loader pointer goes along with the text, and the parser's status is returned unchanged
  // after logging a failure.
  const EOSSTS eossts = a_posxml->DocumentLoadAndDispatch(a_szText, a_pvLoader);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
  return eossts;
}
