// os_cosusb_netreadahead.cpp: a network pipe's read-ahead (the bytes one
// receive brought beyond the read that made it).
#include "os_cosusb_netreadahead.h"

#include <cstring>

EOSSTS OsUsbNetReadAheadRead(void* a_pvContext, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead,
                             unsigned int a_uTimeout) {
  const OsUsbNetReadAheadSource* psource = (const OsUsbNetReadAheadSource*)a_pvContext;
  OsUsbNetReadAhead* pra = psource->preadahead;
  *a_psizetRead = 0;
  if (pra->sizetAt == pra->sizetEnd) {
    pra->sizetAt = pra->sizetEnd = 0;
    // A large request (image data) is received where it goes: no copy.
    if (a_sizet >= sizeof(pra->au8))
      return psource->source.pfnRead(psource->source.pvContext, a_pvBuffer, a_sizet, a_psizetRead, a_uTimeout);
    size_t sizetGot = 0;
    const EOSSTS eossts =
        psource->source.pfnRead(psource->source.pvContext, pra->au8, sizeof(pra->au8), &sizetGot, a_uTimeout);
    if (eossts != OS_STS_SUCCESS) return eossts;
    pra->sizetEnd = sizetGot < sizeof(pra->au8) ? sizetGot : sizeof(pra->au8);
  }
  const size_t sizetHeld = pra->sizetEnd - pra->sizetAt;
  const size_t sizet = a_sizet < sizetHeld ? a_sizet : sizetHeld;
  memcpy(a_pvBuffer, pra->au8 + pra->sizetAt, sizet);
  pra->sizetAt += sizet;
  *a_psizetRead = sizet;
  return OS_STS_SUCCESS;
}

void OsUsbNetReadAheadDrop(OsUsbNetReadAhead* a_preadahead) { a_preadahead->sizetAt = a_preadahead->sizetEnd = 0; }
