// db_id_stamptextdate.h: STAMPTEXTDATE and STAMPTEXTTIME, the date and time
// texts of the stamp. They differ only in their id.
#pragma once

#include "db_cdbstring.h"

class CSTAMPTEXTDATE : public CDbString {
 public:
  ~CSTAMPTEXTDATE() override {}
  // Readwrite while STAMPTEXT is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when STAMPTEXT changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
};

class CSTAMPTEXTTIME : public CSTAMPTEXTDATE {
 public:
  ~CSTAMPTEXTTIME() override {}
};
