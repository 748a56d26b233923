// dev_creportdiagnostic.h: CReportDiagnostic, the handler of <reportdiagnostic>: what a diagnostic
// run reports. Its file elements write the DeviceLog of the request; its
// state and time elements write the CDatabase; each takes the context as its
// own kind and skips the element (logged) when it is the other.
//
// State: the text of the last <diagnostictype> (the lexicon of a diagnostic
// setting), kept from one reply to the next.
#pragma once

#include "os_cosxml.h"

class CReportDiagnostic {
 public:
  CReportDiagnostic();
  ~CReportDiagnostic();
  CReportDiagnostic(const CReportDiagnostic&) = delete;
  CReportDiagnostic& operator=(const CReportDiagnostic&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportdiagnostic(OsXmlCallback* a_p);
  long ExitReportdiagnostic(OsXmlCallback* a_p);
  long EnterReportdiagnosticDatafileDataoffset(OsXmlCallback* a_p);
  // The record's file path := content (512 bytes), data size 0; 0.
  long EnterReportdiagnosticFilename(OsXmlCallback* a_p);
  // The record's file path := content (512 bytes); 0.
  long EnterReportdiagnosticDatafileFilename(OsXmlCallback* a_p);
  // The record's data size := the number; 0.
  long EnterReportdiagnosticDatafileDatasize(OsXmlCallback* a_p);
  // The diagnostic type := content (512 bytes); 0.
  long EnterReportdiagnosticDiagnostictype(OsXmlCallback* a_p);
  // Sets the setting the diagnostic type names to the reported word's value
  // (validated, as a device value), unless its current word is "cycle"; 1 with
  // a log line when the type, the setting, its current value or the word is
  // unknown.
  long EnterReportdiagnosticDiagnosticvalue(OsXmlCallback* a_p);
  // Configuration number "diagruntimeout" := content; 0.
  long EnterReportdiagnosticDiagruntimeout(OsXmlCallback* a_p);
  // Configuration number "diagendtime" := content; 0.
  long EnterReportdiagnosticDiagendtime(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnostic(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_ExitReportdiagnostic(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDatafileDataoffset(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticFilename(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDatafileFilename(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDatafileDatasize(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDiagnostictype(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDiagnosticvalue(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDiagruntimeout(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportDiagnostic_EnterReportdiagnosticDiagendtime(OsXmlCallback* a_p);

 private:
  char m_szDiagnosticType[512];
};
