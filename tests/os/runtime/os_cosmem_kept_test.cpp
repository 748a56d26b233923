// Large blocks kept for a parser's next document: a block given back comes
// back for the next that fits (the smallest that holds what is wanted),
// small blocks are never kept, and past the bounds in blocks or bytes the
// block goes back to the system (a mapped one is unmapped).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os_cosmem_kept.h"
#include "os_cosmem_large.h"

namespace {

constexpr size_t kFrom = 64 << 10;

// True while the page holding a_pv is mapped.
bool Mapped(const void* a_pv) {
  const uintptr_t uptrPage = (uintptr_t)a_pv & ~(uintptr_t)(sysconf(_SC_PAGESIZE) - 1);
  unsigned char uch = 0;
  return mincore((void*)uptrPage, 1, &uch) == 0 || errno != ENOMEM;
}

void* Take(COsMemKept& a_kept, size_t a_sizet, size_t* a_psizetGot) {
  void* pv = a_kept.Take(a_sizet, a_sizet, SIZE_MAX, a_psizetGot);
  if (pv) memset(pv, 0x5A, *a_psizetGot);  // all of it usable
  return pv;
}

TEST(OsMemKept, GivenBlocksComeBackSmallestThatHoldsFirst) {
  COsMemKept kept(kFrom, 4, (size_t)64 << 20);
  size_t asizet[3] = {};
  void* apv[3] = {Take(kept, kFrom, &asizet[0]), Take(kept, 4 * kFrom, &asizet[1]),
                  Take(kept, 3 * kOsMemLargeFrom, &asizet[2])};
  for (int i = 0; i < 3; i++) ASSERT_NE(apv[i], nullptr);
  for (int i = 0; i < 3; i++) kept.Give(apv[i], asizet[i]);
  size_t sizetGot = 0;
  EXPECT_EQ(kept.TakeKept(2 * kFrom, 2 * kFrom, SIZE_MAX, &sizetGot), apv[1]);
  EXPECT_EQ(sizetGot, asizet[1]);
  EXPECT_EQ(kept.TakeKept(kFrom, kFrom, SIZE_MAX, &sizetGot), apv[0]);
  // None left that holds the least: no new memory from TakeKept.
  EXPECT_EQ(kept.TakeKept(4 * kOsMemLargeFrom, 4 * kOsMemLargeFrom, SIZE_MAX, &sizetGot), nullptr);
  // None at most this large: a new block.
  void* pv = kept.Take(kOsMemLargeFrom, kOsMemLargeFrom, kOsMemLargeFrom, &sizetGot);
  EXPECT_NE(pv, apv[2]);
  kept.Give(pv, sizetGot);
  EXPECT_EQ(kept.TakeKept(kOsMemLargeFrom, kOsMemLargeFrom, SIZE_MAX, &sizetGot), pv);
  kept.Give(pv, sizetGot);
  kept.Give(apv[0], asizet[0]);
  kept.Give(apv[1], asizet[1]);
}

TEST(OsMemKept, SmallBlocksAreNotKept) {
  COsMemKept kept(kFrom, 4, (size_t)64 << 20);
  size_t sizetGot = 0;
  void* pv = Take(kept, kFrom - 1, &sizetGot);
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(sizetGot, kFrom - 1);
  kept.Give(pv, sizetGot);
  EXPECT_EQ(kept.TakeKept(1, kFrom - 1, SIZE_MAX, &sizetGot), nullptr);
}

// Past the bounds the smallest goes back to the system; a block larger than
// the bytes the store may keep is never kept.
TEST(OsMemKept, PastItsBoundsABlockGoesBackToTheSystem) {
  struct Case {
    const char* szName;
    int iBlocks;
    size_t sizetBytesMost;
  };
  const Case acase[] = {{"two blocks", 2, (size_t)64 << 20}, {"12 MB", 8, (size_t)12 << 20}};
  for (const Case& c : acase) {
    COsMemKept kept(kFrom, c.iBlocks, c.sizetBytesMost);
    size_t asizet[3] = {};
    void* apv[3] = {Take(kept, 2 * kOsMemLargeFrom, &asizet[0]), Take(kept, 3 * kOsMemLargeFrom, &asizet[1]),
                    Take(kept, 4 * kOsMemLargeFrom, &asizet[2])};
    for (int i = 0; i < 3; i++) kept.Give(apv[i], asizet[i]);
    // Two blocks: the first is dropped for the larger third; 12 MB: the
    // third does not fit beside the first two.
    const int iGone = c.iBlocks == 2 ? 0 : 2;
    EXPECT_FALSE(Mapped(apv[iGone])) << c.szName;
    for (int i = 0; i < 3; i++) {
      if (i == iGone) continue;
      EXPECT_TRUE(Mapped(apv[i])) << c.szName << " " << i;
      size_t sizetGot = 0;
      EXPECT_EQ(kept.TakeKept(asizet[i], asizet[i], asizet[i], &sizetGot), apv[i]) << c.szName << " " << i;
      OsMemLargeGive(apv[i], sizetGot);
    }
  }
  COsMemKept kept(kFrom, 4, (size_t)4 << 20);
  size_t sizetGot = 0;
  void* pv = Take(kept, 3 * kOsMemLargeFrom, &sizetGot);
  kept.Give(pv, sizetGot);
  EXPECT_FALSE(Mapped(pv));
}

}  // namespace
