// db_id_printerdateformat.h: PRINTERDATEFORMAT, the form of the printed
// date.
#pragma once

#include "db_cdbenum.h"

class CPRINTERDATEFORMAT : public CDbEnum {
 public:
  ~CPRINTERDATEFORMAT() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; the model's "printerdateformat" list, or without it
  // the legacy list; then the base rules.
  EOSSTS FixDefault() override;
  // The list check, then the print string must still compose with it.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};

// The legacy list: the built-in formats without the two-digit years
// (mmddyy, ddmmyy, yymmdd, yyddd). 0, or 1 (logged) for a null list.
int BuildLegacyList(CPRINTERDATEFORMAT* a_pprinterdateformat);
