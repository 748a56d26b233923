// dev_creportcalibrateend.cpp: the results of a magnification test.
#include "dev_creportcalibrateend.h"

#include "dev_reporthandler.h"

CReportCalibrateEnd::CReportCalibrateEnd() = default;
CReportCalibrateEnd::~CReportCalibrateEnd() = default;

long CReportCalibrateEnd::EnterReportcalibrateend(OsXmlCallback*) { return 0; }
long CReportCalibrateEnd::ExitReportcalibrateend(OsXmlCallback*) { return 0; }

long CReportCalibrateEnd::EnterReportcalibrateendMagnificationtestresultfront(OsXmlCallback* a_p) {
  DevReportConfigText(a_p, "magnificationtestresultfront", "dp_creportcalibrateend.cpp");
  return 0;
}

long CReportCalibrateEnd::EnterReportcalibrateendMagnificationtestresultrear(OsXmlCallback* a_p) {
  DevReportConfigText(a_p, "magnificationtestresultrear", "dp_creportcalibrateend.cpp");
  return 0;
}

DEV_REPORT_FORWARDER(CReportCalibrateEnd, EnterReportcalibrateend)
DEV_REPORT_FORWARDER(CReportCalibrateEnd, ExitReportcalibrateend)
DEV_REPORT_FORWARDER(CReportCalibrateEnd, EnterReportcalibrateendMagnificationtestresultfront)
DEV_REPORT_FORWARDER(CReportCalibrateEnd, EnterReportcalibrateendMagnificationtestresultrear)
