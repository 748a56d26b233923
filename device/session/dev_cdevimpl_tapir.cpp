// dev_cdevimpl_tapir.cpp: the image-processing side of opening and closing
// the interface: the component of each loaded device library's side, a
// scanner side that fails taking the device libraries with it, a flatbed
// side that fails only its flatbed.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_cdevtapir.h"
#include "os_coslog.h"

// Loads and opens the component of one side: 0, or the failing status after
// the side's component is unloaded again (a_iLevel: how the failure is logged).
static long OpenSide(CDevTapir* a_pdevtapir, EDBID_FIRMWARE a_edbidfirmware, int a_iLevel) {
  long lStatus = a_pdevtapir->Load(a_edbidfirmware);
  if (lStatus != 0) {
    OSLOG(a_iLevel, "Failed to load library %d...", (int)lStatus);
    return lStatus;
  }
  lStatus = a_pdevtapir->InterfaceOpen(a_edbidfirmware);
  if (lStatus != 0) {
    OSLOG(a_iLevel, "Failed to open interface %d...", (int)lStatus);
    a_pdevtapir->Unload(a_edbidfirmware);
  }
  return lStatus;
}

EDEVSTS CDevImpl::TapirInterfaceOpen() {
  CDevTapir* pdevtapir = m_p->pdevtapir;
  CDevDevice* pdevdevice = m_p->pdevdevice;
  pdevtapir->CheckForTapirInterfaceOpen();
  EDBID_FIRMWARE edbidfirmware = pdevdevice->GetFirmware();
  if (edbidfirmware == DB_ID_FIRMWARE_ENUM_NONE) {
    OSLOG(OS_LOG_DEBUG, "Skip loading tapir");
    return DEV_STS_SUCCESS;
  }
  EDBID_FIRMWARE edbidfirmwareFirst =
      edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH ? DB_ID_FIRMWARE_ENUM_ADF : edbidfirmware;
  long lStatus = OpenSide(pdevtapir, edbidfirmwareFirst, OS_LOG_ERROR);
  if (lStatus != 0) {
    pdevdevice->Unload(edbidfirmware, m_p->pdevdata);
    return (EDEVSTS)lStatus;
  }
  if (edbidfirmware != DB_ID_FIRMWARE_ENUM_BOTH ||
      !m_p->pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON))
    return DEV_STS_SUCCESS;
  if (OpenSide(pdevtapir, DB_ID_FIRMWARE_ENUM_FLATBED, OS_LOG_DEBUG) != 0)
    pdevdevice->Unload(DB_ID_FIRMWARE_ENUM_FLATBED, m_p->pdevdata);
  return DEV_STS_SUCCESS;
}

void CDevImpl::TapirInterfaceClose() {
  if (m_p->pdevtapir) m_p->pdevtapir->Unload(DB_ID_FIRMWARE_ENUM_BOTH);
}
