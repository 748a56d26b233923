// db_id_indexingformat.cpp: the rules of INDEXINGFORMAT.
#include "db_id_indexingformat.h"

#include <cstring>

#include "db_rules.h"
#include "db_rules_ia.h"
#include "os_coslog.h"

namespace {

// Moves the indexing format to image addressing when another setting calls for it. FixCurrent
// takes the changed setting from DbRuleModified and sorts it by id into number settings, text
// settings or the print string, each with its own test for whether the change counts. Once the
// format is image addressing these rules no longer touch it, so they lead into that format but not
// out of it.
constexpr int IMAGEADDRESS = DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS;

// The settings whose changed value puts image addressing in play.
bool LongTrigger(int a_iId) {
  // The range tests rely on the numeric order of the ids: an id inserted between two bounds
  // becomes a trigger as well.
  return (a_iId >= DB_ID_BATCHCOUNT && a_iId <= DB_ID_BATCHSTARTFUNCTION) || a_iId == DB_ID_CHECKDIGIT ||
         a_iId == DB_ID_IMAGEADDRESSTEMPLATES || (a_iId >= DB_ID_LEVELTOFOLLOW1 && a_iId <= DB_ID_LEVELTOFOLLOW3) ||
         (a_iId >= DB_ID_PATCHCODEDETECTIONENABLED && a_iId <= DB_ID_PATCHTRANSFER) ||
         a_iId == DB_ID_PRINTERIMAGEADDRESSFORMAT || a_iId == DB_ID_PRINTERIMAGEADDRESSLEVEL;
}
bool TextTrigger(int a_iId) {
  return a_iId == DB_ID_IMAGEADDRESS || (a_iId >= DB_ID_IMAGEADDRESS_A && a_iId <= DB_ID_IMAGEADDRESS_D);
}

// The print string while the format is none: 5 for an address field, 1
// (logged) for a counter letter met first, 0 otherwise.
int FromPrintString(const char* a_sz) {
  for (const char* sz = a_sz ? a_sz : ""; *sz; sz++) {
    // Characters outside A to F, lower case included, are skipped and the first letter inside
    // decides: "12-B" gives 5 at the B, while "EA" gives 1 at the E and the A is not looked at.
    if (*sz < 'A' || *sz > 'F') continue;
    if (*sz <= 'D') return IMAGEADDRESS;
    OSLOG(OS_LOG_ERROR,
          "'E' and 'F' are not allowed in Print string for Indexing Format 'None'. Change Indexing Format first, "
          "then the Print string...");
    return 1;
  }
  return 0;
}

}  // namespace

EOSSTS CINDEXINGFORMAT::FixCurrent() {
  DbModified m;
  if (DbRuleLoading() || GetCurrentLongNoCallback() == IMAGEADDRESS || !DbRuleModified(&m)) return DB_STS_SUCCESS;
  CDbDatum* p = m.pdbdatum;
  if (LongTrigger(m.iId)) {
    // Storing the same number again is not a change, so the format stays.
    if (p->GetCurrentLongNoCallback() != p->GetPreviousLong()) SetCurrentLong(IMAGEADDRESS);
  } else if (TextTrigger(m.iId)) {
    CDbDatum* pMachine = CDbDatum::Slot(0, m.iId, DB_BIN_MACHINE);
    const char* szNow = pMachine ? pMachine->GetCurrentStringNoCallback() : nullptr;
    const char* szBefore = pMachine ? pMachine->GetPreviousString() : nullptr;
    if (szNow && szBefore && strcmp(szNow, szBefore)) SetCurrentLong(IMAGEADDRESS);
  } else if (m.iId == DB_ID_PRINTERWRITESEQUENCESTRING &&
             GetCurrentLongNoCallback() == DB_ID_INDEXINGFORMAT_ENUM_NONE) {
    const int i = FromPrintString(p->GetCurrentStringNoCallback());
    // The failure is returned before anything is stored, so the format remains none.
    if (i == 1) return DB_STS_FAIL;
    if (i == IMAGEADDRESS) SetCurrentLong(IMAGEADDRESS);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CINDEXINGFORMAT::FixDefault() { return DbRuleIaFixDefault(this); }
