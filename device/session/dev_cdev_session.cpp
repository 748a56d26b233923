// dev_cdev_session.cpp: the facade's session begin, inquiry report and
// device resource: each forwards to CDevImpl.
#include "dev_cdev.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"

#define DEV_FORWARD_SESSION(a_fallback, a_call)     \
  do {                                              \
    if (!m_pdevimpl) {                              \
      OSLOG(OS_LOG_ASSERT, "m_pdevimpl is null..."); \
      return a_fallback;                            \
    }                                               \
    return m_pdevimpl->a_call;                      \
  } while (0)

EDEVSTS CDev::SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage) {
  DEV_FORWARD_SESSION(DEV_STS_FAIL, SessionBegin(a_pfnmessage, false, nullptr));
}

const char* CDev::GetReportInquiry() { DEV_FORWARD_SESSION("", GetReportInquiry()); }

EDEVSTS CDev::ResourceBegin(bool a_blFlag) { DEV_FORWARD_SESSION(DEV_STS_FAIL, ResourceBegin(a_blFlag)); }

void CDev::ResourceEnd() { DEV_FORWARD_SESSION(, ResourceEnd()); }

EDEVSTS CDev::ResourceLock() { DEV_FORWARD_SESSION(DEV_STS_FAIL, ResourceLock()); }

void CDev::ResourceUnlock() { DEV_FORWARD_SESSION(, ResourceUnlock()); }

void CDev::ResourceRemainLocked(bool a_blFlag) { DEV_FORWARD_SESSION(, ResourceRemainLocked(a_blFlag)); }

void CDev::SessionBounce() { DEV_FORWARD_SESSION(, SessionBounce()); }

void CDev::NotifyDeviceStatusDeviceOnline(bool a_blOnline) {
  DEV_FORWARD_SESSION(, NotifyDeviceStatusDeviceOnline(a_blOnline));
}

void CDev::NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline) {
  DEV_FORWARD_SESSION(, NotifyDeviceStatusDeviceOnline(a_edbidfirmware, a_blOnline));
}
