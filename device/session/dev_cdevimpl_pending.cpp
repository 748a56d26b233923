// dev_cdevimpl_pending.cpp: the operations that the connection reports call
// but that belong to the scan thread, which is not part of this library yet.
// Each logs and answers a failure.
#include "dev_cdevimpl.h"
#include "os_coslog.h"

bool CDevImpl::ScanIsScanning() { return false; }

EDEVSTS CDevImpl::ScanRequestStop(EDEVSTOPACTION a_edevstopaction) {
  OSLOG(OS_LOG_ERROR, "ScanRequestStop(%d) not available...", (int)a_edevstopaction);
  return DEV_STS_FAIL;
}
