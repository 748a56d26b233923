// dev_creportcartridgedetected.h: CReportCartridgeDetected, the handler of
// <reportcartridgedetected>: where the imprinter cartridges sit, as the
// current list of setting 42 (CARTRIDGEDETECTED): the positions reported,
// each once, in report order, or "none" alone. The context is the CDatabase.
// No state.
#pragma once

#include "os_cosxml.h"

class CReportCartridgeDetected {
 public:
  CReportCartridgeDetected();
  ~CReportCartridgeDetected();
  CReportCartridgeDetected(const CReportCartridgeDetected&) = delete;
  CReportCartridgeDetected& operator=(const CReportCartridgeDetected&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportcartridgedetectedPrinter(OsXmlCallback* a_p);
  // Empties the list; 1 with "hdbdatum is NULL: DB_ID_CARTRIDGEDETECTED" when
  // the model lacks the setting.
  long EnterReportcartridgedetected(OsXmlCallback* a_p);
  // Adds the position the word names; 1 with "pdblookupenum is NULL %d" for
  // a word the setting does not know, or when the setting is missing.
  long EnterReportcartridgedetectedPrinterValue(OsXmlCallback* a_p);
  // Puts "none" into a list left empty; 1 when that cannot be done.
  long ExitReportcartridgedetected(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportCartridgeDetected_EnterReportcartridgedetectedPrinter(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCartridgeDetected_EnterReportcartridgedetected(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCartridgeDetected_EnterReportcartridgedetectedPrinterValue(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCartridgeDetected_ExitReportcartridgedetected(OsXmlCallback* a_p);
};
