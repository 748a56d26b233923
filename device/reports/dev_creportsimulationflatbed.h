// dev_creportsimulationflatbed.h: CReportSimulationFlatbed, the handler of
// <reportsimulationflatbed>: accepted, no effect. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTSIMULATIONFLATBED_CHILDREN(X) X(Id, "id", ACCEPTED, 0, nullptr)

class CReportSimulationFlatbed {
 public:
  CReportSimulationFlatbed();
  ~CReportSimulationFlatbed();
  CReportSimulationFlatbed(const CReportSimulationFlatbed&) = delete;
  CReportSimulationFlatbed& operator=(const CReportSimulationFlatbed&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportSimulationFlatbed, EnterReportsimulationflatbed)
  DEV_REPORT_DECLARE_HANDLER(CReportSimulationFlatbed, ExitReportsimulationflatbed)
  // EnterReportsimulationflatbed<Suffix> and its forwarder: 0, nothing changed.
#define DEV_REPORTSIMULATIONFLATBED_DECLARE(...) \
  DEV_REPORT_DECLARE_CHILD(CReportSimulationFlatbed, EnterReportsimulationflatbed, __VA_ARGS__)
  DEV_REPORTSIMULATIONFLATBED_CHILDREN(DEV_REPORTSIMULATIONFLATBED_DECLARE)
#undef DEV_REPORTSIMULATIONFLATBED_DECLARE
};
