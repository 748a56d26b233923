// db_id_printonimagepositionx.cpp: the rules of PRINTONIMAGEPOSITIONX and
// PRINTONIMAGEPOSITIONY.
#include "db_id_printonimagepositionx.h"

#include "db_rules.h"
#include "db_rules_printer.h"
#include "os_cosstring.h"

namespace {

// "printonimage" and both ends of the setting's own range
// ("printonimagepositionx" or "...y").
bool ModelHasRange(CDbDatum* a_p) {
  // The keys are built from the datum's own lexicon name, which lets X and Y share this code:
  // "printonimagepositionx" leads to "printonimagepositionx_rangemin" and
  // "printonimagepositionx_rangemax". One missing key is enough for false.
  const DbLookup2* pdblookup2 = a_p->GetLookup();
  if (!pdblookup2 || !pdblookup2->szLexicon || !DbRulePrinterHas("printonimage")) return false;
  char szKey[256];
  for (const char* szEnd : {"_rangemin", "_rangemax"}) {
    COsString::SStrPrintf(szKey, sizeof szKey, "%s%s", pdblookup2->szLexicon, szEnd);
    if (!DbRulePrinterHas(szKey)) return false;
  }
  return true;
}

}  // namespace

EOSSTS CPRINTONIMAGEPOSITIONX::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (!ModelHasRange(this) || !pdatabase) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  SetAccess(pdatabase->IsDigitalPrintingEnabled() ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTONIMAGEPOSITIONX::FixCurrent() {
  DbModified m;
  // Which setting changed does not matter beyond this list: FixAccess asks the database for the
  // digital printing state and does not use the new value in m.
  if (DbRulePrinterModifiedIn({DB_ID_INDEXINGFORMAT, DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED,
                               DB_ID_PRINTERTEST, DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                              &m))
    return FixAccess();
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTONIMAGEPOSITIONX::FixDefault() {
  // ModelHasRange must come first: it proves that the lookup and its lexicon name are not null
  // before the second operand uses them. A range that cannot be set also ends in undefined access.
  if (!ModelHasRange(this) ||
      !DbRuleRangeDefault(this, GetLookup()->szLexicon, DB_CONFIGTARGET_COMMON, DB_RULERANGE_MIN, 0, false))
    SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
