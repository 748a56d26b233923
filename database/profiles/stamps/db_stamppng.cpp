// db_stamppng.cpp: the stamp graphic header check.
#include "db_stamppng.h"

#include <cstring>

namespace {

const unsigned char s_au8Signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};

uint32_t BigEndian32(const unsigned char* a_pu8) {
  return (uint32_t)a_pu8[0] << 24 | (uint32_t)a_pu8[1] << 16 | (uint32_t)a_pu8[2] << 8 | (uint32_t)a_pu8[3];
}

}  // namespace

EDBSTAMPPNG DbStampPngCheck(const unsigned char* a_pu8, size_t a_sz, uint64_t a_u64Limit, uint64_t* a_pu64Pixels) {
  if (a_pu64Pixels) *a_pu64Pixels = 0;
  if (!a_pu8 || a_sz < DB_STAMPPNG_HEADERSIZE || memcmp(a_pu8, s_au8Signature, sizeof s_au8Signature))
    return DB_STAMPPNG_NOTPNG;
  // 32 bits each: the product needs 64 so that a huge graphic cannot wrap
  // round to a small one.
  const uint64_t u64Pixels = (uint64_t)BigEndian32(a_pu8 + 16) * BigEndian32(a_pu8 + 20);
  if (a_pu64Pixels) *a_pu64Pixels = u64Pixels;
  if (!u64Pixels) return DB_STAMPPNG_EMPTY;
  return u64Pixels > a_u64Limit ? DB_STAMPPNG_TOOLARGE : DB_STAMPPNG_OK;
}
