// os_cosxml_blocks.cpp: the large blocks of the XML documents, kept across
// documents.
#include "os_cosxml_blocks.h"

#include <mutex>

#include "os_cosmem_large.h"

namespace {

// Blocks below this size come from the heap and go back to it: the heap
// keeps such blocks itself. Larger ones are kept here: the C library maps
// a block from 128 KB on apart and unmaps it when freed, and unmapping
// costs a process more than a small document's load.
constexpr size_t kLargeBlock = 64 << 10;
// At most this many blocks, and bytes, are kept: a copy and the two atom
// tables of a document or two.
constexpr int kKeptBlocks = 6;
constexpr size_t kKeptBytesMost = (size_t)1 << 30;

struct KeptBlock {
  void* pv;
  size_t sizet;
};

struct Kept {
  std::mutex mutex;
  KeptBlock ablock[kKeptBlocks] = {};
  size_t sizetBytes = 0;
};

// Never destroyed: documents may go after the static objects of the process.
Kept& KeptBlocks() {
  static Kept* const s_pkept = new Kept;
  return *s_pkept;
}

}  // namespace

void* OsXmlBlockTake(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot) {
  if (void* pv = OsXmlBlockTakeKept(a_sizetLeast, a_sizetWanted, a_sizetMost, a_psizetGot)) return pv;
  return OsMemLargeTake(a_sizetWanted, a_psizetGot);
}

void* OsXmlBlockTakeKept(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot) {
  if (a_sizetWanted >= kLargeBlock) {
    Kept& kept = KeptBlocks();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // The smallest that holds what is wanted, else the largest that holds
    // the least.
    KeptBlock* pblockBest = nullptr;
    for (KeptBlock& block : kept.ablock) {
      if (!block.pv || block.sizet < a_sizetLeast || block.sizet > a_sizetMost) continue;
      const bool blWhole = block.sizet >= a_sizetWanted;
      const bool blBestWhole = pblockBest && pblockBest->sizet >= a_sizetWanted;
      if (!pblockBest || (blWhole && (!blBestWhole || block.sizet < pblockBest->sizet)) ||
          (!blWhole && !blBestWhole && block.sizet > pblockBest->sizet))
        pblockBest = &block;
    }
    if (pblockBest) {
      void* pv = pblockBest->pv;
      *a_psizetGot = pblockBest->sizet;
      kept.sizetBytes -= pblockBest->sizet;
      *pblockBest = KeptBlock{};
      return pv;
    }
  }
  return nullptr;
}

void OsXmlBlockGive(void* a_pv, size_t a_sizet) {
  if (!a_pv) return;
  if (a_sizet < kLargeBlock || a_sizet > kKeptBytesMost) {
    OsMemLargeGive(a_pv, a_sizet);
    return;
  }
  Kept& kept = KeptBlocks();
  void* pvFree = a_pv;
  size_t sizetFree = a_sizet;
  {
    std::lock_guard<std::mutex> lock(kept.mutex);
    // An empty place, else the place of the smallest kept block when this
    // one is larger.
    KeptBlock* pblock = nullptr;
    for (KeptBlock& block : kept.ablock)
      if (!block.pv) {
        pblock = &block;
        break;
      }
    if (!pblock) {
      pblock = &kept.ablock[0];
      for (KeptBlock& block : kept.ablock)
        if (block.sizet < pblock->sizet) pblock = &block;
      if (pblock->sizet >= a_sizet) pblock = nullptr;
    }
    if (pblock && kept.sizetBytes - pblock->sizet + a_sizet <= kKeptBytesMost) {
      pvFree = pblock->pv;
      sizetFree = pblock->sizet;
      kept.sizetBytes = kept.sizetBytes - pblock->sizet + a_sizet;
      *pblock = KeptBlock{a_pv, a_sizet};
    }
  }
  OsMemLargeGive(pvFree, sizetFree);
}
