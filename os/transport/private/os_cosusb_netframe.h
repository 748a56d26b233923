// os_cosusb_netframe.h: the message framing of the network pipes, apart from
// the sockets so that it can be driven by any byte source (a socket, or a
// fuzzer's bytes). Every message is a 16-byte little-endian header (total
// length, version 1, header size 16, reserved, lock id) and its data; a
// message longer than the reader's buffer stays pending on its pipe and is
// handed out by the next reads. Private to os/transport.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

constexpr size_t kOsUsbNetHeader = 16;
constexpr uint16_t kOsUsbNetVersion = 1;

// A pipe's partly read message: the data bytes still to be read.
struct OsUsbNetPending {
  bool blPending;
  uint32_t u32Left;
};

// A byte source: reads at most a_sizet bytes (at least one unless it fails),
// with the statuses of COsSocket::Read.
typedef EOSSTS (*PfnOsUsbNetRead)(void* a_pvContext, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead,
                                  unsigned int a_uTimeout);
struct OsUsbNetSource {
  PfnOsUsbNetRead pfnRead;
  void* pvContext;
};

// The byte source of a pipe's socket (a_pvContext is its COsSocket): reads
// at most kOsUsbNetReadSlice bytes at a time; an ended peer or a closed
// socket answers OS_STS_DISCONNECTED.
EOSSTS OsUsbNetSocketRead(void* a_pvContext, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead,
                          unsigned int a_uTimeout);
// The socket clears the whole buffer it is given before each receive: a
// megabyte asked for and received in pieces would be cleared once per piece.
constexpr size_t kOsUsbNetReadSlice = 65536;

// Writes the header of a message of a_u32Data data bytes.
void OsUsbNetHeaderBuild(unsigned char* a_pu8Header, uint32_t a_u32Data, uint32_t a_u32LockId);

// Checks a received header: version 1 and 16 <= header size <= total <=
// a_u64Chunk + header size. True with the data length, the bytes of header
// beyond the 16 read, and the lock id; false (logged) otherwise: the stream
// cannot be followed any more and counts as a lost connection.
bool OsUsbNetHeaderCheck(const unsigned char* a_pu8Header, uint64_t a_u64Chunk, uint32_t* a_pu32Data,
                         uint32_t* a_pu32Extra, uint32_t* a_pu32LockId);

// Reads exactly a_sizet bytes (a_sizet 0: nothing). A source that ends or
// fails gives 7 (disconnected); 5 time-out, 8 cancelled as the source says.
EOSSTS OsUsbNetReadAll(const OsUsbNetSource& a_source, void* a_pvBuffer, size_t a_sizet, unsigned int a_uTimeout);

// One read of a pipe into the caller's buffer: the rest of the pending
// message, or a new message. A message longer than the buffer delivers what
// fits and stays pending; a request larger than what is pending gets the
// rest. a_blVariable returns after the first piece of data. *a_pu32LockId
// (may be null) gets the lock id of a new header. 0, or 7 for a bad header
// or a lost source (the pending state is then cleared), 5, 8.
EOSSTS OsUsbNetReadMessage(const OsUsbNetSource& a_source, OsUsbNetPending* a_pospending, uint64_t a_u64Chunk,
                           unsigned char* a_pu8Data, size_t a_sizetData, bool a_blVariable, unsigned int a_uTimeout,
                           size_t* a_psizetRead, uint32_t* a_pu32LockId);

// One interrupt message into a buffer: what fits is delivered, the rest is
// read and dropped. 0 with the count delivered, or as OsUsbNetReadMessage.
EOSSTS OsUsbNetReadInterrupt(const OsUsbNetSource& a_source, uint64_t a_u64Chunk, unsigned char* a_pu8Data,
                             size_t a_sizetData, unsigned int a_uTimeout, size_t* a_psizetDelivered);
