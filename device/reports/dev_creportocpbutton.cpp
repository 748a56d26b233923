// dev_creportocpbutton.cpp: the operator-panel button pressed.
#include "dev_creportocpbutton.h"

#include "dev_reporthandler.h"

CReportOcpButton::CReportOcpButton() = default;
CReportOcpButton::~CReportOcpButton() = default;

long CReportOcpButton::EnterReportOcpButton(OsXmlCallback*) { return 0; }
long CReportOcpButton::ExitReportOcpButton(OsXmlCallback*) { return 0; }

long CReportOcpButton::EnterReportOcpButtonOcpButton(OsXmlCallback* a_p) {
  DevReportConfigNumber(a_p, "ocpbutton", "dp_creportocpbutton.cpp");
  return 0;
}

DEV_REPORT_FORWARDER(CReportOcpButton, EnterReportOcpButton)
DEV_REPORT_FORWARDER(CReportOcpButton, ExitReportOcpButton)
DEV_REPORT_FORWARDER(CReportOcpButton, EnterReportOcpButtonOcpButton)
