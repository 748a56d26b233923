// db_stamppng.h: the size check of a stamp graphic from the first bytes of
// its file (the PNG signature and header chunk), without an image library.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of a PNG file the check reads.
constexpr size_t DB_STAMPPNG_HEADERSIZE = 32;

enum EDBSTAMPPNG : int {
  DB_STAMPPNG_OK = 0,
  DB_STAMPPNG_NOTPNG = 1,    // short, or no PNG signature
  DB_STAMPPNG_EMPTY = 2,     // a width or height of 0
  DB_STAMPPNG_TOOLARGE = 3,  // width x height above the limit
};

// Judges a_sz bytes of a file's start against a_u64Limit pixels: the
// signature, then width and height (big-endian at offsets 16 and 20)
// multiplied in 64 bits. *a_pu64Pixels (may be null) gets width x height
// when the header was read, else 0.
EDBSTAMPPNG DbStampPngCheck(const unsigned char* a_pu8, size_t a_sz, uint64_t a_u64Limit, uint64_t* a_pu64Pixels);
