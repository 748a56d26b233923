// dev_creportlampstatus.h: CReportLampStatus, the handler of <reportlampstatus>: the lamp
// warm-up time as configuration number "lampwarmuptime". The context is the
// CDatabase. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTLAMPSTATUS_CHILDREN(X) \
  X(Lampwarmuptime, "lampwarmuptime", CONFIGNUMBER, 0, nullptr)

class CReportLampStatus {
 public:
  CReportLampStatus();
  ~CReportLampStatus();
  CReportLampStatus(const CReportLampStatus&) = delete;
  CReportLampStatus& operator=(const CReportLampStatus&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportLampStatus, EnterReportlampstatus)
  DEV_REPORT_DECLARE_HANDLER(CReportLampStatus, ExitReportlampstatus)
  // EnterReportlampstatusLampwarmuptime and its forwarder: configuration
  // number "lampwarmuptime" := content; 0.
#define DEV_REPORTLAMPSTATUS_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportLampStatus, EnterReportlampstatus, __VA_ARGS__)
  DEV_REPORTLAMPSTATUS_CHILDREN(DEV_REPORTLAMPSTATUS_DECLARE)
#undef DEV_REPORTLAMPSTATUS_DECLARE
};
