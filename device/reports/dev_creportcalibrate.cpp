// dev_creportcalibrate.cpp: <reportcalibrate>, accepted without effect.
#include "dev_creportcalibrate.h"

#include "dev_reporthandler.h"

CReportCalibrate::CReportCalibrate() = default;
CReportCalibrate::~CReportCalibrate() = default;

long CReportCalibrate::EnterReportcalibrate(OsXmlCallback*) { return 0; }
long CReportCalibrate::ExitReportcalibrate(OsXmlCallback*) { return 0; }
long CReportCalibrate::EnterReportcalibrateCalibrationtimeout(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CReportCalibrate, EnterReportcalibrate)
DEV_REPORT_FORWARDER(CReportCalibrate, ExitReportcalibrate)
DEV_REPORT_FORWARDER(CReportCalibrate, EnterReportcalibrateCalibrationtimeout)
