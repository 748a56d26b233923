// db_id_printerdate.h: PRINTERDATE, a fixed date the imprinter prints
// ("YYYY/MM/DD", or empty for the day's date).
#pragma once

#include "db_cdbstring.h"

class CPRINTERDATE : public CDbString {
 public:
  ~CPRINTERDATE() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; no base rules.
  EOSSTS FixDefault() override;
  // While loading 0; the text checks; then empty, or a real date as
  // "YYYY/MM/DD" (4 otherwise).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};
