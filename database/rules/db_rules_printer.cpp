// db_rules_printer.cpp: the shared patterns of the imprinter settings.
#include "db_rules_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_rules.h"
#include "os_coscfg.h"
#include "os_coslog.h"

// Decides whether an imprinter setting exists on the model, what access it gets and whether a new
// value still fits the print string. Gates look for keys in the model configuration and take the
// access away where they are absent. Reactions start from the modified setting of the running pass
// and leave the access to the database's printer rule. The print-string check puts a candidate in
// place of one stored setting and reads the others from window 0 of the machine bin, so a value
// can be judged before it is stored.
bool DbRulePrinterHas(const char* a_szKey) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && pdatabase->ConfigExists(a_szKey, DB_CONFIGTARGET_COMMON);
}

bool DbRulePrinterGate(CDbDatum* a_p) {
  if (DbRulePrinterHas("printer") || DbRulePrinterHas("printonimage")) return true;
  a_p->SetAccess(DB_ACCESS_UNDEFINED);
  return false;
}

bool DbRulePrinterGateOn(CDbDatum* a_p, const char* a_szKey) { return DbRuleFeatureGate(a_p, a_szKey); }

EOSSTS DbRulePrinterAccess(CDbDatum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixAccessPrinterDatum(a_p, 0, 0);
  return DB_STS_SUCCESS;
}

bool DbRulePrinterModifiedIn(std::initializer_list<int> a_list, DbModified* a_pm) {
  if (!DbRuleModified(a_pm)) return false;
  for (int i : a_list)
    if (i == a_pm->iId) return true;
  return false;
}

EOSSTS DbRulePrinterReact(CDbDatum* a_p) {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // The indexing format is handled apart because its id and new value go along to the access rule;
  // the settings below run the same rule with 0 and 0.
  if (m.iId == DB_ID_INDEXINGFORMAT) {
    if (pdatabase) pdatabase->FixAccessPrinterDatum(a_p, DB_ID_INDEXINGFORMAT, m.iValue);
    return DB_STS_SUCCESS;
  }
  if (DbRulePrinterModifiedIn({DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST,
                               DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                              &m))
    return DbRulePrinterAccess(a_p);
  return DB_STS_SUCCESS;
}

int DbRulePrinterValue(int a_iId, int a_iMissing) {
  return DbRuleValue(DbRulePresent(a_iId, DB_BIN_MACHINE), a_iMissing);
}

bool DbRulePrinterFlatbed() { return DbRulePrinterValue(DB_ID_PAPERSOURCE, 0) == DB_ID_PAPERSOURCE_ENUM_FLATBED; }

// ---- The print string and its fields -------------------------------------------------------------------------

namespace {

// The candidate wins for its own id. Other settings are read without their callback, and a missing
// object gives 0.
long PrinterLongOf(int a_iId, int a_iCandidateId, long a_lCandidate) {
  if (a_iId == a_iCandidateId) return a_lCandidate;
  CDbDatum* p = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE);
  return p ? p->GetCurrentLongNoCallback() : 0;
}

// The same, a_lMissing when the setting is not supported.
long LongOr(int a_iId, int a_iCandidateId, long a_lCandidate, long a_lMissing) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // The candidate's own id skips the support test, so the value under check is used as given.
  // Other unsupported settings get the caller's substitute: 1 for INDEXINGDOCUMENT, but 0 for
  // INDEXINGSHEET.
  if (a_iId != a_iCandidateId && (!pdatabase || !pdatabase->IsIdSupported(a_iId))) return a_lMissing;
  return PrinterLongOf(a_iId, a_iCandidateId, a_lCandidate);
}

// Never gives null: a null candidate, a missing object and a null stored string all become empty
// text.
const char* TextOr(int a_iId, int a_iCandidateId, const char* a_szCandidate) {
  if (a_iId == a_iCandidateId) return a_szCandidate ? a_szCandidate : "";
  CDbDatum* p = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE);
  const char* sz = p ? p->GetCurrentStringNoCallback() : nullptr;
  return sz ? sz : "";
}

}  // namespace

bool DbRulePrintSkip() {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SKIPIAVALIDATION) : nullptr;
  // Base 0 accepts decimal, 0x and octal forms, and text without digits gives 0: "1" and "0x10"
  // pass this test, "0" and "yes" do not.
  return sz && strtol(sz, nullptr, 0) != 0 &&
         (CDbDatum::TestDbState(DB_STATE_FORCEDRIVER) || CDbDatum::TestDbState(DB_STATE_FORCEUI));
}

bool DbRulePrintingSupported() {
  if (DbRulePrinterHas("printer") || DbRulePrinterHas("printonimage")) return true;
  OSLOG(OS_LOG_ASSERT, "Printing is not supported");
  return false;
}

EOSSTS DbRulePrintStringCheck(int a_iId, long a_lValue, const char* a_szText) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return DB_STS_FAIL;
  // Without this object the four image addresses are passed as null, not as empty text.
  const bool blIa = pdatabase->GetDbIa() != nullptr;
  char aszLines[4][512];
  // The candidate reaches only the argument whose id is a_iId: a_lValue a number, a_szText a text.
  // An id that matches no argument checks the stored settings unchanged. The composed lines are
  // dropped; only the status is returned.
  return pdatabase->ConstructPrinterStrings(
      aszLines, TextOr(DB_ID_PRINTERWRITESEQUENCESTRING, a_iId, a_szText),
      PrinterLongOf(DB_ID_PRINTERDATEDELIMITER, a_iId, a_lValue),
      PrinterLongOf(DB_ID_PRINTERDATEFORMAT, a_iId, a_lValue), PrinterLongOf(DB_ID_PRINTERINDEX, a_iId, a_lValue),
      PrinterLongOf(DB_ID_PRINTERINDEXDIGITS, a_iId, a_lValue),
      PrinterLongOf(DB_ID_PRINTERINDEXFORMAT, a_iId, a_lValue), LongOr(DB_ID_PRINTERTIMEFORMAT, a_iId, a_lValue, 0),
      LongOr(DB_ID_INDEXINGDOCUMENT, a_iId, a_lValue, 1), LongOr(DB_ID_INDEXINGSHEET, a_iId, a_lValue, 0),
      TextOr(DB_ID_PRINTERWRITESEQUENCEMESSAGE1, a_iId, a_szText),
      TextOr(DB_ID_PRINTERWRITESEQUENCEMESSAGE2, a_iId, a_szText),
      TextOr(DB_ID_PRINTERWRITESEQUENCEMESSAGE3, a_iId, a_szText),
      TextOr(DB_ID_PRINTERWRITESEQUENCEMESSAGE4, a_iId, a_szText),
      TextOr(DB_ID_PRINTERWRITESEQUENCEMESSAGE5, a_iId, a_szText),
      TextOr(DB_ID_PRINTERWRITESEQUENCEMESSAGE6, a_iId, a_szText),
      blIa ? TextOr(DB_ID_IMAGEADDRESS_A, a_iId, a_szText) : nullptr,
      blIa ? TextOr(DB_ID_IMAGEADDRESS_B, a_iId, a_szText) : nullptr,
      blIa ? TextOr(DB_ID_IMAGEADDRESS_C, a_iId, a_szText) : nullptr,
      blIa ? TextOr(DB_ID_IMAGEADDRESS_D, a_iId, a_szText) : nullptr);
}

bool DbRulePrintFieldDecided(EOSSTS* a_peossts) {
  *a_peossts = DB_STS_SUCCESS;
  // These two tests come before the printing test, so they accept even on a model that cannot
  // print, and nothing is logged for it.
  if (DbRulePrintSkip() || DbRuleLoading()) return true;
  if (DbRulePrintingSupported()) return false;
  *a_peossts = DB_STS_MALFORMED;
  return true;
}

EOSSTS DbRulePrintIndexCheck(int a_iValue, const char* a_szLog) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase || DbRulePrintSkip() || DbRuleLoading()) return DB_STS_SUCCESS;
  if (!pdatabase->IsPhysicalPrintingEnabled() && !pdatabase->IsDigitalPrintingEnabled()) return DB_STS_SUCCESS;
  CDbDatum* pDigits = DbRulePresent(DB_ID_PRINTERINDEXDIGITS, DB_BIN_MACHINE);
  if (!pDigits) return DB_STS_SUCCESS;
  // A negative value counts as its unsigned 32-bit form.
  char sz[16];
  snprintf(sz, sizeof sz, "%u", (unsigned)a_iValue);
  // The limit is inclusive: with 3 digits allowed, 999 passes and 1000 is refused. A value of -1
  // is written as 4294967295, ten characters, and needs a limit of at least 10.
  if ((long)strlen(sz) <= (long)pDigits->GetCurrentLongNoCallback()) return DB_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "%s", a_szLog);
  pdatabase->SetLastPrinterError("E_EXCEEDSMAXIMUMDIGITS");
  return DB_STS_REFUSED;
}

bool DbRulePrintEnumDefault(CDbEnum* a_p, int a_iLast, const char* a_szKey) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // A missing database ends like a missing enumeration: undefined access and false.
  if (!pdatabase || !pdatabase->ConfigEnumGetFirst(a_szKey, DB_CONFIGTARGET_COMMON)) {
    a_p->SetAccess(DB_ACCESS_UNDEFINED);
    return false;
  }
  pdatabase->BuildOrderedListFromDbConfig(a_p, 1, a_iLast, a_szKey, DB_CONFIGTARGET_COMMON);
  return true;
}
