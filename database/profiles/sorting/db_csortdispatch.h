// db_csortdispatch.h: what every sorting configuration loader does
// (CSortDispatch): it owns the parser, registers itself and its feature,
// binds the handler names of the feature's template to the feature object,
// and runs the parse of one text. The loaders sit beside their features: in
// the driver's folder the database would need the driver.
#pragma once

#include "os_def.h"

class COsXml;

// The names a loader registers ("this" as its class, the feature as its object).
struct SortLoaderNames {
  const char* szLoaderClass;   // "CSortPatchDispatch"
  const char* szObject;        // "dbsortpatch"
  const char* szFeatureClass;  // "CDbSortPatch"
};

class CSortDispatch {
 public:
  // Deletes the parser once, under the loaders' spin lock.
  ~CSortDispatch();
  CSortDispatch(const CSortDispatch&) = delete;
  CSortDispatch& operator=(const CSortDispatch&) = delete;

  // Registers "this" and the feature and loads the template: OS_STS_SUCCESS,
  // else the failing step's status (logged); OS_STS_FAIL without a parser.
  EOSSTS SetupDispatchTemplate();
  // Parses the text through the bound handlers: the parser's status
  // (non-zero logged); OS_STS_FAIL without a parser.
  EOSSTS Process(const char* a_szText);

 protected:
  // Creates the parser (a failed creation leaves it null); loads nothing.
  CSortDispatch(const SortLoaderNames& a_names, const char* a_szTemplate, void* a_pvFeature);

 private:
  COsXml* m_posxml;
  const SortLoaderNames& m_names;
  const char* m_szTemplate;
  void* m_pvFeature;
  bool m_blDestroyed;
};
