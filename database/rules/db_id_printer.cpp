// db_id_printer.cpp: the rules of PRINTER.
#include "db_id_printer.h"

#include "db_rules_printer.h"

EOSSTS CPRINTER::FixDefault() {
  DbRulePrinterGateOn(this, "printer");
  return DB_STS_SUCCESS;
}
