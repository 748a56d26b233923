// db_id_printer.h: PRINTER, where the imprinter prints (before or after the
// image, front or rear, or an endorser position).
#pragma once

#include "db_cdbenum.h"

class CPRINTER : public CDbEnum {
 public:
  ~CPRINTER() override {}
  // Access 0 without the model's "printer"; no base rules.
  EOSSTS FixDefault() override;
};
