// dev_creportsimulationflatbed.cpp: <reportsimulationflatbed>, accepted without effect.
#include "dev_creportsimulationflatbed.h"

#include "dev_reporthandler.h"

CReportSimulationFlatbed::CReportSimulationFlatbed() = default;
CReportSimulationFlatbed::~CReportSimulationFlatbed() = default;

long CReportSimulationFlatbed::EnterReportsimulationflatbed(OsXmlCallback*) { return 0; }
long CReportSimulationFlatbed::ExitReportsimulationflatbed(OsXmlCallback*) { return 0; }
long CReportSimulationFlatbed::EnterReportsimulationflatbedId(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CReportSimulationFlatbed, EnterReportsimulationflatbed)
DEV_REPORT_FORWARDER(CReportSimulationFlatbed, ExitReportsimulationflatbed)
DEV_REPORT_FORWARDER(CReportSimulationFlatbed, EnterReportsimulationflatbedId)
