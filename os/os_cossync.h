// os_cossync.h: synchronisation of the OS services layer.
//
// COsSync gathers the in-process spin locks (static, no object needed) and
// the cross-process mutexes and events (objects over a sync block file).
#pragma once

#include "os_def.h"

// A spin-lock word: pointer-sized, 0 free, 1 held. It records no owner and is
// not re-entrant. A zeroed word (static storage, zero-filled block) is a free
// lock. Owners declare a word of this type and pass its address.
typedef long OsSpinLockWord;

class COsSync {
 public:
  // ---- Spin locks (in-process, static) ---------------------------------
  // Takes the word: compare-and-swap 0 -> 1, yielding the processor between
  // attempts; blocks without limit (for ever if the caller already holds it).
  static void SpinLock(volatile OsSpinLockWord* a_plLock);
  // One attempt, never blocks: OS_STS_SUCCESS when taken, OS_STS_BUSY when
  // the word is held by anyone.
  static EOSSTS SpinLockNoWait(volatile OsSpinLockWord* a_plLock);
  // Frees the word (stores 0); any thread may release any word.
  static void SpinUnlock(volatile OsSpinLockWord* a_plLock);
  // ---- end of spin locks -------------------------------------------------
};
