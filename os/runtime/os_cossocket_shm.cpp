// os_cossocket_shm.cpp: the shared-memory transport of COsSocket: one
// ring per direction, three named events per ring, the connection handshake
// through the ring's user area, and the read and write loops.
#include <unistd.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cosringbuffer.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cossocket_impl.h"

namespace {

// The two process ids of the user area: creator, then joiner (0 until joined).
struct ShmUserArea {
  // The creating side fills this in before anyone joins. A joiner reads the pair first and writes
  // it back with this field unchanged.
  uint64_t u64Creator;
  // Accept compares this id with that of the started program and then watches the process it
  // names.
  uint64_t u64Joiner;
};
// Both processes copy the struct as raw bytes and refuse any other byte count, so its size is part
// of the protocol between them.
static_assert(sizeof(ShmUserArea) == 16, "user area layout");

// The ring's base name: last path element without its last "." and what follows.
void BaseName(const char* a_szSlot, char* a_szBase, size_t a_sizetBase) {
  // A slot of "/tmp/link.1.ring" gives "link.1.ring" here and "link.1" once the last dot is cut.
  COsString::SStrCpy(a_szBase, a_sizetBase, OsSocketLastElement(a_szSlot));
  char* szDot = strrchr(a_szBase, '.');
  if (szDot) *szDot = 0;
}

// A process id read from shared memory is only used when it can be one.
bool PlausiblePid(uint64_t a_u64Pid) { return a_u64Pid > 0 && a_u64Pid <= 0x7FFFFFFF; }

}  // namespace

// ---- Creating and joining a ring ---------------------------------------------------------

EOSSTS COsSocketImpl::CreateSharedMemory(EOSSOCKETTYPE a_esockettype, bool a_blCreate) {
  // The type doubles as the slot index below, so only the two one-way types may pass: 3 is read, 4
  // is write.
  if (a_esockettype != OS_SOCKETTYPE_SHAREDMEMORY_READONLY && a_esockettype != OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY) {
    OSLOGSOCK(OS_LOG_ASSERT, "This only create either readonly or writeonly shared memory socket type");
    return OS_STS_FAIL;
  }
  const int iSlot = (int)a_esockettype;
  const char* szFile = m_p->aszFilename[iSlot];
  // This is a reference into the slot, so the object is owned by m_p before Create or Connect can
  // fail. The failure returns below free nothing; SharedMemoryClose finds what was made so far in
  // the slots.
  COsRingBuffer*& posringbuffer = m_p->aposringbuffer[iSlot];
  posringbuffer = OsMemNewAt<COsRingBuffer>("os_cossocket", __LINE__, OS_LOG_ASSERT, "COsRingBuffer");
  if (!posringbuffer) return OS_STS_FAIL;
  // Slot 4 is the ring this side writes, on either side of the link.
  const bool blWriter = iSlot == 4;
  EOSSTS eossts = a_blCreate ? posringbuffer->Create(szFile, blWriter, m_p->iRingSize)
                             : posringbuffer->Connect(szFile, blWriter);
  if (eossts != OS_STS_SUCCESS) {
    OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.Create failed...<%d>", (int)eossts);
    return OS_STS_FAIL;
  }

  // The creator publishes its own id and a joiner of 0. With creator 100 and joiner 200 the area
  // goes from {100, 0} to {100, 200}.
  ShmUserArea shmuserarea = {(uint64_t)getpid(), 0};
  if (!a_blCreate) {
    int iBytes = 0;
    // Only a busy ring is tried again. With iRingRetries at 3 there are at most four reads with
    // three pauses between them.
    for (int iTry = 0;; iTry++) {
      eossts = posringbuffer->UserAreaRead(&shmuserarea, (int)sizeof(shmuserarea), &iBytes);
      if (eossts != OS_STS_BUSY || iTry >= m_p->iRingRetries) break;
      COsTime::Sleep(m_p->iRingPause);
    }
    // A short read is refused too, since its content would be written back over the creator's
    // entry.
    if (eossts != OS_STS_SUCCESS || iBytes != (int)sizeof(shmuserarea)) {
      OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.UserAreaRead failed...<%d>", (int)eossts);
      return OS_STS_FAIL;
    }
    // Only the joiner's half changes; the creator's id just read goes back as it was.
    shmuserarea.u64Joiner = (uint64_t)getpid();
  }
  // The ids must be in place before the joiner sets its event at the end, because Accept reads
  // them as soon as that event wakes it.
  for (int iTry = 0;; iTry++) {
    eossts = posringbuffer->UserAreaWrite(&shmuserarea, (int)sizeof(shmuserarea), nullptr);
    if (eossts != OS_STS_BUSY || iTry >= m_p->iRingRetries) break;
    COsTime::Sleep(m_p->iRingPause);
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.UserAreaWrite failed...<%d>", (int)eossts);
    return OS_STS_FAIL;
  }

  char szBase[OSSOCKET_NAME];
  BaseName(szFile, szBase, sizeof(szBase));
  // The event names are the ring's base name plus a suffix, so base "link" gives
  // "linkEventOkToRead". On the creating side the group holds the event this side waits on (data
  // for slot 3, room for slot 4) and the cancel event; the event meant for the peer stays out of
  // it.
  struct {
    COsSync** ppossync;
    const char* szSuffix;
    bool blGrouped;  // joins the group on the creating side
  } aevent[3] = {
      {&m_p->apossyncOkToRead[iSlot], "EventOkToRead", iSlot == 3},
      {&m_p->apossyncOkToWrite[iSlot], "EventOkToWrite", iSlot == 4},
      {&m_p->apossyncCancel[iSlot], "EventCancel", true},
  };
  for (int i = 0; i < 3; i++) {
    *aevent[i].ppossync = OsMemNewAt<COsSync>("os_cossocket", __LINE__, OS_LOG_ERROR, "COsSync");
    // Each object is stored in its slot before it is created or opened, so a failure halfway
    // leaves it where SharedMemoryClose can release it.
    if (!*aevent[i].ppossync) {
      if (i > 0) OSLOGSOCK(OS_LOG_ERROR, "OsMemNew failed to create ossync...");
      return OS_STS_FAIL;
    }
    // The extra 32 bytes hold the suffix; the longest, "EventOkToWrite", has 14 characters.
    char szName[OSSOCKET_NAME + 32];
    COsString::SStrPrintf(szName, sizeof(szName), "%s%s", szBase, aevent[i].szSuffix);
    if (a_blCreate) {
      eossts = (*aevent[i].ppossync)->EventCreate(szName, aevent[i].blGrouped ? szBase : nullptr, false);
      if (eossts != OS_STS_SUCCESS) {
        OSLOGSOCK(OS_LOG_ERROR, "OsSync.EventCreate failed...<%d>", (int)eossts);
        return OS_STS_FAIL;
      }
    } else {
      eossts = (*aevent[i].ppossync)->EventOpen(szName);
      if (eossts != OS_STS_SUCCESS) {
        if (i == 2)
          OSLOGSOCK(OS_LOG_ERROR, "OsSync.EventOpen failed...<%d>", (int)eossts);
        else
          OSLOGSOCK(OS_LOG_ERROR, "OsSync.EventCreate failed...<%d>", (int)eossts);
        return OS_STS_FAIL;
      }
    }
  }
  if (!a_blCreate) {
    // Announce this side: the creator waits on exactly this event in Accept.
    COsSync* possync = iSlot == 4 ? m_p->apossyncOkToRead[iSlot] : m_p->apossyncOkToWrite[iSlot];
    // This comes last on purpose: by now the joiner's id is written and all three events are open,
    // so a creator woken by it finds the link complete.
    eossts = possync->EventSet();
    if (eossts != OS_STS_SUCCESS) {
      OSLOGSOCK(OS_LOG_ERROR, "OsSync.EventSet failed...<%d>", (int)eossts);
      return OS_STS_FAIL;
    }
  }
  return OS_STS_SUCCESS;
}

// The events this side waits on (data in ring 3, room in ring 4) end when
// the peer process does.
EOSSTS COsSocketImpl::SharedMemoryWatch(uint64_t a_u64Pid) {
  if (!PlausiblePid(a_u64Pid)) return OS_STS_FAIL;
  // Stays a failure when neither event exists, so a caller is not told that a process is watched
  // when none is.
  EOSSTS eossts = OS_STS_FAIL;
  for (COsSync* possync : {m_p->apossyncOkToRead[3], m_p->apossyncOkToWrite[4]})
    if (possync) eossts = possync->EventIncludeProcessId(a_u64Pid, 0);
  return eossts;
}

// ---- Accept ------------------------------------------------------------------------------------

EOSSTS COsSocketImpl::Accept(EOSSOCKETTYPE a_esockettype, unsigned int a_u32Milliseconds, COsThread* a_posthread) {
  OSLOGSOCK(OS_LOG_DEBUG, "Accept(sockettype=%d,timeout=%ld,thread=%p) lretry=%ld timeout=%ld", (int)a_esockettype,
            (long)a_u32Milliseconds, (void*)a_posthread, (long)m_p->iRingRetries, (long)m_p->iRingPause);
  if (a_esockettype != OS_SOCKETTYPE_SHAREDMEMORY_READONLY && a_esockettype != OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY) {
    OSLOGSOCK(OS_LOG_ERROR, "This only create either readonly or writeonly shared memory socket type");
    return OS_STS_FAIL;
  }
  const int iSlot = (int)a_esockettype;
  // This is the event the joiner sets at the end of CreateSharedMemory. The creator's slot 3 and
  // the joiner's slot 4 are two ends of one ring, and likewise 4 and 3.
  COsSync* possync = iSlot == 3 ? m_p->apossyncOkToRead[3] : m_p->apossyncOkToWrite[4];
  COsRingBuffer* posringbuffer = m_p->aposringbuffer[iSlot];
  if (!possync || !posringbuffer) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: must call SocketCreate() first...");
    return OS_STS_BADARG;
  }
  // Without a thread the id is 0, which PlausiblePid rejects; the watch before the wait and the
  // check of the joiner's identity are then both skipped.
  const uint64_t u64Child = a_posthread ? a_posthread->SpawnProcessId() : 0;
  // The child is watched before the wait begins, so that its end can break off a wait for a join
  // that will not come.
  if (PlausiblePid(u64Child)) possync->EventIncludeProcessId(u64Child, 0);
  EOSSTS eossts = possync->EventWait(a_u32Milliseconds, m_p->szLastEvent, sizeof(m_p->szLastEvent));
  if (eossts != OS_STS_SUCCESS) {
    OSLOGSOCK(OS_LOG_DEBUG, "Accept: EventWait failed...%d", (int)eossts);
    return eossts;
  }
  // A cancel also ends the wait with success; only the name of the event that fired tells it from
  // a join.
  if (strstr(m_p->szLastEvent, "Cancel")) {
    OSLOGSOCK(OS_LOG_DEBUG, "Accept: EventWait cancelled...");
    return OS_STS_CANCEL;
  }
  ShmUserArea shmuserarea = {0, 0};
  int iBytes = 0;
  // The larger of the two numbers is used as a count of repeats: 5000 ms and 100 retries give up
  // to 5000 repeats, 10 ms apart.
  const int64_t i64Tries = (int64_t)a_u32Milliseconds > m_p->iRingRetries ? (int64_t)a_u32Milliseconds
                                                                          : (int64_t)m_p->iRingRetries;
  for (int64_t i64Try = 0;; i64Try++) {
    eossts = posringbuffer->UserAreaRead(&shmuserarea, (int)sizeof(shmuserarea), &iBytes);
    if (eossts != OS_STS_BUSY || i64Try >= i64Tries) break;
    COsTime::Sleep(10);
  }
  if (eossts != OS_STS_SUCCESS || iBytes != (int)sizeof(shmuserarea)) {
    OSLOGSOCK(OS_LOG_ERROR, "Accept: RingBuffer.UserAreaRead failed...");
    Close(false);
    return OS_STS_FAIL;
  }
  // The rings are the started program's: another joiner (this process
  // aside) is refused, and the rings go with it, as TCP closes such a client.
  if (PlausiblePid(u64Child) && shmuserarea.u64Joiner != u64Child && shmuserarea.u64Joiner != (uint64_t)getpid()) {
    OSLOGSOCK(OS_LOG_ERROR, "Accept: a client that is not the started program refused...%llu",
              (unsigned long long)shmuserarea.u64Joiner);
    Close(false);
    return OS_STS_ACCESSDENIED;
  }
  // The joiner's id comes from shared memory: an implausible one is refused
  // rather than handed to the process watch.
  eossts = PlausiblePid(shmuserarea.u64Joiner) ? possync->EventIncludeProcessId(shmuserarea.u64Joiner, 0)
                                               : OS_STS_FAIL;
  // A joiner id still at 0 also ends here, because it was turned into OS_STS_FAIL without asking
  // the event.
  if (eossts != OS_STS_SUCCESS) {
    OSLOGSOCK(OS_LOG_ERROR, "Accept: OsSync.EventIncludeProcessId failed...");
    Close(false);
    return eossts;
  }
  return OS_STS_SUCCESS;
}

// ---- Read and Write -----------------------------------------------------------------------------

namespace {

// Milliseconds left of a wait begun at a_i64Start; -1 without limit, 0 none.
unsigned int Remaining(int64_t a_i64Start, int64_t a_i64Milliseconds) {
  // A wait without limit is passed on unshortened, whether it was given as a negative number or as
  // OS_WAIT_FOREVER.
  if (a_i64Milliseconds < 0 || a_i64Milliseconds == (int64_t)OS_WAIT_FOREVER) return OS_WAIT_FOREVER;
  // Measured from the start of the whole call, so repeated wake-ups do not extend it. A 500 ms
  // wait begun at 1000 has 300 left at 1200 and 0 at 1600.
  const int64_t i64Left = a_i64Milliseconds - (OsSocketNowMs() - a_i64Start);
  return i64Left > 0 ? (unsigned int)i64Left : 0;
}

}  // namespace

// Waits up to a_u32Left ms for the other side's event: 0 to try the ring
// again; 8 for a cancel, 5 for the time-out, 1 otherwise.
EOSSTS COsSocketImpl::SharedMemoryWaitEvent(COsSync* a_possync, unsigned int a_u32Left) {
  // With no time left the event is not touched, so a transfer with a zero time-out gets its try at
  // the ring and then returns.
  if (a_u32Left == 0) return OS_STS_TIMEOUT;
  if (!a_possync) return OS_STS_FAIL;
  const EOSSTS eossts = a_possync->EventWait(a_u32Left, m_p->szLastEvent, sizeof(m_p->szLastEvent));
  // Success promises neither data nor room, only that another look at the ring is worthwhile.
  if (eossts == OS_STS_SUCCESS) return strstr(m_p->szLastEvent, "Cancel") ? OS_STS_CANCEL : OS_STS_SUCCESS;
  if (eossts == OS_STS_TIMEOUT) return OS_STS_TIMEOUT;
  // The peer's end is an expected way for a wait to finish, so it is not logged as an error, but
  // the caller gets the same OS_STS_FAIL as for other failures.
  if (eossts != OS_STS_GONE) OSLOGSOCK(OS_LOG_ERROR, "Event Failed %d...", (int)eossts);
  return OS_STS_FAIL;
}

// Tries the ring first and waits only when it is empty, so data already there is returned even
// with a zero time-out. One successful ring read ends the call, however much of the buffer it
// filled.
EOSSTS COsSocketImpl::SharedMemoryRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                                       unsigned int a_u32Milliseconds) {
  COsRingBuffer* posringbuffer = m_p->aposringbuffer[3];
  if (!posringbuffer) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> read: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (!a_pvBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  // The ring counts in int; without the cap a buffer above 2 GiB could turn into a negative size.
  const int iSize = a_sizetBuffer > 0x7FFFFFFF ? 0x7FFFFFFF : (int)a_sizetBuffer;
  const int64_t i64Start = OsSocketNowMs();
  int iTries = m_p->iRingRetries;
  for (;;) {
    int iRead = 0, iLeft = 0;
    EOSSTS eossts = posringbuffer->Read(a_pvBuffer, 0, iSize, &iRead, &iLeft);
    if (eossts == OS_STS_BUSY) {
      // Busy answers use up a budget of their own, apart from the time-out: with 3 retries the
      // fourth busy answer in a row fails the read.
      if (iTries <= 0) {
        OSLOGSOCK(OS_LOG_ERROR, "Retry %d for the busy RingBuffer.Read()", 0);
        return OS_STS_FAIL;
      }
      iTries--;
      COsTime::Sleep(m_p->iRingPause);
      continue;
    }
    if (eossts == OS_STS_SUCCESS) {
      // Counts come from shared memory: anything outside the buffer is refused.
      if (iRead < 0 || iRead > iSize || iLeft < 0) {
        OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.Read failed...");
        return OS_STS_FAIL;
      }
      // Signals the peer's writer only when the ring reports nothing left, so a writer waiting for
      // room is not woken by a read that leaves something behind.
      if (iLeft == 0 && m_p->apossyncOkToWrite[3]) m_p->apossyncOkToWrite[3]->EventSet();
      if (a_psizetRead) *a_psizetRead = (size_t)iRead;
      return OS_STS_SUCCESS;
    }
    if (eossts != OS_STS_EMPTY) {
      OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.Read failed...");
      return OS_STS_FAIL;
    }
    // An empty answer shows the ring was reachable, so the busy budget starts afresh.
    iTries = m_p->iRingRetries;
    eossts = SharedMemoryWaitEvent(m_p->apossyncOkToRead[3], Remaining(i64Start, (int64_t)a_u32Milliseconds));
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
}

// Sends the bytes in as many pieces as the ring accepts and waits for the reader between pieces.
// The written count is stored only when everything went out; after an error or time-out, earlier
// pieces may already be in the ring without being reported.
EOSSTS COsSocketImpl::SharedMemoryWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                                        int64_t a_i64Milliseconds) {
  COsRingBuffer* posringbuffer = m_p->aposringbuffer[4];
  if (!posringbuffer) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> write: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (!a_pvBytes && a_sizetBytes) return OS_STS_BADARG;
  const int64_t i64Start = OsSocketNowMs();
  int iTries = m_p->iRingRetries;
  size_t sizetSent = 0;
  while (sizetSent < a_sizetBytes) {
    const size_t sizetRest = a_sizetBytes - sizetSent;
    // One piece is at most 1 GiB, which fits an int: 2.5 GiB is offered first as 1 GiB, and the
    // rest on later rounds.
    const int iCount = sizetRest > 0x40000000 ? 0x40000000 : (int)sizetRest;
    int iWritten = 0;
    EOSSTS eossts = posringbuffer->Write((const char*)a_pvBytes + sizetSent, 0, iCount, &iWritten);
    if (eossts == OS_STS_BUSY) {
      if (iTries <= 0) {
        OSLOGSOCK(OS_LOG_ERROR, "Retry %d for the busy RingBuffer.Write()", 0);
        return OS_STS_FAIL;
      }
      iTries--;
      COsTime::Sleep(m_p->iRingPause);
      continue;
    }
    if (eossts == OS_STS_SUCCESS) {
      // Zero would make no progress, and a count above iCount would push sizetSent past the end
      // and make the next rest wrap around.
      if (iWritten <= 0 || iWritten > iCount) {
        OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.Write failed...");
        return OS_STS_FAIL;
      }
      // The reader is woken before this side waits for room; otherwise both could sleep, each
      // waiting for the other.
      if (m_p->apossyncOkToRead[4]) m_p->apossyncOkToRead[4]->EventSet();
      sizetSent += (size_t)iWritten;
      // The last piece returns at once, without waiting for the reader to take it.
      if (sizetSent >= a_sizetBytes) break;
    } else if (eossts != OS_STS_EMPTY) {
      OSLOGSOCK(OS_LOG_ERROR, "RingBuffer.Write failed...");
      return OS_STS_FAIL;
    }
    // Full (or more to send): wait for the reader to free a record.
    iTries = m_p->iRingRetries;
    // The event only prompts another try. If the ring is still full, the loop comes back here with
    // the time that remains.
    eossts = SharedMemoryWaitEvent(m_p->apossyncOkToWrite[4], Remaining(i64Start, a_i64Milliseconds));
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  // A write of zero bytes skips the loop and succeeds with a count of 0.
  if (a_psizetWritten) *a_psizetWritten = sizetSent;
  return OS_STS_SUCCESS;
}

// ---- Close and cancel ----------------------------------------------------------------------------

void COsSocketImpl::SharedMemoryClose() {
  // Handles both directions whatever was opened, skipping empty slots, so it also clears up after
  // a CreateSharedMemory that stopped halfway.
  for (int iSlot = 3; iSlot <= 4; iSlot++) {
    if (m_p->aposringbuffer[iSlot]) {
      m_p->aposringbuffer[iSlot]->Close();
      OsMemDeleteAt("os_cossocket", __LINE__, m_p->aposringbuffer[iSlot]);
    }
    // Another thread may be cancelling: the cancel event leaves its slot
    // under the lock the cancel sets it under.
    COsSync::SpinLock(&m_p->lCancelLock);
    COsSync* possyncCancel = m_p->apossyncCancel[iSlot];
    m_p->apossyncCancel[iSlot] = nullptr;
    COsSync::SpinUnlock(&m_p->lCancelLock);
    // The events are taken out of their slots before they are closed and deleted, so no slot is
    // left pointing at a freed event.
    COsSync* apossync[3] = {m_p->apossyncOkToRead[iSlot], m_p->apossyncOkToWrite[iSlot], possyncCancel};
    m_p->apossyncOkToRead[iSlot] = nullptr;
    m_p->apossyncOkToWrite[iSlot] = nullptr;
    for (COsSync* possync : apossync) {
      if (!possync) continue;
      possync->EventClose();
      OsMemDeleteAt("os_cossocket", __LINE__, possync);
    }
  }
}

// Ends a wait from another thread by setting the slot's cancel event; the waiter recognises its
// name and returns OS_STS_CANCEL. Slots other than 3 and 4, and a slot already closed, are
// ignored.
void COsSocketImpl::SharedMemoryCancel(int a_iSlot) {
  if (a_iSlot < 3 || a_iSlot > 4) return;
  COsSync::SpinLock(&m_p->lCancelLock);
  COsSync* possync = m_p->apossyncCancel[a_iSlot];
  // The event is set while the lock is held, because SharedMemoryClose must take the same lock to
  // remove the pointer and deletes the event only afterwards.
  if (possync) possync->EventSet();
  COsSync::SpinUnlock(&m_p->lCancelLock);
}
