// dev_creportsimulationflatbed.cpp: <reportsimulationflatbed>, accepted without effect.
#include "dev_creportsimulationflatbed.h"

// Enter, exit and the single id row all expand into handlers that return 0 and change nothing, so
// the element can appear in a reply without the id or anything else in it being stored.
#define DPSOURCE "dp_creportsimulationflatbed.cpp"

CReportSimulationFlatbed::CReportSimulationFlatbed() = default;
CReportSimulationFlatbed::~CReportSimulationFlatbed() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportSimulationFlatbed, EnterReportsimulationflatbed)
DEV_REPORT_DEFINE_ACCEPT(CReportSimulationFlatbed, ExitReportsimulationflatbed)

#define DEV_REPORTSIMULATIONFLATBED_DEFINE(...) \
  DEV_REPORT_DEFINE_CHILD(CReportSimulationFlatbed, EnterReportsimulationflatbed, __VA_ARGS__)
DEV_REPORTSIMULATIONFLATBED_CHILDREN(DEV_REPORTSIMULATIONFLATBED_DEFINE)
#undef DEV_REPORTSIMULATIONFLATBED_DEFINE

#undef DPSOURCE
