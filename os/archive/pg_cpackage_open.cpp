// OpenPackage and Get: the table of a package file, checked against the file
// before anything relies on it, and the fields of the package and its files.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem_le.h"
#include "pg_cpackage_impl.h"

namespace {

// Every file's contents must follow the table and each other without gaps,
// and the file must end where the last one does (64-bit sums: a lying size
// cannot wrap round).
EPGSTS CheckPlaces(CPackageImpl* a_p, uint64_t a_u64FileSize) {
  // With contents of 100 and 50 bytes the offsets must be PG_DATAOFFSET and PG_DATAOFFSET + 100,
  // and the file must be PG_DATAOFFSET + 150 long. With no files it must end right at
  // PG_DATAOFFSET.
  uint64_t u64Expected = PG_DATAOFFSET;
  for (long lFile = 1; lFile <= a_p->m_lFiles; lFile++) {
    const unsigned char* pu8Entry = PgEntry(lFile);
    if (OsMemGetLe32(pu8Entry + PG_FILE_OFFSET) != u64Expected)
      return a_p->Fail("OpenPackage", "Corrupt package (bad offset): %s", a_p->m_szPath);
    u64Expected += OsMemGetLe32(pu8Entry + PG_FILE_SIZE);
  }
  // Extra bytes after the last file are refused as well as missing ones.
  if (a_u64FileSize != u64Expected)
    return a_p->Fail("OpenPackage", "Corrupt package (data missing): %s", a_p->m_szPath);
  return PG_STS_SUCCESS;
}

// Field 1: the current file's contents, at most a_iLength bytes, read from
// its place once the place is checked against the file as it is now.
EPGSTS GetData(CPackageImpl* a_p, const unsigned char* a_pu8Entry, char* a_szBuffer, int a_iLength) {
  // Each call opens the file anew and reads from the start of the contents, so repeated calls
  // return the same bytes rather than the next ones.
  const int fd = PgOpenRead(a_p->m_szPath);
  if (fd < 0) return a_p->Fail("Get", "Unable to open file: %s", a_p->m_szPath);
  uint64_t u64FileSize = 0;
  uint64_t u64Offset = OsMemGetLe32(a_pu8Entry + PG_FILE_OFFSET);
  uint64_t u64Size = OsMemGetLe32(a_pu8Entry + PG_FILE_SIZE);
  EPGSTS epgsts = PG_STS_SUCCESS;
  // The lower bound keeps the version byte and the table from being returned as contents; it also
  // refuses an entry whose offset is still 0. The sum of two 32-bit values cannot overflow 64
  // bits.
  if (!PgFileSize(fd, &u64FileSize) || u64Offset < PG_DATAOFFSET || u64Offset + u64Size > u64FileSize) {
    epgsts = a_p->Fail("Get", "Corrupt package (data missing): %s", a_p->m_szPath);
  } else if (!PgSeek(fd, u64Offset)) {
    epgsts = a_p->Fail("Get", "Unable to set file pointer: %s@%ld", a_p->m_szPath, (long)u64Offset);
  } else if (!PgReadAll(fd, a_szBuffer, (size_t)a_iLength < u64Size ? (size_t)a_iLength : (size_t)u64Size)) {
    epgsts = a_p->Fail("Get", "Unable to read file: %s", a_p->m_szPath);
  }
  close(fd);
  return epgsts;
}

}  // namespace

EPGSTS CPackage::OpenPackage(const char* a_szPath) {
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;
  CPackageLock lock;
  return m_ppackageimpl->PackageOpen(a_szPath);
}

EPGSTS CPackageImpl::PackageOpen(const char* a_szPath) {
  // Clearing comes first, so a failed open also drops the package that was open before.
  Clear();
  // Null becomes an empty text, which the check below refuses and the failure message can still
  // print.
  const char* szPath = a_szPath ? a_szPath : "";
  if (!*szPath || strlen(szPath) >= sizeof(m_szPath))
    return Abandon(Fail("OpenPackage", "Unable to open file: %s", szPath));
  memcpy(m_szPath, szPath, strlen(szPath) + 1);
  const int fd = PgOpenRead(m_szPath);
  if (fd < 0) return Abandon(Fail("OpenPackage", "Unable to open file: %s", szPath));
  unsigned char u8Version = 0;
  uint64_t u64FileSize = 0;
  EPGSTS epgsts = PG_STS_SUCCESS;
  // The reads follow one another from the start of the file: the version byte, then the table.
  // Each branch only records its result, so the descriptor is closed in one place.
  if (!PgReadAll(fd, &u8Version, 1)) {
    epgsts = Fail("OpenPackage", "Unable to read file: %s", szPath);
  } else if (u8Version != PG_VERSION) {
    // Only the one layout is known.
    epgsts = Fail("OpenPackage", "Unsupported package version %u: %s", (unsigned)u8Version, szPath);
  } else if (!PgReadAll(fd, PgTable(), PG_TABLESIZE)) {
    epgsts = Fail("OpenPackage", "Unable to read file: %s", szPath);
  } else if (!PgFileSize(fd, &u64FileSize)) {
    epgsts = Fail("OpenPackage", "Unable to get file size: %s", szPath);
  } else {
    // CheckPlaces loops up to m_lFiles, so the count must be set from the new table before the
    // call.
    m_lFiles = PgCountFiles();
    epgsts = CheckPlaces(this, u64FileSize);
  }
  close(fd);
  // The shared table may be half read or hold places that failed the check, so it is wiped before
  // anyone can use it.
  if (epgsts != PG_STS_SUCCESS) return Abandon(epgsts);
  m_lFile = 1;
  return PG_STS_SUCCESS;
}

EPGSTS CPackage::Get(EPGFIELD a_epgfield, char* a_szBuffer, int a_iLength) {
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;
  CPackageImpl* p = m_ppackageimpl;
  if (!a_szBuffer || a_iLength <= 0) return p->Fail("Get", "Invalid parameters");
  size_t sizet = (size_t)a_iLength;
  // Answered before the checks on the current file, so the text can be fetched after a failed
  // open, when there are no files. A successful fetch leaves the text in place.
  if (a_epgfield == PG_FIELD_ERROR) {
    PgGetText(a_szBuffer, sizet, (const unsigned char*)p->m_szError, sizeof(p->m_szError));
    return PG_STS_SUCCESS;
  }
  CPackageLock lock;
  const unsigned char* pu8Package = PgEntry(0);
  // Relies on the package fields having consecutive values, 10 to 13. They come from entry 0 and
  // need no current file.
  if (a_epgfield >= PG_FIELD_PACKAGEMODEL && a_epgfield <= PG_FIELD_PACKAGEVERSION) {
    if (a_epgfield == PG_FIELD_PACKAGEMODEL)
      snprintf(a_szBuffer, sizet, "%d", (int32_t)OsMemGetLe32(pu8Package + PG_PKG_MODEL));
    if (a_epgfield == PG_FIELD_PACKAGEDESCRIPTION)
      PgGetText(a_szBuffer, sizet, pu8Package + PG_PKG_DESCRIPTION, PG_DESCRIPTIONSIZE);
    if (a_epgfield == PG_FIELD_PACKAGETYPE)
      snprintf(a_szBuffer, sizet, "%d", (int32_t)OsMemGetLe32(pu8Package + PG_PKG_TYPE));
    if (a_epgfield == PG_FIELD_PACKAGEVERSION)
      PgGetText(a_szBuffer, sizet, pu8Package + PG_PKG_VERSION, PG_VERSIONSIZE);
    return PG_STS_SUCCESS;
  }
  // The error and package fields are already dealt with, so only 1 to 8 pass; 0 or 14 fails here.
  // This is what lets the default case below stand for the file version.
  if (a_epgfield < PG_FIELD_DATA || a_epgfield > PG_FIELD_FILEVERSION)
    return p->Fail("Get", "Unrecognized field: %d", (int)a_epgfield);
  if (p->m_lFile < 1 || p->m_lFile > p->m_lFiles) return p->Fail("Get", "No more Files");
  const unsigned char* pu8Entry = PgEntry(p->m_lFile);
  switch (a_epgfield) {
    case PG_FIELD_DATA:
      return GetData(p, pu8Entry, a_szBuffer, a_iLength);
    case PG_FIELD_ENTRYDATA:
      // Raw bytes without a terminator: a buffer of 8 gets the first 8, and a buffer larger than
      // the field keeps its old bytes after it.
      memcpy(a_szBuffer, pu8Entry + PG_FILE_ENTRYDATA, sizet < PG_ENTRYDATASIZE ? sizet : PG_ENTRYDATASIZE);
      break;
    case PG_FIELD_FILEDESCRIPTION:
      PgGetText(a_szBuffer, sizet, pu8Entry + PG_FILE_DESCRIPTION, PG_DESCRIPTIONSIZE);
      break;
    case PG_FIELD_FILEDESTINATION:
      snprintf(a_szBuffer, sizet, "%d", (int32_t)OsMemGetLe32(pu8Entry + PG_FILE_DESTINATION));
      break;
    case PG_FIELD_FILENAME:
      // Callers make paths of it: only one plain name is handed out.
      if (!PgNameIsPlain(pu8Entry + PG_FILE_NAME)) {
        // Leaves an empty text, so a caller that ignores the result does not pick up an old name
        // from the buffer.
        a_szBuffer[0] = 0;
        return p->Fail("Get", "Invalid file name in entry %ld: %s", p->m_lFile, p->m_szPath);
      }
      PgGetText(a_szBuffer, sizet, pu8Entry + PG_FILE_NAME, PG_NAMESIZE);
      break;
    case PG_FIELD_FILESIZE:
      // Printed unsigned, unlike the other numbers: a size of 3000000000 would otherwise come out
      // as -1294967296.
      snprintf(a_szBuffer, sizet, "%u", OsMemGetLe32(pu8Entry + PG_FILE_SIZE));
      break;
    case PG_FIELD_FILETYPE:
      snprintf(a_szBuffer, sizet, "%d", (int32_t)OsMemGetLe32(pu8Entry + PG_FILE_TYPE));
      break;
    default:  // PG_FIELD_FILEVERSION
      PgGetText(a_szBuffer, sizet, pu8Entry + PG_FILE_VERSION, PG_VERSIONSIZE);
      break;
  }
  return PG_STS_SUCCESS;
}
