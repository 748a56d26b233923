// Base64 and percent decoders under arbitrary input: nothing is written past
// the destination size, the counts stay inside it, and what the encoders
// write decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  if (a_sizetData < 1 || a_sizetData > 65536) return 0;
  // First byte: destination size; the rest is the text to decode.
  int iDst = (int)a_pu8Data[0] + 1;
  const char* szSrc = (const char*)a_pu8Data + 1;
  int iSrc = (int)a_sizetData - 1;

  // The destination is exactly its size, so any overrun is seen by ASan.
  std::vector<unsigned char> vu8(iDst);
  int iCount = -1;
  if (COsMem::ConvertFromBase64(vu8.data(), iDst, &iCount, szSrc, iSrc) == OS_STS_SUCCESS) {
    if (iCount < 0 || iCount > iDst) abort();
  }
  iCount = -1;
  if (COsMem::ConvertFromUri(vu8.data(), iDst, &iCount, szSrc, iSrc) == OS_STS_SUCCESS) {
    if (iCount < 0 || iCount > iDst || iCount > iSrc) abort();
  }

  // Round trips through the encoders.
  std::vector<char> vchB64((size_t)iSrc / 3 * 4 + 5);
  int iB64 = 0;
  for (bool blUrl : {false, true}) {
    if (COsMem::ConvertToBase64(vchB64.data(), (int)vchB64.size(), &iB64, szSrc, iSrc, blUrl) != OS_STS_SUCCESS)
      abort();
    std::vector<unsigned char> vu8Back((size_t)iSrc + 1);
    int iBack = -1;
    if (COsMem::ConvertFromBase64(vu8Back.data(), (int)vu8Back.size(), &iBack, vchB64.data(), iB64) !=
            OS_STS_SUCCESS ||
        iBack != iSrc || memcmp(vu8Back.data(), szSrc, (size_t)iSrc))
      abort();
  }
  std::vector<char> vchUri((size_t)iSrc * 3 + 1);
  int iUri = 0;
  if (COsMem::ConvertToUri(vchUri.data(), (int)vchUri.size(), &iUri, szSrc, iSrc) != OS_STS_SUCCESS) abort();
  std::vector<unsigned char> vu8Uri((size_t)iUri + 1);
  int iBack = -1;
  if (COsMem::ConvertFromUri(vu8Uri.data(), (int)vu8Uri.size(), &iBack, vchUri.data(), iUri) != OS_STS_SUCCESS ||
      iBack != iSrc || memcmp(vu8Uri.data(), szSrc, (size_t)iSrc))
    abort();
  return 0;
}
