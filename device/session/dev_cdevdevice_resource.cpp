// dev_cdevdevice_resource.cpp: the device resource, the device library's own
// lock on the scanner. With two libraries both are taken, the scanner's
// first, and given back in the opposite order; a flatbed that refuses leaves
// the scanner as it was before.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice_state.h"
#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxmltask.h"

using A = DevDeviceAccess;

// Sends an empty command to one library and ignores the reply.
static void SendUndo(CDevDevice* a_pdevdevice, COsXmlTask* a_posxmltask, const char* a_szCommand,
                     EDBID_FIRMWARE a_edbidfirmware) {
  if (!a_posxmltask) return;
  A::Begin(a_posxmltask, a_szCommand);
  A::End(a_posxmltask, a_szCommand);
  a_pdevdevice->ScannerEntry(a_edbidfirmware, a_posxmltask);
}

// Sends a built task to the scanner's library, then to the flatbed's (each
// when bound); a flatbed failure is undone on the scanner with a_szUndo.
static EDEVSTS SendBoth(CDevDevice* a_pdevdevice, DevDeviceState* a_p, COsXmlTask* a_posxmltask,
                        const char* a_szUndo) {
  bool blAdf = a_p->apfnscannerentry[1].load() != nullptr;
  if (blAdf) {
    EDEVSTS edevsts = A::SendAndDispatch(a_pdevdevice, DB_ID_FIRMWARE_ENUM_ADF, a_posxmltask, a_p->pdatabase);
    if (edevsts != DEV_STS_SUCCESS) return edevsts;
  }
  if (a_p->apfnscannerentry[2].load()) {
    EDEVSTS edevsts = A::SendAndDispatch(a_pdevdevice, DB_ID_FIRMWARE_ENUM_FLATBED, a_posxmltask, a_p->pdatabase);
    if (edevsts != DEV_STS_SUCCESS) {
      if (blAdf) SendUndo(a_pdevdevice, a_p->posxmltaskGeneral, a_szUndo, DB_ID_FIRMWARE_ENUM_ADF);
      return edevsts;
    }
  }
  return DEV_STS_SUCCESS;
}

// Sends a built task to the flatbed's library, then to the scanner's; replies ignored.
static void SendBothReverse(CDevDevice* a_pdevdevice, DevDeviceState* a_p, COsXmlTask* a_posxmltask) {
  if (a_p->apfnscannerentry[2].load()) a_pdevdevice->ScannerEntry(DB_ID_FIRMWARE_ENUM_FLATBED, a_posxmltask);
  if (a_p->apfnscannerentry[1].load()) a_pdevdevice->ScannerEntry(DB_ID_FIRMWARE_ENUM_ADF, a_posxmltask);
}

void CDevDevice::SetAllowResourceLock(bool a_blAllow) {
  OSLOG(OS_LOG_DEBUG, a_blAllow ? "ResourceEnd (SetAllowResourceLock)..." : "ResourceBegin (SetAllowResourceLock)...");
  if (m_p) m_p->blAllowResourceLock = a_blAllow;
}

EDEVSTS CDevDevice::ResourceLock() {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  OSLOG(OS_LOG_DEBUG, "ResourceLock...allow=%d", (int)m_p->blAllowResourceLock);
  if (!m_p->blAllowResourceLock) return DEV_STS_SUCCESS;
  if (!m_p->posxmltaskLock) return DEV_STS_FAIL;
  COsSync::SpinLock(&m_p->lResourceLock);
  A::Begin(m_p->posxmltaskLock, "resourcelock");
  A::End(m_p->posxmltaskLock, "resourcelock");
  EDEVSTS edevsts = SendBoth(this, m_p, m_p->posxmltaskLock, "resourceunlock");
  COsSync::SpinUnlock(&m_p->lResourceLock);
  return edevsts;
}

void CDevDevice::ResourceUnlock() {
  if (!m_p || !m_p->blValid) return;
  OSLOG(OS_LOG_DEBUG, "ResourceUnlock...allow=%d", (int)m_p->blAllowResourceLock);
  if (!m_p->blAllowResourceLock || !m_p->posxmltaskLock) return;
  COsSync::SpinLock(&m_p->lResourceLock);
  A::Begin(m_p->posxmltaskLock, "resourceunlock");
  A::End(m_p->posxmltaskLock, "resourceunlock");
  SendBothReverse(this, m_p, m_p->posxmltaskLock);
  COsSync::SpinUnlock(&m_p->lResourceLock);
}

EDEVSTS CDevDevice::ResourceBegin(bool a_blDisconnectWontUnlock) {
  OSLOG(OS_LOG_DEBUG, "ResourceBegin...");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "resourcebegin");
  if (a_blDisconnectWontUnlock) posxmltask->AddArgument("disconnectwontunlock", "true", false);
  A::End(posxmltask, "resourcebegin");
  EDEVSTS edevsts = SendBoth(this, m_p, posxmltask, "resourceend");
  A::KeepTask(m_p, posxmltask);
  if (edevsts == DEV_STS_SUCCESS) m_p->blResourceBegun = true;
  return edevsts;
}

EDEVSTS CDevDevice::ResourceEnd() {
  OSLOG(OS_LOG_INFO, "ResourceEnd...");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  if (!m_p->blResourceBegun) return DEV_STS_SUCCESS;
  m_p->blResourceBegun = false;
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "resourceend");
  A::End(posxmltask, "resourceend");
  // Both libraries are asked even when the flatbed's refuses.
  EDEVSTS edevsts = DEV_STS_SUCCESS;
  for (EDBID_FIRMWARE edbidfirmware : {DB_ID_FIRMWARE_ENUM_FLATBED, DB_ID_FIRMWARE_ENUM_ADF}) {
    if (!m_p->apfnscannerentry[edbidfirmware].load()) continue;
    EDEVSTS edevstsSide = A::SendAndDispatch(this, edbidfirmware, posxmltask, m_p->pdatabase);
    if (edevsts == DEV_STS_SUCCESS) edevsts = edevstsSide;
  }
  A::KeepTask(m_p, posxmltask);
  return edevsts;
}
