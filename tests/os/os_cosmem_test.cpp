// The tracked memory manager: table, counters, kinds, not-owner blocks,
// per-thread named buffers, inspection and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "os_cosmem.h"
#include "os_cosstring.h"
#include "testsupport.h"

// Reads the manager's private counters for the tests.
struct COsMemInspect {
  // The counters sit in the implementation object behind the manager, so tests reach them through
  // this pointer.
  static COsMemImpl* Impl(COsMem* a_posmem) { return a_posmem->m_posmemimpl; }
};

namespace {

// Each test gets a new manager, so the counters start at zero and the tests can expect absolute
// values.
class OsMemTest : public ::testing::Test {
 protected:
  void SetUp() override { m_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1); }
  void TearDown() override { delete m_posmem; }
  COsMemImpl* Impl() { return COsMemInspect::Impl(m_posmem); }
  COsMem* m_posmem = nullptr;
};

}  // namespace

TEST_F(OsMemTest, ConstructorPublishesAndDestructorClearsGlobal) {
  EXPECT_EQ(g_posmem, m_posmem);
  // The newest manager takes over the global pointer. Deleting it leaves null there and does not
  // bring back the first one, which TearDown still deletes through m_posmem.
  COsMem* posmemOther = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  EXPECT_EQ(g_posmem, posmemOther);
  delete posmemOther;
  EXPECT_EQ(g_posmem, nullptr);
}

TEST_F(OsMemTest, HeapBlockRecordsSizePlus64AllZero) {
  unsigned char* puch = (unsigned char*)m_posmem->Alloc(100, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr);
  ASSERT_NE(puch, nullptr);
  EXPECT_EQ(((uintptr_t)puch) % 16, 0u);
  // 100 bytes asked plus 64 extra make 164, and the extra bytes must be zero too.
  for (int ii = 0; ii < 164; ii++) ASSERT_EQ(puch[ii], 0) << ii;
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings(puch, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.u64Size, 164u);
  EXPECT_EQ(settings.u64ViewSize, 164u);
  EXPECT_EQ(settings.eosmemtype, (uint32_t)OS_MEMTYPE_GLOBALALLOC);
  EXPECT_EQ(Impl()->m_u32AllocCount, 1u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 1u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 164u);
  m_posmem->Free(puch, __FILE__, __LINE__, OS_LOG_MEM, true);
  EXPECT_EQ(Impl()->m_u32FreeCount, 1u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  // The peak keeps its highest value after the block is freed, while the current bytes go back to
  // 0.
  EXPECT_EQ(Impl()->m_u64PeakBytes, 164u);
}

// The extra 64 bytes are added to a request of 0 as well, so the answer is a real block and not
// null.
TEST_F(OsMemTest, ZeroBytesGivesBlockOf64) {
  void* pv = m_posmem->Alloc(0, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr);
  ASSERT_NE(pv, nullptr);
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings(pv, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.u64Size, 64u);
  m_posmem->Free(pv, __FILE__, __LINE__, OS_LOG_MEM, true);
}

TEST_F(OsMemTest, FreeOfNullOrUnknownChangesNoCounter) {
  int iLocal = 0;
  m_posmem->Free(nullptr, __FILE__, __LINE__, OS_LOG_MEM, true);
  // A stack address is not in the manager's table, so the call must leave it alone.
  m_posmem->Free(&iLocal, __FILE__, __LINE__, OS_LOG_MEM, true);
  EXPECT_EQ(Impl()->m_u32FreeCount, 0u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
}

TEST_F(OsMemTest, ThreadSafeAllocKeepsAndGrows) {
  char* sz = (char*)m_posmem->ThreadSafeAlloc("xmltask", 100, __FILE__, __LINE__, OS_LOG_MEM);
  ASSERT_NE(sz, nullptr);
  strcpy(sz, "hello");
  // 50 bytes fit the buffer already held under this name, so the same pointer comes back and
  // nothing shrinks.
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("xmltask", 50, __FILE__, __LINE__, OS_LOG_MEM), sz);
  // Growing carries the text over but may move the buffer, so the earlier pointer must not be used
  // after this call.
  char* szBig = (char*)m_posmem->ThreadSafeAlloc("xmltask", 5000, __FILE__, __LINE__, OS_LOG_MEM);
  ASSERT_NE(szBig, nullptr);
  EXPECT_STREQ(szBig, "hello");
  // The grown buffer replaces the old one: still one block, not two.
  EXPECT_EQ(Impl()->m_u32CurrentCount, 1u);
  // A name with a colon is refused with null.
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("a:b", 10, __FILE__, __LINE__, OS_LOG_MEM), nullptr);
  m_posmem->ThreadSafeFree("xmltask", __FILE__, __LINE__, OS_LOG_MEM);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
}
