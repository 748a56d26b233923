// dev_reporthandler.cpp: the context checks and the storing rules shared by
// the report classes.
#include "dev_reporthandler.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Counts the terminating zero, so 127 characters of text fit.
constexpr size_t kSerialNumberSize = 128;
constexpr size_t kFirstScanMeterLength = 23;

// Falls back to "" because the result goes straight into a %s of the log calls, which must not get
// a null pointer.
const char* ElementName(const OsXmlCallback* a_p) { return a_p && a_p->szName ? a_p->szName : ""; }

// Compares plain character ranges, so the locale has no influence and accented letters fail. The
// terminating zero fails too, which is how empty content is caught in DevReportSerialNumber.
bool IsSerialCharacter(char a_c) {
  return (a_c >= 'a' && a_c <= 'z') || (a_c >= 'A' && a_c <= 'Z') || (a_c >= '0' && a_c <= '9') || a_c == '-' ||
         a_c == '_';
}

// Runs a store with database state 1 set, then puts the state back.
template <class F>
void AsDeviceStore(CDatabase* a_pdatabase, F a_f) {
  // Remembered first so that a caller already holding the state still holds it after the store;
  // clearing it unconditionally would end the caller's device store too early.
  const bool blWasSet = a_pdatabase->TestDbState(DB_STATE_DEVICE);
  a_pdatabase->SetDbState(DB_STATE_DEVICE);
  a_f();
  if (!blWasSet) a_pdatabase->ClearDbState(DB_STATE_DEVICE);
}

}  // namespace

// The user pointer carries no type, so identity with the live database is the test. A null pointer
// is refused first; otherwise it would match when no database exists.
CDatabase* DevReportDatabase(const OsXmlCallback* a_p, const char* a_szSource) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (a_p && a_p->pvUser && a_p->pvUser == pdatabase) return pdatabase;
  OSLOGAT(a_szSource, __LINE__, OS_LOG_ASSERT, "No database for <%s>, element skipped...", ElementName(a_p));
  return nullptr;
}

// Decides by exclusion: a non-null user pointer other than the live database is cast to DeviceLog,
// so whoever starts a dispatch must pass one of these two kinds.
DeviceLog* DevReportDeviceLog(const OsXmlCallback* a_p, const char* a_szSource) {
  if (a_p && a_p->pvUser && a_p->pvUser != CDbDatum::GetDatabase()) return static_cast<DeviceLog*>(a_p->pvUser);
  OSLOGAT(a_szSource, __LINE__, OS_LOG_ASSERT, "No log record for <%s>, element skipped...", ElementName(a_p));
  return nullptr;
}

const char* DevReportContent(const OsXmlCallback* a_p) { return a_p && a_p->szContent ? a_p->szContent : ""; }

int DevReportNumber(const char* a_szContent) {
  if (!a_szContent) return 0;
  // strtol stops at its own limits on overflow, and the two tests below narrow the result where
  // long is wider than int: "99999999999" becomes 2147483647.
  long l = strtol(a_szContent, nullptr, 10);
  if (l > INT_MAX) return INT_MAX;
  if (l < INT_MIN) return INT_MIN;
  return (int)l;
}

void DevReportForceLong(CDatabase* a_pdatabase, int a_iId, int a_iValue) {
  // A null database and a setting that is not found both end as null here, so one test covers them
  // before the store uses either.
  CDbDatum* pdbdatum = a_pdatabase ? a_pdatabase->Find(a_iId) : nullptr;
  if (!pdbdatum) return;
  AsDeviceStore(a_pdatabase, [&] { a_pdatabase->ForceCurrentLong(pdbdatum, a_iValue); });
}

void DevReportForceString(CDatabase* a_pdatabase, int a_iId, const char* a_szText) {
  CDbDatum* pdbdatum = a_pdatabase ? a_pdatabase->Find(a_iId) : nullptr;
  if (!pdbdatum) return;
  AsDeviceStore(a_pdatabase, [&] { a_pdatabase->ForceCurrentString(pdbdatum, a_szText); });
}

void DevReportFirstScanMeter(CDatabase* a_pdatabase, const char* a_szContent, const char* a_szSource) {
  // Only the length is checked, not the characters. Empty content has length 0 and is dropped here
  // as well; the text itself must not be null.
  if (strlen(a_szContent) != kFirstScanMeterLength) {
    OSLOGAT(a_szSource, __LINE__, OS_LOG_ERROR,
            "Invalid meterfirstscan detected...<%s> (discarding it and continuing)", a_szContent);
    return;
  }
  DevReportForceString(a_pdatabase, DB_ID_METERFIRSTSCAN, a_szContent);
}

void DevReportSerialNumber(CDatabase* a_pdatabase, const char* a_szContent, const char* a_szSource) {
  // Once this test passes, at least one good character stands at the front, so the cut below can
  // never leave an empty serial number.
  if (!IsSerialCharacter(a_szContent[0])) {
    OSLOGAT(a_szSource, __LINE__, OS_LOG_ERROR,
            "We got a weird serial number from the scanner, so we're setting it to '00000000'...<%s>", a_szContent);
    a_pdatabase->ConfigSetString("serialnumber", "00000000", DB_CONFIGTARGET_COMMON);
    return;
  }
  // Copied bounded: a longer number is cut like one holding an odd character.
  char szSerial[kSerialNumberSize];
  // The count stops at 128, which then means "128 or more": 127 characters are copied and the cut
  // is noted. Exactly 127 characters are copied whole, with no cut.
  const size_t sizetLength = strnlen(a_szContent, kSerialNumberSize);
  const size_t sizetCopy = sizetLength < kSerialNumberSize ? sizetLength : kSerialNumberSize - 1;
  memcpy(szSerial, a_szContent, sizetCopy);
  szSerial[sizetCopy] = '\0';
  bool blCut = sizetCopy < sizetLength;
  // Ends the text at the first odd character instead of skipping it: "AB12 34" is stored as
  // "AB12".
  for (size_t i = 0; i < sizetCopy; i++) {
    if (!IsSerialCharacter(szSerial[i])) {
      szSerial[i] = '\0';
      blCut = true;
      break;
    }
  }
  if (blCut) OSLOGAT(a_szSource, __LINE__, OS_LOG_ERROR, "We had to truncate the serial number...<%s>", a_szContent);
  a_pdatabase->ConfigSetString("serialnumber", szSerial, DB_CONFIGTARGET_COMMON);
}

// Takes a setting the caller has already looked up, unlike the forced stores, which search by id;
// a null one is ignored.
void DevReportDeviceStoreLong(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, int a_iValue) {
  if (!a_pdatabase || !a_pdbdatum) return;
  AsDeviceStore(a_pdatabase, [&] { a_pdatabase->SetCurrentLong(a_pdbdatum, a_iValue, false); });
}

void DevReportConfigText(const OsXmlCallback* a_p, const char* a_szName, const char* a_szSource) {
  CDatabase* pdatabase = DevReportDatabase(a_p, a_szSource);
  if (pdatabase) pdatabase->ConfigSetString(a_szName, DevReportContent(a_p), DB_CONFIGTARGET_COMMON);
}

void DevReportConfigNumber(const OsXmlCallback* a_p, const char* a_szName, const char* a_szSource) {
  CDatabase* pdatabase = DevReportDatabase(a_p, a_szSource);
  if (pdatabase)
    pdatabase->ConfigSetNumber(a_szName, (uint64_t)(int64_t)DevReportNumber(DevReportContent(a_p)),
                               DB_CONFIGTARGET_COMMON);
}
