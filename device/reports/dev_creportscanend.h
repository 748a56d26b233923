// dev_creportscanend.h: CReportScanEnd, the handler of <reportscanend>: the counts of a
// finished scan. The context is the CDatabase. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
// Multifeedcount, Patchcountfront, Patchcountrear: the configuration number
// named as the element := content. Stampcount: setting 265 (STAMPCOUNT) :=
// content, validated, only when the model has it (otherwise nothing, not
// even a log line).
#define DEV_REPORTSCANEND_CHILDREN(X) \
  X(Multifeedcount, "multifeedcount", CONFIGNUMBER, 0, nullptr) \
  X(Patchcountfront, "patchcountfront", CONFIGNUMBER, 0, nullptr) \
  X(Patchcountrear, "patchcountrear", CONFIGNUMBER, 0, nullptr) \
  X(Stampcount, "stampcount", NUMBERIFSUPPORTED, DB_ID_STAMPCOUNT, nullptr)

class CReportScanEnd {
 public:
  CReportScanEnd();
  ~CReportScanEnd();
  CReportScanEnd(const CReportScanEnd&) = delete;
  CReportScanEnd& operator=(const CReportScanEnd&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportScanEnd, EnterReportscanend)
  DEV_REPORT_DECLARE_HANDLER(CReportScanEnd, ExitReportscanend)
  // EnterReportscanend<Suffix> and its forwarder: stores as its row says; 0.
#define DEV_REPORTSCANEND_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportScanEnd, EnterReportscanend, __VA_ARGS__)
  DEV_REPORTSCANEND_CHILDREN(DEV_REPORTSCANEND_DECLARE)
#undef DEV_REPORTSCANEND_DECLARE
};
