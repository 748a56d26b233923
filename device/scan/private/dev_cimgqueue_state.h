// dev_cimgqueue_state.h: the state of a CImgQueue; private to device/scan/.
#pragma once

#include <atomic>
#include <cstdint>

#include "dev_cimgqueue.h"
#include "os_cossync.h"

struct ImgQueueNode {
  EDEVSTS edevsts;
  int iTextSize;
  char* szText;
  int iSecondSize;
  char* szSecond;
  int aiCounts[IMGQ_COUNTS];
  bool blInUse;
  ImgQueueNode* pnext;
};

struct ImgQueueState {
  volatile OsSpinLockWord lLock;
  // Pushes of the owner thread inside the lock; the owner is read by other
  // threads before they take the lock, hence atomic.
  int iPushDepth;
  std::atomic<uint64_t> u64Owner;
  int iCapacity;
  ImgQueueNode* anode;
  // Read without the lock by the empty checks of Pop and PeekAtEdevsts.
  std::atomic<ImgQueueNode*> phead;
  PFNIMGQUEUEHANDOFF pfnHandOff;
  void* pvHandOffUser;
};
