// Fuzz target: the stamp graphic header check on any bytes; the first
// eight bytes give the pixel limit, the rest the file's start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "db_stamppng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  uint64_t u64Limit = 0;
  size_t sizetAt = 0;
  for (; sizetAt < 8 && sizetAt < a_sizetData; sizetAt++) u64Limit = u64Limit << 8 | a_pu8Data[sizetAt];
  uint64_t u64Pixels = 0;
  const EDBSTAMPPNG e = DbStampPngCheck(a_pu8Data + sizetAt, a_sizetData - sizetAt, u64Limit, &u64Pixels);
  // Only a read header has pixels; what is accepted has some, within the limit.
  if (e == DB_STAMPPNG_NOTPNG && u64Pixels) abort();
  if (e == DB_STAMPPNG_OK && (!u64Pixels || u64Pixels > u64Limit)) abort();
  if (e == DB_STAMPPNG_TOOLARGE && u64Pixels <= u64Limit) abort();
  return 0;
}
