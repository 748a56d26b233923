// dev_creportcalibrate.h: CReportCalibrate, the handler of <reportcalibrate>: accepted,
// no effect. No state.
#pragma once

#include "os_cosxml.h"

class CReportCalibrate {
 public:
  CReportCalibrate();
  ~CReportCalibrate();
  CReportCalibrate(const CReportCalibrate&) = delete;
  CReportCalibrate& operator=(const CReportCalibrate&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterReportcalibrate(OsXmlCallback* a_p);
  long ExitReportcalibrate(OsXmlCallback* a_p);
  long EnterReportcalibrateCalibrationtimeout(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportCalibrate_EnterReportcalibrate(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCalibrate_ExitReportcalibrate(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportCalibrate_EnterReportcalibrateCalibrationtimeout(OsXmlCallback* a_p);
};
