// os_barecfg.h: the configuration stores of the tests. BareCfg: a store over
// a bare, empty key table (no load, no folders), published as g_poscfg for
// the life of the object. MakeStore/DropStore: a store built the way services
// start builds it (it loads and computes its folders).
#pragma once

#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"

class BareCfg {
 public:
  BareCfg() {
    static_assert(sizeof(COsCfg) == sizeof(COsCfgImpl*), "the store holds only its private pointer");
    m_pimpl = COsCfgImpl::Create(OS_CFGENTITY_APPLICATION, "test");
    memcpy(m_auchShell, &m_pimpl, sizeof(m_pimpl));
    g_poscfg = reinterpret_cast<COsCfg*>(m_auchShell);
  }
  ~BareCfg() {
    g_poscfg = nullptr;
    COsCfgImpl::Destroy(m_pimpl);
  }
  BareCfg(const BareCfg&) = delete;
  BareCfg& operator=(const BareCfg&) = delete;
  void Set(unsigned a_uSection, unsigned a_uTag, const char* a_szText) { m_pimpl->Set(a_uSection, a_uTag, a_szText); }

 private:
  COsCfgImpl* m_pimpl = nullptr;
  alignas(COsCfg) unsigned char m_auchShell[sizeof(COsCfg)];
};

// Deletes g_poscfg (null first).
inline void DropStore() {
  COsCfg* poscfg = g_poscfg;
  g_poscfg = nullptr;
  delete poscfg;
}

// Replaces g_poscfg with a store built as services start builds it, with a
// fixed version record; the store (null when it could not be made).
inline COsCfg* MakeStore(const char* a_szName, EOSCFGENTITY a_eoscfgentity = OS_CFGENTITY_APPLICATION,
                         const char* a_szArguments = nullptr, const char* a_szApp = "/usr/bin/scanapp") {
  DropStore();
  OsCfgVersion oscfgversion = {"15", "11", "00", "00", "20", "05", "2021"};
  new COsCfg(a_szName, a_eoscfgentity, a_szArguments, &oscfgversion, false, a_szApp);
  return g_poscfg;
}
