// dev_creportcalibrate.h: CReportCalibrate, the handler of <reportcalibrate>: accepted,
// no effect. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTCALIBRATE_CHILDREN(X) \
  X(Calibrationtimeout, "calibrationtimeout", ACCEPTED, 0, nullptr)

class CReportCalibrate {
 public:
  CReportCalibrate();
  ~CReportCalibrate();
  CReportCalibrate(const CReportCalibrate&) = delete;
  CReportCalibrate& operator=(const CReportCalibrate&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportCalibrate, EnterReportcalibrate)
  DEV_REPORT_DECLARE_HANDLER(CReportCalibrate, ExitReportcalibrate)
  // EnterReportcalibrate<Suffix> and its forwarder: 0, nothing changed.
#define DEV_REPORTCALIBRATE_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportCalibrate, EnterReportcalibrate, __VA_ARGS__)
  DEV_REPORTCALIBRATE_CHILDREN(DEV_REPORTCALIBRATE_DECLARE)
#undef DEV_REPORTCALIBRATE_DECLARE
};
