// db_id_ecdolearn.h: ECDOCUSTOMCLEARDATA and ECDOCUSTOMLEARN, what a custom
// colour-dropout learning scan tells the device (clear the learned data,
// the name to learn under).
#pragma once

#include "db_cdbenum.h"
#include "db_cdbstring.h"

class CECDOCUSTOMCLEARDATA : public CDbEnum {
 public:
  ~CECDOCUSTOMCLEARDATA() override {}
  // Access 0 unless the device reported dropouts and the model learns
  // custom ones ("ecdocustom"); then the base rules.
  EOSSTS FixDefault() override;
  // Sent only while a custom dropout is being learned.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CECDOCUSTOMLEARN : public CDbString {
 public:
  ~CECDOCUSTOMLEARN() override {}
  // As ECDOCUSTOMCLEARDATA.
  EOSSTS FixDefault() override;
  // Sent only while a custom dropout is being learned; the user's text is
  // escaped.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
