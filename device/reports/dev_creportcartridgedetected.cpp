// dev_creportcartridgedetected.cpp: the imprinter cartridge positions.
#include "dev_creportcartridgedetected.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"

// Rebuilds the list of cartridge positions over several callbacks: entering the element empties
// it, each printer value appends a position, and leaving it supplies "none" if the list is still
// empty. The handlers share nothing but the list held in the database, so they depend on running
// in that order. Without a database they return 0; without the setting they return 1.
#define DPSOURCE "dp_creportcartridgedetected.cpp"

namespace {

CDbDatum* FindSetting(CDatabase* a_pdatabase) {
  CDbDatum* pdbdatum = a_pdatabase->Find(DB_ID_CARTRIDGEDETECTED);
  if (!pdbdatum) OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "hdbdatum is NULL: DB_ID_CARTRIDGEDETECTED");
  return pdbdatum;
}

// Adds the value of a position word to the end of the list (once).
bool AddPosition(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, const char* a_szWord) {
  // The word is resolved through the setting's own lookup table; without a table the search is
  // skipped, and either failure leaves the list as it was.
  DbLookup2* pdblookup2 = a_pdatabase->LookupEdbid(DB_ID_CARTRIDGEDETECTED);
  DbLookup2Enum* pdblookupenum = pdblookup2 ? a_pdatabase->LookupLexiconEnum(pdblookup2, a_szWord) : nullptr;
  if (!pdblookupenum) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ERROR, "pdblookupenum is NULL %d", a_pdatabase->GetCurrentLongNoCallback(a_pdbdatum));
    return false;
  }
  a_pdatabase->EnumAddItem(a_pdbdatum, (int)pdblookupenum->u32Value);
  return true;
}

}  // namespace

CReportCartridgeDetected::CReportCartridgeDetected() = default;
CReportCartridgeDetected::~CReportCartridgeDetected() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportCartridgeDetected, EnterReportcartridgedetectedPrinter)

long CReportCartridgeDetected::EnterReportcartridgedetected(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  CDbDatum* pdbdatum = FindSetting(pdatabase);
  if (!pdbdatum) return 1;
  // Positions from an earlier report would otherwise stay in the list, and the count taken on exit
  // would then keep "none" out.
  pdatabase->EnumDeleteAllItems(pdbdatum);
  return 0;
}

long CReportCartridgeDetected::EnterReportcartridgedetectedPrinterValue(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  CDbDatum* pdbdatum = FindSetting(pdatabase);
  // The null test must come first, since AddPosition passes the setting on unchecked.
  return pdbdatum && AddPosition(pdatabase, pdbdatum, DevReportContent(a_p)) ? 0 : 1;
}

long CReportCartridgeDetected::ExitReportcartridgedetected(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  CDbDatum* pdbdatum = FindSetting(pdatabase);
  if (!pdbdatum) return 1;
  // With one position added the count is 1 and the list stays; with no values, or only unknown
  // words, it is 0 and "none" goes in.
  if (pdatabase->EnumGetItemCount(pdbdatum) != 0) return 0;
  return AddPosition(pdatabase, pdbdatum, "none") ? 0 : 1;
}

DEV_REPORT_FORWARDER(CReportCartridgeDetected, EnterReportcartridgedetected)
DEV_REPORT_FORWARDER(CReportCartridgeDetected, EnterReportcartridgedetectedPrinterValue)
DEV_REPORT_FORWARDER(CReportCartridgeDetected, ExitReportcartridgedetected)

#undef DPSOURCE
