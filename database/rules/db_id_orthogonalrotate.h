// db_id_orthogonalrotate.h: ORTHOGONALROTATE, a fixed or automatic
// right-angle rotation of the image of a bin, done by the scanner.
#pragma once

#include "db_cdbenum.h"

class CORTHOGONALROTATE : public CDbEnum {
 public:
  ~CORTHOGONALROTATE() override {}
  // Sends 0_degrees in a preview, else the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
