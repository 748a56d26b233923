// db_id_documenttype.h: DOCUMENTTYPE and MEDIATYPE, what the device is
// told of the originals; both follow the bin's colour table.
#pragma once

#include "db_cdbenum.h"

class CDOCUMENTTYPE : public CDbEnum {
 public:
  ~CDOCUMENTTYPE() override {}
  // The model's document types; then the base rules.
  EOSSTS FixDefault() override;
  // Follows the bin's colour table (with a device library); takes over a
  // change in the partner bin ("documentmediatypeperside"), else in any
  // other bin.
  EOSSTS FixCurrent() override;
  // An override's document type is sent instead of the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CMEDIATYPE : public CDbEnum {
 public:
  ~CMEDIATYPE() override {}
  // As DOCUMENTTYPE.
  EOSSTS FixCurrent() override;
};
