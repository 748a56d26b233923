// db_id_stampbordercolorhex.h: the stamp's colours as hexadecimal RGB texts:
// STAMPBORDERCOLORHEX (follows STAMPBORDER) and STAMPTEXTCOLORHEX (follows
// STAMPTEXT). They differ only in their id.
#pragma once

#include "db_cdbstring.h"

class CSTAMPBORDERCOLORHEX : public CDbString {
 public:
  ~CSTAMPBORDERCOLORHEX() override {}
  // Readwrite while the switch is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when the switch changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
  // Modifiable, then 1 to 6 hexadecimal digits (DB_STS_FAIL otherwise).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
  // The text as it is, without a CDATA section.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CSTAMPTEXTCOLORHEX : public CSTAMPBORDERCOLORHEX {
 public:
  ~CSTAMPTEXTCOLORHEX() override {}
};
