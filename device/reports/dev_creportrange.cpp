// dev_creportrange.cpp: <reportrange>, accepted without effect.
#include "dev_creportrange.h"

#include "dev_reporthandler.h"

CReportRange::CReportRange() = default;
CReportRange::~CReportRange() = default;

long CReportRange::EnterReportrange(OsXmlCallback*) { return 0; }
long CReportRange::ExitReportrange(OsXmlCallback*) { return 0; }
long CReportRange::EnterReportrangeId(OsXmlCallback*) { return 0; }
long CReportRange::EnterReportrangeRangemin(OsXmlCallback*) { return 0; }
long CReportRange::EnterReportrangeRangemax(OsXmlCallback*) { return 0; }
long CReportRange::EnterReportrangeRangestep(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CReportRange, EnterReportrange)
DEV_REPORT_FORWARDER(CReportRange, ExitReportrange)
DEV_REPORT_FORWARDER(CReportRange, EnterReportrangeId)
DEV_REPORT_FORWARDER(CReportRange, EnterReportrangeRangemin)
DEV_REPORT_FORWARDER(CReportRange, EnterReportrangeRangemax)
DEV_REPORT_FORWARDER(CReportRange, EnterReportrangeRangestep)
