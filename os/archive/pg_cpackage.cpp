// The package object: its life, the failure text, the current file, the
// one-file firmware package, and the small operations (Set, BaseNameFromDir).
#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"
#include "pg_cpackage_impl.h"

namespace {

// The one-file package made from a file that is not a script.
const char* const s_szTestDescription = "Test file: INTERNAL USE ONLY";
const char* const s_szTestVersion = "Pre-release";

}  // namespace

// Returns from the calling method when the object has no state, so it must stand before the first
// use of m_ppackageimpl.
#define PACKAGEIMPL_CHECK() \
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;

CPackage::CPackage() : m_ppackageimpl(nullptr) {
  CPackageImpl* p = static_cast<CPackageImpl*>(OSMEMALLOC(sizeof(CPackageImpl), "CPackageImpl"));
  if (!p) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return;
  }
  // Descriptor 0 is a valid one, so -1 stands for no open file.
  p->m_fdPacket = -1;
  p->m_lFile = 1;
  m_ppackageimpl = p;
}

CPackage::~CPackage() {
  CPackageImpl* p = m_ppackageimpl;
  if (!p) return;
  {
    // The inner block releases the lock before the state is freed below.
    CPackageLock lock;
    PgPacketEnd(p);
  }
  OSMEMFREE(p);
}

// Cuts the text to fit m_szError, logs it and returns PG_STS_FAIL, so a caller can report and
// leave in one return statement.
EPGSTS CPackageImpl::Fail(const char* a_szWhere, const char* a_szFormat, ...) {
  va_list valist;
  va_start(valist, a_szFormat);
  vsnprintf(m_szError, sizeof(m_szError), a_szFormat, valist);
  va_end(valist);
  OSLOG(OS_LOG_ERROR, "CPackage::%s(): %s", a_szWhere, m_szError);
  return PG_STS_FAIL;
}

void CPackageImpl::Clear() {
  Abandon(PG_STS_SUCCESS);
  m_szError[0] = 0;
}

// Keeps m_szError, unlike Clear. In "return Abandon(Fail(...))" the argument runs first, so the
// message is formatted while m_szPath still holds the path, and it survives the wipe.
EPGSTS CPackageImpl::Abandon(EPGSTS a_epgsts) {
  memset(PgTable(), 0, PG_TABLESIZE);
  PgPacketEnd(nullptr);  // whoever streams, streams from this table
  // File 1 of 0 files: Get and FileNext both answer "No more Files" until an open succeeds.
  m_lFile = 1;
  m_lFiles = 0;
  m_szPath[0] = 0;
  return a_epgsts;
}

EPGSTS CPackage::Close() {
  PACKAGEIMPL_CHECK();
  CPackageLock lock;
  m_ppackageimpl->Clear();
  return PG_STS_SUCCESS;
}

EPGSTS CPackage::OpenFile(const char* a_szPath) {
  PACKAGEIMPL_CHECK();
  CPackageLock lock;
  // A null path falls through to OneFileOpen, which rejects it.
  if (a_szPath && COsString::StrEndsWith(a_szPath, ".script", true)) return m_ppackageimpl->ScriptOpen(a_szPath);
  return m_ppackageimpl->OneFileOpen(a_szPath);
}

// A file that is not a script: a firmware package of that one file, named
// after it with the firmware extension.
EPGSTS CPackageImpl::OneFileOpen(const char* a_szPath) {
  Clear();
  if (!a_szPath || !a_szPath[0]) return Fail("OpenFile", "Unable to open file: %s", "");
  const char* szName = a_szPath;
  for (const char* sz = a_szPath; *sz; sz++)
    if (*sz == '/' || *sz == '\\') szName = sz + 1;
  if (!PgTextIsPlainName(szName)) return Fail("OpenFile", "Unable to open file: %s", a_szPath);
  // The dot is sought in the name only, so one in a folder name does not count: "/fw.d/main.bin"
  // gives a stem of 10 characters, "/fw.d/main". Without a dot the whole path is the stem.
  const char* szDot = strrchr(szName, '.');
  int iStem = (int)((szDot ? szDot : szName + strlen(szName)) - a_szPath);
  int iLength = snprintf(m_szPath, sizeof(m_szPath), "%.*s%s", iStem, a_szPath,
                         PgExtensionOf(PG_TYPE_FIRMWARE));
  // snprintf returns the length it needed, so a value equal to the buffer size already means a cut
  // path.
  if (iLength < 0 || (size_t)iLength >= sizeof(m_szPath))
    return Abandon(Fail("OpenFile", "Unable to open file: %s", a_szPath));
  unsigned char* pu8Package = PgEntry(0);
  OsMemPutLe32(pu8Package + PG_PKG_MODEL, 0);
  OsMemPutLe32(pu8Package + PG_PKG_TYPE, PG_TYPE_FIRMWARE);
  PgPutText(pu8Package + PG_PKG_DESCRIPTION, PG_DESCRIPTIONSIZE, s_szTestDescription);
  PgPutText(pu8Package + PG_PKG_VERSION, PG_VERSIONSIZE, s_szTestVersion);
  // Offset and size keep the zeros left by Clear, so Get reports a file size of 0 at this point.
  unsigned char* pu8File = PgEntry(1);
  PgPutText(pu8File + PG_FILE_NAME, PG_NAMESIZE, szName);
  OsMemPutLe32(pu8File + PG_FILE_TYPE, PG_TYPE_FIRMWARE);
  OsMemPutLe32(pu8File + PG_FILE_DESTINATION, PG_DESTINATION_SCANNER);
  PgPutText(pu8File + PG_FILE_DESCRIPTION, PG_DESCRIPTIONSIZE, s_szTestDescription);
  PgPutText(pu8File + PG_FILE_VERSION, PG_VERSIONSIZE, s_szTestVersion);
  m_lFiles = 1;
  m_lFile = 1;
  return PG_STS_SUCCESS;
}

EPGSTS CPackage::FileFirst() {
  PACKAGEIMPL_CHECK();
  m_ppackageimpl->m_lFile = 1;
  return PG_STS_SUCCESS;
}

EPGSTS CPackage::FileNext() {
  PACKAGEIMPL_CHECK();
  CPackageImpl* p = m_ppackageimpl;
  // With 3 files, calls succeed from 1 and 2; at 3 the call fails and file 3 stays current.
  if (p->m_lFile >= p->m_lFiles) return p->Fail("FileNext", "No more Files");
  p->m_lFile++;
  return PG_STS_SUCCESS;
}

EPGSTS CPackage::Set(EPGFIELD a_epgfield, const char* a_szValue) {
  PACKAGEIMPL_CHECK();
  OSLOG(OS_LOG_DEBUG, "CPackage::Set...%d %s", (int)a_epgfield, a_szValue ? a_szValue : "(null)");
  // Does not go through Fail, so the text of an earlier failure stays readable.
  return PG_STS_FAIL;
}

EPGSTS CPackage::BaseNameFromDir(const char* a_szPath, char* a_szName, size_t a_sizetName) {
  PACKAGEIMPL_CHECK();
  if (!a_szPath || !a_szName || !a_sizetName) return m_ppackageimpl->Fail("BaseNameFromDir", "Invalid parameters");
  // For "C:\fw\" the end moves from 6 to 5 and the start stops at 3, giving "fw". A lone backslash
  // gives an empty name and success.
  size_t sizetEnd = strlen(a_szPath);
  if (sizetEnd && a_szPath[sizetEnd - 1] == '\\') sizetEnd--;
  size_t sizetStart = sizetEnd;
  while (sizetStart && a_szPath[sizetStart - 1] != '\\') sizetStart--;
  // Equality fails too, because the terminator needs a byte: "fw" needs a buffer of 3.
  if (sizetEnd - sizetStart >= a_sizetName) {
    a_szName[0] = 0;
    return m_ppackageimpl->Fail("BaseNameFromDir", "Name too long: %s", a_szPath);
  }
  memcpy(a_szName, a_szPath + sizetStart, sizetEnd - sizetStart);
  a_szName[sizetEnd - sizetStart] = 0;
  return PG_STS_SUCCESS;
}

#undef PACKAGEIMPL_CHECK
