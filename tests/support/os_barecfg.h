// os_barecfg.h: a configuration store over a bare, empty key table (no load,
// no folders), published as g_poscfg for the life of the object.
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
