// os_copyspan.h: copying a short span of text without a library call, for
// the XML reader and the reply builder, whose names and values are mostly a
// few characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies a_n bytes (sizeof(T) <= a_n <= 2 * sizeof(T)) in two overlapping
// moves of T, reading and writing only the span's own bytes.
template <typename T>
inline void OsCopyOverlapping(char* a_pDst, const char* a_pSrc, size_t a_n) {
  T head, tail;
  memcpy(&head, a_pSrc, sizeof(T));
  memcpy(&tail, a_pSrc + a_n - sizeof(T), sizeof(T));
  memcpy(a_pDst, &head, sizeof(T));
  memcpy(a_pDst + a_n - sizeof(T), &tail, sizeof(T));
}

// Copies a_n bytes from a_pSrc to a_pDst (the spans do not overlap).
inline void OsCopySpan(char* a_pDst, const char* a_pSrc, size_t a_n) {
  if (a_n >= 8 && a_n <= 16)
    OsCopyOverlapping<uint64_t>(a_pDst, a_pSrc, a_n);
  else if (a_n >= 4 && a_n < 8)
    OsCopyOverlapping<uint32_t>(a_pDst, a_pSrc, a_n);
  else if (a_n >= 2 && a_n < 4)
    OsCopyOverlapping<uint16_t>(a_pDst, a_pSrc, a_n);
  else if (a_n == 1)
    a_pDst[0] = a_pSrc[0];
  else if (a_n > 16)
    memcpy(a_pDst, a_pSrc, a_n);
}
