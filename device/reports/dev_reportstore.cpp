// dev_reportstore.cpp: storing one child of a report as its row says.
#include "dev_reportstore.h"

#include <cstring>

#include "db_cdatabase.h"
#include "dev_devicelog.h"
#include "dev_versionstore.h"
#include "os_cosstring.h"

namespace {

// The value of a listed word (whole text, case-sensitive); false for any other.
bool FindWord(const DevReportWord* a_pword, const char* a_szContent, int* a_piValue) {
  // A null list has no words, so a row without a word list matches nothing.
  for (; a_pword && a_pword->szWord; a_pword++) {
    if (strcmp(a_pword->szWord, a_szContent) == 0) {
      *a_piValue = a_pword->iValue;
      // The first match wins when a word is listed twice. Without a match the caller's value stays
      // untouched.
      return true;
    }
  }
  return false;
}

// Reads the firmware setting at each call, so the side is the one selected when the child is
// handled. A value other than flatbed counts as the feeder side.
EDBCONFIGTARGET SideOf(CDatabase* a_pdatabase) {
  return a_pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED
                                                                       : DB_CONFIGTARGET_ADF;
}

// The kinds whose context is the database.
void StoreInDatabase(CDatabase* a_pdatabase, const DevReportChild& a_child, const char* a_szContent,
                     const char* a_szSource) {
  // Used only behind a successful FindWord; the 0 is never stored for an unknown word.
  int iValue = 0;
  switch (a_child.estore) {
    case DEV_STORE_MODEL:
      // The model is kept twice, as a configuration entry of the side and as the model name for
      // the current firmware value. Both must change together, or their readers would see
      // different models; the wire below is kept the same way.
      a_pdatabase->ConfigSetString("model", a_szContent, SideOf(a_pdatabase));
      a_pdatabase->SetModelName(a_pdatabase->GetFirmware(), a_szContent);
      break;
    case DEV_STORE_WIRE:
      a_pdatabase->ConfigSetString("wire", a_szContent, SideOf(a_pdatabase));
      a_pdatabase->SetWire(a_pdatabase->GetFirmware(), a_szContent);
      break;
    case DEV_STORE_SERIALNUMBER:
      DevReportSerialNumber(a_pdatabase, a_szContent, a_szSource);
      break;
    case DEV_STORE_ENUM:
      if (FindWord(a_child.pword, a_szContent, &iValue)) a_pdatabase->SetCurrentLongFromId(a_child.iArg, iValue, false);
      break;
    case DEV_STORE_ENUMIFPRESENT:
      if (FindWord(a_child.pword, a_szContent, &iValue) && a_pdatabase->Find(a_child.iArg))
        a_pdatabase->SetCurrentLongFromId(a_child.iArg, iValue, false);
      break;
    case DEV_STORE_NUMBER:
      a_pdatabase->SetCurrentLongFromId(a_child.iArg, DevReportNumber(a_szContent), false);
      break;
    case DEV_STORE_NUMBERIFPRESENT:
      if (a_pdatabase->Find(a_child.iArg))
        a_pdatabase->SetCurrentLongFromId(a_child.iArg, DevReportNumber(a_szContent), false);
      break;
    // Asks IsIdSupported where the kind above asks Find, so the two kinds are separate conditions
    // and not interchangeable.
    case DEV_STORE_NUMBERIFSUPPORTED:
      if (a_pdatabase->IsIdSupported(a_child.iArg))
        a_pdatabase->SetCurrentLongFromId(a_child.iArg, DevReportNumber(a_szContent), false);
      break;
    case DEV_STORE_TEXT:
      a_pdatabase->SetCurrentStringFromId(a_child.iArg, a_szContent);
      break;
    case DEV_STORE_FORCEDNUMBER:
      // Needs no presence test here, since DevReportForceLong looks the setting up itself and does
      // nothing when it is not found.
      DevReportForceLong(a_pdatabase, a_child.iArg, DevReportNumber(a_szContent));
      break;
    case DEV_STORE_FORCEDTEXT:
      DevReportForceString(a_pdatabase, a_child.iArg, a_szContent);
      break;
    case DEV_STORE_FIRSTSCANMETER:
      DevReportFirstScanMeter(a_pdatabase, a_szContent, a_szSource);
      break;
    case DEV_STORE_FEEDERLOADED:
      // The feeder's state of the moment: forced, but not marked as a
      // device store (unlike the meters).
      if (FindWord(a_child.pword, a_szContent, &iValue)) {
        // Looked up here because ForceCurrentLong takes the setting object, not an id, and going
        // through DevReportForceLong would set the device state.
        CDbDatum* pdbdatum = a_pdatabase->Find(a_child.iArg);
        if (pdbdatum) a_pdatabase->ForceCurrentLong(pdbdatum, iValue);
      }
      break;
    case DEV_STORE_VERSION:
      // For this kind the argument is a version slot, not a setting id. A number without a row in
      // the version table stores nothing.
      DevStoreVersion(a_pdatabase, (EDEVVERSION)a_child.iArg, a_szContent);
      break;
    default:  // IGNORED, and the kinds of other contexts
      break;
  }
}

// The kinds whose context is the log record.
void StoreInDeviceLog(DeviceLog* a_pdevicelog, EDEVSTORE a_estore, const char* a_szContent) {
  switch (a_estore) {
    case DEV_STORE_LOGTYPE:
      COsString::SStrCpy(a_pdevicelog->szLogType, sizeof a_pdevicelog->szLogType, a_szContent);
      break;
    case DEV_STORE_LOGFILE:
      COsString::SStrCpy(a_pdevicelog->szFilePath, sizeof a_pdevicelog->szFilePath, a_szContent);
      // Drops the size of an earlier file. A data size handled before this element is lost, while
      // one handled after it sets the field again.
      a_pdevicelog->i32DataSize = 0;
      break;
    // Leaves the data size alone, so path and size may arrive in either order.
    case DEV_STORE_LOGFILEPATH:
      COsString::SStrCpy(a_pdevicelog->szFilePath, sizeof a_pdevicelog->szFilePath, a_szContent);
      break;
    case DEV_STORE_LOGDATASIZE:
      a_pdevicelog->i32DataSize = DevReportNumber(a_szContent);
      break;
    default:
      break;
  }
}

}  // namespace

// Picks the context by store kind before reading content: the log kinds need a DeviceLog, the
// others the database. A wrong context is logged by the helper that checks it and the child is
// skipped.
long DevReportStoreChild(OsXmlCallback* a_p, const DevReportChild& a_child, const char* a_szSource) {
  switch (a_child.estore) {
    case DEV_STORE_ACCEPTED:
      break;
    case DEV_STORE_CONFIGTEXT:
      // The element's name doubles as the configuration entry's name, so renaming the element in a
      // row also renames the entry. The helper checks the context itself.
      DevReportConfigText(a_p, a_child.szElement, a_szSource);
      break;
    case DEV_STORE_CONFIGNUMBER:
      DevReportConfigNumber(a_p, a_child.szElement, a_szSource);
      break;
    // A new log kind must be added to this list as well as to StoreInDeviceLog; otherwise it falls
    // to the default and is checked against the database.
    case DEV_STORE_LOGTYPE:
    case DEV_STORE_LOGFILE:
    case DEV_STORE_LOGFILEPATH:
    case DEV_STORE_LOGDATASIZE: {
      DeviceLog* pdevicelog = DevReportDeviceLog(a_p, a_szSource);
      if (pdevicelog) StoreInDeviceLog(pdevicelog, a_child.estore, DevReportContent(a_p));
      break;
    }
    default: {
      // IGNORED passes through here too, so a wrong context is still logged although nothing would
      // be stored.
      CDatabase* pdatabase = DevReportDatabase(a_p, a_szSource);
      if (pdatabase) StoreInDatabase(pdatabase, a_child, DevReportContent(a_p), a_szSource);
      break;
    }
  }
  return 0;
}
