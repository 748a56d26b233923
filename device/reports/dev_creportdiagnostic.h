// dev_creportdiagnostic.h: CReportDiagnostic, the handler of <reportdiagnostic>: what a diagnostic
// run reports. Its file elements write the DeviceLog of the request; its
// state and time elements write the CDatabase; each takes the context as its
// own kind and skips the element (logged) when it is the other.
//
// State: the text of the last <diagnostictype> (the lexicon of a diagnostic
// setting), kept from one reply to the next.
#pragma once

#include "dev_reportstore.h"

// The plain children in template order, rows as dev_reportstore.h describes:
// Diagendtime, Diagruntimeout: the configuration number named as the element
// := content. Filename: the record's file path := content (512 bytes), data
// size 0. (<diagnostictype> and <diagnosticvalue> follow, hand-written.)
#define DEV_REPORTDIAGNOSTIC_CHILDREN(X)                        \
  X(Diagendtime, "diagendtime", CONFIGNUMBER, 0, nullptr)       \
  X(Diagruntimeout, "diagruntimeout", CONFIGNUMBER, 0, nullptr) \
  X(Filename, "filename", LOGFILE, 0, nullptr)
// The children of <datafile>: the record's file path := content (512 bytes),
// its data size := the number; the offset accepted.
#define DEV_REPORTDIAGNOSTIC_DATAFILE_CHILDREN(X)             \
  X(DatafileFilename, "filename", LOGFILEPATH, 0, nullptr) \
  DEV_REPORT_DATAFILE_SIZE_CHILDREN(X)

class CReportDiagnostic {
 public:
  CReportDiagnostic();
  ~CReportDiagnostic();
  CReportDiagnostic(const CReportDiagnostic&) = delete;
  CReportDiagnostic& operator=(const CReportDiagnostic&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportDiagnostic, EnterReportdiagnostic)
  DEV_REPORT_DECLARE_HANDLER(CReportDiagnostic, ExitReportdiagnostic)
  // EnterReportdiagnostic<Suffix> of each row and its forwarder: stores as
  // the row says; 0.
#define DEV_REPORTDIAGNOSTIC_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportDiagnostic, EnterReportdiagnostic, __VA_ARGS__)
  DEV_REPORTDIAGNOSTIC_CHILDREN(DEV_REPORTDIAGNOSTIC_DECLARE)
  DEV_REPORTDIAGNOSTIC_DATAFILE_CHILDREN(DEV_REPORTDIAGNOSTIC_DECLARE)
#undef DEV_REPORTDIAGNOSTIC_DECLARE
  // The diagnostic type := content (512 bytes); 0.
  DEV_REPORT_DECLARE_HANDLER(CReportDiagnostic, EnterReportdiagnosticDiagnostictype)
  // Sets the setting the diagnostic type names to the reported word's value
  // (validated, as a device value), unless its current word is "cycle"; 1 with
  // a log line when the type, the setting, its current value or the word is
  // unknown.
  DEV_REPORT_DECLARE_HANDLER(CReportDiagnostic, EnterReportdiagnosticDiagnosticvalue)

 private:
  char m_szDiagnosticType[512];
};
