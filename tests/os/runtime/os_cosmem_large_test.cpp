// Large blocks of the parsers: small ones from the heap, large ones mapped
// apart on huge-page boundaries with the huge-page advice, all of them
// usable whole and gone when given back.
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

}  // namespace
