// db_id_printonimagefront.cpp: the rules of PRINTONIMAGEFRONT and
// PRINTONIMAGEREAR.
#include "db_id_printonimagefront.h"

#include "db_rules.h"
#include "db_rules_printer.h"

namespace {

// The one-sided input document that scans only the other side.
int OtherSideOnly(int a_iId) {
  return a_iId == DB_ID_PRINTONIMAGEFRONT ? DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR
                                          : DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT;
}

}  // namespace

EOSSTS CPRINTONIMAGEFRONT::FixAccess() {
  // Keeps the undefined access set by the model gate, so a changed input document cannot bring the
  // switch back.
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  const int iDocument = DbRulePrinterValue(DB_ID_INPUTDOCUMENT, -1);
  // The range test relies on the order of the enum values, with ONESIDEDREAR as the upper end. The
  // -1 that stands for a missing input document fails the "> 0" test and counts as not scanned.
  const bool blScanned = iDocument == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED ||
                         (iDocument > 0 && iDocument != OtherSideOnly(GetId()) &&
                          iDocument <= DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR);
  SetAccess(blScanned ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTONIMAGEFRONT::FixCurrent() {
  DbModified m;
  if (DbRulePrinterModifiedIn({DB_ID_INPUTDOCUMENT}, &m)) return FixAccess();
  // m is read here after the call above answered false, so this branch depends on m being filled
  // for ids outside that list too.
  if (m.iId == DB_ID_INDEXINGFORMAT && !DbRuleLoading() && GetDatabase())
    return GetDatabase()->TurnPrintingOnOff(GetId(), this, m.iValue);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTONIMAGEFRONT::FixDefault() {
  DbRulePrinterGateOn(this, "printonimage");
  return DB_STS_SUCCESS;
}
