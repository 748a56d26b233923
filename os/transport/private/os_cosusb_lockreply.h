// os_cosusb_lockreply.h: the scanner's answer to a resourcelock task, read
// into a record (every field bounded), and the waking rule; private to
// os/transport.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_cosusb_types.h"

enum EOSUSBLOCKSTATUS : int {
  OS_USBLOCKSTATUS_OTHER = 0,
  OS_USBLOCKSTATUS_SUCCESS = 1,
  OS_USBLOCKSTATUS_BUSY = 2,
  OS_USBLOCKSTATUS_WAKING = 3,
  OS_USBLOCKSTATUS_NOTOWNER = 4,
};

// The pipes a reply reports ports for, in the order of the port fields.
constexpr int kOsUsbLockReplyPorts = 9;
// The longest read time-out a scanner may ask for (s): a larger one is
// clamped to it (logged), so that a scanner that stalls cannot hold a read
// for days.
constexpr long kOsUsbMaxReadTimeoutS = 300;

struct OsUsbLockReply {
  EOSUSBLOCKSTATUS eosusblockstatus;
  char szStatus[32];
  bool blVid;                 // the reply names vid (and pid)
  uint32_t u32Vid, u32Pid;
  int iWakingCount, iWakingMax;
  int iLockId;
  bool blInquiry;             // the reply holds reportinquiry
  // Ports of bulkin, bulkinterrupt, bulkout, control, imagefront, imagerear,
  // interrupt, mgrin, mgrout; 0 (pipe unused) when absent or outside 1-65535.
  int aiPort[kOsUsbLockReplyPorts];
  int iReadTimeoutMs;         // readtimeout seconds x 1000, at most kOsUsbMaxReadTimeoutS s
  char szLockMode[16];
  // The reported pipes (EOSUSBPIPE) with a port, in the order the reply
  // names them; 0 ends the list.
  int aiPipeOrder[13];
  char szLockReply[1024];     // the reply without the inquiry's content
  char szUnlockReply[1024];   // that without reportlock, vid and pid
};

// The pipe (EOSUSBPIPE) of port field i.
EOSUSBPIPE OsUsbLockReplyPipe(int a_iPort);

// Reads a reply (at most 1023 characters are looked at). Always fills the
// record; false when the text is null.
bool OsUsbLockReplyParse(const char* a_szReply, OsUsbLockReply* a_posreply);

// Whether a "waking" answer is waited for once more: while the scanner's
// count stays below its maximum plus 3, and at most that many attempts
// counted here (capped at 64), whatever the scanner counts.
bool OsUsbLockWakingGoesOn(const OsUsbLockReply& a_reply, int a_iAttemptsHere);
