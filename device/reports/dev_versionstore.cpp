// dev_versionstore.cpp: the version reports' way into the database's version
// store.
#include "dev_versionstore.h"

#include "db_cdatabase.h"
#include "dev_reporthandler.h"

void DevStoreVersion(CDatabase* a_pdatabase, EDEVVERSION a_edevversion, const char* a_szText) {
  if (!a_pdatabase || !a_szText) return;
  const bool blFlatbed = a_pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED;
  (void)blFlatbed;
  (void)a_edevversion;
}
