// drv_programlink_reader.cpp: the reader loop both program links run: the
// program's byte stream cut into tasks, each parsed into the next free
// document of the ring for the dispatcher.
#include <cstring>

#include "drv_cdrvtaskmgr.h"
#include "drv_guiframe.h"
#include "drv_programlink.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costhread.h"
#include "os_cosxml.h"

namespace {

constexpr size_t kGrowBy = 524288;
constexpr size_t kMinFree = 32768;
constexpr size_t kReadPiece = 65536;
constexpr unsigned int kReadWaitMs = 60000;
constexpr int kSlotWaitMs = 2000;
constexpr int kFrameSlotWaitMs = 100;

bool Stopped(COsThread* a_posthread) { return a_posthread->GetCommand() != OS_THREADCMD_NONE; }

bool SlotBusy(const CDrvTaskMgr* a_ptaskmgr, int a_iSlot) {
  return a_ptaskmgr->aposxml[a_iSlot] && a_ptaskmgr->aposxml[a_iSlot]->DocumentGetState() != OS_XML_STATE_FREE;
}

// Grows the buffer when little of it is free; false when it cannot.
bool MakeRoom(const DrvProgramLinkReader& a_reader, char** a_ppchBuffer, size_t* a_psizetBuffer, size_t a_sizetData) {
  if (*a_psizetBuffer - a_sizetData > kMinFree) return true;
  char* pchNew = static_cast<char*>(OSMEMALLOC(*a_psizetBuffer + kGrowBy, a_reader.szMemTag));
  if (!pchNew) {
    OSLOG(OS_LOG_ERROR, "%s>>> OsMemAlloc failed...", a_reader.szPrefix);
    return false;
  }
  memcpy(pchNew, *a_ppchBuffer, a_sizetData);
  OSMEMFREE(*a_ppchBuffer);
  *a_ppchBuffer = pchNew;
  *a_psizetBuffer += kGrowBy;
  return true;
}

enum EFrames { FRAMES_MORE, FRAMES_END };

// Every complete task at the start of the buffer, in order, into the ring
// from *a_piSlot on; what is left of a partial task stays.
EFrames TakeFrames(const DrvProgramLinkReader& a_reader, char* a_pchBuffer, size_t* a_psizetData, int* a_piSlot) {
  CDrvTaskMgr* ptaskmgr = a_reader.ptaskmgr;
  COsThread* posthread = ptaskmgr->posthread;
  while (*a_psizetData) {
    while (!Stopped(posthread) && SlotBusy(ptaskmgr, *a_piSlot))
      posthread->WaitForEvent(kFrameSlotWaitMs, __FILE__, __LINE__);
    if (Stopped(posthread)) return FRAMES_END;
    size_t sizetFrame = 0;
    long long llId = 0;
    bool blHasId = false;
    const EDRVGUIFRAME edrvguiframe = DrvGuiFindFrame(a_pchBuffer, *a_psizetData, &sizetFrame, &llId, &blHasId);
    if (edrvguiframe == DRV_GUIFRAME_PARTIAL) return FRAMES_MORE;
    if (edrvguiframe == DRV_GUIFRAME_BAD) {
      OSLOG(OS_LOG_ERROR, "%s>>> bad task length from the %s, closing the link...", a_reader.szPrefix,
            a_reader.szProgram);
      return FRAMES_END;
    }
    OSLOG(OS_LOG_PROTOCOL, "<%s>%.*s</%s>", a_reader.szTag, (int)sizetFrame, a_pchBuffer, a_reader.szTag);
    COsXml* posxml = ptaskmgr->aposxml[*a_piSlot];
    bool blFailed = false;
    if (posxml && a_reader.pfnTake && a_reader.pfnTake(a_reader.pvUser, a_pchBuffer, sizetFrame, &blFailed)) {
      if (blFailed) return FRAMES_END;
      posxml->DocumentSetStateSkip();
    } else if (!posxml || posxml->DocumentLoad(a_pchBuffer, (int)sizetFrame) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "%s>>> DocumentLoad failed...", a_reader.szPrefix);
      OSLOG(OS_LOG_ERROR, "%s>>> %.*s", a_reader.szPrefix, (int)sizetFrame, a_pchBuffer);
      return FRAMES_END;
    }
    a_reader.posthreadDispatcher->SetEvent(1);
    memmove(a_pchBuffer, a_pchBuffer + sizetFrame, *a_psizetData - sizetFrame);
    *a_psizetData -= sizetFrame;
    a_pchBuffer[*a_psizetData] = 0;
    *a_piSlot = (*a_piSlot + 1) % DRV_TASKMGR_RING;
  }
  return FRAMES_MORE;
}

}  // namespace

EOSSTS DrvProgramLinkReadTasks(const DrvProgramLinkReader& a_reader, char** a_ppchBuffer, size_t* a_psizetBuffer) {
  CDrvTaskMgr* ptaskmgr = a_reader.ptaskmgr;
  COsThread* posthread = ptaskmgr->posthread;
  int iSlot = 0;
  size_t sizetData = 0;
  for (;;) {
    // The dispatcher frees the slot the next task needs.
    while (!Stopped(posthread) && SlotBusy(ptaskmgr, iSlot)) posthread->WaitForEvent(kSlotWaitMs, __FILE__, __LINE__);
    if (Stopped(posthread)) {
      OSLOG(OS_LOG_DEBUG, "%s>>> stop command received...", a_reader.szPrefix);
      return OS_STS_SUCCESS;
    }
    if (!ptaskmgr->aposxml[iSlot]) {
      OSLOG(OS_LOG_ERROR, "%s>>> DocumentLoad failed...", a_reader.szPrefix);
      return OS_STS_SUCCESS;
    }
    if (!MakeRoom(a_reader, a_ppchBuffer, a_psizetBuffer, sizetData)) return OS_STS_SUCCESS;
    char* pchBuffer = *a_ppchBuffer;
    // A long wait that a stop cancels; each read takes what has come, in
    // pieces small enough that clearing the piece first costs little.
    size_t sizetPiece = *a_psizetBuffer - sizetData - 1;
    if (sizetPiece > kReadPiece) sizetPiece = kReadPiece;
    size_t sizetRead = 0;
    const EOSSTS eossts = ptaskmgr->possocket->Read(pchBuffer + sizetData, sizetPiece, &sizetRead, kReadWaitMs, 0,
                                                    nullptr, nullptr, true);
    if (eossts == OS_STS_READTIMEOUT || eossts == OS_STS_TIMEOUT) continue;
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "%s>>> error reading GUI socket (we're probably shutting down)...%d", a_reader.szPrefix,
            (int)eossts);
      return eossts;
    }
    sizetData += sizetRead;
    pchBuffer[sizetData] = 0;
    if (TakeFrames(a_reader, pchBuffer, &sizetData, &iSlot) == FRAMES_END) return OS_STS_SUCCESS;
  }
}
