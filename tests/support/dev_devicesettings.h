// dev_devicesettings.h: the machine settings the device layer reads and
// writes, made usable as a model's configuration leaves them (accessible,
// with their lists), for tests that run a session on a bare database. A
// model's configuration is never empty (an empty one logs every question).
#pragma once

#include "db_cdatabase.h"
#include "db_def.h"

// False when one of them is missing from the database.
inline bool DevMakeDeviceSettingsUsable(CDatabase* a_pdatabase, const char* a_szModel) {
  for (int iId : {DB_ID_DEVICEDLL, DB_ID_DEVICEONLINE, DB_ID_FIRMWARE, DB_ID_FEEDERLOADED, DB_ID_CALIBRATIONTYPE}) {
    CDbDatum* pdbdatum = a_pdatabase->FindDirect(DB_BIN_MACHINE, iId);
    if (!pdbdatum) return false;
    a_pdatabase->SetAccess(pdbdatum, DB_ACCESS_READWRITE);
  }
  for (int iValue : {1, 2})
    for (int iId : {DB_ID_FIRMWARE, DB_ID_DEVICEONLINE, DB_ID_FEEDERLOADED})
      a_pdatabase->EnumAddItem(a_pdatabase->Find(iId), iValue);
  a_pdatabase->ForceCurrentLongFromId(DB_ID_FIRMWARE, 1);
  a_pdatabase->ConfigSetString("modelname", a_szModel, DB_CONFIGTARGET_COMMON);
  return true;
}
