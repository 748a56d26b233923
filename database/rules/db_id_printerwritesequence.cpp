// db_id_printerwritesequence.cpp: the rules of PRINTERWRITESEQUENCE.
#include "db_id_printerwritesequence.h"

#include "db_rules.h"
#include "db_rules_printer.h"

namespace {

// Fits the parts a print string can be built from to the database. These ten items belong to image
// addressing, and the default pass deletes them when the database has no image-address rules;
// access and reactions follow the shared printer helpers.
const int s_aiImageAddressItems[] = {
    DB_ID_PRINTERWRITESEQUENCE_ENUM_CURRENTLEVELIA,        DB_ID_PRINTERWRITESEQUENCE_ENUM_FIXEDIA,
    DB_ID_PRINTERWRITESEQUENCE_ENUM_FULLIAALLDELIMITERS,   DB_ID_PRINTERWRITESEQUENCE_ENUM_FULLIAFIXEDDELIMITERS,
    DB_ID_PRINTERWRITESEQUENCE_ENUM_FULLIANODELIMITERS,    DB_ID_PRINTERWRITESEQUENCE_ENUM_IMAGEADDRESSA,
    DB_ID_PRINTERWRITESEQUENCE_ENUM_IMAGEADDRESSB,         DB_ID_PRINTERWRITESEQUENCE_ENUM_IMAGEADDRESSC,
    DB_ID_PRINTERWRITESEQUENCE_ENUM_IMAGEADDRESSD,         DB_ID_PRINTERWRITESEQUENCE_ENUM_INDEXIA};

}  // namespace

EOSSTS CPRINTERWRITESEQUENCE::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERWRITESEQUENCE::FixCurrent() { return DbRulePrinterReact(this); }

EOSSTS CPRINTERWRITESEQUENCE::FixDefault() {
  // With no database at all the test does not return early, so the items are removed then too.
  if (!DbRulePrinterGate(this) || (GetDatabase() && GetDatabase()->GetDbIa())) return DB_STS_SUCCESS;
  for (int i : s_aiImageAddressItems) DeleteDefaultItem(i);
  // Called once, after the last deletion.
  FixDefaultReset();
  return DB_STS_SUCCESS;
}
