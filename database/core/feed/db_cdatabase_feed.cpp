// db_cdatabase_feed.cpp: where the paper of the coming scan comes from and
// which device side a command concerns, read from the settings.
#include <ctime>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"

namespace {

// Tells from the current settings and the configuration whether the coming scan uses the flatbed,
// which device type a command concerns and what the feeder reports. Most answers are worked out
// afresh on each call; only the feeder value is kept, for the number of milliseconds set here.
// ValidateSleeveDocument is the one method here that changes a setting, taking back a folded
// sleeve that other settings rule out.
constexpr int64_t DB_FEEDERLOADED_REFRESHMS = 2000;

// The feeder-loaded cache, shared by every database of the process and
// never reset. Plain variables: callers hold the interface lock.
bool s_blFeederLoadedRead = false;
// Has a meaning only once s_blFeederLoadedRead is true.
int64_t s_i64FeederLoadedMs = 0;
int s_iFeederLoaded = 0;

int64_t s_i64ClockMovedMs = 0;  // moved forward by tests only

// Milliseconds of the monotonic clock: a change of the wall clock neither
// freezes nor hurries the refresh.
int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast comes before the multiplication, so the product is formed in 64 bits; 2 s and
  // 500000000 ns give 2500.
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 + s_i64ClockMovedMs;
}

}  // namespace

// The refresh clock's test seam (declared in tests/support/db_feed_seam.h).
void DbFeedMoveClock(int64_t a_i64Ms) { s_i64ClockMovedMs += a_i64Ms; }

// The first test that decides wins: a forced firmware download comes before the state and
// configuration checks, these before the preview rules, and the paper source is asked last.
bool CDatabase::NeedScanFromFlatbed(bool a_blHasFlatbed) {
  const int iForce = GetEdbidFirmwareForceDownload();
  if (iForce == DB_ID_FIRMWARE_ENUM_FLATBED) return true;
  if (iForce == DB_ID_FIRMWARE_ENUM_ADF) return false;
  if (TestDbState(DB_STATE_NOFLATBED)) return false;
  // A caller passing true vouches for the flatbed and skips the configuration lookup.
  if (!a_blHasFlatbed && !ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return false;
  const bool blFlatbedSource = GetScanSource() == DB_SCANSOURCE_FLATBED;
  // A preview that acquires images from a front bin, without the preview source state, falls
  // through to the rules for a normal scan.
  if (GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE) {
    if (GetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE) == DB_ID_PREVIEWIMAGEACQUIRE_ENUM_FALSE) return blFlatbedSource;
    const int iBin = GetBinFromWindowBin(GetWindowBin());
    if (iBin == DB_BIN_BITONAL_REAR || iBin == DB_BIN_COLOR_REAR) return false;
    if (TestDbState(DB_STATE_PREVIEWSOURCE)) return blFlatbedSource;
  }
  if (IsIdSupported(DB_ID_INPUTDOCUMENT) &&
      GetCurrentLongFromId(DB_ID_INPUTDOCUMENT) == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR)
    return false;
  if (TestDbState(DB_STATE_FLATBEDSCAN)) return true;
  if (!IsIdSupported(DB_ID_PAPERSOURCE)) return false;
  return GetCurrentLongFromId(DB_ID_PAPERSOURCE) == DB_ID_PAPERSOURCE_ENUM_FLATBED;
}

bool CDatabase::IsPapersourceADFSpecific() {
  const int i = GetCurrentLongFromId(DB_ID_PAPERSOURCE);
  // The two lists together cover 1 to 13; a new paper source must join one of them, or it is
  // logged and counted as not specific to the feeder.
  switch (i) {
    case 2: case 4: case 5: case 6: case 7: case 12:
      return true;
    case 1: case 3: case 8: case 9: case 10: case 11: case 13:
      return false;
    default:
      OSLOG(OS_LOG_ASSERT, "Unknown papersource...%d", i);
      return false;
  }
}

int CDatabase::GetFirmware() {
  const int i = GetCurrentLongFromId(DB_ID_FIRMWARE);
  // An unknown value is logged but still returned, so callers have to cope with it.
  if (i < DB_ID_FIRMWARE_ENUM_ADF || i > DB_ID_FIRMWARE_ENUM_BOTH) OSLOG(OS_LOG_ERROR, "Unrecognized firmware...%d", i);
  return i;
}

const char* CDatabase::GetCurrentDeviceType() {
  if (GetFirmware() == DB_ID_FIRMWARE_ENUM_ADF) return "adf";
  // The inquiry entry wins when the configuration has both.
  if (ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON)) return "flatbedviaadf";
  if (ConfigExists("devicetypeflatbed", DB_CONFIGTARGET_COMMON)) {
    const char* sz = ConfigGetString("devicetypeflatbed", DB_CONFIGTARGET_COMMON);
    return sz ? sz : "";
  }
  if (OSLOGDEBUG()) OSLOG(OS_LOG_ERROR, "Unrecognized devicetype");
  return "";
}

int CDatabase::GetFeederLoaded() {
  OSLOG(OS_LOG_DEBUG, ">>> CDatabase::GetFeederLoaded()");
  const int64_t i64Now = MonotonicMs();
  // The first call reads in any case; later a value 1999 ms old is reused and one 2000 ms old is
  // read again.
  if (!s_blFeederLoadedRead || i64Now - s_i64FeederLoadedMs >= DB_FEEDERLOADED_REFRESHMS) {
    s_blFeederLoadedRead = true;
    s_i64FeederLoadedMs = i64Now;
    s_iFeederLoaded = GetCurrentLongFromId(DB_ID_FEEDERLOADED);
  }
  return s_iFeederLoaded;
}

void CDatabase::ValidateSleeveDocument() {
  CDbDatum* p = Find(DB_ID_SLEEVEDOCUMENT);
  if (!p || p->GetCurrentLong() != DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED) return;
  OSLOG(OS_LOG_DEBUG, "Validating SleeveDocument 'Folded' State...");
  bool blRefused = false;
  CDbDatum* pToggle = Find(DB_ID_TOGGLEPATCH);
  // A setting that is missing does not stand in the way of folding; one that is present must be 1.
  if (pToggle && pToggle->GetCurrentLong() != 1) {
    OSLOG(OS_LOG_DEBUG, "Sleeve cannot be 'FOLDED' when Toggle Patch is on");
    blRefused = true;
  }
  CDbDatum* pAutoColor = Find(DB_ID_AUTOCOLORCONTENT);
  if (pAutoColor && pAutoColor->GetCurrentLong() != 1) {
    OSLOG(OS_LOG_DEBUG, "Sleeve cannot be 'FOLDED' when Auto Color Content is on");
    blRefused = true;
  }
  const int iFront = (int)GetCameraEnable(DB_BIN_BITONAL_FRONT) + (int)GetCameraEnable(DB_BIN_COLOR_FRONT);
  int iRear = 0;
  // The rear cameras count only for two-sided input, so iRear stays 0 otherwise.
  if (GetCurrentLongFromId(DB_ID_INPUTDOCUMENT) == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED) {
    iRear = (int)GetCameraEnable(DB_BIN_BITONAL_REAR) + (int)GetCameraEnable(DB_BIN_COLOR_REAR);
    if (iFront > 1 || iRear > 1) OSLOG(OS_LOG_DEBUG, "Sleeve cannot be 'FOLDED' when there are multiple images per side");
  }
  // Folding allows one image per side: bitonal and colour both enabled on the front make iFront 2
  // and end it.
  if (!blRefused && iFront <= 1 && iRear <= 1) return;
  const int iNone = DB_ID_SLEEVEDOCUMENT_ENUM_NONE;
  // NONE is chosen only if the current list still offers it, else the default of the setting.
  SetCurrentLong(p, EnumHasCurrentItem(p, iNone) ? iNone : p->GetDefaultLong(), false);
}
