// dev_creportocpbutton.h: CReportOcpButton, the handler of <reportocpbutton>: the operator-panel
// button pressed, as configuration number "ocpbutton". The context is the
// CDatabase. No state.
#pragma once

#include "dev_reporthandler.h"

class CReportOcpButton {
 public:
  CReportOcpButton();
  ~CReportOcpButton();
  CReportOcpButton(const CReportOcpButton&) = delete;
  CReportOcpButton& operator=(const CReportOcpButton&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportOcpButton, EnterReportOcpButton)
  DEV_REPORT_DECLARE_HANDLER(CReportOcpButton, ExitReportOcpButton)
  // Configuration number "ocpbutton" := content; 0.
  DEV_REPORT_DECLARE_HANDLER(CReportOcpButton, EnterReportOcpButtonOcpButton)
};
