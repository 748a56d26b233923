// dev_cdevimpl_pending.cpp: the operations that the connection reports call
// but that belong to the driver events and the scan thread, which are not
// part of this library yet. Each logs and answers a failure.
#include "dev_cdevimpl.h"
#include "os_coslog.h"

EDEVSTS CDevImpl::SetDriverEvent(EDEVEVENT a_edevevent, const char* a_szText) {
  OSLOG(OS_LOG_ERROR, "SetDriverEvent(%d) not available...<%s>", (int)a_edevevent, a_szText ? a_szText : "");
  return DEV_STS_FAIL;
}

void CDevImpl::PnpChange(const char* a_szText) {
  OSLOG(OS_LOG_ERROR, "PnpChange not available...<%s>", a_szText ? a_szText : "");
}

bool CDevImpl::ScanIsScanning() { return false; }

EDEVSTS CDevImpl::ScanRequestStop(EDEVSTOPACTION a_edevstopaction) {
  OSLOG(OS_LOG_ERROR, "ScanRequestStop(%d) not available...", (int)a_edevstopaction);
  return DEV_STS_FAIL;
}
