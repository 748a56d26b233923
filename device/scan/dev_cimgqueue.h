// dev_cimgqueue.h: CImgQueue, the first-in first-out list through which the
// scan thread and the caller's thread hand each other image reports and
// statuses. A fixed pool of nodes is made at construction; each node keeps
// two text buffers (4096 bytes at first) that only ever grow, so a pop never
// allocates. Every operation but the empty checks at the start of Pop and
// PeekAtEdevsts runs under the queue's spin lock; the lock is re-entrant for
// pushes only (a hand-off procedure called from a push may push again on the
// same thread). A pop inside a push of the same thread would wait for itself.
#pragma once

#include "dev_types.h"

struct ImgQueueState;

// Called by Push, with the lock held, before an entry (other than a user
// input) is queued: true when it took the entry, which is then not queued.
typedef bool (*PFNIMGQUEUEHANDOFF)(void* a_pvUser, EDEVSTS a_edevsts, const char* a_szText,
                                   const char* a_szSecondText);

// Which entries Dump logs.
enum EIMGQDUMP : int {
  IMGQ_DUMP_ALL = 0,
  IMGQ_DUMP_FIRST = 1,
  IMGQ_DUMP_LAST = 2,
};

// The four counts that travel with an image: image, page, page-image and
// page-side count.
constexpr int IMGQ_COUNTS = 4;

class CImgQueue {
 public:
  // A pool of a_iCapacity nodes; a node gets its two 4096-byte buffers at
  // its first push, where a failed allocation logs "OsMemAlloc failed..." and
  // a push with a text fails with DEV_STS_LOWMEMORY. a_pfnHandOff may be null.
  CImgQueue(int a_iCapacity, PFNIMGQUEUEHANDOFF a_pfnHandOff, void* a_pvHandOffUser);
  ~CImgQueue();
  CImgQueue(const CImgQueue&) = delete;
  CImgQueue& operator=(const CImgQueue&) = delete;

  // Queues an entry: DEV_STS_SUCCESS when queued or taken by the hand-off,
  // DEV_STS_LOWMEMORY when the pool is full ("imgqueue: is full..." and a
  // dump) or a buffer could not grow (the entry is lost). a_szText null is a
  // bare status; a_aiCounts null stores zero counts. A user input
  // (DEV_STS_USERINPUT) is copied without growing its buffer: one that does
  // not fit is queued with an empty text. a_blCollapse drops an
  // ENDOFOUTPUT that follows another.
  EDEVSTS Push(EDEVSTS a_edevsts, const char* a_szText, const char* a_szSecondText, const int* a_aiCounts,
               bool a_blCollapse, bool a_blDump);
  // Takes the first entry: its status, or DEV_STS_NOIMAGEAVAILABLE when the
  // queue is empty (nothing written). Its text goes to a_szDest when it fits
  // (otherwise a_szDest is left as it was and the entry is taken all the
  // same), its second text to a_szSecondDest likewise, its counts to
  // a_aiCounts. Every out argument may be null.
  EDEVSTS Pop(char* a_szDest, int a_iDestSize, int* a_aiCounts, char* a_szSecondDest, int a_iSecondDestSize,
              bool a_blDump);
  // The status of the first entry; DEV_STS_NOIMAGEAVAILABLE when empty.
  EDEVSTS PeekAtEdevsts();
  // Whether at least a_u32Limit entries other than ENDOFSHEET wait (a limit
  // of 0 is always full).
  bool IsFull(unsigned int a_u32Limit);
  // Whether the first entry is the last image of its sheet: 1 yes, 0 no (or
  // not asked), -1 not known yet.
  int CheckEndOfSheetStatus(bool a_blFeederFlag, bool a_blFlatbedFlag);
  // How many entries wait.
  int Count();
  // Empties the queue; the buffers are kept (zero-filled).
  void ResetAll();
  // Replaces this queue's entries by copies of the source's (at most the
  // capacity). A null source or the queue itself logs and does nothing.
  void Copy(CImgQueue* a_pimgqueueSource);
  // Logs the entries at debug level; the texts are not changed.
  void Dump(EIMGQDUMP a_eimgqdump);
  // Replaces the hand-off (null: none), under the lock: no push is inside
  // the old one when this returns.
  void SetHandOff(PFNIMGQUEUEHANDOFF a_pfnHandOff, void* a_pvHandOffUser);

 private:
  ImgQueueState* m_p;
};
