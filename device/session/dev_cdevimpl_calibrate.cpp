// dev_cdevimpl_calibrate.cpp: calibration and diagnostics of CDevImpl,
// forwarded to the CDevCalibrate it owns.
#include "dev_calibrate.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"

// Hands each calibration and diagnostic call on to the CDevCalibrate object and returns its answer
// unchanged; without that object nothing is sent and the macro's first argument is the answer.
// Both paths return, so a statement placed after the macro in a method would not run.
#define DEV_CALIBRATE_FORWARD(fail, call) \
  do {                                    \
    if (!m_p->pdevcalibrate) return fail; \
    return m_p->pdevcalibrate->call;      \
  } while (0)

EDEVSTS CDevImpl::CalibrateBegin() { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, CalibrateBegin()); }
EDEVSTS CDevImpl::CalibrateRun() { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, CalibrateRun()); }
EDEVSTS CDevImpl::CalibrateEnd() { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, CalibrateEnd()); }
EDEVSTS CDevImpl::CalibrateReset() { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, CalibrateReset()); }
EDEVSTS CDevImpl::GetCalibrateStatus() { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, GetCalibrateStatus()); }
// The empty first argument turns the early exit into a plain return, as this method has no status
// to give.
void CDevImpl::SetCalibrateStatus(EDEVSTS a_edevsts) { DEV_CALIBRATE_FORWARD(, SetCalibrateStatus(a_edevsts)); }
EDEVSTS CDevImpl::DiagnosticBegin(bool a_blService) { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, DiagnosticBegin(a_blService)); }
EDEVSTS CDevImpl::DiagnosticEnd() { DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, DiagnosticEnd()); }
EDEVSTS CDevImpl::DiagnosticRun(const char* a_szType, const char* a_szValue) {
  DEV_CALIBRATE_FORWARD(DEV_STS_FAIL, DiagnosticRun(a_szType, a_szValue));
}
EDEVSTS CDevImpl::DiagnosticGetInputResult(DeviceLog* a_pdevicelog) {
  // Answers success without the calibration object; a_pdevicelog is then left as the caller passed
  // it.
  DEV_CALIBRATE_FORWARD(DEV_STS_SUCCESS, DiagnosticGetInputResult(a_pdevicelog));
}

#undef DEV_CALIBRATE_FORWARD
