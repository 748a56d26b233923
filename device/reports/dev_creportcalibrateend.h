// dev_creportcalibrateend.h: CReportCalibrateEnd, the handler of <reportcalibrateend>: the
// results of a magnification test, kept as configuration texts. The context
// is the CDatabase. No state.
#pragma once

#include "os_cosxml.h"

class CReportCalibrateEnd {
 public:
  CReportCalibrateEnd();
  ~CReportCalibrateEnd();
  CReportCalibrateEnd(const CReportCalibrateEnd&) = delete;
  CReportCalibrateEnd& operator=(const CReportCalibrateEnd&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportcalibrateend(OsXmlCallback* a_p);
  long ExitReportcalibrateend(OsXmlCallback* a_p);
  // Configuration text "magnificationtestresultfront" := content; 0.
  long EnterReportcalibrateendMagnificationtestresultfront(OsXmlCallback* a_p);
  // Configuration text "magnificationtestresultrear" := content; 0.
  long EnterReportcalibrateendMagnificationtestresultrear(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportCalibrateEnd_EnterReportcalibrateend(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCalibrateEnd_ExitReportcalibrateend(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCalibrateEnd_EnterReportcalibrateendMagnificationtestresultfront(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCalibrateEnd_EnterReportcalibrateendMagnificationtestresultrear(OsXmlCallback* a_p);
};
