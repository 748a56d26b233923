// drv_cdrvtaskmgr.h: one link of a bridge to a program the driver started
// (the UI program, the driver assistant): its thread, its socket, its buffer
// and, for a link that reads, the ring of documents it hands to a dispatcher.
//
// The writer side is a single-slot mailbox: a sender waits until the slot is
// empty, puts one text in and wakes the writer; the writer wakes the senders
// when it has written the text. Every field the link's threads share is read
// and written through the functions below.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class COsSocket;
class COsThread;
class COsXml;

// Slots of the ring a reader hands to its dispatcher.
constexpr int DRV_TASKMGR_RING = 32;

// The mailbox states.
enum EDRVMAILBOX : int {
  DRV_MAILBOX_EMPTY = 0,
  DRV_MAILBOX_FULL = 1,
  DRV_MAILBOX_ENDED = -1,  // the writer has ended for good
};

struct CDrvTaskMgr {
  // Set by the link's thread once it can work (buffer made, socket listening).
  volatile int32_t iReady;
  COsThread* posthread;
  COsSocket* possocket;
  // The mailbox text (writer) or the receive buffer (reader), and its size.
  uint64_t u64Buffer;
  char* pszBuffer;
  // Where the mailbox text came from, for log lines.
  const char* szFile;
  int iLine;
  COsXml* aposxml[DRV_TASKMGR_RING];
  // The mailbox: its state (EDRVMAILBOX) under the mutex; the condition
  // wakes senders when the state changes.
  std::mutex mutexMailbox;
  std::condition_variable condMailbox;
  int iMailbox;
  // The writer's kernel thread id once its mailbox is open (0 before), under
  // the mutex: only that thread empties the mailbox, so a text it posts
  // itself must never wait for room.
  uint64_t u64Writer;
};

// A link with its thread and socket and, when asked, the ring of documents
// (a document that could not be made stays null). Null when the record, its
// thread or its socket could not be made.
CDrvTaskMgr* DrvTaskMgrNew(bool a_blRing);
// Deletes the thread (stopping it), the socket, the documents and the record.
void DrvTaskMgrDelete(CDrvTaskMgr* a_ptaskmgr);
bool DrvTaskMgrIsReady(CDrvTaskMgr* a_ptaskmgr);
void DrvTaskMgrSetReady(CDrvTaskMgr* a_ptaskmgr, bool a_blReady);
// On the writer's own thread: opens its mailbox on a_pszBuffer (null when
// the writer could not make one) of a_u64Size bytes, empty, with the calling
// thread as the writer. The link is not ready before DrvTaskMgrSetReady.
void DrvTaskMgrOpenMailbox(CDrvTaskMgr* a_ptaskmgr, char* a_pszBuffer, uint64_t a_u64Size);
// The mailbox state, read under its lock.
int DrvTaskMgrMailbox(CDrvTaskMgr* a_ptaskmgr);
// Sets the mailbox state and wakes every sender that waits on it.
void DrvTaskMgrSetMailbox(CDrvTaskMgr* a_ptaskmgr, int a_iMailbox);

// What became of a text handed to a writer's mailbox.
enum EDRVTASKMGRPOST : int {
  DRV_TASKMGRPOST_SENT = 0,     // in the mailbox, the writer woken
  DRV_TASKMGRPOST_ENDED = 1,    // the writer has ended for good
  DRV_TASKMGRPOST_TOOLONG = 2,  // the text does not fit the mailbox
  DRV_TASKMGRPOST_GAVEUP = 3,   // a_pfnGiveUp answered true while waiting
  DRV_TASKMGRPOST_OWNTHREAD = 4,  // sent by the writer itself while the mailbox was taken: dropped
};
// Waits until the mailbox is empty and its writer ready, copies the text in
// (with where it came from) and wakes the writer. While waiting,
// a_pfnGiveUp(a_pvUser) (may be null) is asked at least every 100 ms. The
// writer's own thread never waits (it alone would empty the mailbox).
EDRVTASKMGRPOST DrvTaskMgrPost(CDrvTaskMgr* a_ptaskmgr, const char* a_szText, const char* a_szFile, int a_iLine,
                               bool (*a_pfnGiveUp)(void*), void* a_pvUser);
