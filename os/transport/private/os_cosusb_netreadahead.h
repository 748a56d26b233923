// os_cosusb_netreadahead.h: a network pipe's read-ahead. One receive takes
// what the socket holds (up to the buffer), so that a message's header and
// data, or several messages, usually come with one wait and one receive;
// what the read in progress did not ask for is handed out first by the next
// reads of the same pipe. Private to os/transport.
#pragma once

#include <cstddef>

#include "os_cosusb_netframe.h"

constexpr size_t kOsUsbNetReadAhead = 4096;

// One pipe's bytes received and not yet handed out: au8[sizetAt, sizetEnd).
// Read by the pipe's one reader at a time, like its socket.
struct OsUsbNetReadAhead {
  size_t sizetAt, sizetEnd;
  unsigned char au8[kOsUsbNetReadAhead];
};

// What OsUsbNetReadAheadRead reads: a pipe's byte source and its read-ahead.
struct OsUsbNetReadAheadSource {
  OsUsbNetSource source;
  OsUsbNetReadAhead* preadahead;
};

// A byte source (a_pvContext is an OsUsbNetReadAheadSource): the bytes read
// ahead first, without a wait; with none, a request of at least the
// buffer's size is received straight into the caller's buffer (never more
// than asked for) and a smaller one fills the read-ahead with one receive.
// The statuses of the pipe's source; nothing is kept when it fails.
EOSSTS OsUsbNetReadAheadRead(void* a_pvContext, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead,
                             unsigned int a_uTimeout);

// Forgets the bytes read ahead: the pipe's stream was closed, replaced or
// lost its place.
void OsUsbNetReadAheadDrop(OsUsbNetReadAhead* a_preadahead);
