// dev_creportocpbutton.cpp: the operator-panel button pressed.
#include "dev_creportocpbutton.h"

#include "dev_reporthandler.h"

CReportOcpButton::CReportOcpButton() = default;
CReportOcpButton::~CReportOcpButton() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportOcpButton, EnterReportOcpButton)
DEV_REPORT_DEFINE_ACCEPT(CReportOcpButton, ExitReportOcpButton)

long CReportOcpButton::EnterReportOcpButtonOcpButton(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "ocpbutton", "dp_creportocpbutton.cpp");
  return 0;
}

DEV_REPORT_FORWARDER(CReportOcpButton, EnterReportOcpButtonOcpButton)
