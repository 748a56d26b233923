// db_id_stamptexttemplateoptions.h: STAMPTEXTTEMPLATEOPTIONS, the template
// codes offered to a user interface (never sent to the scanner).
#pragma once

#include "db_cdbenum.h"

class CSTAMPTEXTTEMPLATEOPTIONS : public CDbEnum {
 public:
  ~CSTAMPTEXTTEMPLATEOPTIONS() override {}
  // Readwrite while STAMPTEXT is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when STAMPTEXT changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key, else the built-in list again.
  EOSSTS FixDefault() override;
};
