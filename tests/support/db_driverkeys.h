// db_driverkeys.h: the driver's own configuration keys (section 1001
// "dsIdentity", tags from 1001) in the configuration store of a test, set
// by number, for the life of the object.
#pragma once

#include "os_coscfg.h"
#include "os_coscfg_seam.h"

class DbDriverKeys {
 public:
  DbDriverKeys() { OsCfgTestSetLocalTable(g_poscfg, m_asection, m_atag, m_aszLocal); }
  ~DbDriverKeys() { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
  DbDriverKeys(const DbDriverKeys&) = delete;
  DbDriverKeys& operator=(const DbDriverKeys&) = delete;
  // a_szValue must outlive the object (null: unset).
  void Set(unsigned a_uTag, const char* a_szValue) { m_aszLocal[kTags + (a_uTag - 1000)] = a_szValue; }

 private:
  static constexpr unsigned kTags = 48;  // tags 1000 to 1047
  OsCfgLookup m_asection[2] = {{"dsIdentity", 1001}, {nullptr, 1000}};
  OsCfgLookup m_atag[2] = {{"LastDriverKey", 1000 + kTags - 1}, {nullptr, 1000}};
  const char* m_aszLocal[2 * kTags] = {};
};
