// db_csortbarcodedispatch.h: the loader of the barcode sorting configuration
// (CSortBarcodeDispatch): owns the parser, binds the handler names of the
// feature's template to the feature object, and runs the parse of one text.
// It sits beside its feature: in the driver's folder the database would
// need the driver.
#pragma once

#include "os_def.h"

class COsXml;
class CDbSortBarcode;

class CSortBarcodeDispatch {
 public:
  // Creates the parser (a failed creation leaves it null); loads nothing.
  explicit CSortBarcodeDispatch(CDbSortBarcode* a_pfeature);
  // Deletes the parser once, under the class's spin lock.
  ~CSortBarcodeDispatch();
  CSortBarcodeDispatch(const CSortBarcodeDispatch&) = delete;
  CSortBarcodeDispatch& operator=(const CSortBarcodeDispatch&) = delete;

  // Registers "this" and "dbsortbarcode" and loads the template: OS_STS_SUCCESS,
  // else the failing step's status (logged); OS_STS_FAIL without a parser.
  EOSSTS SetupDispatchTemplate();
  // Parses the text through the bound handlers: the parser's status.
  EOSSTS Process(const char* a_szText);

 private:
  COsXml* m_posxml;
  CDbSortBarcode* m_pfeature;
  const char* m_szTemplate;
  bool m_blDestroyed;
};
