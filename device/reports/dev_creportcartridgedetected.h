// dev_creportcartridgedetected.h: CReportCartridgeDetected, the handler of
// <reportcartridgedetected>: where the imprinter cartridges sit, as the
// current list of setting 42 (CARTRIDGEDETECTED): the positions reported,
// each once, in report order, or "none" alone. The context is the CDatabase.
// No state.
#pragma once

#include "dev_reporthandler.h"

class CReportCartridgeDetected {
 public:
  CReportCartridgeDetected();
  ~CReportCartridgeDetected();
  CReportCartridgeDetected(const CReportCartridgeDetected&) = delete;
  CReportCartridgeDetected& operator=(const CReportCartridgeDetected&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportCartridgeDetected, EnterReportcartridgedetectedPrinter)
  // Empties the list; 1 with "hdbdatum is NULL: DB_ID_CARTRIDGEDETECTED" when
  // the model lacks the setting.
  DEV_REPORT_DECLARE_HANDLER(CReportCartridgeDetected, EnterReportcartridgedetected)
  // Adds the position the word names; 1 with "pdblookupenum is NULL %d" for
  // a word the setting does not know, or when the setting is missing.
  DEV_REPORT_DECLARE_HANDLER(CReportCartridgeDetected, EnterReportcartridgedetectedPrinterValue)
  // Puts "none" into a list left empty; 1 when that cannot be done.
  DEV_REPORT_DECLARE_HANDLER(CReportCartridgeDetected, ExitReportcartridgedetected)
};
