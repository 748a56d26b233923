// dev_creportmeter.cpp: the usage meters of the device.
#include "dev_creportmeter.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"

#define DPSOURCE "dp_creportmeter.cpp"

namespace {

long Force(OsXmlCallback* a_p, int a_iId) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevReportForceLong(pdatabase, a_iId, DevReportNumber(DevReportContent(a_p)));
  return 0;
}

}  // namespace

CReportMeter::CReportMeter() = default;
CReportMeter::~CReportMeter() = default;

long CReportMeter::EnterReportmeter(OsXmlCallback*) { return 0; }

long CReportMeter::EnterReportmeterMeterfirstscan(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevReportFirstScanMeter(pdatabase, DevReportContent(a_p), DPSOURCE);
  return 0;
}

long CReportMeter::EnterReportmeterMeterlampfront(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERLAMPFRONT);
}

long CReportMeter::EnterReportmeterMeterlamprear(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERLAMPREAR);
}

long CReportMeter::EnterReportmeterMeterpagecount(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERPAGECOUNT);
}

long CReportMeter::EnterReportmeterMeterpower(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERPOWER);
}

long CReportMeter::EnterReportmeterMeterrearexit(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERREAREXIT);
}

long CReportMeter::EnterReportmeterMetertransport(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERTRANSPORT);
}

long CReportMeter::EnterReportmeterMetertray(OsXmlCallback* a_p) {
  return Force(a_p, DB_ID_METERTRAY);
}

DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeter)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMeterfirstscan)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMeterlampfront)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMeterlamprear)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMeterpagecount)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMeterpower)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMeterrearexit)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMetertransport)
DEV_REPORT_FORWARDER(CReportMeter, EnterReportmeterMetertray)
