// os_barecfg.h: the configuration stores of the tests. BareCfg: a store over
// a bare, empty key table (no load, no folders), published as g_poscfg for
// the life of the object. MakeStore/DropStore: a store built the way services
// start builds it (it loads and computes its folders).
#pragma once

#include "os_coscfg.h"
#include "os_coscfg_seam.h"

class BareCfg {
 public:
  BareCfg() : m_poscfg(OsCfgTestNewBare(OS_CFGENTITY_APPLICATION, "test")) { g_poscfg = m_poscfg; }
  ~BareCfg() {
    g_poscfg = nullptr;
    OsCfgTestDeleteBare(m_poscfg);
  }
  BareCfg(const BareCfg&) = delete;
  BareCfg& operator=(const BareCfg&) = delete;
  void Set(unsigned a_uSection, unsigned a_uTag, const char* a_szText) { m_poscfg->Set(a_uSection, a_uTag, a_szText); }
  void SetBrand(const char* a_szBrand) { OsCfgTestSetBrand(m_poscfg, a_szBrand); }

 private:
  COsCfg* m_poscfg;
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
