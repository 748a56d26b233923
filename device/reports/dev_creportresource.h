// dev_creportresource.h: CReportResource, the handler of <reportresource>: where the files of
// an optional flatbed live, as configuration entries; "modeldirectoryflatbed"
// existing is the sign that a flatbed is in use. The context is the CDatabase.
// No state.
#pragma once

#include "os_cosxml.h"

class CReportResource {
 public:
  CReportResource();
  ~CReportResource();
  CReportResource(const CReportResource&) = delete;
  CReportResource& operator=(const CReportResource&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportresource(OsXmlCallback* a_p);
  long ExitReportresource(OsXmlCallback* a_p);
  // Configuration "modeldirectoryflatbed" := content; 0.
  long EnterReportresourceFlatbed(OsXmlCallback* a_p);
  // Configuration "devicetypeflatbed" := content; 0.
  long EnterReportresourceResourceDevicetype(OsXmlCallback* a_p);
  // Configuration "devicefilenameflatbed" := content; 0.
  long EnterReportresourceResourceDevicefilename(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportResource_EnterReportresource(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportResource_ExitReportresource(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportResource_EnterReportresourceFlatbed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportResource_EnterReportresourceResourceDevicetype(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportResource_EnterReportresourceResourceDevicefilename(OsXmlCallback* a_p);
};
