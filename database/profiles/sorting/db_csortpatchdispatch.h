// db_csortpatchdispatch.h: the loader of the patch sorting configuration
// (CSortPatchDispatch): owns the parser, binds the handler names of the
// feature's template to the feature object, and runs the parse of one text.
// It sits beside its feature: in the driver's folder the database would
// need the driver.
#pragma once

#include "os_def.h"

class COsXml;
class CDbSortPatch;

class CSortPatchDispatch {
 public:
  // Creates the parser (a failed creation leaves it null); loads nothing.
  explicit CSortPatchDispatch(CDbSortPatch* a_pfeature);
  // Deletes the parser once, under the class's spin lock.
  ~CSortPatchDispatch();
  CSortPatchDispatch(const CSortPatchDispatch&) = delete;
  CSortPatchDispatch& operator=(const CSortPatchDispatch&) = delete;

  // Registers "this" and "dbsortpatch" and loads the template: OS_STS_SUCCESS,
  // else the failing step's status (logged); OS_STS_FAIL without a parser.
  EOSSTS SetupDispatchTemplate();
  // Parses the text through the bound handlers: the parser's status.
  EOSSTS Process(const char* a_szText);

 private:
  COsXml* m_posxml;
  CDbSortPatch* m_pfeature;
  const char* m_szTemplate;
  bool m_blDestroyed;
};
