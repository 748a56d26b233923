// os_coscfg_seam.cpp: the configuration store's test seam (declared in
// tests/support/os_coscfg_seam.h), so that tests need not see its private
// side.
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosstring.h"

COsCfg* OsCfgTestNewBare(EOSCFGENTITY a_eoscfgentity, const char* a_szName) {
  // The handle holds nothing but its private pointer: a shell around a bare
  // state is a whole store that never ran its constructor's load.
  static_assert(sizeof(COsCfg) == sizeof(COsCfgImpl*), "the store holds only its private pointer");
  COsCfgImpl* poscfgimpl = COsCfgImpl::Create(a_eoscfgentity, a_szName);
  if (!poscfgimpl) return nullptr;
  void* pv = ::operator new(sizeof(COsCfg), std::nothrow);
  if (!pv) {
    COsCfgImpl::Destroy(poscfgimpl);
    return nullptr;
  }
  memcpy(pv, &poscfgimpl, sizeof(poscfgimpl));
  return static_cast<COsCfg*>(pv);
}

void OsCfgTestDeleteBare(COsCfg* a_poscfg) {
  if (!a_poscfg) return;
  COsCfgImpl::Destroy(a_poscfg->GetImpl());
  ::operator delete(static_cast<void*>(a_poscfg));
}

void OsCfgTestSetLocalTable(COsCfg* a_poscfg, const OsCfgLookup* a_poscfglookupSection,
                            const OsCfgLookup* a_poscfglookupTag, const char** a_pszData) {
  if (a_poscfg && a_poscfg->GetImpl())
    a_poscfg->GetImpl()->SetLocalTable(a_poscfglookupSection, a_poscfglookupTag, a_pszData);
}

void OsCfgTestSetBrand(COsCfg* a_poscfg, const char* a_szBrand) {
  if (a_poscfg && a_poscfg->GetImpl() && a_szBrand)
    COsString::SStrCpy(a_poscfg->GetImpl()->m_szBrand, sizeof(a_poscfg->GetImpl()->m_szBrand), a_szBrand);
}
