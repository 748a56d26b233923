// Fuzz target: arbitrary bytes as what a network scanner sends on a pipe,
// read the way the transport reads a bulk pipe (requests of varying sizes,
// pending parts, variable reads) and the interrupt pipe (messages cut to
// their buffer), straight from the bytes or through a pipe's read-ahead as
// the transport does. Nothing is written past a buffer (the buffers are
// exactly sized heap blocks), and no read delivers more than was asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os_cosusb_netframe.h"
#include "os_cosusb_netreadahead.h"

namespace {

struct Bytes {
  const uint8_t* pu8;
  size_t sizet, sizetAt;
  size_t sizetPiece;  // at most this many bytes per read, like a socket
};

EOSSTS FromBytes(void* a_pv, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead, unsigned int) {
  Bytes* p = (Bytes*)a_pv;
  *a_psizetRead = 0;
  if (p->sizetAt >= p->sizet) return OS_STS_GONE;
  size_t n = p->sizet - p->sizetAt;
  if (n > a_sizet) n = a_sizet;
  if (n > p->sizetPiece) n = p->sizetPiece;
  memcpy(a_pvBuffer, p->pu8 + p->sizetAt, n);
  p->sizetAt += n;
  *a_psizetRead = n;
  return OS_STS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  if (a_sizet < 4) return 0;
  // The first bytes choose the request sizes and the piece size.
  const size_t sizetRequest = 1 + a_pu8[0] % 64;
  const bool blVariable = a_pu8[1] & 1;
  const bool blInterrupt = a_pu8[1] & 2;
  const bool blReadAhead = a_pu8[1] & 4;
  Bytes bytes = {a_pu8 + 4, a_sizet - 4, 0, (size_t)1 + a_pu8[2] % 32};
  OsUsbNetReadAhead held{};
  OsUsbNetReadAheadSource readahead = {{FromBytes, &bytes}, &held};
  const OsUsbNetSource source =
      blReadAhead ? OsUsbNetSource{OsUsbNetReadAheadRead, &readahead} : OsUsbNetSource{FromBytes, &bytes};
  const uint64_t u64Chunk = 16 + a_pu8[3] * 4u;
  OsUsbNetPending pending = {};
  for (int i = 0; i < 64 && (bytes.sizetAt < bytes.sizet || held.sizetAt < held.sizetEnd); i++) {
    std::vector<unsigned char> v(sizetRequest);
    size_t sizetRead = 0;
    EOSSTS eossts;
    if (blInterrupt) {
      eossts = OsUsbNetReadInterrupt(source, u64Chunk, v.data(), v.size(), 10, &sizetRead);
    } else {
      eossts = OsUsbNetReadMessage(source, &pending, u64Chunk, v.data(), v.size(), blVariable, 10, &sizetRead,
                                   nullptr);
      if (pending.blPending && pending.u32Left > u64Chunk) abort();
    }
    if (sizetRead > v.size()) abort();
    if (eossts != OS_STS_SUCCESS) {
      if (eossts != OS_STS_DISCONNECTED || pending.blPending) abort();
      break;
    }
  }
  return 0;
}
