// dev_cdevscan_cache.cpp: how many images may wait during a scan (the image
// cache size given to the device library and the image processing).
#include <cstdlib>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevscan_state.h"
#include "dev_cfgkeys.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"

using A = DevScanAccess;

// Reads a whole number from the configuration. With no g_poscfg, no stored text or text that does
// not start with a number the result is 0, so a caller cannot tell an unset key from one set to 0.
int DevScanAccess::ConfigNumber(unsigned int a_uSection, unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return sz ? atoi(sz) : 0;
}

namespace {

// Both streams of one side: bitonal and colour.
bool DualStream(CDatabase* a_pdatabase) {
  // Each pair must be complete on its own side: bitonal front with colour rear (bins 2 and 5) is
  // not dual, bins 3 and 5 are.
  return (a_pdatabase->GetCameraEnable(2) && a_pdatabase->GetCameraEnable(4)) ||
         (a_pdatabase->GetCameraEnable(3) && a_pdatabase->GetCameraEnable(5));
}

// Set, read-write and not at its "off" value.
bool SettingOn(CDatabase* a_pdatabase, int a_iId, int a_iOff) {
  return a_pdatabase->IsIdSupported(a_iId) && a_pdatabase->Find(a_iId) &&
         a_pdatabase->GetCurrentLongFromId(a_iId) != a_iOff;
}

// The largest x-resolution index of the enabled windows of bins 2-5.
int HighestResolution(CDatabase* a_pdatabase) {
  // Stays 0 when no window qualifies, and then every limit in the override table of CacheSize is
  // met.
  int iHighest = 0;
  for (int iBin = DEV_SCAN_BINFIRST; iBin < DEV_SCAN_BINFIRST + DEV_SCAN_BINS; iBin++) {
    if (!a_pdatabase->FindInBin(iBin, DB_ID_XRESOLUTION)) continue;
    if (a_pdatabase->GetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, iBin) != 2) continue;
    int iIndex = a_pdatabase->GetCurrentLongFromIdBin(DB_ID_XRESOLUTION, iBin);
    if (iIndex > iHighest) iHighest = iIndex;
  }
  return iHighest;
}

}  // namespace

// Settles the size in three steps, each able to replace the one before: a base from source, sides
// and paper on demand, then a configured override, then the fixed preview size.
int DevScanAccess::CacheSize(DevScanState* a_p) {
  CDatabase* pdatabase = a_p->pdatabase;
  bool blDual = DualStream(pdatabase);
  bool blFlatbed = a_p->iScanSource == 4;
  bool blDuplex = false;
  int iCache;
  if (pdatabase->GetCurrentLongFromId(DB_ID_INPUTDOCUMENT) == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED) {
    blDuplex = !blFlatbed;
    // The flatbed keeps one image even when two-sided is selected. blDuplex stays false for it
    // too, so an override is not doubled.
    iCache = blFlatbed ? 1 : (a_p->blPaperOnDemand ? 2 : 6);
  } else if (blFlatbed) {
    iCache = 1;
    if (SettingOn(pdatabase, DB_ID_FLATBEDMULTIDOCLOCATE, 1) || SettingOn(pdatabase, DB_ID_SPLITDOCUMENTCOUNT, 1))
      iCache = 2;
  } else {
    iCache = a_p->blPaperOnDemand ? 1 : 3;
  }
  OSLOG(OS_LOG_PROTOCOL, "### lCacheSize calculated...%d", iCache);
  int iHighest = HighestResolution(pdatabase);
  struct Override {
    unsigned int uSection, uTag;
    int iMaxIndex;
    const char* szName;
  };
  // Order matters, since the first entry that fits and has a non-zero value wins. With a highest
  // index of 7 the first entry is skipped and the second is tried; the last one fits practically
  // any resolution.
  static const Override s_aoverride[] = {
      {DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEIMAGECACHESIZE200, 5, "ForceImageCacheSize200"},
      {DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEIMAGECACHESIZE300, 9, "ForceImageCacheSize300"},
      {OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_IMAGECACHESIZE, 1 << 30, "ForceImageCacheSize"},
  };
  for (const Override& override : s_aoverride) {
    if (iHighest > override.iMaxIndex) continue;
    int iForced = ConfigNumber(override.uSection, override.uTag);
    if (iForced == 0) continue;
    // The forced number counts images per side and stream, and replaces the base instead of adding
    // to it: 3 becomes 12 for a duplex scan with both streams.
    iCache = iForced * (blDuplex ? 2 : 1) * (blDual ? 2 : 1);
    OSLOG(OS_LOG_PROTOCOL, "### lCacheSize overridden by const.ini %s...%d (%s)", override.szName, iCache,
          blDuplex ? "duplex" : "simplex");
    break;
  }
  // Must come last, as preview overrides even a forced size.
  if (a_p->blPreview) {
    iCache = 4;
    OSLOG(OS_LOG_PROTOCOL, "### lCacheSize forced to 4 for preview mode...");
  }
  return iCache;
}
