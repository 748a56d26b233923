// os_coslogcollector.h: the local log collector. A server (constructed
// without a log file) listens on 127.0.0.1:41114, announces itself in
// "logcollector.txt" (whose first byte it keeps locked while it serves) and
// appends every client's stream to the file the client names, below the log
// root. A client (constructed with its log file) connects to the running
// server and sends its log text.
//
// The server takes every client of its own user that connects, up to 128 at
// once, and reads up to 64 of them at a time (the others wait for a reader
// in turn, later ones in the listening queue); a client whose socket no
// process of that user holds any more when its turn comes (another user's,
// or one already closed) is refused. A client that has not sent its whole
// header within 2 seconds is dropped. A stream ends when its client closes the
// connection; the zero byte sent just before (the end marker) is not data.
#pragma once

#include <cstddef>

#include "os_def.h"

class COsLogCollectorImpl;

class COsLogCollector {
 public:
  // a_szLogFile not empty: client role (logging suspended meanwhile); else
  // server role. Never blocks.
  explicit COsLogCollector(const char* a_szLogFile);
  // Stop(), then frees the private state.
  ~COsLogCollector();
  COsLogCollector(const COsLogCollector&) = delete;
  COsLogCollector& operator=(const COsLogCollector&) = delete;

  // Client: connects to the running server (up to 4 tries, 100 ms apart).
  // Server: starts the accept thread. OS_STS_SUCCESS; OS_STS_FAIL failure;
  // OS_STS_BUSY no live server (client, a stale rendezvous file removed) or
  // another process serves (server). Blocks for at most about half a second.
  EOSSTS Start();
  // Ends whatever the object runs (server: every reader and the accept thread,
  // then one second's pause; client: end marker, then a graceful close that
  // waits up to 10 s for the server to have taken the stream). A second
  // call does nothing. Blocks.
  void Stop();
  // Client: the header naming a_szLogFile on the first call (on a fresh
  // connection when the one from Start has waited), then the bytes.
  // OS_STS_SUCCESS when every byte was handed to the connection; OS_STS_FAIL
  // without a connection, or when a write fails or finds no room for 30 s,
  // which also ends the connection. Blocks while the server's queue is full.
  // Logging is suspended meanwhile.
  EOSSTS Send(const char* a_szLogFile, const char* a_pData, unsigned long a_u64Length);
  // "success" (this object serves), "notowner" (another process serves) or
  // "notavailable"; unless a_blQuiet also prints a report on standard output.
  const char* Show(bool a_blQuiet);
  // True when the rendezvous file's lock byte is held elsewhere (or the lock
  // request fails); false when the file is missing or the byte is free.
  bool LockTest();

 private:
  COsLogCollectorImpl* m_poslogcollectorimpl;
};

// Thread entry functions (argument: the COsThread). The accept thread runs
// the server's accept loop on the object given to Start; the starter starts
// readers as clients wait for them; a reader copies the streams of the
// clients taken, one after the other, until Stop.
void* LogAcceptLaunchpad(void* a_pvThread);
void* LogStarterLaunchpad(void* a_pvThread);
void* LogDataLaunchpad(void* a_pvThread);
