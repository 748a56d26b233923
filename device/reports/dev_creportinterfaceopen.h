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

#include "os_cosxml.h"

struct DbDeviceSimulation;

class CReportInterfaceOpen {
 public:
  CReportInterfaceOpen();
  ~CReportInterfaceOpen();
  CReportInterfaceOpen(const CReportInterfaceOpen&) = delete;
  CReportInterfaceOpen& operator=(const CReportInterfaceOpen&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long ExitReportinterfaceopen(OsXmlCallback* a_p);
  // Takes the database's offered record and sets the counts to 0.
  long EnterReportinterfaceopen(OsXmlCallback* a_p);
  // The simulation mode := content (64 bytes).
  long EnterReportinterfaceopenSimulateSimulation(OsXmlCallback* a_p);
  // Adds a model name, unless it equals (ignoring case) a flatbed name
  // already in the record or the integrated flatbed name.
  long EnterReportinterfaceopenSimulateSimmodel(OsXmlCallback* a_p);
  // Adds a flatbed name.
  long EnterReportinterfaceopenSimulateSimflatbed(OsXmlCallback* a_p);
  // The integrated flatbed name := content.
  long EnterReportinterfaceopenSimulateSimflatbedIntegrated(OsXmlCallback* a_p);
  // The id of the flag entry at the flag count := content.
  long EnterReportinterfaceopenSimulateSimflagId(OsXmlCallback* a_p);
  // The value of the flag entry at the flag count := content.
  long EnterReportinterfaceopenSimulateSimflagValue(OsXmlCallback* a_p);
  // The text of the flag entry at the flag count := content.
  long EnterReportinterfaceopenSimulateSimflagText(OsXmlCallback* a_p);
  // Counts the flag entry.
  long ExitReportinterfaceopenSimulateSimflag(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportInterfaceOpen_ExitReportinterfaceopen(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopen(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimulation(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimmodel(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimflatbed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimflatbedIntegrated(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimflagId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimflagValue(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_EnterReportinterfaceopenSimulateSimflagText(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportInterfaceOpen_ExitReportinterfaceopenSimulateSimflag(OsXmlCallback* a_p);

 private:
  DbDeviceSimulation* m_pdbdevicesimulation;
  int m_iModels;
  int m_iFlatbeds;
  int m_iFlags;
};
