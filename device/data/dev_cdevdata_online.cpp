// dev_cdevdata_online.cpp: the "online" file that a process holds with
// exclusive use while it has a scanner open, so that other processes can
// tell the scanner is in use; and the serial number it publishes.
#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdata.h"
#include "dev_datafiles.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

// The online-file slots of the object's state.
COsFile** DevDataOnlineSlot(DevDataState* a_pstate, EDBID_FIRMWARE a_edbidfirmware);

namespace {

// Exclusive opens tried one right after the other.
constexpr int kOnlineTries = 10;

// Whether this caller keeps an online file: an image-acquisition caller, or
// one without a caller name whose configuration watches the buttons.
bool KeepsOnlineFile(CDatabase* a_pdatabase) {
  const char* szCaller = a_pdatabase->ConfigExists("callername", DB_CONFIGTARGET_COMMON)
                             ? a_pdatabase->ConfigGetString("callername", DB_CONFIGTARGET_COMMON)
                             : nullptr;
  if (szCaller && szCaller[0]) return strcmp(szCaller, "wia") == 0;
  return a_pdatabase->ConfigExists("monitorbuttonevents", DB_CONFIGTARGET_COMMON);
}

}  // namespace

void CDevData::CreateOnlineFile(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  if (!a_pdatabase) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return;
  }
  COsFile** pposfile = DevDataOnlineSlot(m_pstate, a_edbidfirmware);
  if (!pposfile) return;
  const int iFirmware = a_pdatabase->GetCurrentLongFromId(DB_ID_FIRMWARE);
  a_pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, a_edbidfirmware, false);
  char szSerial[128];
  const char* sz = a_pdatabase->GetCurrentStringFromId(DB_ID_SERIALNUMBER);
  COsString::SStrCpy(szSerial, sizeof(szSerial), sz ? sz : "");
  const EDBCONFIGTARGET e =
      a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
  // Only a serial number that can name a folder is published.
  if (DevDataSerialNumberIsSafe(szSerial)) {
    if (!a_pdatabase->ConfigEnumExists("serialnumber", szSerial, e)) a_pdatabase->ConfigEnumAdd("serialnumber", szSerial, e);
  } else {
    OSLOG(OS_LOG_ERROR, "serial number refused for the data folders <%s>", szSerial);
    szSerial[0] = '\0';
  }
  char szModel[128];
  const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH) : nullptr;
  char szFolder[1024];
  if (szSerial[0] && szRoot && szRoot[0] && DevDataModelDir(a_edbidfirmware, a_pdatabase, szModel, sizeof(szModel)) &&
      COsString::SStrPrintf(szFolder, sizeof(szFolder), "%s/%s/data/%s", szRoot, szModel, szSerial) > 0) {
    const EOSSTS eossts = COsFile::CreateBelow(szRoot, szFolder);
    char szPath[1100];
    COsString::SStrPrintf(szPath, sizeof(szPath), "%s/online", szFolder);
    if ((eossts == OS_STS_SUCCESS || eossts == OS_STS_EXISTS) && KeepsOnlineFile(a_pdatabase) && !*pposfile) {
      *pposfile = new (std::nothrow) COsFile();
      bool blOpen = false;
      for (int i = 0; *pposfile && i < kOnlineTries && !blOpen; i++)
        blOpen = (*pposfile)->Open(szPath, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, OS_FILESHARE_EXCLUSIVE) ==
                 OS_STS_SUCCESS;
      if (!blOpen) {
        OSLOG(OS_LOG_ERROR, "Failed to create 'online' file...<%s>", szPath);
        delete *pposfile;
        *pposfile = nullptr;
      }
    }
  }
  a_pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, iFirmware, false);
}

void CDevData::DestroyOnlineFile(EDBID_FIRMWARE a_edbidfirmware) {
  COsFile** pposfile = DevDataOnlineSlot(m_pstate, a_edbidfirmware);
  if (!pposfile || !*pposfile) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)*pposfile);
  delete *pposfile;
  *pposfile = nullptr;
}
