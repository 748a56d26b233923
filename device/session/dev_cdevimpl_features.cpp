// dev_cdevimpl_features.cpp: the small device operations: firmware download
// brackets, meters, consumables, operator-panel buttons, imprinter
// cartridges and application input. Each is thin over the device
// front and answers the device's own status.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "os_coslog.h"

// ---- Firmware download ----------------------------------------------------------------------

EDEVSTS CDevImpl::DownloadBegin(const char* a_szFile, unsigned int a_u32Size) {
  // Without a device front there is nothing to forward to, so the call fails before the database
  // is asked for the firmware id.
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->DownloadBegin((EDBID_FIRMWARE)m_p->pdatabase->GetFirmware(), a_szFile, a_u32Size);
}

// Puts the device's own download between two messages: one before it starts, one after it has
// returned, which shows the completed or the failed text by the status. Neither message changes
// the result; the caller gets the status of the device.
EDEVSTS CDevImpl::DownloadRun() {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  MessageProc(DEV_DLG_FIRMWAREDOWNLOAD, DEV_MSG_DOWNLOADINGFIRMWARE, nullptr, 0, DEV_BUTTONS_NONE);
  EDEVSTS edevsts = m_p->pdevdevice->DownloadRun((EDBID_FIRMWARE)m_p->pdatabase->GetFirmware());
  MessageProc(DEV_DLG_FIRMWAREDOWNLOAD, edevsts == DEV_STS_SUCCESS ? DEV_MSG_DOWNLOADCOMPLETED : DEV_MSG_DOWNLOADFAILED,
              nullptr, 0, DEV_BUTTONS_NONE);
  return edevsts;
}

EDEVSTS CDevImpl::DownloadEnd() {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->DownloadEnd((EDBID_FIRMWARE)m_p->pdatabase->GetFirmware());
}

// ---- Meters ---------------------------------------------------------------------------------

// The first-scan date is emptied and these counters zeroed; the optional
// ones only where the model has them.
EDEVSTS CDevImpl::ClearMeters() {
  static const struct {
    int iId;
    bool blOptional;
  } s_ameter[] = {{DB_ID_METERPAGECOUNT, false}, {DB_ID_METERLAMPFRONT, false}, {DB_ID_METERLAMPREAR, true},
                  {DB_ID_METERPOWER, true},      {DB_ID_METERTRANSPORT, true},  {DB_ID_METERREAREXIT, true},
                  {DB_ID_METERTRAY, true}};
  CDatabase* pdatabase = m_p->pdatabase;
  // Starts as success and can only turn to failure. A step that fails does not stop the others, so
  // a failed call may still have cleared part of the meters.
  EDEVSTS edevsts = DEV_STS_SUCCESS;
  if (pdatabase->SetCurrentStringFromId(DB_ID_METERFIRSTSCAN, "") != OS_STS_SUCCESS) edevsts = DEV_STS_FAIL;
  for (const auto& meter : s_ameter) {
    // An optional counter the model lacks is skipped and does not count as a failure. The page
    // count and the front lamp are written without this question, so trouble with them does show
    // in the status.
    if (meter.blOptional && !pdatabase->IsIdSupported(meter.iId)) continue;
    if (pdatabase->SetCurrentLongFromId(meter.iId, 0, false) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "ClearMeters: failed to clear %d...", meter.iId);
      edevsts = DEV_STS_FAIL;
    }
  }
  return edevsts;
}

EDEVSTS CDevImpl::SendMeterCommand(EDBID_FIRMWARE a_edbidfirmware, EDEVCMDTYPE a_edevcmdtype, int a_iId,
                                   const char* a_szDeviceType) {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->SendMeterCommand(a_edbidfirmware, a_edevcmdtype, a_iId, a_szDeviceType);
}

// ---- Consumables: only a device on line is asked ----------------------------------------------

EDEVSTS CDevImpl::SetConsumableMeter(const char* a_szText) {
  // The device state is asked only once a device front is known to exist; every state other than
  // on line gives the same plain failure.
  if (!m_p->pdevdevice || GetDeviceStatus() != DEV_DEVICESTATE_ONLINE) return DEV_STS_FAIL;
  return m_p->pdevdevice->SetConsumableMeter(a_szText);
}

EDEVSTS CDevImpl::ResetConsumableMeter(const char* a_szText) {
  if (!m_p->pdevdevice || GetDeviceStatus() != DEV_DEVICESTATE_ONLINE) return DEV_STS_FAIL;
  return m_p->pdevdevice->ResetConsumableMeter(a_szText);
}

EDEVSTS CDevImpl::GetConsumableMeters(char** a_pszOut) {
  // Emptied before the first early return, so that a caller whose device is missing or off line
  // finds null and not an old pointer.
  if (a_pszOut) *a_pszOut = nullptr;
  if (!m_p->pdevdevice || GetDeviceStatus() != DEV_DEVICESTATE_ONLINE) return DEV_STS_FAIL;
  return m_p->pdevdevice->GetConsumableMeters(a_pszOut);
}

// ---- Buttons, cartridges, application input ------------------------------------------------------

EDEVSTS CDevImpl::SetOcpButtons(const char* a_szText) {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  // The button text travels with the firmware id from the database, whereas Appinput hands over
  // its text alone.
  return m_p->pdevdevice->SetOcpButtons((EDBID_FIRMWARE)m_p->pdatabase->GetFirmware(), a_szText);
}

EDEVSTS CDevImpl::GetCartridgeDetected() {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->GetCartridgeDetected();
}

EDEVSTS CDevImpl::Appinput(const char* a_szText) {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->Appinput(a_szText);
}
