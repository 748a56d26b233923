// dev_creportstring.cpp: <reportstring>, accepted without effect.
#include "dev_creportstring.h"

#include "dev_reporthandler.h"

CReportString::CReportString() = default;
CReportString::~CReportString() = default;

long CReportString::EnterReportstring(OsXmlCallback*) { return 0; }
long CReportString::ExitReportstring(OsXmlCallback*) { return 0; }
long CReportString::EnterReportstringId(OsXmlCallback*) { return 0; }
long CReportString::EnterReportstringStringmaxlength(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CReportString, EnterReportstring)
DEV_REPORT_FORWARDER(CReportString, ExitReportstring)
DEV_REPORT_FORWARDER(CReportString, EnterReportstringId)
DEV_REPORT_FORWARDER(CReportString, EnterReportstringStringmaxlength)
