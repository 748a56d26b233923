// db_csortmultifeeddispatch.h: the loader of the multifeed sorting
// configuration (CSortMultifeedDispatch): owns the parser, binds the
// handler names of the feature's template to the feature object, and runs
// the parse of one text. It sits beside its feature: in the driver's folder
// the database would need the driver.
#pragma once

#include "db_csortdispatch.h"

class CDbSortMultifeed;

class CSortMultifeedDispatch : public CSortDispatch {
 public:
  // The loader of the feature's documents (its parser made, nothing loaded).
  explicit CSortMultifeedDispatch(CDbSortMultifeed* a_pfeature);
};
