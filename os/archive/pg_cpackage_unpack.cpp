// Unpack: writes the package's files into its folder, in entry order, each
// under a temporary name renamed once it is whole.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "pg_cpackage_impl.h"

namespace {

const char* const s_szUnpackWhere = "Unpack";
constexpr size_t kChunk = 1048576;  // bytes copied at a time

// Copies one file of the package (read from the current position) into its
// own file beside the package; a_u64Position is where it starts.
EPGSTS UnpackFile(CPackageImpl* a_p, int a_fd, long a_lFile, uint64_t a_u64Position, uint64_t a_u64FileSize,
                  unsigned char* a_pu8Chunk) {
  const unsigned char* pu8Entry = PgEntry(a_lFile);
  // The name becomes a path: one plain name below the package's folder only.
  if (!PgNameIsPlain(pu8Entry + PG_FILE_NAME))
    return a_p->Fail(s_szUnpackWhere, "Invalid file name in entry %ld: %s", a_lFile, a_p->m_szPath);
  uint64_t u64Size = OsMemGetLe32(pu8Entry + PG_FILE_SIZE);
  if (a_u64Position + u64Size > a_u64FileSize)
    return a_p->Fail(s_szUnpackWhere, "Corrupt package (data missing): %s", a_p->m_szPath);
  char szDest[PG_PATHSIZE];
  if (!PgPathBeside(szDest, sizeof(szDest), a_p->m_szPath, (const char*)pu8Entry + PG_FILE_NAME))
    return a_p->Fail(s_szUnpackWhere, "Unable to open file: %s", (const char*)pu8Entry + PG_FILE_NAME);
  CPgReplace replace(szDest);
  if (!replace.Begin())
    return a_p->Fail(s_szUnpackWhere, "Unable to open file: %s", (const char*)pu8Entry + PG_FILE_NAME);
  for (uint64_t u64Left = u64Size; u64Left;) {
    size_t sizet = u64Left < kChunk ? (size_t)u64Left : kChunk;
    if (!PgReadAll(a_fd, a_pu8Chunk, sizet))
      return a_p->Fail(s_szUnpackWhere, "Unable to read file: %s", a_p->m_szPath);
    if (!replace.Write(a_pu8Chunk, sizet)) return a_p->Fail(s_szUnpackWhere, "Unable to write to file: %s", szDest);
    u64Left -= sizet;
  }
  if (!replace.Commit()) return a_p->Fail(s_szUnpackWhere, "Unable to write to file: %s", szDest);
  return PG_STS_SUCCESS;
}

}  // namespace

EPGSTS CPackage::Unpack() {
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;
  CPackageLock lock;
  CPackageImpl* p = m_ppackageimpl;
  const int fd = p->m_szPath[0] ? PgOpenRead(p->m_szPath) : -ENOENT;
  if (fd < 0) return p->Fail(s_szUnpackWhere, "Unable to open file: %s", p->m_szPath);
  uint64_t u64FileSize = 0;
  if (!PgFileSize(fd, &u64FileSize) || !PgSeek(fd, PG_DATAOFFSET)) {
    close(fd);
    return p->Fail(s_szUnpackWhere, "Unable to set file pointer: %s@%ld", p->m_szPath, (long)PG_DATAOFFSET);
  }
  unsigned char* pu8Chunk = static_cast<unsigned char*>(OSMEMALLOC(kChunk, "package chunk"));
  if (!pu8Chunk) {
    close(fd);
    return p->Fail(s_szUnpackWhere, "Unable to allocate enough memory");
  }
  EPGSTS epgsts = PG_STS_SUCCESS;
  uint64_t u64Position = PG_DATAOFFSET;
  for (long lFile = 1; lFile <= p->m_lFiles && epgsts == PG_STS_SUCCESS; lFile++) {
    epgsts = UnpackFile(p, fd, lFile, u64Position, u64FileSize, pu8Chunk);
    u64Position += OsMemGetLe32(PgEntry(lFile) + PG_FILE_SIZE);
  }
  OSMEMFREE(pu8Chunk);
  close(fd);
  return epgsts;
}
