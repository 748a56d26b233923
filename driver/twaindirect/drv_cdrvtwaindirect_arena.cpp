// drv_cdrvtwaindirect_arena.cpp: the region of the task trees' nodes and
// their writers' texts: blocks of 64 KiB taken one after the other, kept
// for the next task (a tree of the largest task, 512 nodes, fills about
// six); blocks past sixteen go back to the system when the region starts
// again. Under the address sanitizer every node and text is a heap block of
// its own, so that it still sees each one's use after its end.
#include "drv_cdrvtwaindirect_arena.h"

#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define SWORD_NODES_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWORD_NODES_ON_HEAP 1
#endif
#endif

namespace {

constexpr size_t kBlockBytes = (size_t)64 << 10;
constexpr size_t kBlocksKept = 16;
constexpr size_t kBlocksMost = 256;
constexpr size_t kAlign = alignof(std::max_align_t);

struct Region {
  std::mutex mutex;
  char* apchBlock[kBlocksMost] = {};
  size_t sizetBlocks = 0;  // blocks held
  size_t sizetBlock = 0;   // the block being filled
  size_t sizetUsed = 0;    // its bytes taken
  size_t sizetLive = 0;    // nodes not given back
};

// Never destroyed: trees may go after the static objects of the process.
Region& TheRegion() {
  static Region* const s_pregion = new Region();
  return *s_pregion;
}

}  // namespace

namespace swordarena {

void* Take(size_t a_sizet) {
  const size_t sizet = (a_sizet + kAlign - 1) & ~(kAlign - 1);
  if (!sizet || sizet > kBlockBytes) return nullptr;
#ifdef SWORD_NODES_ON_HEAP
  return aligned_alloc(kAlign, sizet);
#endif
  Region& region = TheRegion();
  std::lock_guard<std::mutex> lock(region.mutex);
  if (region.sizetBlocks && region.sizetUsed + sizet > kBlockBytes) {
    region.sizetBlock++;
    region.sizetUsed = 0;
  }
  if (region.sizetBlock >= region.sizetBlocks) {
    if (region.sizetBlocks >= kBlocksMost) return nullptr;
    char* pch = static_cast<char*>(aligned_alloc(kAlign, kBlockBytes));
    if (!pch) return nullptr;
    region.apchBlock[region.sizetBlocks++] = pch;
    region.sizetBlock = region.sizetBlocks - 1;
    region.sizetUsed = 0;
  }
  void* pv = region.apchBlock[region.sizetBlock] + region.sizetUsed;
  region.sizetUsed += sizet;
  region.sizetLive++;
  return pv;
}

void Give(void* a_pv) {
  if (!a_pv) return;
#ifdef SWORD_NODES_ON_HEAP
  free(a_pv);
  return;
#endif
  Region& region = TheRegion();
  std::lock_guard<std::mutex> lock(region.mutex);
  if (region.sizetLive == 0 || --region.sizetLive > 0) return;
  // Every node is gone: the next tree starts at the beginning.
  while (region.sizetBlocks > kBlocksKept) free(region.apchBlock[--region.sizetBlocks]);
  region.sizetBlock = 0;
  region.sizetUsed = 0;
}

}  // namespace swordarena
