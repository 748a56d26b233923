// db_csortbarcodedispatch.h: the loader of the barcode sorting configuration
// (CSortBarcodeDispatch): owns the parser, binds the handler names of the
// feature's template to the feature object, and runs the parse of one text.
// It sits beside its feature: in the driver's folder the database would
// need the driver.
#pragma once

#include "db_csortdispatch.h"

class CDbSortBarcode;

class CSortBarcodeDispatch : public CSortDispatch {
 public:
  // The loader of the feature's documents (its parser made, nothing loaded).
  explicit CSortBarcodeDispatch(CDbSortBarcode* a_pfeature);
};
