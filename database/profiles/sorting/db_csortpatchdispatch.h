// db_csortpatchdispatch.h: the loader of the patch sorting configuration
// (CSortPatchDispatch): owns the parser, binds the handler names of the
// feature's template to the feature object, and runs the parse of one text.
// It sits beside its feature: in the driver's folder the database would
// need the driver.
#pragma once

#include "db_csortdispatch.h"

class CDbSortPatch;

class CSortPatchDispatch : public CSortDispatch {
 public:
  // The loader of the feature's documents (its parser made, nothing loaded).
  explicit CSortPatchDispatch(CDbSortPatch* a_pfeature);
};
