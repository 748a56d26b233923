// dev_creportresource.cpp: the flatbed's configuration entries.
#include "dev_creportresource.h"

#include "dev_reporthandler.h"

// Copies three texts of the reply into configuration entries, one handler per entry, each
// independent of the others and of their order. The handlers return 0 whatever DevReportConfigText
// does, so a text that could not be stored is not reported to the caller through the return value.
CReportResource::CReportResource() = default;
CReportResource::~CReportResource() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportResource, EnterReportresource)
DEV_REPORT_DEFINE_ACCEPT(CReportResource, ExitReportresource)

long CReportResource::EnterReportresourceFlatbed(OsXmlCallback* a_p) {
  DevReportConfigText(a_p, "modeldirectoryflatbed", "dp_creportresource.cpp");
  return 0;
}

long CReportResource::EnterReportresourceResourceDevicetype(OsXmlCallback* a_p) {
  DevReportConfigText(a_p, "devicetypeflatbed", "dp_creportresource.cpp");
  return 0;
}

long CReportResource::EnterReportresourceResourceDevicefilename(OsXmlCallback* a_p) {
  DevReportConfigText(a_p, "devicefilenameflatbed", "dp_creportresource.cpp");
  return 0;
}

DEV_REPORT_FORWARDER(CReportResource, EnterReportresourceFlatbed)
DEV_REPORT_FORWARDER(CReportResource, EnterReportresourceResourceDevicetype)
DEV_REPORT_FORWARDER(CReportResource, EnterReportresourceResourceDevicefilename)
