// os_cosmem_large.cpp: the large blocks a parser fills at once.
#include "os_cosmem_large.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "os_hot.h"

OS_HOT void* OsMemLargeTake(size_t a_sizet, size_t* a_psizetGot) {
  *a_psizetGot = 0;
  if (a_sizet < kOsMemLargeFrom) {
    void* pv = std::malloc(a_sizet ? a_sizet : 1);
    if (pv) *a_psizetGot = a_sizet;
    return pv;
  }
  // Whole huge pages, from a mapping one huge page longer, cut to the
  // boundary (the cut ends go back at once).
  if (a_sizet > SIZE_MAX - 2 * kOsMemLargeFrom) return nullptr;
  const size_t sizetBlock = (a_sizet + kOsMemLargeFrom - 1) & ~(kOsMemLargeFrom - 1);
  const size_t sizetMap = sizetBlock + kOsMemLargeFrom;
  void* const pvMap = mmap(nullptr, sizetMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pvMap == MAP_FAILED) return nullptr;
  const uintptr_t uptrMap = (uintptr_t)pvMap;
  const uintptr_t uptrBlock = (uptrMap + kOsMemLargeFrom - 1) & ~(uintptr_t)(kOsMemLargeFrom - 1);
  if (uptrBlock > uptrMap) munmap(pvMap, uptrBlock - uptrMap);
  const size_t sizetTail = sizetMap - (uptrBlock - uptrMap) - sizetBlock;
  if (sizetTail) munmap((void*)(uptrBlock + sizetBlock), sizetTail);
  // Only advice: a kernel without huge pages maps the usual ones.
  (void)madvise((void*)uptrBlock, sizetBlock, MADV_HUGEPAGE);
  *a_psizetGot = sizetBlock;
  return (void*)uptrBlock;
}

OS_HOT void OsMemLargeGive(void* a_pv, size_t a_sizetGot) {
  if (!a_pv) return;
  if (a_sizetGot < kOsMemLargeFrom)
    std::free(a_pv);
  else
    munmap(a_pv, a_sizetGot);
}

// The whole pages the block lies in: the pages it shares with its
// neighbours are mapped as well, and making a page present changes none of
// its bytes.
OS_HOT void OsMemLargeMakePresent(void* a_pv, size_t a_sizet) {
  if (!a_pv || a_sizet < kOsMemPresentFrom || a_sizet >= kOsMemLargeFrom) return;
  static const uintptr_t s_uptrPage = (uintptr_t)sysconf(_SC_PAGESIZE);
  const uintptr_t uptrStart = (uintptr_t)a_pv & ~(s_uptrPage - 1);
  const uintptr_t uptrEnd = ((uintptr_t)a_pv + a_sizet + s_uptrPage - 1) & ~(s_uptrPage - 1);
  // Only advice: a kernel without the call leaves the pages to their faults.
  (void)madvise((void*)uptrStart, uptrEnd - uptrStart, MADV_POPULATE_WRITE);
}
