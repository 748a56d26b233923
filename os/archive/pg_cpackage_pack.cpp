// Pack: writes the package file from the files beside it, each appended in
// entry order; the table is written first and again once every file's place,
// size and kept bytes are known.
#include <unistd.h>

#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "pg_cpackage_impl.h"

namespace {

const char* const s_szPackWhere = "Pack";

bool WriteHead(CPgReplace* a_preplace) {
  return a_preplace->Write(&PG_VERSION, 1) && a_preplace->Write(PgTable(), PG_TABLESIZE);
}

// Appends one file of the package and completes its entry; a_pu64Offset is
// where it lands and moves past it.
EPGSTS AppendFile(CPackageImpl* a_p, CPgReplace* a_preplace, long a_lFile, bool a_blKeepEntryData,
                  uint64_t* a_pu64Offset) {
  unsigned char* pu8Entry = PgEntry(a_lFile);
  char szName[PG_NAMESIZE] = "";
  PgGetText(szName, sizeof(szName), pu8Entry + PG_FILE_NAME, PG_NAMESIZE);
  char szSource[PG_PATHSIZE];
  if (!PgNameIsPlain(pu8Entry + PG_FILE_NAME) || !PgPathBeside(szSource, sizeof(szSource), a_p->m_szPath, szName))
    return a_p->Fail(s_szPackWhere, "Unable to open file: %s", szName);
  const int fd = PgOpenRead(szSource);
  if (fd < 0) return a_p->Fail(s_szPackWhere, "Unable to open file: %s", szSource);
  uint64_t u64Size = 0;
  // Offsets and sizes are 32-bit fields: the package must end below 4 GiB.
  if (!PgFileSize(fd, &u64Size) || *a_pu64Offset + u64Size > UINT32_MAX) {
    close(fd);
    return a_p->Fail(s_szPackWhere, "Unable to get file size: %s", szSource);
  }
  unsigned char* pu8Data = static_cast<unsigned char*>(OSMEMALLOC(u64Size ? (size_t)u64Size : 1, "package file"));
  if (!pu8Data) {
    close(fd);
    return a_p->Fail(s_szPackWhere, "Unable to allocate enough memory");
  }
  bool blRead = PgReadAll(fd, pu8Data, (size_t)u64Size);
  close(fd);
  EPGSTS epgsts = PG_STS_SUCCESS;
  if (!blRead) {
    epgsts = a_p->Fail(s_szPackWhere, "Unable to read file: %s", szSource);
  } else if (!a_preplace->Write(pu8Data, (size_t)u64Size)) {
    epgsts = a_p->Fail(s_szPackWhere, "Unable to write to file: %s", a_p->m_szPath);
  } else {
    OsMemPutLe32(pu8Entry + PG_FILE_OFFSET, (uint32_t)*a_pu64Offset);
    OsMemPutLe32(pu8Entry + PG_FILE_SIZE, (uint32_t)u64Size);
    memset(pu8Entry + PG_FILE_ENTRYDATA, 0, PG_ENTRYDATASIZE);
    // A file shorter than the kept bytes keeps what it has; the rest stays 0.
    if (a_blKeepEntryData && u64Size > PG_ENTRYDATAFROM) {
      uint64_t u64Kept = u64Size - PG_ENTRYDATAFROM < PG_ENTRYDATASIZE ? u64Size - PG_ENTRYDATAFROM : PG_ENTRYDATASIZE;
      memcpy(pu8Entry + PG_FILE_ENTRYDATA, pu8Data + PG_ENTRYDATAFROM, (size_t)u64Kept);
    }
    *a_pu64Offset += u64Size;
  }
  OSMEMFREE(pu8Data);
  return epgsts;
}

}  // namespace

EPGSTS CPackage::Pack() {
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;
  CPackageLock lock;
  CPackageImpl* p = m_ppackageimpl;
  if (!p->m_szPath[0]) return p->Fail(s_szPackWhere, "Unable to open file: %s", "");
  // An old package goes first: after a failure there is none at all.
  CPgReplace replace(p->m_szPath);
  replace.RemoveFinal();
  if (!replace.Begin()) return p->Fail(s_szPackWhere, "Unable to open file: %s", p->m_szPath);
  if (!WriteHead(&replace)) return p->Fail(s_szPackWhere, "Unable to write to file: %s", p->m_szPath);
  bool blKeep = PgModelKeepsEntryData((int32_t)OsMemGetLe32(PgEntry(0) + PG_PKG_MODEL));
  uint64_t u64Offset = PG_DATAOFFSET;
  long lCurrent = p->m_lFile;
  EPGSTS epgsts = PG_STS_SUCCESS;
  for (long lFile = 1; lFile <= p->m_lFiles && epgsts == PG_STS_SUCCESS; lFile++) {
    p->m_lFile = lFile;
    epgsts = AppendFile(p, &replace, lFile, blKeep, &u64Offset);
  }
  p->m_lFile = lCurrent;
  if (epgsts != PG_STS_SUCCESS) return epgsts;
  if (!replace.Rewind() || !WriteHead(&replace) || !replace.Commit())
    return p->Fail(s_szPackWhere, "Unable to write to file: %s", p->m_szPath);
  return PG_STS_SUCCESS;
}
