// dev_cdev_session.cpp: the facade's session begin, inquiry report and
// device resource: each forwards to CDevImpl.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"

// Relays the session, the device resource and the on-line notices to the CDevImpl. The session
// begin is the one call that adds something: it supplies false and a null pointer for two further
// parameters that the facade does not offer its callers.
EDEVSTS CDev::SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage) {
  DEV_FORWARD(DEV_STS_FAIL, SessionBegin(a_pfnmessage, false, nullptr));
}

const char* CDev::GetReportInquiry() { DEV_FORWARD("", GetReportInquiry()); }

EDEVSTS CDev::ResourceBegin(bool a_blFlag) { DEV_FORWARD(DEV_STS_FAIL, ResourceBegin(a_blFlag)); }

EDEVSTS CDev::ResourceEnd() { DEV_FORWARD(DEV_STS_FAIL, ResourceEnd()); }

// DEV_STS_FAIL comes from here only when there is no CDevImpl; the success without a device front
// is decided behind the call.
EDEVSTS CDev::ResourceLock() { DEV_FORWARD(DEV_STS_FAIL, ResourceLock()); }

void CDev::ResourceUnlock() { DEV_FORWARD(, ResourceUnlock()); }

void CDev::ResourceRemainLocked(bool a_blFlag) { DEV_FORWARD(, ResourceRemainLocked(a_blFlag)); }

void CDev::SessionBounce() { DEV_FORWARD(, SessionBounce()); }

void CDev::NotifyDeviceStatusDeviceOnline(bool a_blOnline) {
  DEV_FORWARD(, NotifyDeviceStatusDeviceOnline(a_blOnline));
}

void CDev::NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline) {
  DEV_FORWARD(, NotifyDeviceStatusDeviceOnline(a_edbidfirmware, a_blOnline));
}
