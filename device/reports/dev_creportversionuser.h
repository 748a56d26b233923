// dev_creportversionuser.h: CReportVersionUser, the handler of <reportversionuser>: the versions of
// the device's components (device manager, firmware, TCM firmware, the
// image-processing component, the device library) for the answering side,
// and the UI's (not per side), for the database's version store. The context
// is the CDatabase. No state.
#pragma once

#include "dev_reportstore.h"
#include "dev_versionstore.h"

// The children in template order: each stores its content as the version of
// its slot; rows as dev_reportstore.h describes.
#define DEV_REPORTVERSIONUSER_CHILDREN(X)                                                               \
  X(Versiondevicemanager, "versiondevicemanager", VERSION, DEV_VERSION_DEVICEMANAGER, nullptr)       \
  X(Versionfirmware, "versionfirmware", VERSION, DEV_VERSION_FIRMWARE, nullptr)                      \
  X(Versionfirmwaretcm, "versionfirmwaretcm", VERSION, DEV_VERSION_FIRMWARETCM, nullptr)             \
  X(Versiontapir, "versiontapir", VERSION, DEV_VERSION_TAPIR, nullptr)                               \
  X(Versiondevice, "versiondevice", VERSION, DEV_VERSION_DEVICE, nullptr)                            \
  X(Versionui, "versionui", VERSION, DEV_VERSION_UI, nullptr)

class CReportVersionUser {
 public:
  CReportVersionUser();
  ~CReportVersionUser();
  CReportVersionUser(const CReportVersionUser&) = delete;
  CReportVersionUser& operator=(const CReportVersionUser&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportVersionUser, EnterReportversionuser)
  DEV_REPORT_DECLARE_HANDLER(CReportVersionUser, ExitReportversionuser)
  // EnterReportversionuser<Suffix> and its forwarder: the version of the
  // row's slot := content; 0.
#define DEV_REPORTVERSIONUSER_DECLARE(...) \
  DEV_REPORT_DECLARE_CHILD(CReportVersionUser, EnterReportversionuser, __VA_ARGS__)
  DEV_REPORTVERSIONUSER_CHILDREN(DEV_REPORTVERSIONUSER_DECLARE)
#undef DEV_REPORTVERSIONUSER_DECLARE
};
