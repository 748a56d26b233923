// GetPacket: streams the contents of every file of one destination, a packet
// per call. The run is process-wide (one package at a time), kept under the
// package lock, and belongs to the object that started it.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "os_coslog.h"
#include "os_cosmem_le.h"
#include "pg_cpackage_impl.h"

namespace {

const char* const s_szPacketWhere = "GetPacket";

bool s_blStartPackage = true;
bool s_blStartNextFile = true;
long s_lFile = 0;
long s_lTotalSize = 0;
long s_lTotalBytesRead = 0;
long s_lBytesReadThisFile = 0;
CPackageImpl* s_ppackageimplRun = nullptr;  // the object whose file is open

// Opens the package, checks the place of every file of the destination
// against the file and sums their sizes.
EPGSTS StartRun(CPackageImpl* a_p, EPGDESTINATION a_epgdestination) {
  if (a_p->m_fdPacket >= 0) close(a_p->m_fdPacket);
  a_p->m_fdPacket = PgOpenRead(a_p->m_szPath);
  if (a_p->m_fdPacket < 0) return a_p->Fail(s_szPacketWhere, "Unable to open file: %s", a_p->m_szPath);
  uint64_t u64FileSize = 0;
  bool blOk = PgFileSize(a_p->m_fdPacket, &u64FileSize);
  uint64_t u64Total = 0;
  for (long lFile = 1; blOk && lFile <= a_p->m_lFiles; lFile++) {
    const unsigned char* pu8Entry = PgEntry(lFile);
    if ((int32_t)OsMemGetLe32(pu8Entry + PG_FILE_DESTINATION) != a_epgdestination) continue;
    uint64_t u64Offset = OsMemGetLe32(pu8Entry + PG_FILE_OFFSET);
    uint64_t u64Size = OsMemGetLe32(pu8Entry + PG_FILE_SIZE);
    blOk = u64Offset >= PG_DATAOFFSET && u64Offset + u64Size <= u64FileSize;
    u64Total += u64Size;
  }
  if (!blOk) {
    close(a_p->m_fdPacket);
    a_p->m_fdPacket = -1;
    return a_p->Fail(s_szPacketWhere, "Corrupt package (data missing): %s", a_p->m_szPath);
  }
  s_blStartPackage = false;
  s_blStartNextFile = true;
  s_lFile = 0;
  s_lTotalSize = (long)u64Total;
  s_lTotalBytesRead = 0;
  s_lBytesReadThisFile = 0;
  s_ppackageimplRun = a_p;
  return PG_STS_SUCCESS;
}

// The next file of the destination after s_lFile, or 0 when there is none.
long NextFile(CPackageImpl* a_p, EPGDESTINATION a_epgdestination) {
  for (long lFile = s_lFile + 1; lFile <= a_p->m_lFiles; lFile++)
    if ((int32_t)OsMemGetLe32(PgEntry(lFile) + PG_FILE_DESTINATION) == a_epgdestination) return lFile;
  return 0;
}

// Reads up to the bytes asked; a short count only at the end of the file.
bool ReadPacket(int a_fd, unsigned char* a_pu8Buffer, size_t a_sizetAsk, size_t* a_psizetGot) {
  *a_psizetGot = 0;
  while (*a_psizetGot < a_sizetAsk) {
    const ssize_t n = read(a_fd, a_pu8Buffer + *a_psizetGot, a_sizetAsk - *a_psizetGot);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *a_psizetGot += (size_t)n;
  }
  return true;
}

}  // namespace

void PgPacketEnd(CPackageImpl* a_ppackageimpl) {
  if (a_ppackageimpl && s_ppackageimplRun && a_ppackageimpl != s_ppackageimplRun) return;  // not its run
  if (s_ppackageimplRun && s_ppackageimplRun->m_fdPacket >= 0) close(s_ppackageimplRun->m_fdPacket);
  if (s_ppackageimplRun) s_ppackageimplRun->m_fdPacket = -1;
  s_ppackageimplRun = nullptr;
  s_blStartPackage = true;
  s_blStartNextFile = true;
}

EPGSTS CPackage::GetPacket(unsigned char* a_pu8Buffer, int a_iLength, int* a_piRead, int* a_piPercent,
                           unsigned char* a_pu8EndOfFile, EPGDESTINATION a_epgdestination) {
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;
  CPackageImpl* p = m_ppackageimpl;
  CPackageLock lock;
  if (a_iLength == 0) {
    PgPacketEnd(nullptr);
    OSLOG(OS_LOG_DEBUG, "CPackage::GetPacket(): cancel request...");
    return PG_STS_SUCCESS;
  }
  if (!a_pu8Buffer || !a_piRead || !a_piPercent || !a_pu8EndOfFile || a_iLength < 0)
    return p->Fail(s_szPacketWhere, "Invalid parameters");
  // A run another object started is over: its table is no longer this one's.
  if (s_ppackageimplRun != p) PgPacketEnd(nullptr);
  *a_piRead = 0;
  if (s_blStartPackage) {
    if (StartRun(p, a_epgdestination) != PG_STS_SUCCESS) return PG_STS_FAIL;
    *a_piPercent = 0;
  }
  if (s_blStartNextFile) {
    s_lFile = NextFile(p, a_epgdestination);
    if (!s_lFile) {
      PgPacketEnd(p);
      *a_piPercent = 100;
      return PG_STS_SUCCESS;
    }
    if (!PgSeek(p->m_fdPacket, OsMemGetLe32(PgEntry(s_lFile) + PG_FILE_OFFSET))) {
      PgPacketEnd(p);
      return p->Fail(s_szPacketWhere, "Unable to set file pointer: %s", p->m_szPath);
    }
    s_lBytesReadThisFile = 0;
    s_blStartNextFile = false;
  }
  long lSize = (long)OsMemGetLe32(PgEntry(s_lFile) + PG_FILE_SIZE);
  size_t sizetAsk = (size_t)(lSize - s_lBytesReadThisFile < a_iLength ? lSize - s_lBytesReadThisFile : a_iLength);
  size_t sizetGot = 0;
  if (!ReadPacket(p->m_fdPacket, a_pu8Buffer, sizetAsk, &sizetGot)) {
    PgPacketEnd(p);
    return p->Fail(s_szPacketWhere, "Unable to read file: %s", p->m_szPath);
  }
  *a_piRead = (int)sizetGot;
  s_lTotalBytesRead += (long)sizetGot;
  s_lBytesReadThisFile += (long)sizetGot;
  *a_piPercent = s_lTotalSize ? (int)(s_lTotalBytesRead * 100 / s_lTotalSize) : 100;
  *a_pu8EndOfFile = s_lBytesReadThisFile >= lSize ? 1 : 0;
  if (*a_pu8EndOfFile) s_blStartNextFile = true;
  if (*a_piPercent > 99 || sizetGot < sizetAsk) {
    PgPacketEnd(p);
    *a_piPercent = 100;
  }
  return PG_STS_SUCCESS;
}
