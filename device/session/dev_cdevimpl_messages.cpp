// dev_cdevimpl_messages.cpp: device messages: the message procedure that
// turns device progress into dialogs of the UI program, and the relay of
// pending messages between the device library and image processing.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_cdevtapir.h"
#include "os_coslog.h"

void CDevImpl::MessageProc(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue,
                           EDEVBUTTONS a_edevbuttons) {
  if (m_p->pfnmessage) m_p->pfnmessage(a_edevdlg, a_edevmsg, a_szText, a_iValue, a_edevbuttons);
}

PFNDEVMESSAGEPROC CDevImpl::GetDeviceMessageProc() { return m_p->pfnmessage; }

// Whether the side a_edbidfirmware has image processing to relay with.
bool CDevImpl::MessageRelayHasSide(EDBID_FIRMWARE a_edbidfirmware) {
  CDevTapir* pdevtapir = m_p->pdevtapir;
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF) {
    if (pdevtapir && pdevtapir->HaveAdf()) return true;
    OSLOG(OS_LOG_DEBUG, "Skip message relay - no adf tapir");
    return false;
  }
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED) {
    if (!m_p->pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return false;
    if (pdevtapir && pdevtapir->HaveFlatbed()) return true;
    OSLOG(OS_LOG_DEBUG, "Skip message relay - no flatbed tapir");
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "Skip message relay");
  return false;
}

// Rounds of the relay before it gives up: two sides that keep answering each
// other would otherwise hold the caller for ever.
constexpr int DEV_MESSAGERELAYROUNDS = 32;

// Each side is asked until it has nothing more to say and the other side
// has left it nothing: the device library's messages go to image processing
// through its slot, and image processing's back through the other.
void CDevImpl::MessageRelay(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p->pdevdevice || !MessageRelayHasSide(a_edbidfirmware)) return;
  CDatabase* pdatabase = m_p->pdatabase;
  auto IsEmpty = [pdatabase](bool a_blDevice) {
    const char* sz = pdatabase->GetData(a_blDevice);
    return !sz || !sz[0];
  };
  EDEVSTS edevstsDevice = DEV_STS_SUCCESS;
  long lTapir = DEV_STS_SUCCESS;
  for (int iRound = 1;; iRound++) {
    if (edevstsDevice == DEV_STS_SUCCESS || !IsEmpty(true)) {
      edevstsDevice = m_p->pdevdevice->MessageRelay(a_edbidfirmware, pdatabase->GetData(true));
      pdatabase->SetData(nullptr, true);
      if (edevstsDevice == DEV_STS_SUCCESS && IsEmpty(false)) edevstsDevice = DEV_STS_ENDOFMESSAGES;
    }
    if (lTapir == DEV_STS_SUCCESS || !IsEmpty(false)) {
      lTapir = m_p->pdevtapir->MessageRelay(a_edbidfirmware, pdatabase->GetData(false));
      pdatabase->SetData(nullptr, false);
      if (lTapir == DEV_STS_SUCCESS && IsEmpty(true)) lTapir = DEV_STS_ENDOFMESSAGES;
    }
    if (IsEmpty(true) && IsEmpty(false) && edevstsDevice != DEV_STS_SUCCESS && lTapir != DEV_STS_SUCCESS) return;
    if (iRound == DEV_MESSAGERELAYROUNDS) {
      OSLOG(OS_LOG_ERROR, "Message relay stopped after %d rounds...", iRound);
      pdatabase->SetData(nullptr, true);
      pdatabase->SetData(nullptr, false);
      return;
    }
  }
}
