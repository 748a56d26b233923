// dev_cdev_calibrate.cpp: the facade's calibration and diagnostic operations.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"

// Passes calibration and diagnostic requests to the CDevImpl with their arguments unchanged and
// returns its answer as it came, so no calibration or diagnostic state is held at this level.
EDEVSTS CDev::CalibrateBegin() { DEV_FORWARD(DEV_STS_FAIL, CalibrateBegin()); }
EDEVSTS CDev::CalibrateRun() { DEV_FORWARD(DEV_STS_FAIL, CalibrateRun()); }
EDEVSTS CDev::CalibrateEnd() { DEV_FORWARD(DEV_STS_FAIL, CalibrateEnd()); }
EDEVSTS CDev::CalibrateReset() { DEV_FORWARD(DEV_STS_FAIL, CalibrateReset()); }
EDEVSTS CDev::GetCalibrateStatus() { DEV_FORWARD(DEV_STS_FAIL, GetCalibrateStatus()); }
// The empty first macro argument makes the fallback a plain return, which a void member needs.
void CDev::SetCalibrateStatus(EDEVSTS a_edevsts) { DEV_FORWARD(, SetCalibrateStatus(a_edevsts)); }
EDEVSTS CDev::DiagnosticBegin(bool a_blService) { DEV_FORWARD(DEV_STS_FAIL, DiagnosticBegin(a_blService)); }
EDEVSTS CDev::DiagnosticEnd() { DEV_FORWARD(DEV_STS_FAIL, DiagnosticEnd()); }
EDEVSTS CDev::DiagnosticRun(const char* a_szType, const char* a_szValue) {
  DEV_FORWARD(DEV_STS_FAIL, DiagnosticRun(a_szType, a_szValue));
}
// Answers DEV_STS_SUCCESS even without a CDevImpl, leaving the record untouched, so success alone
// does not prove that input states were read.
EDEVSTS CDev::DiagnosticGetInputResult(DeviceLog* a_pdevicelog) {
  DEV_FORWARD(DEV_STS_SUCCESS, DiagnosticGetInputResult(a_pdevicelog));
}
