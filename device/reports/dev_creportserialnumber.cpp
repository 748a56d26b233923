// dev_creportserialnumber.cpp: the scanner's serial number.
#include "dev_creportserialnumber.h"

#include "dev_reporthandler.h"

#define DPSOURCE "dp_creportserialnumber.cpp"

CReportSerialNumber::CReportSerialNumber() = default;
CReportSerialNumber::~CReportSerialNumber() = default;

long CReportSerialNumber::EnterReportserialnumber(OsXmlCallback*) { return 0; }

long CReportSerialNumber::EnterReportserialnumberSerialnumber(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevReportSerialNumber(pdatabase, DevReportContent(a_p), DPSOURCE);
  return 0;
}

DEV_REPORT_FORWARDER(CReportSerialNumber, EnterReportserialnumber)
DEV_REPORT_FORWARDER(CReportSerialNumber, EnterReportserialnumberSerialnumber)
