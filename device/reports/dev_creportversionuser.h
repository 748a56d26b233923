// dev_creportversionuser.h: CReportVersionUser, the handler of <reportversionuser>: the versions of
// the device's components (device manager, firmware, TCM firmware, the
// image-processing component, the device library) for the answering side,
// and the UI's, for the database's version store. The context is the
// CDatabase. No state.
#pragma once

#include "os_cosxml.h"
#include "dev_versionstore.h"

class CReportVersionUser {
 public:
  CReportVersionUser();
  ~CReportVersionUser();
  CReportVersionUser(const CReportVersionUser&) = delete;
  CReportVersionUser& operator=(const CReportVersionUser&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportversionuser(OsXmlCallback* a_p);
  long ExitReportversionuser(OsXmlCallback* a_p);
  // The answering side's device-manager version := content; 0.
  long EnterReportversionuserVersiondevicemanager(OsXmlCallback* a_p);
  // The answering side's firmware version := content; 0.
  long EnterReportversionuserVersionfirmware(OsXmlCallback* a_p);
  // The answering side's TCM firmware version := content; 0.
  long EnterReportversionuserVersionfirmwaretcm(OsXmlCallback* a_p);
  // The answering side's image-processing component version := content; 0.
  long EnterReportversionuserVersiontapir(OsXmlCallback* a_p);
  // The answering side's device library version := content; 0.
  long EnterReportversionuserVersiondevice(OsXmlCallback* a_p);
  // The UI version := content (not per side); 0.
  long EnterReportversionuserVersionui(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuser(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_ExitReportversionuser(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuserVersiondevicemanager(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuserVersionfirmware(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuserVersionfirmwaretcm(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuserVersiontapir(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuserVersiondevice(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportVersionUser_EnterReportversionuserVersionui(OsXmlCallback* a_p);
};
