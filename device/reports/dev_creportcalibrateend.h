// dev_creportcalibrateend.h: CReportCalibrateEnd, the handler of <reportcalibrateend>: the
// results of a magnification test, kept as configuration texts. The context
// is the CDatabase. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTCALIBRATEEND_CHILDREN(X) \
  X(Magnificationtestresultfront, "magnificationtestresultfront", CONFIGTEXT, 0, nullptr) \
  X(Magnificationtestresultrear, "magnificationtestresultrear", CONFIGTEXT, 0, nullptr)

class CReportCalibrateEnd {
 public:
  CReportCalibrateEnd();
  ~CReportCalibrateEnd();
  CReportCalibrateEnd(const CReportCalibrateEnd&) = delete;
  CReportCalibrateEnd& operator=(const CReportCalibrateEnd&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportCalibrateEnd, EnterReportcalibrateend)
  DEV_REPORT_DECLARE_HANDLER(CReportCalibrateEnd, ExitReportcalibrateend)
  // EnterReportcalibrateend<Suffix> and its forwarder: the configuration
  // text named as the element := content; 0.
#define DEV_REPORTCALIBRATEEND_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportCalibrateEnd, EnterReportcalibrateend, __VA_ARGS__)
  DEV_REPORTCALIBRATEEND_CHILDREN(DEV_REPORTCALIBRATEEND_DECLARE)
#undef DEV_REPORTCALIBRATEEND_DECLARE
};
