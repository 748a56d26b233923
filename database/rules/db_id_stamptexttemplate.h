// db_id_stamptexttemplate.h: STAMPTEXTTEMPLATE, the stamp text as template
// codes: "1"-"6" the messages, "Y" date, "T" time, "S" counter, "N" new
// line, " " blank, "Z" filler (at most 40).
#pragma once

#include "db_cdbstring.h"

class CSTAMPTEXTTEMPLATE : public CDbString {
 public:
  ~CSTAMPTEXTTEMPLATE() override {}
  // Readwrite while STAMPTEXT is on, else disabled.
  EOSSTS FixAccess() override;
  // A stored template is upper-cased and keeps its first two "N" (each
  // further one becomes a trailing "Z"); a changed STAMPTEXT sets the access.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
  // Modifiable, then the stamp text with this template must fit.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};
