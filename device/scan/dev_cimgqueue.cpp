// dev_cimgqueue.cpp: the image queue (pool, re-entrant push lock, push, pop,
// peeks, end-of-sheet check, reset, copy and dump).
#include "dev_cimgqueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dev_cimgqueue_state.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosxml.h"

namespace {

constexpr int IMGQ_FIRSTSIZE = 4096;
// Spare room added when a text outgrows its buffer, so slightly longer texts later on do not each
// cause a new allocation.
constexpr int IMGQ_GROWROOM = 1024;
constexpr int IMGQ_FIELDSIZE = 64;

// Plain lock of the non-push operations.
class CQueueLock {
 public:
  // Has no owner check, unlike the push lock. Code that runs inside a push, such as the hand-off
  // function, must not call an operation of the same queue that takes this lock.
  explicit CQueueLock(ImgQueueState* a_p) : m_p(a_p) { COsSync::SpinLock(&m_p->lLock); }
  ~CQueueLock() { COsSync::SpinUnlock(&m_p->lLock); }
  CQueueLock(const CQueueLock&) = delete;
  CQueueLock& operator=(const CQueueLock&) = delete;

 private:
  ImgQueueState* m_p;
};

// The push lock: a nested push of the owner thread does not wait.
class CPushLock {
 public:
  // The hand-off function runs while the push lock is held and may push to the same queue again.
  // Such a push finds its own thread id and only raises the depth. The id can be compared before
  // locking because no other thread stores this thread's id.
  explicit CPushLock(ImgQueueState* a_p) : m_p(a_p) {
    uint64_t u64Self = COsThread::GetThreadId();
    if (m_p->u64Owner.load() == u64Self) {
      m_p->iPushDepth++;
      OSLOG(OS_LOG_DEBUG, "imgqueue: thread push reference count incremented %d", m_p->iPushDepth);
      return;
    }
    COsSync::SpinLock(&m_p->lLock);
    m_p->u64Owner.store(u64Self);
    m_p->iPushDepth = 1;
  }
  ~CPushLock() {
    m_p->iPushDepth--;
    OSLOG(OS_LOG_DEBUG, "imgqueue: thread push reference count decremented %d", m_p->iPushDepth);
    // Only the outermost push releases the lock. The owner is cleared before unlocking, because
    // afterwards another thread may already have stored its own id.
    if (m_p->iPushDepth > 0) return;
    m_p->u64Owner.store(0);
    COsSync::SpinUnlock(&m_p->lLock);
  }
  CPushLock(const CPushLock&) = delete;
  CPushLock& operator=(const CPushLock&) = delete;

 private:
  ImgQueueState* m_p;
};

// Returns a node to the pool but keeps its buffers for the next entry. Since pnext is cleared too,
// a linked node has to be taken out of the list first.
void ClearNode(ImgQueueNode& a_node) {
  a_node.edevsts = DEV_STS_SUCCESS;
  memset(a_node.aiCounts, 0, sizeof(a_node.aiCounts));
  if (a_node.szText) a_node.szText[0] = '\0';
  if (a_node.szSecond) a_node.szSecond[0] = '\0';
  a_node.blInUse = false;
  a_node.pnext = nullptr;
}

// Makes the buffer hold at least a_iNeed bytes; false (logged) when it cannot.
bool GrowBuffer(char** a_pszBuffer, int* a_piSize, int a_iNeed) {
  // Contents are not carried over on growth: the new buffer starts zeroed. The old one is freed
  // only after the new one was obtained, so a failure leaves the node's buffer and size as they
  // were.
  if (*a_pszBuffer && *a_piSize >= a_iNeed) return true;
  char* szNew = (char*)calloc(1, (size_t)a_iNeed);
  if (!szNew) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  free(*a_pszBuffer);
  *a_pszBuffer = szNew;
  *a_piSize = a_iNeed;
  return true;
}

// Stores a text the way every status but a user input does: the buffer is
// replaced by one of the length plus 1024 when the text does not fit.
bool StoreText(char** a_pszBuffer, int* a_piSize, const char* a_szText) {
  // The buffer must also hold the terminator. With 4096 bytes a text of 4095 characters fits, and
  // one of 4096 leads to a buffer of 5120.
  int iLength = (int)strlen(a_szText);
  if (!*a_pszBuffer || iLength >= *a_piSize) {
    if (!GrowBuffer(a_pszBuffer, a_piSize, iLength + IMGQ_GROWROOM)) return false;
  }
  memcpy(*a_pszBuffer, a_szText, (size_t)iLength + 1);
  return true;
}

// Walks the list from the head and gives null for an empty one. The caller must hold the lock, as
// links change under it.
ImgQueueNode* LastNode(ImgQueueState* a_p) {
  ImgQueueNode* pnode = a_p->phead.load();
  while (pnode && pnode->pnext) pnode = pnode->pnext;
  return pnode;
}

// Gives an empty string when the text is null or the element is not found, so callers need no
// separate check. a_szOut must have room for IMGQ_FIELDSIZE bytes.
void Field(const char* a_szText, const char* a_szName, char* a_szOut) {
  char szStart[32], szEnd[32];
  COsString::SStrPrintf(szStart, sizeof(szStart), "<%s>", a_szName);
  COsString::SStrPrintf(szEnd, sizeof(szEnd), "</%s>", a_szName);
  if (!a_szText || !COsXml::GetContent(a_szText, szStart, szEnd, a_szOut, IMGQ_FIELDSIZE, false, false))
    a_szOut[0] = '\0';
}

void DumpNode(ImgQueueState* a_p, const ImgQueueNode* a_pnode, int a_iIndex, bool a_blLast) {
  char szWindow[IMGQ_FIELDSIZE], szImage[IMGQ_FIELDSIZE], szFile[IMGQ_FIELDSIZE];
  Field(a_pnode->szText, "windowid", szWindow);
  Field(a_pnode->szText, "imageid", szImage);
  Field(a_pnode->szText, "imagefilename", szFile);
  OSLOG(OS_LOG_DEBUG,
        "imgqueue: sts=%3d ic=%6d pc=%6d pic=%2d pdc=%6d iu=%d t=%p n=%p sz=%d\n\t\ti=%2d l=%d wi=%s ii=%s\n\t\tif=%s",
        (int)a_pnode->edevsts, a_pnode->aiCounts[0], a_pnode->aiCounts[1], a_pnode->aiCounts[2], a_pnode->aiCounts[3],
        a_pnode->blInUse ? 1 : 0, (void*)a_p, (void*)a_pnode->pnext, a_pnode->iTextSize, a_iIndex, a_blLast ? 1 : 0,
        szWindow, szImage, szFile);
}

// Under the lock.
void DumpLocked(ImgQueueState* a_p, EIMGQDUMP a_eimgqdump) {
  ImgQueueNode* pnode = a_p->phead.load();
  if (!pnode) {
    OSLOG(OS_LOG_DEBUG, "imgqueue: (empty)");
    return;
  }
  for (int iIndex = 0; pnode; pnode = pnode->pnext, iIndex++) {
    bool blLast = pnode->pnext == nullptr;
    if (a_eimgqdump == IMGQ_DUMP_ALL || (a_eimgqdump == IMGQ_DUMP_FIRST && iIndex == 0) ||
        (a_eimgqdump == IMGQ_DUMP_LAST && blLast))
      DumpNode(a_p, pnode, iIndex, blLast);
  }
}

// Asked before a dump, as a dump walks the whole list and searches each text it prints three
// times.
bool DebugOn() { return g_poslog && g_poslog->GetDebugLevel(); }

}  // namespace

CImgQueue::CImgQueue(int a_iCapacity, PFNIMGQUEUEHANDOFF a_pfnHandOff, void* a_pvHandOffUser)
    : m_p(new (std::nothrow) ImgQueueState()) {
  // Without a state the object still exists, and each method checks m_p before doing anything.
  // Push then answers DEV_STS_LOWMEMORY and IsFull answers true.
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return;
  }
  m_p->pfnHandOff = a_pfnHandOff;
  m_p->pvHandOffUser = a_pvHandOffUser;
  if (a_iCapacity <= 0) return;
  // The zeroed array gives nodes that are free and have null buffers, which is what the search in
  // Push and GrowBuffer rely on.
  m_p->anode = (ImgQueueNode*)calloc((size_t)a_iCapacity, sizeof(ImgQueueNode));
  if (!m_p->anode) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return;
  }
  // A node's buffers are made at its first push: most nodes of a session's
  // queues never hold an entry.
  m_p->iCapacity = a_iCapacity;
}

CImgQueue::~CImgQueue() {
  if (!m_p) return;
  for (int i = 0; i < m_p->iCapacity; i++) {
    free(m_p->anode[i].szText);
    free(m_p->anode[i].szSecond);
  }
  free(m_p->anode);
  delete m_p;
}

// Takes a free node from the pool and appends it to the list, all under the push lock. An entry
// can also end without a node and still return DEV_STS_SUCCESS: when it repeats an end of output,
// or when the hand-off function takes it. DEV_STS_LOWMEMORY covers both a full pool and a failed
// allocation.
EDEVSTS CImgQueue::Push(EDEVSTS a_edevsts, const char* a_szText, const char* a_szSecondText, const int* a_aiCounts,
                        bool a_blCollapse, bool a_blDump) {
  if (!m_p) return DEV_STS_LOWMEMORY;
  CPushLock lock(m_p);
  // Only the newest entry is compared. Two ends of output in a row become one, but with another
  // entry between them both are kept.
  if (a_blCollapse && a_edevsts == DEV_STS_ENDOFOUTPUT) {
    ImgQueueNode* plast = LastNode(m_p);
    if (plast && plast->edevsts == DEV_STS_ENDOFOUTPUT) {
      OSLOG(OS_LOG_DEBUG, "imgqueue: discarding extra DEV_STS_TAPENDOUTPUT...");
      return DEV_STS_SUCCESS;
    }
  }
  // User inputs bypass the hand-off and go to the queue. When the function returns true it has
  // dealt with the entry, so nothing is stored here.
  if (m_p->pfnHandOff && a_edevsts != DEV_STS_USERINPUT) {
    OSLOG(OS_LOG_DEBUG, "imgqueue: check driver assistant");
    if (m_p->pfnHandOff(m_p->pvHandOffUser, a_edevsts, a_szText, a_szSecondText)) {
      OSLOG(OS_LOG_DEBUG, "imgqueue: was processed driver assistant");
      return DEV_STS_SUCCESS;
    }
    OSLOG(OS_LOG_DEBUG, "imgqueue: not for driver assistant");
  }
  ImgQueueNode* pnode = nullptr;
  // The place in the array says nothing about the order of entries, which is kept by pnext alone.
  // With nodes 0 and 1 queued and 0 popped, the next push takes node 0 again and the list runs 1,
  // 0.
  for (int i = 0; i < m_p->iCapacity && !pnode; i++)
    if (!m_p->anode[i].blInUse) pnode = &m_p->anode[i];
  if (!pnode) {
    OSLOG(OS_LOG_ASSERT, "imgqueue: is full...");
    DumpLocked(m_p, IMGQ_DUMP_ALL);
    return DEV_STS_LOWMEMORY;
  }
  const bool blBuffers = GrowBuffer(&pnode->szText, &pnode->iTextSize, IMGQ_FIRSTSIZE) &&
                         GrowBuffer(&pnode->szSecond, &pnode->iSecondSize, IMGQ_FIRSTSIZE);
  // Missing buffers matter only for an entry with a text. A bare status is queued even when memory
  // is short, which lets a closing status through.
  if (a_szText && !blBuffers) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DEV_STS_LOWMEMORY;
  }
  pnode->blInUse = true;
  pnode->edevsts = a_edevsts;
  pnode->pnext = nullptr;
  if (a_szText) {
    // A user input is stored without its counts and second text, and its buffer is not enlarged. A
    // text that does not fit is stored as an empty one.
    if (a_edevsts == DEV_STS_USERINPUT) {
      if ((int)strlen(a_szText) < pnode->iTextSize)
        memcpy(pnode->szText, a_szText, strlen(a_szText) + 1);
      else
        pnode->szText[0] = '\0';
      pnode->szSecond[0] = '\0';
    } else {
      // Counts are kept only together with a text. A bare status carries the zeros left by
      // ClearNode.
      if (a_aiCounts) memcpy(pnode->aiCounts, a_aiCounts, sizeof(pnode->aiCounts));
      bool blStored = StoreText(&pnode->szText, &pnode->iTextSize, a_szText);
      if (blStored && a_szSecondText && a_szSecondText[0])
        blStored = StoreText(&pnode->szSecond, &pnode->iSecondSize, a_szSecondText);
      else if (blStored)
        pnode->szSecond[0] = '\0';
      // The node is already marked as in use but not yet linked, so clearing it gives it back to
      // the pool and leaves the list untouched.
      if (!blStored) {
        ClearNode(*pnode);
        return DEV_STS_LOWMEMORY;
      }
    }
  }
  // Linking comes last, when the entry is complete. An empty list has no last node, and the entry
  // then becomes the head.
  ImgQueueNode* plast = LastNode(m_p);
  if (plast)
    plast->pnext = pnode;
  else
    m_p->phead.store(pnode);
  if (a_blDump && DebugOn()) DumpLocked(m_p, IMGQ_DUMP_ALL);
  return DEV_STS_SUCCESS;
}

EDEVSTS CImgQueue::Pop(char* a_szDest, int a_iDestSize, int* a_aiCounts, char* a_szSecondDest,
                       int a_iSecondDestSize, bool a_blDump) {
  // The first look at the head takes no lock, which keeps polling an empty queue cheap. Another
  // thread may take the last entry before the lock is held, so the head is read again below.
  if (!m_p || !m_p->phead.load()) return DEV_STS_NOIMAGEAVAILABLE;
  CQueueLock lock(m_p);
  if (a_blDump && DebugOn()) DumpLocked(m_p, IMGQ_DUMP_ALL);
  ImgQueueNode* pnode = m_p->phead.load();
  if (!pnode) {
    OSLOG(OS_LOG_DEBUG, "imgqueue: (empty)");
    return DEV_STS_NOIMAGEAVAILABLE;
  }
  EDEVSTS edevsts = pnode->edevsts;
  // A status pushed when memory was short may have no buffers, and it is then read as having empty
  // texts.
  const char* szText = pnode->szText ? pnode->szText : "";
  const char* szSecond = pnode->szSecond ? pnode->szSecond : "";
  // A text that does not fit is not copied: the destination keeps what it held.
  if (a_szDest && a_iDestSize > 0 && (int)strlen(szText) < a_iDestSize) memcpy(a_szDest, szText, strlen(szText) + 1);
  if (a_szSecondDest && a_iSecondDestSize > 0 && (int)strlen(szSecond) < a_iSecondDestSize)
    memcpy(a_szSecondDest, szSecond, strlen(szSecond) + 1);
  if (a_aiCounts) memcpy(a_aiCounts, pnode->aiCounts, sizeof(pnode->aiCounts));
  // The head has to move on before ClearNode wipes pnext, or the rest of the list would be lost.
  m_p->phead.store(pnode->pnext);
  ClearNode(*pnode);
  return edevsts;
}

EDEVSTS CImgQueue::PeekAtEdevsts() {
  if (!m_p || !m_p->phead.load()) return DEV_STS_NOIMAGEAVAILABLE;
  CQueueLock lock(m_p);
  ImgQueueNode* pnode = m_p->phead.load();
  return pnode ? pnode->edevsts : DEV_STS_NOIMAGEAVAILABLE;
}

// Counting stops at the limit, so a long queue is not walked to its end. Sheet ends are left out
// because they hold no image. A limit of 0 is full at once.
bool CImgQueue::IsFull(unsigned int a_u32Limit) {
  if (!m_p) return true;
  CQueueLock lock(m_p);
  unsigned int u32Count = 0;
  for (ImgQueueNode* pnode = m_p->phead.load(); pnode && u32Count < a_u32Limit; pnode = pnode->pnext)
    if (pnode->edevsts != DEV_STS_ENDOFSHEET) u32Count++;
  return u32Count >= a_u32Limit;
}

// Tells whether the sheet of the first entry is complete in the queue: 1 when a later entry closes
// it, -1 when none does yet. The value 0 means the question does not arise, for example with an
// empty queue, a camera excluded by the flags, or an image that is itself marked as the last of
// its sheet.
int CImgQueue::CheckEndOfSheetStatus(bool a_blFeederFlag, bool a_blFlatbedFlag) {
  if (!m_p) return 0;
  CQueueLock lock(m_p);
  ImgQueueNode* pfirst = m_p->phead.load();
  if (!pfirst || !pfirst->szText) return 0;
  char szCamera[IMGQ_FIELDSIZE];
  Field(pfirst->szText, "cameratype", szCamera);
  // The two flags work in opposite directions. With both false, as the scan thread calls it,
  // feeder images are examined and flatbed images give 0.
  bool blGoOn = strstr(szCamera, "flatbed") ? a_blFlatbedFlag : !a_blFeederFlag;
  if (!blGoOn) return 0;
  const char* szOpen = strstr(pfirst->szText, "<endofsheet>");
  if (!szOpen) return 0;
  szOpen += strlen("<endofsheet>");
  const char* szClose = strstr(szOpen, "</endofsheet>");
  if (!szClose || szClose - szOpen > IMGQ_FIELDSIZE - 1) return 0;
  // Exactly "true" is meant. The length test comes first, so "false" with its 5 characters goes on
  // to the search below.
  if (szClose - szOpen == 4 && strncmp(szOpen, "true", 4) == 0) return 0;
  for (ImgQueueNode* pnode = pfirst->pnext; pnode; pnode = pnode->pnext) {
    // A later entry with its own endofsheet element ends the search with 0, before its status is
    // looked at.
    if (pnode->szText && strstr(pnode->szText, "<endofsheet>")) return 0;
    if (pnode->edevsts == DEV_STS_ENDOFSHEET || pnode->edevsts == DEV_STS_ENDOFJOB ||
        pnode->edevsts == DEV_STS_ENDOFOUTPUT)
      return 1;
  }
  return -1;
}

int CImgQueue::Count() {
  if (!m_p) return 0;
  CQueueLock lock(m_p);
  int iCount = 0;
  for (ImgQueueNode* pnode = m_p->phead.load(); pnode; pnode = pnode->pnext) iCount++;
  return iCount;
}

void CImgQueue::ResetAll() {
  if (!m_p) return;
  CQueueLock lock(m_p);
  // The list is dropped first, then every node of the pool is cleared, linked or not. Buffers stay
  // allocated, but are zeroed over their whole size so that no old text remains.
  m_p->phead.store(nullptr);
  for (int i = 0; i < m_p->iCapacity; i++) {
    ImgQueueNode& node = m_p->anode[i];
    ClearNode(node);
    if (node.szText) memset(node.szText, 0, (size_t)node.iTextSize);
    if (node.szSecond) memset(node.szSecond, 0, (size_t)node.iSecondSize);
  }
}

void CImgQueue::Copy(CImgQueue* a_pimgqueueSource) {
  if (!m_p) return;
  if (!a_pimgqueueSource || !a_pimgqueueSource->m_p) {
    OSLOG(OS_LOG_ASSERT, "imgqueue: null argument...");
    return;
  }
  // The check must come before ResetAll, which would otherwise empty the source, and before the
  // two locks, which would be the same one.
  if (a_pimgqueueSource == this) {
    OSLOG(OS_LOG_ASSERT, "imgqueue: copying to ourselves...");
    return;
  }
  ResetAll();
  CQueueLock lockThis(m_p);
  CQueueLock lockSource(a_pimgqueueSource->m_p);
  ImgQueueNode* plast = nullptr;
  int iNext = 0;
  // Entries are laid into the nodes from 0 upward in list order, whatever places they had in the
  // source. Copying ends at this queue's capacity: with room for 4 and 6 entries in the source,
  // the first 4 are taken.
  for (ImgQueueNode* psource = a_pimgqueueSource->m_p->phead.load(); psource && iNext < m_p->iCapacity;
       psource = psource->pnext) {
    ImgQueueNode& node = m_p->anode[iNext++];
    // Each buffer is made at least as large as the source's, so the copies below fit. If that
    // fails the node is not linked, and the entries copied before it stay in the queue.
    if (!GrowBuffer(&node.szText, &node.iTextSize, std::max(IMGQ_FIRSTSIZE, psource->iTextSize)) ||
        !GrowBuffer(&node.szSecond, &node.iSecondSize, std::max(IMGQ_FIRSTSIZE, psource->iSecondSize)))
      break;
    node.edevsts = psource->edevsts;
    memcpy(node.aiCounts, psource->aiCounts, sizeof(node.aiCounts));
    memcpy(node.szText, psource->szText ? psource->szText : "", psource->szText ? strlen(psource->szText) + 1 : 1);
    memcpy(node.szSecond, psource->szSecond ? psource->szSecond : "",
           psource->szSecond ? strlen(psource->szSecond) + 1 : 1);
    node.blInUse = true;
    node.pnext = nullptr;
    if (plast)
      plast->pnext = &node;
    else
      m_p->phead.store(&node);
    plast = &node;
  }
}

void CImgQueue::Dump(EIMGQDUMP a_eimgqdump) {
  if (!m_p || !DebugOn()) return;
  CQueueLock lock(m_p);
  DumpLocked(m_p, a_eimgqdump);
}

void CImgQueue::SetHandOff(PFNIMGQUEUEHANDOFF a_pfnHandOff, void* a_pvHandOffUser) {
  if (!m_p) return;
  // Push reads both values under the same lock, so it cannot pair a new function with the old user
  // pointer.
  CQueueLock lock(m_p);
  m_p->pfnHandOff = a_pfnHandOff;
  m_p->pvHandOffUser = a_pvHandOffUser;
}
