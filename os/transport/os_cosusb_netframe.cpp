// os_cosusb_netframe.cpp: the framing of the network pipes (header build and
// check, whole reads, pending messages, interrupt messages).
#include "os_cosusb_netframe.h"

#include <cstring>

#include "os_coslog.h"

namespace {

// Puts messages on and takes them off a byte stream, each behind a little-endian header with total
// length, version, header length, a zero word and the lock id. Reads go through the source's
// pfnRead, so this code needs no socket of its own. OsUsbNetReadMessage keeps the undelivered rest
// of a message in OsUsbNetPending and continues there on the next call, while
// OsUsbNetReadInterrupt drops it. The byte counts must stay exact, because nothing else marks
// where the next header begins.
uint32_t Get32(const unsigned char* a_pu8) {
  return (uint32_t)a_pu8[0] | (uint32_t)a_pu8[1] << 8 | (uint32_t)a_pu8[2] << 16 | (uint32_t)a_pu8[3] << 24;
}
uint16_t Get16(const unsigned char* a_pu8) { return (uint16_t)(a_pu8[0] | a_pu8[1] << 8); }
// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void Put32(unsigned char* a_pu8, uint32_t a_u32) {
  for (int i = 0; i < 4; i++) a_pu8[i] = (unsigned char)(a_u32 >> (8 * i));
}
void Put16(unsigned char* a_pu8, uint16_t a_u16) {
  a_pu8[0] = (unsigned char)a_u16;
  a_pu8[1] = (unsigned char)(a_u16 >> 8);
}

// Reads and drops a_u64 bytes.
EOSSTS Skip(const OsUsbNetSource& a_source, uint64_t a_u64, unsigned int a_uTimeout) {
  unsigned char au8[4096];
  while (a_u64) {
    // Goes in pieces of the buffer size: 10000 bytes are read as 4096, 4096 and 1808.
    const size_t n = a_u64 < sizeof(au8) ? (size_t)a_u64 : sizeof(au8);
    const EOSSTS eossts = OsUsbNetReadAll(a_source, au8, n, a_uTimeout);
    if (eossts != OS_STS_SUCCESS) return eossts;
    a_u64 -= n;
  }
  return OS_STS_SUCCESS;
}

// Reads and checks a header, skipping header bytes beyond the 16 known.
EOSSTS ReadHeader(const OsUsbNetSource& a_source, uint64_t a_u64Chunk, unsigned int a_uTimeout,
                  uint32_t* a_pu32Data, uint32_t* a_pu32LockId) {
  unsigned char au8Header[kOsUsbNetHeader];
  EOSSTS eossts = OsUsbNetReadAll(a_source, au8Header, sizeof(au8Header), a_uTimeout);
  if (eossts != OS_STS_SUCCESS) return eossts;
  uint32_t u32Extra = 0;
  // After a bad header the start of the next message is unknown, so the connection counts as lost.
  if (!OsUsbNetHeaderCheck(au8Header, a_u64Chunk, a_pu32Data, &u32Extra, a_pu32LockId)) return OS_STS_DISCONNECTED;
  // Leaves the stream at the first data byte, also when the sender uses a longer header.
  return Skip(a_source, u32Extra, a_uTimeout);
}

}  // namespace

// The total length counts the header too: 100 data bytes give 116. The buffer must hold the full
// 16 bytes.
void OsUsbNetHeaderBuild(unsigned char* a_pu8Header, uint32_t a_u32Data, uint32_t a_u32LockId) {
  Put32(a_pu8Header, a_u32Data + (uint32_t)kOsUsbNetHeader);
  Put16(a_pu8Header + 4, kOsUsbNetVersion);
  Put16(a_pu8Header + 6, (uint16_t)kOsUsbNetHeader);
  Put32(a_pu8Header + 8, 0);
  Put32(a_pu8Header + 12, a_u32LockId);
}

// Needs all 16 header bytes. The data and extra lengths are 0 when it returns false, but the lock
// id is set before the checks and so is filled in for a refused header as well.
bool OsUsbNetHeaderCheck(const unsigned char* a_pu8Header, uint64_t a_u64Chunk, uint32_t* a_pu32Data,
                         uint32_t* a_pu32Extra, uint32_t* a_pu32LockId) {
  const uint32_t u32Total = Get32(a_pu8Header);
  const uint16_t u16Version = Get16(a_pu8Header + 4);
  const uint32_t u32Header = Get16(a_pu8Header + 6);
  *a_pu32Data = 0;
  *a_pu32Extra = 0;
  if (a_pu32LockId) *a_pu32LockId = Get32(a_pu8Header + 12);
  if (u16Version != kOsUsbNetVersion) {
    OSLOG(OS_LOG_ERROR, "usb>>> unsupported version...%d", (int)u16Version);
    return false;
  }
  // The header may not be shorter than the known one, the total may not be less than the header,
  // or the subtraction below would wrap, and the data may not exceed the chunk size. A total of
  // 120 with a header of 20 passes as 100 data bytes and 4 extra ones.
  if (u32Header < kOsUsbNetHeader || u32Total < u32Header || (uint64_t)u32Total > a_u64Chunk + u32Header) {
    OSLOG(OS_LOG_ERROR, "usb>>> bad message header, total %u, header %u, chunk %llu...", u32Total, u32Header,
          (unsigned long long)a_u64Chunk);
    return false;
  }
  *a_pu32Data = u32Total - u32Header;
  *a_pu32Extra = u32Header - (uint32_t)kOsUsbNetHeader;
  return true;
}

// Loops because one read may bring only part of what was asked. The time-out goes to each single
// read, so the whole call can take longer.
EOSSTS OsUsbNetReadAll(const OsUsbNetSource& a_source, void* a_pvBuffer, size_t a_sizet, unsigned int a_uTimeout) {
  unsigned char* pu8 = (unsigned char*)a_pvBuffer;
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    size_t sizetRead = 0;
    const EOSSTS eossts = a_source.pfnRead(a_source.pvContext, pu8 + sizetDone, a_sizet - sizetDone, &sizetRead,
                                           a_uTimeout);
    // Passed on as they are, so the caller can tell them from a lost connection.
    if (eossts == OS_STS_TIMEOUT || eossts == OS_STS_CANCEL) return eossts;
    // A successful read of 0 bytes means the other side closed; treating it as a loss also keeps
    // the loop from running forever.
    if (eossts != OS_STS_SUCCESS || sizetRead == 0) return OS_STS_DISCONNECTED;
    // A count larger than requested is cut, so sizetDone cannot pass the end of the buffer.
    sizetDone += sizetRead < a_sizet - sizetDone ? sizetRead : a_sizet - sizetDone;
  }
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbNetReadMessage(const OsUsbNetSource& a_source, OsUsbNetPending* a_pospending, uint64_t a_u64Chunk,
                           unsigned char* a_pu8Data, size_t a_sizetData, bool a_blVariable, unsigned int a_uTimeout,
                           size_t* a_psizetRead, uint32_t* a_pu32LockId) {
  *a_psizetRead = 0;
  uint32_t u32Available = 0;
  // The rest of a begun message has no header of its own, so none is read here and the lock id
  // output is left untouched.
  if (a_pospending->blPending) {
    u32Available = a_pospending->u32Left;
    if (a_sizetData > u32Available)
      OSLOG(OS_LOG_DEBUG, "usb>>> size error, request greater than available...%d >= %d", (int)a_sizetData,
            (int)u32Available);
  } else {
    const EOSSTS eossts = ReadHeader(a_source, a_u64Chunk, a_uTimeout, &u32Available, a_pu32LockId);
    if (eossts != OS_STS_SUCCESS) {
      a_pospending->blPending = false;
      return eossts;
    }
  }
  size_t sizetWant = u32Available;
  // A 5000-byte message with room for 2000 delivers 2000 and leaves 3000 pending for the next
  // call.
  if (sizetWant > a_sizetData) {
    OSLOG(OS_LOG_DEBUG,
          "usb>>> overflow detected, snapping to the caller's value (the smaller one)...data=%d caller=%d skip=%d "
          "net=%d hdr=%d",
          (int)u32Available, (int)a_sizetData, 0, (int)u32Available, (int)kOsUsbNetHeader);
    sizetWant = a_sizetData;
  }
  size_t sizetDone = 0;
  EOSSTS eossts = OS_STS_SUCCESS;
  while (sizetDone < sizetWant) {
    size_t sizetRead = 0;
    eossts = a_source.pfnRead(a_source.pvContext, a_pu8Data + sizetDone, sizetWant - sizetDone, &sizetRead, a_uTimeout);
    if (eossts != OS_STS_SUCCESS || sizetRead == 0) {
      if (eossts != OS_STS_TIMEOUT && eossts != OS_STS_CANCEL) eossts = OS_STS_DISCONNECTED;
      break;
    }
    sizetDone += sizetRead < sizetWant - sizetDone ? sizetRead : sizetWant - sizetDone;
    // With a_blVariable the first successful read is enough; what is still missing of the message
    // stays pending.
    if (a_blVariable) break;
  }
  *a_psizetRead = sizetDone;
  // The bytes read before the error are still reported in the read count, but the rest of the
  // message is given up.
  if (eossts != OS_STS_SUCCESS) {
    a_pospending->blPending = false;
    return eossts;
  }
  // What was not delivered stays pending, counted exactly.
  const uint32_t u32Left = u32Available - (uint32_t)sizetDone;
  a_pospending->blPending = u32Left != 0;
  a_pospending->u32Left = u32Left;
  return OS_STS_SUCCESS;
}

// Each call handles one whole message, with no pending state. The delivered count is set only at
// the end, so it is 0 after any failure.
EOSSTS OsUsbNetReadInterrupt(const OsUsbNetSource& a_source, uint64_t a_u64Chunk, unsigned char* a_pu8Data,
                             size_t a_sizetData, unsigned int a_uTimeout, size_t* a_psizetDelivered) {
  *a_psizetDelivered = 0;
  uint32_t u32Data = 0;
  EOSSTS eossts = ReadHeader(a_source, a_u64Chunk, a_uTimeout, &u32Data, nullptr);
  if (eossts != OS_STS_SUCCESS) return eossts;
  const size_t sizetFits = u32Data < a_sizetData ? u32Data : a_sizetData;
  eossts = OsUsbNetReadAll(a_source, a_pu8Data, sizetFits, a_uTimeout);
  if (eossts != OS_STS_SUCCESS) return eossts;
  if (sizetFits < u32Data) {
    OSLOG(OS_LOG_DEBUG, "usb>>> interrupt message longer than its buffer, dropping the rest...%u %u", u32Data,
          (unsigned)a_sizetData);
    // The surplus has to be read off the stream, or the next call would take data bytes for a
    // header.
    eossts = Skip(a_source, u32Data - sizetFits, a_uTimeout);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  *a_psizetDelivered = sizetFits;
  return OS_STS_SUCCESS;
}
