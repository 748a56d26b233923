// dev_creportversionuser.cpp: the component versions of the answering side.
#include "dev_creportversionuser.h"

#include "dev_reporthandler.h"

#define DPSOURCE "dp_creportversionuser.cpp"

CReportVersionUser::CReportVersionUser() = default;
CReportVersionUser::~CReportVersionUser() = default;

long CReportVersionUser::EnterReportversionuser(OsXmlCallback*) { return 0; }
long CReportVersionUser::ExitReportversionuser(OsXmlCallback*) { return 0; }

long CReportVersionUser::EnterReportversionuserVersiondevicemanager(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevStoreVersion(pdatabase, DEV_VERSION_DEVICEMANAGER, DevReportContent(a_p));
  return 0;
}

long CReportVersionUser::EnterReportversionuserVersionfirmware(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevStoreVersion(pdatabase, DEV_VERSION_FIRMWARE, DevReportContent(a_p));
  return 0;
}

long CReportVersionUser::EnterReportversionuserVersionfirmwaretcm(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevStoreVersion(pdatabase, DEV_VERSION_FIRMWARETCM, DevReportContent(a_p));
  return 0;
}

long CReportVersionUser::EnterReportversionuserVersiontapir(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevStoreVersion(pdatabase, DEV_VERSION_TAPIR, DevReportContent(a_p));
  return 0;
}

long CReportVersionUser::EnterReportversionuserVersiondevice(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevStoreVersion(pdatabase, DEV_VERSION_DEVICE, DevReportContent(a_p));
  return 0;
}

long CReportVersionUser::EnterReportversionuserVersionui(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (pdatabase) DevStoreVersion(pdatabase, DEV_VERSION_UI, DevReportContent(a_p));
  return 0;
}

DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuser)
DEV_REPORT_FORWARDER(CReportVersionUser, ExitReportversionuser)
DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuserVersiondevicemanager)
DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuserVersionfirmware)
DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuserVersionfirmwaretcm)
DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuserVersiontapir)
DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuserVersiondevice)
DEV_REPORT_FORWARDER(CReportVersionUser, EnterReportversionuserVersionui)
