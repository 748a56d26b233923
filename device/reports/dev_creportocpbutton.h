// dev_creportocpbutton.h: CReportOcpButton, the handler of <reportocpbutton>: the operator-panel
// button pressed, as configuration number "ocpbutton". The context is the
// CDatabase. No state.
#pragma once

#include "os_cosxml.h"

class CReportOcpButton {
 public:
  CReportOcpButton();
  ~CReportOcpButton();
  CReportOcpButton(const CReportOcpButton&) = delete;
  CReportOcpButton& operator=(const CReportOcpButton&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportOcpButton(OsXmlCallback* a_p);
  long ExitReportOcpButton(OsXmlCallback* a_p);
  // Configuration number "ocpbutton" := content; 0.
  long EnterReportOcpButtonOcpButton(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportOcpButton_EnterReportOcpButton(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportOcpButton_ExitReportOcpButton(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportOcpButton_EnterReportOcpButtonOcpButton(OsXmlCallback* a_p);
};
