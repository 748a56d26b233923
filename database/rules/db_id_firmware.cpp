// db_id_firmware.cpp: the rules of FIRMWARE.
#include "db_id_firmware.h"

#include <cstring>

#include "db_rules.h"

// Chooses the default device library from the model's flatbed entries, then lets the base rules
// finish on whatever default and list that leaves. Without a database only the base rules run.
EOSSTS CFIRMWARE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return CDbEnum::FixDefault();
  if (pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) {
    const char* szType = pdatabase->ConfigExists("devicetypeflatbed", DB_CONFIGTARGET_COMMON)
                             ? pdatabase->ConfigGetString("devicetypeflatbed", DB_CONFIGTARGET_COMMON)
                             : nullptr;
    // A missing type counts as a flatbed with its own library; only "flatbedintegrated" skips this
    // and leaves the default untouched.
    if (!szType || strcmp(szType, "flatbedintegrated")) {
      SetDefaultLong(DB_ID_FIRMWARE_ENUM_FLATBED);
      FixDefaultReset();
    }
  } else if (!pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON)) {
    DeleteAllDefaultItems();
    AddDefaultItem(DB_ID_FIRMWARE_ENUM_ADF);
    SetDefaultLong(DB_ID_FIRMWARE_ENUM_ADF);
    SetAccess(DB_ACCESS_READWRITEDISABLED);
    FixDefaultReset();
  } else if (HasDefaultItem(DB_ID_FIRMWARE_ENUM_ADF)) {
    SetDefaultLong(DB_ID_FIRMWARE_ENUM_ADF);
    FixDefaultReset();
  }
  return CDbEnum::FixDefault();
}
