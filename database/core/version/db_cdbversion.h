// db_cdbversion.h: the version texts the driver reports about itself and its
// surroundings (CDbVersion), 23 slots of at most 511 bytes each, one object
// per database. No lock: callers serialise as for the database.
#pragma once

class CDbVersionImpl;

// The slots in buffer order: suffix of the setter/getter, and for the three
// read from a sibling program, that program's file name in the home
// directory (whether the platform's executable suffix is added).
#define DB_VERSION_SLOTS(X)                                                                                   \
  X(NumberAdf, nullptr, false) X(TextAdf, nullptr, false) X(NumberFlatbed, nullptr, false)                   \
  X(TextFlatbed, nullptr, false) X(NumberTapirAdf, nullptr, false) X(TextTapirAdf, nullptr, false)           \
  X(NumberTapirFlatbed, nullptr, false) X(TextTapirFlatbed, nullptr, false)                                  \
  X(DeviceManagerAdf, nullptr, false) X(DeviceManagerFlatbed, nullptr, false) X(FirmwareAdf, nullptr, false) \
  X(FirmwareFlatbed, nullptr, false) X(FirmwareTcmAdf, nullptr, false) X(FirmwareTcmFlatbed, nullptr, false) \
  X(TapirAdf, nullptr, false) X(TapirFlatbed, nullptr, false) X(DeviceAdf, nullptr, false)                   \
  X(DeviceFlatbed, nullptr, false) X(Ui, "scanpanel.exe", false) X(GuidePost, "guidepost.exe", false)        \
  X(Driver, nullptr, false) X(DriverRimexe, "driverrimexe", true) X(Caller, nullptr, false)

constexpr int DB_VERSION_SLOTSIZE = 512;

class CDbVersion {
 public:
  // Every slot empty; "Nope nope nope..." when the slots cannot be had.
  CDbVersion();
  ~CDbVersion();
  CDbVersion(const CDbVersion&) = delete;
  CDbVersion& operator=(const CDbVersion&) = delete;

  // SetVersion<slot>: copies the text; a null text or one of 512 bytes or
  // more leaves the slot as it was (logged). GetVersion<slot>: the slot's
  // text, "" until set. Ui, GuidePost and DriverRimexe, while empty, first
  // read the VERSION entry of their program's file in the home directory
  // (when it exists). Without slots: "m_pdbversionimpl is null...", getters null.
#define DB_VERSION_METHODS(name, file, exe)     \
  void SetVersion##name(const char* a_szText); \
  const char* GetVersion##name();
  DB_VERSION_SLOTS(DB_VERSION_METHODS)
#undef DB_VERSION_METHODS

 private:
  CDbVersionImpl* m_pdbversionimpl;
};
