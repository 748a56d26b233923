// dev_creportmeter.h: CReportMeter, the handler of <reportmeter>: the usage meters, stored
// as device values (forced, with database state 1 held so that the setting
// callbacks send nothing back). The context is the CDatabase. No state.
#pragma once

#include "os_cosxml.h"

class CReportMeter {
 public:
  CReportMeter();
  ~CReportMeter();
  CReportMeter(const CReportMeter&) = delete;
  CReportMeter& operator=(const CReportMeter&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportmeter(OsXmlCallback* a_p);
  // Setting 166 (METERFIRSTSCAN) := content as a device value when exactly 23
  // characters long; otherwise "Invalid meterfirstscan detected..." and nothing; 0.
  long EnterReportmeterMeterfirstscan(OsXmlCallback* a_p);
  // Setting METERLAMPFRONT := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMeterlampfront(OsXmlCallback* a_p);
  // Setting METERLAMPREAR := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMeterlamprear(OsXmlCallback* a_p);
  // Setting METERPAGECOUNT := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMeterpagecount(OsXmlCallback* a_p);
  // Setting METERPOWER := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMeterpower(OsXmlCallback* a_p);
  // Setting METERREAREXIT := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMeterrearexit(OsXmlCallback* a_p);
  // Setting METERTRANSPORT := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMetertransport(OsXmlCallback* a_p);
  // Setting METERTRAY := the number as a device value (forced) when the model has it; 0.
  long EnterReportmeterMetertray(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeter(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMeterfirstscan(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMeterlampfront(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMeterlamprear(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMeterpagecount(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMeterpower(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMeterrearexit(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMetertransport(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportMeter_EnterReportmeterMetertray(OsXmlCallback* a_p);
};
