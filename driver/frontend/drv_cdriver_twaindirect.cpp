// drv_cdriver_twaindirect.cpp: the TWAIN Direct metadata of the session's
// images, numbered within the scan.
#include <cstring>

#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "drv_twaindirectmetadata.h"
#include "os_coslog.h"
#include "os_cosmem.h"

// The copies in TwainDirectMetadata take their length from the DrvTdCounters arrays, in both
// directions, so unequal sizes would run past one side's text; the build stops instead.
static_assert(DRV_TDCOUNTSIZE == (size_t)DRV_COUNTTEXTSIZE, "the session keeps the counters in texts of the same size");

// A non-null result is a block from OSMEMALLOC that passes to the caller. Null means either that
// the block could not be had, with the counters untouched, or that DrvTwainDirectMetadata answered
// false. The bool argument is ignored.
char* CDriver::TwainDirectMetadata(const char* a_szDescription, bool) {
  char* szMetadata = static_cast<char*>(OSMEMALLOC(DRV_TDMETADATASIZE, "metadata"));
  if (!szMetadata) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed");
    return nullptr;
  }
  DrvSessionState* p = m_pstate;
  DrvTdCounters counters = {};
  memcpy(counters.szLastImageCount, p->m_szLastImageCount, sizeof(counters.szLastImageCount));
  memcpy(counters.szLastChunkNumber, p->m_szLastChunkNumber, sizeof(counters.szLastChunkNumber));
  memcpy(counters.szLastSheetCount, p->m_szLastSheetCount, sizeof(counters.szLastSheetCount));
  counters.u32ImageNumber = p->m_u32ImageNumber;
  counters.u32PartNumber = p->m_u32PartNumber;
  counters.u32SheetNumber = p->m_u32SheetNumber;
  const bool blMade = DrvTwainDirectMetadata(a_szDescription, &counters, szMetadata, DRV_TDMETADATASIZE);
  // The counters go back to the session before blMade is looked at, so whatever the call left in
  // them is kept even when no metadata is returned.
  memcpy(p->m_szLastImageCount, counters.szLastImageCount, sizeof(counters.szLastImageCount));
  memcpy(p->m_szLastChunkNumber, counters.szLastChunkNumber, sizeof(counters.szLastChunkNumber));
  memcpy(p->m_szLastSheetCount, counters.szLastSheetCount, sizeof(counters.szLastSheetCount));
  p->m_u32ImageNumber = counters.u32ImageNumber;
  p->m_u32PartNumber = counters.u32PartNumber;
  p->m_u32SheetNumber = counters.u32SheetNumber;
  if (blMade) return szMetadata;
  OSMEMFREE(szMetadata);
  return nullptr;
}
