// db_cdatabase_dump.cpp: the text snapshot of every window-0 object.
#include <cstring>
#include <unistd.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbnotify.h"
#include "db_container.h"
#include "db_dumpfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Index 0 and numbers outside 1 to 8 read "unknown"; the range test also keeps the index inside
// the table. For example, 4 gives "readwrite".
const char* AccessText(int a_i) {
  static const char* const s_asz[] = {"unknown",   "disabled",          "hidden",          "readonly",      "readwrite",
                                      "readwritedisabled", "readwritehidden", "readonlyhidden", "enabled"};
  return (a_i >= 1 && a_i <= 8) ? s_asz[a_i] : "unknown";
}

const char* DataTypeText(int a_i) { return a_i == 1 ? "long" : a_i == 2 ? "string" : "unknown"; }

// The combinations have codes of their own and are not sums of the single ones: 4 is
// "fwadfflatbed", while 3 (1 plus 2) falls through to "unknown".
const char* DeviceDataText(int a_i) {
  switch (a_i) {
    case 1: return "fwadf";
    case 2: return "fwflatbed";
    case 4: return "fwadfflatbed";
    case 8: return "tapir";
    case 64: return "fwadfflatbedtapir";
    default: return "unknown";
  }
}

// The names of the lists that hold the object, comma separated.
void NotifyText(CDbNotify* a_pdbnotify, CDbDatum* a_p, char* a_sz, size_t a_sizet) {
  // The order must follow the notification bits, because entry k names the list asked for with 1
  // << k: entry 2 belongs to bit 4.
  static const char* const s_asz[] = {"DB_NOTIFY_VALUE,",    "DB_NOTIFY_ACCESS,", "DB_NOTIFY_CONSTRAINT,",
                                      "DB_NOTIFY_PROFILES,", "DB_NOTIFY_SIDES,",  "DB_NOTIFY_IMAGES,"};
  a_sz[0] = '\0';
  if (!a_pdbnotify) return;
  for (int k = 0; k < 6; k++) {
    // Each list is walked from its start until the object turns up; leaving at the first hit keeps
    // a name from appearing twice.
    for (CDbDatum* p = a_pdbnotify->GetFirst(1 << k); p; p = a_pdbnotify->GetNext(1 << k, p)) {
      if (p == a_p) {
        COsString::SStrCat(a_sz, a_sizet, s_asz[k]);
        break;
      }
    }
  }
  // Each name brings its own comma, so the last one is cut off. An object in no list keeps the
  // empty text.
  size_t sizet = strlen(a_sz);
  if (sizet) a_sz[sizet - 1] = '\0';
}

// Writes the number of items on one line and then each value on its own, further indented line. An
// empty list still gets its line with 0.
void WriteList(int a_iFd, CDbEnum* a_p, bool a_blDefault) {
  char szLine[64];
  const int iCount = a_blDefault ? a_p->GetDefaultItemCount() : a_p->GetCurrentItemCount();
  COsString::SStrPrintf(szLine, sizeof szLine, "\t%ld\r\n", (long)iCount);
  DbDumpWrite(a_iFd, szLine);
  for (int i = 0; i < iCount; i++) {
    COsString::SStrPrintf(szLine, sizeof szLine, "\t  %ld\r\n",
                          (long)(a_blDefault ? a_p->GetDefaultItem(i) : a_p->GetCurrentItem(i)));
    DbDumpWrite(a_iFd, szLine);
  }
}

void WriteObject(int a_iFd, CDbNotify* a_pdbnotify, CDbDatum* a_p) {
  // The two texts of a string object are limited to 1024 characters each and the list names to
  // 255, which together take 2303 and leave 297 for the rest of the line.
  char szLine[2600], szNotify[256];
  NotifyText(a_pdbnotify, a_p, szNotify, sizeof szNotify);
  const int iId = a_p->GetId();
  const char* szName = a_p->GetName();
  const char* szAccess = AccessText(a_p->GetAccess());
  const char* szType = DataTypeText(a_p->GetDataType());
  const char* szDevice = DeviceDataText(a_p->GetDeviceData());
  // Tested before the container type, so an undefined object gets one short line without values,
  // whatever kind it is.
  if (a_p->GetAccess() == 0) {
    COsString::SStrPrintf(szLine, sizeof szLine, "%4d %-32s undefined (%s)\r\n", iId, szName, szNotify);
    DbDumpWrite(a_iFd, szLine);
  } else if (CDbRange* pr = DbAsRange(a_p)) {
    // The first four numbers are the current value, minimum, maximum and step; the four after the
    // comma are the defaults in the same order.
    COsString::SStrPrintf(szLine, sizeof szLine,
                          "%4d %-32s range(%s,%s,%s): %ld %ld %ld %ld, %ld %ld %ld %ld (%s)\r\n", iId, szName,
                          szAccess, szType, szDevice, (long)pr->GetCurrentLong(), (long)pr->GetMin(),
                          (long)pr->GetMax(), (long)pr->GetStep(), (long)pr->GetDefaultLong(),
                          (long)pr->GetDefaultMin(), (long)pr->GetDefaultMax(), (long)pr->GetDefaultStep(), szNotify);
    DbDumpWrite(a_iFd, szLine);
  } else if (CDbEnum* pe = DbAsEnum(a_p)) {
    COsString::SStrPrintf(szLine, sizeof szLine, "%4d %-32s enum(%s,%s,%s): %ld %ld (%s)\r\n", iId, szName, szAccess,
                          szType, szDevice, (long)pe->GetCurrentLong(), (long)pe->GetDefaultLong(), szNotify);
    DbDumpWrite(a_iFd, szLine);
    // The current list comes first and the default list second. Nothing in the output labels them,
    // so a reader depends on this order.
    WriteList(a_iFd, pe, false);
    WriteList(a_iFd, pe, true);
  } else if (CDbString* ps = DbAsString(a_p)) {
    const char* szCurrent = ps->GetCurrentString();
    const char* szDefault = ps->GetDefaultString();
    // A null text is written as an empty one, so the two look alike in the snapshot. The number
    // ahead of the texts is the maximum size, not the present length.
    COsString::SStrPrintf(szLine, sizeof szLine, "%4d %-32s string(%s,%s,%s): %ld <%.1024s> <%.1024s> (%s)\r\n", iId,
                          szName, szAccess, szType, szDevice, (long)ps->GetSizetMaxString(),
                          szCurrent ? szCurrent : "", szDefault ? szDefault : "", szNotify);
    DbDumpWrite(a_iFd, szLine);
  }
}

}  // namespace

// Writes one section per bin, and within it the objects in ascending id order, so snapshots of two
// states can be compared line by line. It fails when the path cannot be formed or the file cannot
// be created.
EOSSTS CDatabase::Dump(const char* a_szName) {
  static const char* const s_aszBin[] = {"", "\r\nDB_BIN_MACHINE\r\n", "\r\nDB_BIN_BITONAL_FRONT\r\n",
                                         "\r\nDB_BIN_BITONAL_REAR\r\n", "\r\nDB_BIN_COLOR_FRONT\r\n",
                                         "\r\nDB_BIN_COLOR_REAR\r\n"};
  OSLOG(OS_LOG_INFO, ">>> CDatabase::Dump(%s)", a_szName ? a_szName : "(null)");
  char szPath[512];
  // The name is passed on as it came, null included; just the log calls replace null with a
  // readable text.
  if (DbDumpPath(szPath, sizeof szPath, a_szName, "QvmDbFixed") < 0) {
    OSLOG(OS_LOG_ERROR, "Unable to create file...<%s>", a_szName ? a_szName : "(null)");
    return OS_STS_FAIL;
  }
  int iFd = DbDumpCreate(szPath);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "Unable to create file...<%s>", szPath);
    return OS_STS_FAIL;
  }
  // Fetched once for the whole snapshot. It may be null, in which case NotifyText leaves the
  // parentheses empty.
  CDbNotify* pdbnotify = CDbDatum::GetDbNotify();
  for (int b = 1; b <= 5; b++) {
    DbDumpWrite(iFd, s_aszBin[b]);
    for (int i = 1; i <= DB_ID_MAX; i++) {
      CDbDatum* p = CDbDatum::Slot(0, i, b);
      // Empty slots are left out altogether, whereas an object with access 0 still gets its
      // "undefined" line.
      if (p) WriteObject(iFd, pdbnotify, p);
    }
  }
  close(iFd);
  return OS_STS_SUCCESS;
}
