// dev_versionstore.h: where the version reports put what they read: one
// version string of the answering side (the flatbed when setting 106 FIRMWARE
// is 2, the scanner otherwise), or the UI's, in the database's version store.
#pragma once

class CDatabase;

constexpr int DEV_VERSION_NUMBERSIZE = 4096;  // working buffer of a version number

enum EDEVVERSION : int {
  DEV_VERSION_TEXT = 1,
  DEV_VERSION_NUMBER = 2,
  DEV_VERSION_FIRMWARE = 3,
  DEV_VERSION_FIRMWARETCM = 4,
  DEV_VERSION_DEVICE = 5,
  DEV_VERSION_DEVICEMANAGER = 6,
  DEV_VERSION_TAPIR = 7,
  DEV_VERSION_UI = 8,
};

// Stores a_szText as the version a_edevversion of the answering side.
void DevStoreVersion(CDatabase* a_pdatabase, EDEVVERSION a_edevversion, const char* a_szText);
