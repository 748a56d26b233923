// os_cossync_spin.cpp: the spin locks that guard short in-process critical
// sections (memory table, lists, log writer, thread event pointers).
#include "os_cossync.h"

#include <sched.h>

void COsSync::SpinLock(volatile OsSpinLockWord* a_plLock) {
  for (;;) {
    OsSpinLockWord lExpected = 0;
    if (__atomic_compare_exchange_n(a_plLock, &lExpected, 1, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED))
      return;
    // Holders keep the word for a few steps only: give the processor away
    // and try again, no back-off.
    sched_yield();
  }
}

EOSSTS COsSync::SpinLockNoWait(volatile OsSpinLockWord* a_plLock) {
  OsSpinLockWord lExpected = 0;
  if (__atomic_compare_exchange_n(a_plLock, &lExpected, 1, false, __ATOMIC_ACQUIRE,
                                  __ATOMIC_RELAXED))
    return OS_STS_SUCCESS;
  return OS_STS_BUSY;
}

void COsSync::SpinUnlock(volatile OsSpinLockWord* a_plLock) {
  // A single store; release ordering publishes the critical section's writes
  // to the next holder.
  __atomic_store_n(a_plLock, 0, __ATOMIC_RELEASE);
}
