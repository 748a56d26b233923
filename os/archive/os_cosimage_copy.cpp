// Moving views over file-backed blocks and copying image bytes between them
// in steps of the configured chunk size, so no image is ever mapped whole.
#include <cstring>

#include "os_coslog.h"
#include "os_cosfile_fd.h"
#include "os_cosimage_impl.h"
#include "os_cosmem.h"

// Moves views over blocks and copies through them. Both copy loops cut the work into pieces of at
// most one chunk and call MoveView before each piece. A move can change a block's address, so
// blocks travel as void** and the caller's pointer is updated in place; a pointer taken from an
// earlier view must not be used afterwards.
unsigned long COsImageImpl::ChunkStep() const {
  // A step of 0 or less would never end a copy.
  return m_lChunkSize > 0 ? (unsigned long)m_lChunkSize : 16777216UL;
}

// Gives 0 for a null block, a missing allocator or a failed lookup, which lets MoveView tell a
// lost block from one still held.
uint64_t COsImageImpl::BlockSize(void* a_pvBlock) {
  OsMemSettings osmemsettings;
  if (!g_posmem || !a_pvBlock || g_posmem->GetSettings(a_pvBlock, &osmemsettings, 1) != OS_STS_SUCCESS) return 0;
  return osmemsettings.u64Size;
}

// After a null return, *a_ppvBlock is either still a block to release or already null.
void* COsImageImpl::MoveView(void** a_ppvBlock, uint64_t a_u64Offset, uint64_t a_u64Bytes) {
  void* pvOld = *a_ppvBlock;
  void* pvNew = (g_posmem && pvOld) ? g_posmem->SharedRemap(pvOld, (unsigned long)a_u64Offset,
                                                            (unsigned long)a_u64Bytes, __FILE__, __LINE__, true, 0)
                                    : nullptr;
  if (pvNew) {
    *a_ppvBlock = pvNew;
    return pvNew;
  }
  OSLOG(OS_LOG_ASSERT, "OsMemSharedRemap failed...");
  // A failed move keeps the block only when it could not reach the offset.
  if (BlockSize(pvOld) == 0) *a_ppvBlock = nullptr;
  return nullptr;
}

// The range is only checked here; the view is not moved to it, so callers use MoveView before
// reading.
void* COsImageImpl::OpenSource(uint64_t a_u64Offset, uint64_t a_u64Bytes) {
  void* pvSource = g_posmem ? g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, m_szSource, 0, 0, 4096, OS_SHAREDLOCK_NONE,
                                                    OS_SHAREDFLAG_READONLY, __FILE__, __LINE__, nullptr)
                            : nullptr;
  const uint64_t u64Size = pvSource ? BlockSize(pvSource) : 0;
  // Subtracting after the offset test avoids a sum that could wrap: size 1000, offset 900 and 200
  // bytes fails as 200 > 100.
  if (pvSource && (a_u64Offset > u64Size || a_u64Bytes > u64Size - a_u64Offset)) {
    OSLOG(OS_LOG_ASSERT, "image data beyond the end of the block...<%s> %llu", m_szSource,
          (unsigned long long)u64Size);
    ReleaseBlock(&pvSource);
  }
  if (!pvSource) OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
  return pvSource;
}

// Clearing the pointer makes a second release do nothing.
void COsImageImpl::ReleaseBlock(void** a_ppvBlock) {
  if (*a_ppvBlock && g_posmem) g_posmem->Free(*a_ppvBlock, __FILE__, __LINE__, OS_LOG_MEM, true);
  *a_ppvBlock = nullptr;
}

// With a step of 16777216, 40000000 bytes go as 16777216, 16777216 and 6445568. Zero bytes succeed
// without touching either block.
EOSSTS COsImageImpl::CopyToBlock(void** a_ppvSource, uint64_t a_u64SourceOffset, void** a_ppvOutput,
                                 uint64_t a_u64OutputOffset, uint64_t a_u64Bytes) {
  const uint64_t u64Step = ChunkStep();
  while (a_u64Bytes) {
    const uint64_t u64Now = a_u64Bytes < u64Step ? a_u64Bytes : u64Step;
    void* pvFrom = MoveView(a_ppvSource, a_u64SourceOffset, u64Now);
    if (!pvFrom) return OS_STS_FAIL;
    // Source and output must be different blocks, or this move would disturb the view behind
    // pvFrom.
    void* pvTo = MoveView(a_ppvOutput, a_u64OutputOffset, u64Now);
    if (!pvTo) return OS_STS_FAIL;
    memcpy(pvTo, pvFrom, (size_t)u64Now);
    a_u64SourceOffset += u64Now;
    a_u64OutputOffset += u64Now;
    a_u64Bytes -= u64Now;
  }
  return OS_STS_SUCCESS;
}

// A failure partway leaves the earlier steps written.
EOSSTS COsImageImpl::CopyToFile(void** a_ppvSource, uint64_t a_u64SourceOffset, int a_fd, uint64_t a_u64Bytes) {
  const uint64_t u64Step = ChunkStep();
  while (a_u64Bytes) {
    const uint64_t u64Now = a_u64Bytes < u64Step ? a_u64Bytes : u64Step;
    void* pvFrom = MoveView(a_ppvSource, a_u64SourceOffset, u64Now);
    if (!pvFrom) return OS_STS_FAIL;
    if (!OsFileWriteFully(a_fd, pvFrom, (size_t)u64Now)) {
      OSLOG(OS_LOG_ASSERT, "Write image failed...");
      return OS_STS_FAIL;
    }
    a_u64SourceOffset += u64Now;
    a_u64Bytes -= u64Now;
  }
  return OS_STS_SUCCESS;
}
