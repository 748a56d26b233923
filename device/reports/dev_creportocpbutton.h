// dev_creportocpbutton.h: CReportOcpButton, the handler of <reportocpbutton>: the operator-panel
// button pressed, as configuration number "ocpbutton". The context is the
// CDatabase. No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_REPORTOCPBUTTON_CHILDREN(X) X(OcpButton, "ocpbutton", CONFIGNUMBER, 0, nullptr)

class CReportOcpButton {
 public:
  CReportOcpButton();
  ~CReportOcpButton();
  CReportOcpButton(const CReportOcpButton&) = delete;
  CReportOcpButton& operator=(const CReportOcpButton&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportOcpButton, EnterReportOcpButton)
  DEV_REPORT_DECLARE_HANDLER(CReportOcpButton, ExitReportOcpButton)
  // EnterReportOcpButtonOcpButton and its forwarder: configuration number
  // "ocpbutton" := content; 0.
#define DEV_REPORTOCPBUTTON_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportOcpButton, EnterReportOcpButton, __VA_ARGS__)
  DEV_REPORTOCPBUTTON_CHILDREN(DEV_REPORTOCPBUTTON_DECLARE)
#undef DEV_REPORTOCPBUTTON_DECLARE
};
