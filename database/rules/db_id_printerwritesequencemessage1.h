// db_id_printerwritesequencemessage1.h: PRINTERWRITESEQUENCEMESSAGE1 to
// PRINTERWRITESEQUENCEMESSAGE6, the free texts the print string's "1"-"6"
// print. They differ only in their id.
#pragma once

#include "db_cdbstring.h"

class CPRINTERWRITESEQUENCEMESSAGE1 : public CDbString {
 public:
  ~CPRINTERWRITESEQUENCEMESSAGE1() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; no base rules.
  EOSSTS FixDefault() override;
  // The text checks (an over-long text also leaves "E_EXCEEDSMAXIMUM"),
  // then the print string must still compose with it.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};

#define DB_PRINTER_MESSAGE_CLASS(NAME)                     \
  class C##NAME : public CPRINTERWRITESEQUENCEMESSAGE1 {   \
   public:                                                 \
    ~C##NAME() override {}                                 \
  };
DB_PRINTER_MESSAGE_CLASS(PRINTERWRITESEQUENCEMESSAGE2)
DB_PRINTER_MESSAGE_CLASS(PRINTERWRITESEQUENCEMESSAGE3)
DB_PRINTER_MESSAGE_CLASS(PRINTERWRITESEQUENCEMESSAGE4)
DB_PRINTER_MESSAGE_CLASS(PRINTERWRITESEQUENCEMESSAGE5)
DB_PRINTER_MESSAGE_CLASS(PRINTERWRITESEQUENCEMESSAGE6)
#undef DB_PRINTER_MESSAGE_CLASS
