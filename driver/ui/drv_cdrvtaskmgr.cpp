// drv_cdrvtaskmgr.cpp: making and ending one link record, and the shared
// fields its threads read and write.
#include "drv_cdrvtaskmgr.h"

#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_costhread.h"
#include "os_cosxml.h"

// Builds and tears down the record of one link, and passes texts from sender threads to its writer
// thread through a one-slot mailbox. The writer opens the mailbox and then marks the link ready; a
// sender in DrvTaskMgrPost waits for both, fills the slot and signals the thread. Setting the
// state back to empty lets the next sender in, and setting it to ended turns them away. Mailbox
// fields are guarded by mutexMailbox, while readiness is a separate atomic flag.
CDrvTaskMgr* DrvTaskMgrNew(bool a_blRing) {
  // The empty parentheses zero the plain fields, so the link starts not ready and DrvTaskMgrDelete
  // finds null pointers for parts that were not made.
  CDrvTaskMgr* ptaskmgr = new (std::nothrow) CDrvTaskMgr();
  if (!ptaskmgr) return nullptr;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)ptaskmgr, (int)sizeof(CDrvTaskMgr), "CDrvTaskMgr");
  ptaskmgr->posthread = new (std::nothrow) COsThread();
  ptaskmgr->possocket = new (std::nothrow) COsSocket();
  for (int i = 0; a_blRing && i < DRV_TASKMGR_RING; i++) ptaskmgr->aposxml[i] = new (std::nothrow) COsXml();
  if (!ptaskmgr->posthread || !ptaskmgr->possocket) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    DrvTaskMgrDelete(ptaskmgr);
    return nullptr;
  }
  return ptaskmgr;
}

void DrvTaskMgrDelete(CDrvTaskMgr* a_ptaskmgr) {
  if (!a_ptaskmgr) return;
  // The thread goes first, since it may still be using the socket and documents deleted after it.
  delete a_ptaskmgr->posthread;
  delete a_ptaskmgr->possocket;
  for (COsXml*& posxml : a_ptaskmgr->aposxml) {
    delete posxml;
    posxml = nullptr;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)a_ptaskmgr);
  delete a_ptaskmgr;
}

bool DrvTaskMgrIsReady(CDrvTaskMgr* a_ptaskmgr) {
  return a_ptaskmgr && __atomic_load_n(&a_ptaskmgr->iReady, __ATOMIC_ACQUIRE) != 0;
}

void DrvTaskMgrSetReady(CDrvTaskMgr* a_ptaskmgr, bool a_blReady) {
  // The release store pairs with the acquire load in DrvTaskMgrIsReady: a thread that sees 1 also
  // sees what was written before it.
  if (a_ptaskmgr) __atomic_store_n(&a_ptaskmgr->iReady, a_blReady ? 1 : 0, __ATOMIC_RELEASE);
}

void DrvTaskMgrOpenMailbox(CDrvTaskMgr* a_ptaskmgr, char* a_pszBuffer, uint64_t a_u64Size) {
  std::lock_guard<std::mutex> lock(a_ptaskmgr->mutexMailbox);
  a_ptaskmgr->pszBuffer = a_pszBuffer;
  // A null buffer gets size 0, and DrvTaskMgrPost does not write to it.
  a_ptaskmgr->u64Buffer = a_pszBuffer ? a_u64Size : 0;
  a_ptaskmgr->iMailbox = DRV_MAILBOX_EMPTY;
  a_ptaskmgr->u64Writer = COsThread::GetThreadId();
  if (a_pszBuffer) a_pszBuffer[0] = 0;
}

int DrvTaskMgrMailbox(CDrvTaskMgr* a_ptaskmgr) {
  std::lock_guard<std::mutex> lock(a_ptaskmgr->mutexMailbox);
  return a_ptaskmgr->iMailbox;
}

void DrvTaskMgrSetMailbox(CDrvTaskMgr* a_ptaskmgr, int a_iMailbox) {
  {
    std::lock_guard<std::mutex> lock(a_ptaskmgr->mutexMailbox);
    a_ptaskmgr->iMailbox = a_iMailbox;
  }
  a_ptaskmgr->condMailbox.notify_all();
}

EDRVTASKMGRPOST DrvTaskMgrPost(CDrvTaskMgr* a_ptaskmgr, const char* a_szText, const char* a_szFile, int a_iLine,
                               bool (*a_pfnGiveUp)(void*), void* a_pvUser) {
  const size_t sizetText = strlen(a_szText);
  std::unique_lock<std::mutex> lock(a_ptaskmgr->mutexMailbox);
  for (;;) {
    if (a_ptaskmgr->iMailbox == DRV_MAILBOX_ENDED) return DRV_TASKMGRPOST_ENDED;
    if (a_ptaskmgr->iMailbox == DRV_MAILBOX_EMPTY && DrvTaskMgrIsReady(a_ptaskmgr) && a_ptaskmgr->pszBuffer) {
      // Equality is too long as well, because the terminator needs a byte: 10 characters need a
      // buffer of 11.
      if (sizetText >= a_ptaskmgr->u64Buffer) return DRV_TASKMGRPOST_TOOLONG;
      memcpy(a_ptaskmgr->pszBuffer, a_szText, sizetText + 1);
      // The pointer is kept, not the text, so the file name must outlive the mailbox entry.
      a_ptaskmgr->szFile = a_szFile;
      a_ptaskmgr->iLine = a_iLine;
      a_ptaskmgr->iMailbox = DRV_MAILBOX_FULL;
      // Unlocked before the signal, so the woken writer does not run straight into a held mutex.
      lock.unlock();
      a_ptaskmgr->posthread->SetEvent(1);
      return DRV_TASKMGRPOST_SENT;
    }
    // A text from the writer's own work (a health check's dialog): waiting
    // for the mailbox it alone empties would never end.
    if (a_ptaskmgr->u64Writer && a_ptaskmgr->u64Writer == COsThread::GetThreadId()) return DRV_TASKMGRPOST_OWNTHREAD;
    // Runs with mutexMailbox held, so the callback must not call the mailbox functions for this
    // link.
    if (a_pfnGiveUp && a_pfnGiveUp(a_pvUser)) return DRV_TASKMGRPOST_GAVEUP;
    // The writer wakes the senders when it empties the mailbox or ends; the
    // bound only rechecks a start that failed meanwhile.
    a_ptaskmgr->condMailbox.wait_for(lock, std::chrono::milliseconds(100));
  }
}
