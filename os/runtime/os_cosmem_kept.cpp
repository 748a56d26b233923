// os_cosmem_kept.cpp: large blocks kept for a parser's next document.
#include "os_cosmem_kept.h"

#include "os_cosmem_large.h"
#include "os_hot.h"

// The count is clamped to 0 through kMostBlocks; with 0 nothing is kept and Give passes each block
// straight on.
COsMemKept::COsMemKept(size_t a_sizetFrom, int a_iBlocks, size_t a_sizetBytesMost)
    : m_sizetFrom(a_sizetFrom),
      m_iBlocks(a_iBlocks < 0 ? 0 : a_iBlocks > kMostBlocks ? kMostBlocks : a_iBlocks),
      m_sizetBytesMost(a_sizetBytesMost) {}

COsMemKept::~COsMemKept() {
  // No lock is taken here, so no other thread may still be using the object.
  for (Block& block : m_ablock)
    if (block.pv) OsMemLargeGive(block.pv, block.sizet);
}

OS_HOT void* COsMemKept::Take(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot) {
  // The least and most sizes limit only the choice among kept blocks; a new block is sized by the
  // wanted size alone.
  if (void* pv = TakeKept(a_sizetLeast, a_sizetWanted, a_sizetMost, a_psizetGot)) return pv;
  return OsMemLargeTake(a_sizetWanted, a_psizetGot);
}

OS_HOT void* COsMemKept::TakeKept(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot) {
  if (a_sizetWanted < m_sizetFrom) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The smallest that holds what is wanted, else the largest that holds
  // the least.
  Block* pblockBest = nullptr;
  for (int i = 0; i < m_iBlocks; i++) {
    Block& block = m_ablock[i];
    if (!block.pv || block.sizet < a_sizetLeast || block.sizet > a_sizetMost) continue;
    const bool blWhole = block.sizet >= a_sizetWanted;
    const bool blBestWhole = pblockBest && pblockBest->sizet >= a_sizetWanted;
    // With least 4, wanted 8, most 32 and kept blocks of 6, 20 and 10, the choice moves from 6 to
    // 20 to 10.
    if (!pblockBest || (blWhole && (!blBestWhole || block.sizet < pblockBest->sizet)) ||
        (!blWhole && !blBestWhole && block.sizet > pblockBest->sizet))
      pblockBest = &block;
  }
  if (!pblockBest) return nullptr;
  void* pv = pblockBest->pv;
  *a_psizetGot = pblockBest->sizet;
  m_sizetBytes -= pblockBest->sizet;
  *pblockBest = Block{};
  return pv;
}

OS_HOT void COsMemKept::Give(void* a_pv, size_t a_sizet) {
  if (!a_pv) return;
  if (a_sizet < m_sizetFrom || a_sizet > m_sizetBytesMost || m_iBlocks == 0) {
    OsMemLargeGive(a_pv, a_sizet);
    return;
  }
  // The incoming block is the one released unless it gets a place below; then the displaced block
  // is, or null for an empty place.
  void* pvFree = a_pv;
  size_t sizetFree = a_sizet;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty place, else the place of the smallest kept block when this
    // one is larger.
    Block* pblock = nullptr;
    for (int i = 0; i < m_iBlocks && !pblock; i++)
      if (!m_ablock[i].pv) pblock = &m_ablock[i];
    if (!pblock) {
      pblock = &m_ablock[0];
      for (int i = 0; i < m_iBlocks; i++)
        if (m_ablock[i].sizet < pblock->sizet) pblock = &m_ablock[i];
      if (pblock->sizet >= a_sizet) pblock = nullptr;
    }
    // With a limit of 100 and both places taken by 60 and 30, a block of 40 replaces the 30, but
    // one of 50 would make 110 and is released itself.
    if (pblock && m_sizetBytes - pblock->sizet + a_sizet <= m_sizetBytesMost) {
      pvFree = pblock->pv;
      sizetFree = pblock->sizet;
      m_sizetBytes = m_sizetBytes - pblock->sizet + a_sizet;
      *pblock = Block{a_pv, a_sizet};
    }
  }
  // Released after the lock ends, so other threads need not wait for an munmap.
  OsMemLargeGive(pvFree, sizetFree);
}
