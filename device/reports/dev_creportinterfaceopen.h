// dev_creportinterfaceopen.h: CReportInterfaceOpen, the handler of <reportinterfaceopen>: the
// simulation choices a simulated device offers, written into the database's
// offered device simulation record (db_devicesimulation.h). The context is the
// CDatabase.
//
// State: the record of the report being parsed and its model, flatbed and
// flag counts, started by each <reportinterfaceopen>. The record is not
// cleared: entries beyond the new counts stay from an earlier report. Every
// copy is bounded by its field (a text that does not fit leaves the field as
// it was, logged, and still counts); entries beyond a list's capacity are
// dropped with a log line. Every handler returns 0.
#pragma once

#include "dev_reporthandler.h"

struct DbDeviceSimulation;

class CReportInterfaceOpen {
 public:
  CReportInterfaceOpen();
  ~CReportInterfaceOpen();
  CReportInterfaceOpen(const CReportInterfaceOpen&) = delete;
  CReportInterfaceOpen& operator=(const CReportInterfaceOpen&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, ExitReportinterfaceopen)
  // Takes the database's offered record and sets the counts to 0.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopen)
  // The simulation mode := content (64 bytes).
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimulation)
  // Adds a model name, unless it equals (ignoring case) a flatbed name
  // already in the record or the integrated flatbed name.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimmodel)
  // Adds a flatbed name.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflatbed)
  // The integrated flatbed name := content.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflatbedIntegrated)
  // The id of the flag entry at the flag count := content.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflagId)
  // The value of the flag entry at the flag count := content.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflagValue)
  // The text of the flag entry at the flag count := content.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflagText)
  // Counts the flag entry.
  DEV_REPORT_DECLARE_HANDLER(CReportInterfaceOpen, ExitReportinterfaceopenSimulateSimflag)

 private:
  DbDeviceSimulation* m_pdbdevicesimulation;
  int m_iModels;
  int m_iFlatbeds;
  int m_iFlags;
};
