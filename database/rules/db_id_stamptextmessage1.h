// db_id_stamptextmessage1.h: STAMPTEXTMESSAGE1 to STAMPTEXTMESSAGE6, the
// free texts the stamp template's "1"-"6" stand for (at most 20). They
// differ only in their id.
#pragma once

#include "db_cdbstring.h"

class CSTAMPTEXTMESSAGE1 : public CDbString {
 public:
  ~CSTAMPTEXTMESSAGE1() override {}
  // Readwrite while STAMPTEXT is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when STAMPTEXT changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
  // Modifiable, then the stamp text with this message must fit.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};

class CSTAMPTEXTMESSAGE2 : public CSTAMPTEXTMESSAGE1 {
 public:
  ~CSTAMPTEXTMESSAGE2() override {}
};
class CSTAMPTEXTMESSAGE3 : public CSTAMPTEXTMESSAGE1 {
 public:
  ~CSTAMPTEXTMESSAGE3() override {}
};
class CSTAMPTEXTMESSAGE4 : public CSTAMPTEXTMESSAGE1 {
 public:
  ~CSTAMPTEXTMESSAGE4() override {}
};
class CSTAMPTEXTMESSAGE5 : public CSTAMPTEXTMESSAGE1 {
 public:
  ~CSTAMPTEXTMESSAGE5() override {}
};
class CSTAMPTEXTMESSAGE6 : public CSTAMPTEXTMESSAGE1 {
 public:
  ~CSTAMPTEXTMESSAGE6() override {}
};
