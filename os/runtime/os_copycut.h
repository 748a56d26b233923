// os_copycut.h: the one truncating text copy. Where a text is cut on
// purpose (state texts, keys kept from arguments) rather than refused as
// COsString::SStrCpy does.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most a_sizetDst - 1 bytes of a_szSrc (null: "") and terminates.
// The two may overlap, so a buffer can be copied onto itself.
inline void OsCopyCut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return;
  if (!a_szSrc) a_szSrc = "";
  size_t n = strnlen(a_szSrc, a_sizetDst - 1);
  memmove(a_szDst, a_szSrc, n);
  a_szDst[n] = 0;
}
