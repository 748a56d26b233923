// dev_creportenum.h: CReportEnum, the handler of <reportenum>: accepted; no setting,
// list or range changes, whatever it holds. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTENUM_CHILDREN(X) \
  X(Id, "id", ACCEPTED, 0, nullptr) \
  X(Value, "value", ACCEPTED, 0, nullptr)

class CReportEnum {
 public:
  CReportEnum();
  ~CReportEnum();
  CReportEnum(const CReportEnum&) = delete;
  CReportEnum& operator=(const CReportEnum&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportEnum, EnterReportenum)
  DEV_REPORT_DECLARE_HANDLER(CReportEnum, ExitReportenum)
  // EnterReportenum<Suffix> and its forwarder: 0, nothing changed.
#define DEV_REPORTENUM_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportEnum, EnterReportenum, __VA_ARGS__)
  DEV_REPORTENUM_CHILDREN(DEV_REPORTENUM_DECLARE)
#undef DEV_REPORTENUM_DECLARE
};
