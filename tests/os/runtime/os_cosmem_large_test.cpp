// Large blocks of the parsers: small ones from the heap, large ones mapped
// apart on huge-page boundaries with the huge-page advice, all of them
// usable whole and gone when given back; a heap block's pages made present
// at once, its bytes and its neighbours' as they were.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "os_cosmem_large.h"
#include "testsupport.h"

namespace {

// The flags of the mapping holding a_pv ("VmFlags:" of /proc/self/smaps), or "".
std::string VmFlagsOf(const void* a_pv) {
  const std::string strSmaps = testsupport::ReadFile("/proc/self/smaps");
  const uintptr_t uptr = (uintptr_t)a_pv;
  bool blInside = false;
  size_t sizetLine = 0;
  while (sizetLine < strSmaps.size()) {
    size_t sizetEnd = strSmaps.find('\n', sizetLine);
    if (sizetEnd == std::string::npos) sizetEnd = strSmaps.size();
    const std::string strLine = strSmaps.substr(sizetLine, sizetEnd - sizetLine);
    sizetLine = sizetEnd + 1;
    unsigned long long ullFrom = 0, ullTo = 0;
    char chDash = 0;
    if (sscanf(strLine.c_str(), "%llx%c%llx", &ullFrom, &chDash, &ullTo) == 3 && chDash == '-') {
      blInside = uptr >= ullFrom && uptr < ullTo;
      continue;
    }
    if (blInside && strLine.rfind("VmFlags:", 0) == 0) return strLine;
  }
  return "";
}

// True while the page holding a_pv is mapped.
bool Mapped(const void* a_pv) {
  const uintptr_t uptrPage = (uintptr_t)a_pv & ~(uintptr_t)(sysconf(_SC_PAGESIZE) - 1);
  unsigned char uch = 0;
  return mincore((void*)uptrPage, 1, &uch) == 0 || errno != ENOMEM;
}

TEST(OsMemLarge, SmallFromTheHeapLargeMappedOnHugePageBoundaries) {
  const size_t asizet[] = {1, 4096, kOsMemLargeFrom - 1, kOsMemLargeFrom, kOsMemLargeFrom + 1, 5 * kOsMemLargeFrom + 17};
  for (size_t sizet : asizet) {
    size_t sizetGot = 0;
    char* const pc = (char*)OsMemLargeTake(sizet, &sizetGot);
    ASSERT_NE(pc, nullptr) << sizet;
    ASSERT_GE(sizetGot, sizet);
    memset(pc, 0x5A, sizetGot);  // all of it usable
    EXPECT_EQ(pc[sizetGot - 1], 0x5A);
    if (sizet < kOsMemLargeFrom) {
      EXPECT_EQ(sizetGot, sizet);
      OsMemLargeGive(pc, sizetGot);
      continue;
    }
    EXPECT_EQ((uintptr_t)pc % kOsMemLargeFrom, 0u) << sizet;
    EXPECT_EQ(sizetGot % kOsMemLargeFrom, 0u) << sizet;
    EXPECT_LT(sizetGot - sizet, kOsMemLargeFrom) << sizet;
    EXPECT_NE(VmFlagsOf(pc).find(" hg"), std::string::npos) << sizet << ": " << VmFlagsOf(pc);
    OsMemLargeGive(pc, sizetGot);
    EXPECT_FALSE(Mapped(pc)) << sizet;
    EXPECT_FALSE(Mapped(pc + sizetGot - 1)) << sizet;
  }
  OsMemLargeGive(nullptr, kOsMemLargeFrom);
}

// Pages of the a_sizet bytes at a_pv that are not present.
size_t PagesAbsent(const void* a_pv, size_t a_sizet) {
  const uintptr_t uptrPage = (uintptr_t)sysconf(_SC_PAGESIZE);
  const uintptr_t uptrStart = (uintptr_t)a_pv & ~(uptrPage - 1);
  const size_t sizetPages = ((uintptr_t)a_pv + a_sizet - uptrStart + uptrPage - 1) / uptrPage;
  std::string str(sizetPages, '\0');
  if (mincore((void*)uptrStart, sizetPages * uptrPage, (unsigned char*)&str[0]) != 0) return SIZE_MAX;
  size_t sizetAbsent = 0;
  for (char ch : str) sizetAbsent += (ch & 1) ? 0 : 1;
  return sizetAbsent;
}

TEST(OsMemLarge, AHeapBlocksPagesAreMadePresentWithTheirBytesKept) {
  // A mapping of its own, so that every page starts absent.
  const size_t sizetPage = (size_t)sysconf(_SC_PAGESIZE);
  const size_t sizetMap = 64 * sizetPage;
  char* const pcMap = (char*)mmap(nullptr, sizetMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pcMap, MAP_FAILED);
  if (madvise(pcMap + sizetMap - sizetPage, sizetPage, MADV_POPULATE_WRITE) != 0) {  // its last page
    munmap(pcMap, sizetMap);
    GTEST_SKIP() << "this kernel cannot make pages present on request";
  }
  // A block from the middle of a page to the middle of another, its
  // neighbours' bytes written around it.
  char* const pcBlock = pcMap + 10 * sizetPage + 100;
  const size_t sizetBlock = 20 * sizetPage;
  pcBlock[-1] = 'a';
  pcBlock[0] = 'b';
  pcBlock[sizetBlock - 1] = 'c';
  pcBlock[sizetBlock] = 'd';
  EXPECT_EQ(PagesAbsent(pcBlock, sizetBlock), 21u - 2u);  // the two pages written to
  OsMemLargeMakePresent(pcBlock, sizetBlock);
  EXPECT_EQ(PagesAbsent(pcBlock, sizetBlock), 0u);
  EXPECT_EQ(PagesAbsent(pcMap, 10 * sizetPage), 10u);  // nothing before it
  EXPECT_EQ(PagesAbsent(pcMap + 31 * sizetPage, 9 * sizetPage), 9u);  // nor after
  EXPECT_EQ(std::string(pcBlock - 1, 2), "ab");
  EXPECT_EQ(std::string(pcBlock + sizetBlock - 1, 2), "cd");
  for (size_t i = 1; i + 1 < sizetBlock; i += 997) EXPECT_EQ(pcBlock[i], 0) << i;
  // Smaller blocks are left to their faults.
  char* const pcSmall = pcMap + 40 * sizetPage;
  OsMemLargeMakePresent(pcSmall, kOsMemPresentFrom - 1);
  EXPECT_EQ(PagesAbsent(pcSmall, kOsMemPresentFrom - 1), (kOsMemPresentFrom - 1 + sizetPage - 1) / sizetPage);
  OsMemLargeMakePresent(nullptr, sizetBlock);
  munmap(pcMap, sizetMap);
}

}  // namespace
