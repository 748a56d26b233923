// dev_cdevdata_online.cpp: the "online" file that a process holds with
// exclusive use while it has a scanner open, so that other processes can
// tell the scanner is in use; and the serial number it publishes.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdata.h"
#include "dev_datafiles.h"
#include "dev_dataplace.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_fs.h"

// The online-file slots of the object's state.
int* DevDataOnlineSlot(DevDataState* a_pstate, EDBID_FIRMWARE a_edbidfirmware);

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

// The online file of the held scanner folder, one of this user's own (made
// 0644 when missing: other users' processes probe it; never through a
// link), held with exclusive use: tried kOnlineTries times one right after
// the other. The descriptor, or -1.
int HoldOnlineFile(int a_iFolder) {
  const int iFd = OsFsOpenAt(a_iFolder, "online", O_RDWR, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0644);
  if (iFd < 0) return -1;
  struct stat st;
  if (fstat(iFd, &st) == 0 && (st.st_mode & 07777) != 0644) fchmod(iFd, 0644);
  for (int i = 0; i < kOnlineTries; i++)
    if (flock(iFd, LOCK_EX | LOCK_NB) == 0) return iFd;
  close(iFd);
  return -1;
}

}  // namespace

void CDevData::CreateOnlineFile(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  if (!a_pdatabase) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return;
  }
  int* piOnline = DevDataOnlineSlot(m_pstate, a_edbidfirmware);
  if (!piOnline) return;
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
  // The file lies beside the user's device data of the scanner (its
  // shared folder where that is his to share, else his own).
  char szDataDir[1024];
  DevDataPlace place;
  if (szSerial[0] && DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase) &&
      DevDataPlaceOpen(szDataDir, szSerial, true, &place)) {
    if (KeepsOnlineFile(a_pdatabase) && *piOnline < 0) {
      *piOnline = HoldOnlineFile(place.iScanner);
      if (*piOnline < 0) OSLOG(OS_LOG_ERROR, "Failed to create 'online' file...<%s/online>", place.szScanner);
    }
    DevDataPlaceClose(&place);
  }
  a_pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, iFirmware, false);
}

void CDevData::DestroyOnlineFile(EDBID_FIRMWARE a_edbidfirmware) {
  int* piOnline = DevDataOnlineSlot(m_pstate, a_edbidfirmware);
  if (!piOnline || *piOnline < 0) return;
  // Closing the only descriptor gives up the exclusive use.
  close(*piOnline);
  *piOnline = -1;
}
