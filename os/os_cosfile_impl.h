// os_cosfile_impl.h: private state of COsFile, shared by the os_cosfile*.cpp
// sources only. Nothing outside the file object includes it.
#pragma once

#include <cstdio>

#include "os_cosfile.h"
#include "os_cossync.h"

class COsThread;

// One byte range this object has locked; length 0 marks a free slot.
struct OsFileLockSlot {
  uint64_t u64Offset;
  uint64_t u64Length;
};

constexpr int OSFILE_LOCKSLOTS = 64;
constexpr int OSFILE_PRINTFSIZE = 65536;

// The zero-filled state block; a zero block is a closed object.
struct OsFileState {
  char szName[512];                            // path as given to Open
  OsFileLockSlot aoslockslot[OSFILE_LOCKSLOTS];  // ranges locked by this object
  int iPrintfBufferSize;                       // 65536 at construction
  char* szPrintfBuffer;                        // from the first formatted write to Close
  COsFile* posfileOwner;
  void* pvMonitor;                             // folder/file monitor state
  FILE* pfile;                                 // the open stream, null when closed
  void* pvLibrary;                             // the loaded library's handle
  COsThread* posthreadSound;                   // player of sounds
  EOSFILEOPEN eosfileopen;                     // mode of the last Open (4 deletes at Close)
  void* pvEdit;                                // line-editing state
  OsSpinLockWord lLockTableGuard;              // spin-lock word of the lock table
};

class COsFileImpl {
 public:
  explicit COsFileImpl(COsFile* a_posfile);
  ~COsFileImpl();
  COsFileImpl(const COsFileImpl&) = delete;
  COsFileImpl& operator=(const COsFileImpl&) = delete;

  OsFileState* m_pstate;  // null when it could not be allocated
};
