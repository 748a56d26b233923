// db_cdbia.h: the image-address rules (CDbIa) shared by the settings of
// image addressing, batches, patch-code levels and indexing. The setting
// classes of those settings forward their slots here through
// CDatabase::GetDbIa. Stateless between calls: every decision reads the
// settings and the stock template table. No lock: callers hold the driver's
// interface lock.
//
// Statuses: DB_STS_SUCCESS accepted, DB_STS_FAIL unknown id or no Impl
// ("m_pdbiaimpl is null..."), DB_STS_REFUSED refused (the last image-address
// error then holds the reason's label), DB_STS_NOTMODIFIABLE.
#pragma once

#include <cstddef>

#include "db_types.h"

class CDbDatum;
class CDbIaImpl;

// The scanner's address converted into IMAGEADDRESS holds at most 47 characters.
constexpr size_t DB_IA_ADDRESSSIZE = 48;

class CDbIa {
 public:
  // Makes the Impl; IsValid() tells whether that worked.
  explicit CDbIa(CDatabase* a_pdatabase);
  ~CDbIa();
  CDbIa(const CDbIa&) = delete;
  CDbIa& operator=(const CDbIa&) = delete;

  bool IsValid() const;
  // The container's base default, then the indexing rules (INDEXINGFORMAT
  // narrowed to the configured "indexingformat" values, the others follow).
  EOSSTS FixDefault(CDbDatum* a_pdbdatum);
  // Stores the access the image-address state allows for the setting.
  EOSSTS FixAccess(CDbDatum* a_pdbdatum);
  // Lets the setting follow the last change (templates, fields, levels).
  EOSSTS FixCurrent(CDbDatum* a_pdbdatum);
  // Starting address (IMAGEADDRESS) and field templates (IMAGEADDRESS_A-D).
  EOSSTS Validate(CDbDatum* a_pdbdatum, EDBID_WINDOW a_edbidwindow, const char* a_szText);
  // Levels, batch start and patch heads.
  EOSSTS Validate(CDbDatum* a_pdbdatum, EDBID_WINDOW a_edbidwindow, int a_iValue);
  // Patch features go to the device as 1 unless patch detection is on.
  void MakeXml(CDbDatum* a_pdbdatum, long a_lValue, EDBDEVICEDATA a_edbdevicedata);

  // Converts the scanner's image address with the current field templates
  // into a_szAddress (a_sizetAddress bytes, at most DB_IA_ADDRESSSIZE used):
  // DB_STS_SUCCESS, or DB_STS_REFUSED (logged, output "") when the scanner
  // text or the result does not
  // fit.
  EOSSTS ConvertScannerAddress(const char* a_szScanner, char* a_szAddress, size_t a_sizetAddress);

 private:
  CDbIaImpl* m_pdbiaimpl;
};
