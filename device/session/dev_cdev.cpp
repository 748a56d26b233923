// dev_cdev.cpp: the device facade: every operation forwards to CDevImpl.
#include "dev_cdev.h"

#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"
#include "os_cosmem.h"

// Makes the CDevImpl that the methods below hand their calls to, and passes this object along so
// that the implementation knows its facade. A constructor returns no status, so a failed
// construction shows only later: each DEV_FORWARD names first the answer to give without an
// implementation (DEV_STS_FAIL, 0, false, a fixed text or nothing) and then the call to make.
CDev::CDev(CDatabase* a_pdatabase, CDriver* a_pdriver, PFNDEVCALLBACK a_pfnAdfToFlatbed,
           CDevData* a_pdevdataBorrowed, CDevData** a_ppdevdata)
    : m_pdevimpl(OSMEMNEW(CDevImpl, a_pdatabase, this, a_pdriver, a_pfnAdfToFlatbed, a_pdevdataBorrowed,
                          a_ppdevdata)) {
  // A CDevImpl without its state block refuses everything: treat it as absent.
  if (m_pdevimpl && !m_pdevimpl->IsValid()) OSMEMDELETE(m_pdevimpl);
}

// Only the implementation is deleted here; this class does not delete the database and driver it
// was given.
CDev::~CDev() { OSMEMDELETE(m_pdevimpl); }

// The facade goes along once more, so callers pass only the driver kind.
EDEVSTS CDev::InterfaceOpen(EDEVDRIVER a_edevdriver) { DEV_FORWARD(DEV_STS_FAIL, InterfaceOpen(a_edevdriver, this)); }

// The empty first argument is for void methods: without an implementation the call simply does
// nothing.
void CDev::InterfaceClose() { DEV_FORWARD(, InterfaceClose()); }

EDEVSTS CDev::GetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId) {
  DEV_FORWARD(DEV_STS_FAIL, GetConfig(a_edbidfirmware, a_iId));
}

EDEVSTS CDev::RegisterCallback(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, PFNDEVCALLBACK a_pfn,
                               void* a_pvUser) {
  DEV_FORWARD(DEV_STS_FAIL, RegisterCallback(a_edbidfirmware, a_szName, a_pfn, a_pvUser));
}

// False is also what a missing implementation gives, so the result alone cannot tell the two
// apart.
bool CDev::SetUpdateMeters(bool a_blUpdate) { DEV_FORWARD(false, SetUpdateMeters(a_blUpdate)); }

int CDev::GetDeviceStatus() { DEV_FORWARD(0, GetDeviceStatus()); }

void CDev::ApplyDeviceStatus() { DEV_FORWARD(, ApplyDeviceStatus()); }

EDEVSTS CDev::GetDeviceStatusCallback() { DEV_FORWARD(DEV_STS_FAIL, GetDeviceStatusCallback()); }

void CDev::SetDeviceStatusCallback(EDEVSTS a_edevsts) { DEV_FORWARD(, SetDeviceStatusCallback(a_edevsts)); }

void CDev::SetLastErrorText(const char* a_szText) { DEV_FORWARD(, SetLastErrorText(a_szText)); }

// The fallback is a readable text and not a null pointer, so a caller can log it even when
// construction failed.
const char* CDev::GetLastErrorText() { DEV_FORWARD("null impl", GetLastErrorText()); }

EDEVSTS CDev::SetDriverEvent(EDEVEVENT a_edevevent, const char* a_szText) {
  DEV_FORWARD(DEV_STS_FAIL, SetDriverEvent(a_edevevent, a_szText));
}

void CDev::PnpChange(const char* a_szText) { DEV_FORWARD(, PnpChange(a_szText)); }

bool CDev::ScanIsScanning() { DEV_FORWARD(false, ScanIsScanning()); }

// Goes to the implementation's ScanGetOutputImageCount; the names differ, so a rename on either
// side must keep this pairing.
int CDev::GetOutputImageCount() { DEV_FORWARD(0, ScanGetOutputImageCount()); }

EDEVSTS CDev::ScanRequestStop(EDEVSTOPACTION a_edevstopaction) {
  DEV_FORWARD(DEV_STS_FAIL, ScanRequestStop(a_edevstopaction));
}

// ---- Driver events, status words ------------------------------------------------------

EDEVSTS CDev::GetDriverEvent(COsXmlTask* a_posxmltask) { DEV_FORWARD(DEV_STS_FAIL, GetDriverEvent(a_posxmltask)); }

const char* CDev::GetDriverEventName() { DEV_FORWARD("", GetDriverEventName()); }

// The function and its user pointer travel together unchanged. On DEV_STS_FAIL from a missing
// implementation nothing was registered, and the callback will not come.
EDEVSTS CDev::RegisterFirstImageCallback(PFNDEVCALLBACK a_pfn, void* a_pvUser) {
  DEV_FORWARD(DEV_STS_FAIL, ScanRegisterFirstImageCallback(a_pfn, a_pvUser));
}

EDEVSTS CDev::RegisterPnpchangeProc(PFNDEVCALLBACK a_pfn, void* a_pvUser) {
  DEV_FORWARD(DEV_STS_FAIL, RegisterPnpchangeProc(a_pfn, a_pvUser));
}

// Unlike GetLastErrorText, the fallback here is an empty text, so nothing odd appears where a
// status text is displayed.
const char* CDev::GetLexiconStatus(EDEVSTS a_edevsts) { DEV_FORWARD("", GetLexiconStatus(a_edevsts)); }

void CDev::SkipSendingEvent(bool a_blSkip) { DEV_FORWARD(, SkipSendingEvent(a_blSkip)); }

void CDev::AllowNotifyImageAvailable(bool a_blAllow) { DEV_FORWARD(, AllowNotifyImageAvailable(a_blAllow)); }

// ---- Device messages and small device operations ------------------------------------------

void CDev::MessageProc(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue,
                       EDEVBUTTONS a_edevbuttons) {
  // The text is not const and is passed on without a copy, so it must be a buffer the
  // implementation may write to, not a literal.
  DEV_FORWARD(, MessageProc(a_edevdlg, a_edevmsg, a_szText, a_iValue, a_edevbuttons));
}

// The facade keeps no record of the download's steps; calling begin, run and end in order is up to
// the caller.
EDEVSTS CDev::DownloadBegin(const char* a_szFile, unsigned int a_u32Size) {
  DEV_FORWARD(DEV_STS_FAIL, DownloadBegin(a_szFile, a_u32Size));
}

EDEVSTS CDev::DownloadRun() { DEV_FORWARD(DEV_STS_FAIL, DownloadRun()); }

EDEVSTS CDev::DownloadEnd() { DEV_FORWARD(DEV_STS_FAIL, DownloadEnd()); }

EDEVSTS CDev::SendMeterCommand(EDBID_FIRMWARE a_edbidfirmware, EDEVCMDTYPE a_edevcmdtype, int a_iId,
                               const char* a_szDeviceType) {
  DEV_FORWARD(DEV_STS_FAIL, SendMeterCommand(a_edbidfirmware, a_edevcmdtype, a_iId, a_szDeviceType));
}

EDEVSTS CDev::SetConsumableMeter(const char* a_szText) { DEV_FORWARD(DEV_STS_FAIL, SetConsumableMeter(a_szText)); }

EDEVSTS CDev::ResetConsumableMeter(const char* a_szText) {
  DEV_FORWARD(DEV_STS_FAIL, ResetConsumableMeter(a_szText));
}

// Without an implementation a_pszOut is not written, so check the status before using the pointer.
EDEVSTS CDev::GetConsumableMeters(char** a_pszOut) { DEV_FORWARD(DEV_STS_FAIL, GetConsumableMeters(a_pszOut)); }

EDEVSTS CDev::SetOcpButtons(const char* a_szText) { DEV_FORWARD(DEV_STS_FAIL, SetOcpButtons(a_szText)); }

EDEVSTS CDev::GetCartridgeDetected() { DEV_FORWARD(DEV_STS_FAIL, GetCartridgeDetected()); }

// The text is neither checked nor copied here; a null goes straight through to the implementation.
EDEVSTS CDev::Appinput(const char* a_szText) { DEV_FORWARD(DEV_STS_FAIL, Appinput(a_szText)); }
