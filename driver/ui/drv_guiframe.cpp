// drv_guiframe.cpp: finding one task at the start of the received bytes.
#include "drv_guiframe.h"

#include <cstring>

namespace {

// Decides from the unconsumed bytes whether a whole task is there, without changing or copying
// them. The announced length is parsed and checked against the limit and the start tag first, so a
// hopeless stream is refused before its remaining bytes arrive. Only a complete task is searched
// for its id, and that search stops at the task's end so that it cannot pick up the next task's
// id.
const char s_szBytes[] = "bytes='";
const char s_szId[] = "id='";

// The first occurrence of a_szNeedle in the bytes, or null.
const char* Find(const char* a_pch, size_t a_sizet, const char* a_szNeedle) {
  return static_cast<const char*>(memmem(a_pch, a_sizet, a_szNeedle, strlen(a_szNeedle)));
}

}  // namespace

EDRVGUIFRAME DrvGuiFindFrame(const char* a_pchData, size_t a_sizetData, size_t* a_psizetFrame, long long* a_pllId,
                             bool* a_pblHasId) {
  *a_psizetFrame = 0;
  *a_pllId = 0;
  *a_pblHasId = false;
  if (!a_pchData) return DRV_GUIFRAME_PARTIAL;
  const char* pchBytes = Find(a_pchData, a_sizetData, s_szBytes);
  if (!pchBytes) return a_sizetData > DRV_GUIFRAME_MAX ? DRV_GUIFRAME_BAD : DRV_GUIFRAME_PARTIAL;
  const char* pchEnd = a_pchData + a_sizetData;
  const char* pch = pchBytes + strlen(s_szBytes);
  size_t sizetBytes = 0;
  const char* pchDigits = pch;
  while (pch < pchEnd && *pch >= '0' && *pch <= '9') {
    sizetBytes = sizetBytes * 10 + (size_t)(*pch - '0');
    // Testing after each digit keeps the count small, so a long run of digits cannot wrap it
    // round.
    if (sizetBytes > DRV_GUIFRAME_MAX) return DRV_GUIFRAME_BAD;
    pch++;
  }
  if (pch == pchEnd) return DRV_GUIFRAME_PARTIAL;
  if (pch == pchDigits || *pch != '\'') return DRV_GUIFRAME_BAD;
  // The count must take in the attribute itself and the end of the start tag.
  const size_t sizetAttrEnd = (size_t)(pch + 1 - a_pchData);
  if (sizetBytes < sizetAttrEnd) return DRV_GUIFRAME_BAD;
  const char* pchTagEnd = static_cast<const char*>(memchr(pch, '>', (size_t)(pchEnd - pch)));
  // With '>' at offset 13, a count of 14 just covers the tag, while 13 is bad.
  if (pchTagEnd && (size_t)(pchTagEnd - a_pchData) >= sizetBytes) return DRV_GUIFRAME_BAD;
  if (a_sizetData < sizetBytes) return DRV_GUIFRAME_PARTIAL;
  if (!pchTagEnd) return DRV_GUIFRAME_BAD;
  *a_psizetFrame = sizetBytes;
  const char* pchId = Find(a_pchData, sizetBytes, s_szId);
  if (pchId) {
    long long llId = 0;
    const char* pchIdEnd = a_pchData + sizetBytes;
    for (pch = pchId + strlen(s_szId); pch < pchIdEnd && *pch >= '0' && *pch <= '9'; pch++) {
      // Stops before the next digit could overflow; an overlong id keeps its leading digits.
      if (llId > (0x7fffffffffffffffLL - 9) / 10) break;
      llId = llId * 10 + (*pch - '0');
    }
    *a_pllId = llId;
    *a_pblHasId = true;
  }
  return DRV_GUIFRAME_COMPLETE;
}
