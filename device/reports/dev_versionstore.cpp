// dev_versionstore.cpp: the version reports' way into the database's version
// store: one setter per version and side.
#include "dev_versionstore.h"

#include "db_cdatabase.h"
#include "db_cdbversion.h"

namespace {

// One common signature lets the table hold every setter; a setter with other parameters cannot be
// a row.
typedef void (CDbVersion::*PfnSetVersion)(const char*);

struct VersionSetters {
  EDEVVERSION edevversion;
  PfnSetVersion pfnAdf;
  PfnSetVersion pfnFlatbed;
};

// Rows are found by their version value, not by position, so their order is free. The UI has no
// sides and names the same setter twice.
const VersionSetters s_aversionsetters[] = {
    {DEV_VERSION_TEXT, &CDbVersion::SetVersionTextAdf, &CDbVersion::SetVersionTextFlatbed},
    {DEV_VERSION_NUMBER, &CDbVersion::SetVersionNumberAdf, &CDbVersion::SetVersionNumberFlatbed},
    {DEV_VERSION_FIRMWARE, &CDbVersion::SetVersionFirmwareAdf, &CDbVersion::SetVersionFirmwareFlatbed},
    {DEV_VERSION_FIRMWARETCM, &CDbVersion::SetVersionFirmwareTcmAdf, &CDbVersion::SetVersionFirmwareTcmFlatbed},
    {DEV_VERSION_DEVICE, &CDbVersion::SetVersionDeviceAdf, &CDbVersion::SetVersionDeviceFlatbed},
    {DEV_VERSION_DEVICEMANAGER, &CDbVersion::SetVersionDeviceManagerAdf, &CDbVersion::SetVersionDeviceManagerFlatbed},
    {DEV_VERSION_TAPIR, &CDbVersion::SetVersionTapirAdf, &CDbVersion::SetVersionTapirFlatbed},
    {DEV_VERSION_UI, &CDbVersion::SetVersionUi, &CDbVersion::SetVersionUi},
};

}  // namespace

void DevStoreVersion(CDatabase* a_pdatabase, EDEVVERSION a_edevversion, const char* a_szText) {
  if (!a_pdatabase || !a_szText) return;
  CDbVersion* pdbversion = a_pdatabase->GetDbVersion();
  if (!pdbversion) return;
  // A version without a row runs through the loop and is dropped silently.
  for (const VersionSetters& setters : s_aversionsetters) {
    if (setters.edevversion != a_edevversion) continue;
    // The UI is excluded before the firmware is asked. With the flatbed selected,
    // DEV_VERSION_TAPIR goes to SetVersionTapirFlatbed; with any other firmware value, to
    // SetVersionTapirAdf.
    const bool blFlatbed =
        a_edevversion != DEV_VERSION_UI && a_pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED;
    (pdbversion->*(blFlatbed ? setters.pfnFlatbed : setters.pfnAdf))(a_szText);
    return;
  }
}
