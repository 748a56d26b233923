// db_id_stamptextdateformat.h: the choices of the stamp text's fields:
// STAMPTEXTDATEDELIMITER, STAMPTEXTDATEFORMAT, STAMPTEXTINDEXFORMAT and
// STAMPTEXTTIMEFORMAT. They differ only in their id.
#pragma once

#include "db_cdbenum.h"

class CSTAMPTEXTDATEFORMAT : public CDbEnum {
 public:
  ~CSTAMPTEXTDATEFORMAT() override {}
  // Readwrite while STAMPTEXT is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when STAMPTEXT changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
  // The list check, then the stamp text with this choice must fit.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};

class CSTAMPTEXTDATEDELIMITER : public CSTAMPTEXTDATEFORMAT {
 public:
  ~CSTAMPTEXTDATEDELIMITER() override {}
};
class CSTAMPTEXTINDEXFORMAT : public CSTAMPTEXTDATEFORMAT {
 public:
  ~CSTAMPTEXTINDEXFORMAT() override {}
};
class CSTAMPTEXTTIMEFORMAT : public CSTAMPTEXTDATEFORMAT {
 public:
  ~CSTAMPTEXTTIMEFORMAT() override {}
};
