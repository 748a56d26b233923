// dev_creportrange.h: CReportRange, the handler of <reportrange>: accepted; no setting,
// list or range changes, whatever it holds. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTRANGE_CHILDREN(X) \
  X(Id, "id", ACCEPTED, 0, nullptr) \
  X(Rangemin, "rangemin", ACCEPTED, 0, nullptr) \
  X(Rangemax, "rangemax", ACCEPTED, 0, nullptr) \
  X(Rangestep, "rangestep", ACCEPTED, 0, nullptr)

class CReportRange {
 public:
  CReportRange();
  ~CReportRange();
  CReportRange(const CReportRange&) = delete;
  CReportRange& operator=(const CReportRange&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportRange, EnterReportrange)
  DEV_REPORT_DECLARE_HANDLER(CReportRange, ExitReportrange)
  // EnterReportrange<Suffix> and its forwarder: 0, nothing changed.
#define DEV_REPORTRANGE_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportRange, EnterReportrange, __VA_ARGS__)
  DEV_REPORTRANGE_CHILDREN(DEV_REPORTRANGE_DECLARE)
#undef DEV_REPORTRANGE_DECLARE
};
