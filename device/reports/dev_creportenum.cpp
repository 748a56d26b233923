// dev_creportenum.cpp: <reportenum>, accepted without effect.
#include "dev_creportenum.h"

#include "dev_reporthandler.h"

CReportEnum::CReportEnum() = default;
CReportEnum::~CReportEnum() = default;

long CReportEnum::EnterReportenum(OsXmlCallback*) { return 0; }
long CReportEnum::ExitReportenum(OsXmlCallback*) { return 0; }
long CReportEnum::EnterReportenumId(OsXmlCallback*) { return 0; }
long CReportEnum::EnterReportenumValue(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CReportEnum, EnterReportenum)
DEV_REPORT_FORWARDER(CReportEnum, ExitReportenum)
DEV_REPORT_FORWARDER(CReportEnum, EnterReportenumId)
DEV_REPORT_FORWARDER(CReportEnum, EnterReportenumValue)
