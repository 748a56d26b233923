// drv_cdriver_pnpchange.cpp: device changes reported by the device layer,
// filtered for the session's own flatbed and forwarded as a driver event.
#include <string>

#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "drv_pnpchange.h"
#include "os_coslog.h"
#include "os_cossync.h"

namespace {

constexpr int DRV_DSSTATE_SESSION = 3;  // above it a session is begun

// A missing key and a null value both come back as "", so the caller can build strings from the
// result unchecked.
std::string ConfigText(CDatabase* a_pdatabase, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  if (!a_pdatabase->ConfigExists(a_szId, a_edbconfigtarget)) return "";
  const char* sz = a_pdatabase->ConfigGetString(a_szId, a_edbconfigtarget);
  return sz ? sz : "";
}

}  // namespace

void CDriver::PnpChange(const char* a_szList) {
  // Without a log object, or at state 3 or below, the report is dropped before any state is
  // touched; a learning scan sets state 5, so its reports pass.
  if (!g_poslog || g_poslog->GetDsState() <= DRV_DSSTATE_SESSION) return;
  DrvSessionState* p = m_pstate;
  CDatabase* pdatabase = p->m_pdatabase;
  std::string strOut;
  // Held from reading the flatbed's file name and removed flag until both are written back, so two
  // reports cannot filter from the same old state; a return added in between must unlock.
  COsSync::SpinLock(&p->m_lPnpLock);
  DrvPnpFlatbed flatbed;
  flatbed.strModel = ConfigText(pdatabase, "model", DB_CONFIGTARGET_FLATBED);
  flatbed.strType = ConfigText(pdatabase, "devicetypeflatbed", DB_CONFIGTARGET_COMMON);
  flatbed.strFile = ConfigText(pdatabase, "devicefilenameflatbed", DB_CONFIGTARGET_COMMON);
  flatbed.blRemoved = p->m_blFlatbedRemoved;
  const std::string strFileBefore = flatbed.strFile;
  const bool blForward = DrvPnpChangeFilter(a_szList, &flatbed, &strOut);
  if (flatbed.strFile != strFileBefore)
    pdatabase->ConfigSetString("devicefilenameflatbed", flatbed.strFile.c_str(), DB_CONFIGTARGET_COMMON);
  p->m_blFlatbedRemoved = flatbed.blRemoved;
  COsSync::SpinUnlock(&p->m_lPnpLock);
  // Sent after the unlock, so event handling never runs under the spin lock; strOut is local and
  // needs no protection.
  if (blForward) p->m_pdev->SetDriverEvent(DEV_EVENT_PNPCHANGE, strOut.c_str());
}
