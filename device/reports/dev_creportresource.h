// dev_creportresource.h: CReportResource, the handler of <reportresource>: where the files of
// an optional flatbed live, as configuration entries; "modeldirectoryflatbed"
// existing is the sign that a flatbed is in use. The context is the CDatabase.
// No state.
#pragma once

#include "dev_reporthandler.h"

class CReportResource {
 public:
  CReportResource();
  ~CReportResource();
  CReportResource(const CReportResource&) = delete;
  CReportResource& operator=(const CReportResource&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportResource, EnterReportresource)
  DEV_REPORT_DECLARE_HANDLER(CReportResource, ExitReportresource)
  // Configuration "modeldirectoryflatbed" := content; 0.
  DEV_REPORT_DECLARE_HANDLER(CReportResource, EnterReportresourceFlatbed)
  // Configuration "devicetypeflatbed" := content; 0.
  DEV_REPORT_DECLARE_HANDLER(CReportResource, EnterReportresourceResourceDevicetype)
  // Configuration "devicefilenameflatbed" := content; 0.
  DEV_REPORT_DECLARE_HANDLER(CReportResource, EnterReportresourceResourceDevicefilename)
};
