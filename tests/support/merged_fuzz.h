// merged_fuzz.h: the fuzz targets a merged fuzz program holds (its first
// generated source defines the list, scripts/merge_tests.py --fuzz).
#pragma once

#include <cstddef>
#include <cstdint>

struct QvmFuzzTarget {
  const char* szName;  // the target's file name without its extension
  int (*pfnTestOneInput)(const uint8_t* a_pu8Data, size_t a_sizetData);
  int (*pfnInitialize)(int* a_piArgc, char*** a_pppszArgv);  // nullptr when the target has none
};

// Ended by an entry whose szName is nullptr.
extern const QvmFuzzTarget qvm_fuzz_targets[];
