// os_cossocket_shm.cpp: the shared-memory transport of COsSocket (least form
// until the ring buffer stands: every shared-memory kind is refused).
#include "os_cossocket_impl.h"

// Answers the shared-memory calls of the socket object without opening a transport. Creation ends
// in OS_STS_FAIL for every kind, so no later call has a channel to work on. Reads and writes log
// that a socket must be opened first and return OS_STS_BADARG, while close and cancel have nothing
// to undo.
EOSSTS COsSocketImpl::CreateSharedMemory(EOSSOCKETTYPE a_esockettype, bool a_blCreate) {
  (void)a_blCreate;
  // A wrong kind is logged at assertion level, a valid one at error level below; the status is the
  // same, so only the log tells them apart.
  if (a_esockettype != OS_SOCKETTYPE_SHAREDMEMORY_READONLY && a_esockettype != OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY) {
    OSLOGSOCK(OS_LOG_ASSERT, "This only create either readonly or writeonly shared memory socket type");
    return OS_STS_FAIL;
  }
  OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.Create failed...<%d>", (int)OS_STS_FAIL);
  return OS_STS_FAIL;
}

EOSSTS COsSocketImpl::Accept(EOSSOCKETTYPE a_esockettype, unsigned int a_u32Milliseconds, COsThread* a_posthread) {
  (void)a_esockettype;
  (void)a_u32Milliseconds;
  (void)a_posthread;
  // Returns at once, whatever the timeout.
  return OS_STS_FAIL;
}

EOSSTS COsSocketImpl::SharedMemoryRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                                       unsigned int a_u32Milliseconds) {
  (void)a_pvBuffer;
  (void)a_sizetBuffer;
  (void)a_psizetRead;
  (void)a_u32Milliseconds;
  OSLOGSOCK(OS_LOG_ERROR, "sock>>> read: must open a socket first...");
  // The byte count is not written, so the caller must not rely on it after this status.
  return OS_STS_BADARG;
}

EOSSTS COsSocketImpl::SharedMemoryWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                                        int64_t a_i64Milliseconds) {
  (void)a_pvBytes;
  (void)a_sizetBytes;
  (void)a_psizetWritten;
  (void)a_i64Milliseconds;
  OSLOGSOCK(OS_LOG_ERROR, "sock>>> write: must open a socket first...");
  return OS_STS_BADARG;
}

EOSSTS COsSocketImpl::SharedMemoryWatch(uint64_t a_u64Pid) {
  (void)a_u64Pid;
  return OS_STS_FAIL;
}

void COsSocketImpl::SharedMemoryClose() {}

void COsSocketImpl::SharedMemoryCancel(int a_iSlot) { (void)a_iSlot; }
