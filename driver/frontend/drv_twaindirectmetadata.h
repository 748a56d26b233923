// drv_twaindirectmetadata.h: the TWAIN Direct metadata of one image handed
// out by getoutput: compact JSON with the image's address in the scan, its
// barcodes (their data files base64-encoded), its geometry and format, and
// the image description itself. Every text taken from the description is
// escaped as a JSON string; a barcode file is read only up to its size.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t DRV_TDMETADATASIZE = 65536;
constexpr size_t DRV_TDCOUNTSIZE = 16;

// The numbering of one scan: the last texts seen and the numbers derived
// from them (reset at each scan start).
struct DrvTdCounters {
  char szLastImageCount[DRV_TDCOUNTSIZE];
  char szLastChunkNumber[DRV_TDCOUNTSIZE];
  char szLastSheetCount[DRV_TDCOUNTSIZE];
  uint32_t u32ImageNumber;
  uint32_t u32PartNumber;
  uint32_t u32SheetNumber;
};

// The vendor identifier written in the metadata (a GUID in braces).
extern const char* const g_szDrvTwainDirectVendor;

// Writes the metadata of a_szDescription into a_szOut (a_sizetOut bytes with
// the terminator) and moves the counters on. False, with an empty a_szOut,
// when the text does not fit: nothing is cut.
bool DrvTwainDirectMetadata(const char* a_szDescription, DrvTdCounters* a_pcounters, char* a_szOut,
                            size_t a_sizetOut);
