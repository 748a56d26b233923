// dev_creportsimulationflatbed.h: CReportSimulationFlatbed, the handler of
// <reportsimulationflatbed>: accepted, no effect. No state.
#pragma once

#include "os_cosxml.h"

class CReportSimulationFlatbed {
 public:
  CReportSimulationFlatbed();
  ~CReportSimulationFlatbed();
  CReportSimulationFlatbed(const CReportSimulationFlatbed&) = delete;
  CReportSimulationFlatbed& operator=(const CReportSimulationFlatbed&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportsimulationflatbed(OsXmlCallback* a_p);
  long ExitReportsimulationflatbed(OsXmlCallback* a_p);
  long EnterReportsimulationflatbedId(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportSimulationFlatbed_EnterReportsimulationflatbed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportSimulationFlatbed_ExitReportsimulationflatbed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportSimulationFlatbed_EnterReportsimulationflatbedId(OsXmlCallback* a_p);
};
