// dev_cdev_logs.cpp: the facade's device logs and end-of-life reset.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"

// Hands log reading, log clearing and the scanner reset to the CDevImpl; the record is passed on
// by pointer, so what is filled in lands directly in the caller's object.
EDEVSTS CDev::GetVersionInfo(DeviceLog* a_pdevicelog, bool a_blWriteFile) {
  DEV_FORWARD(DEV_STS_FAIL, GetVersionInfo(a_pdevicelog, a_blWriteFile));
}

EDEVSTS CDev::GetLog(DeviceLog* a_pdevicelog, bool a_blWriteFile) {
  DEV_FORWARD(DEV_STS_FAIL, GetLog(a_pdevicelog, a_blWriteFile));
}

EDEVSTS CDev::ClearLog(const char* a_szName) { DEV_FORWARD(DEV_STS_FAIL, ClearLog(a_szName)); }

EDEVSTS CDev::ResetScanner() { DEV_FORWARD(DEV_STS_FAIL, ResetScanner()); }
