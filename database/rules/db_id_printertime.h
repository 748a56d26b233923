// db_id_printertime.h: PRINTERTIME, a fixed time the imprinter prints
// ("HH:MM", or empty for the time of the scan).
#pragma once

#include "db_cdbstring.h"

class CPRINTERTIME : public CDbString {
 public:
  ~CPRINTERTIME() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; no base rules.
  EOSSTS FixDefault() override;
  // While loading 0; the text checks; then empty, or "HH:MM" with an hour
  // up to 23 and a minute up to 59 (4 otherwise).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};
