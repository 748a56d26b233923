// The process-wide package table and its lock, and the helpers every package
// operation shares: entry fields, plain names, paths beside the package, whole
// reads and writes, and files written under a temporary name and renamed.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "pg_cpackage_impl.h"

namespace {

// One package at a time per process: the table and the packet run are
// guarded by this word.
unsigned char s_apgfileheader[PG_TABLESIZE];
volatile OsSpinLockWord s_lPackageLock = 0;

// Model numbers whose file entries keep bytes 70-85 of the file.
struct PgModelRange {
  int32_t i32First;
  int32_t i32Last;
};
const PgModelRange s_apgmodelrange[] = {{0, 0}, {200, 299}, {600, 899}, {1800, 1899}};

}  // namespace

CPackageLock::CPackageLock() { COsSync::SpinLock(&s_lPackageLock); }
CPackageLock::~CPackageLock() { COsSync::SpinUnlock(&s_lPackageLock); }

unsigned char* PgTable() { return s_apgfileheader; }

unsigned char* PgEntry(long a_lEntry) {
  if (a_lEntry < 0 || a_lEntry >= PG_ENTRIES) return nullptr;
  return s_apgfileheader + (size_t)a_lEntry * PG_ENTRYSIZE;
}

long PgCountFiles() {
  long lFiles = 0;
  while (lFiles < PG_MAXFILES && PgEntry(lFiles + 1)[PG_FILE_NAME] != 0) lFiles++;
  return lFiles;
}

void PgPutText(unsigned char* a_pu8Field, size_t a_sizetField, const char* a_szText) {
  memset(a_pu8Field, 0, a_sizetField);
  if (a_szText) memcpy(a_pu8Field, a_szText, strnlen(a_szText, a_sizetField - 1));
}

void PgGetText(char* a_szDst, size_t a_sizetDst, const unsigned char* a_pu8Field, size_t a_sizetField) {
  if (!a_szDst || !a_sizetDst) return;
  size_t sizet = strnlen((const char*)a_pu8Field, a_sizetField);
  if (sizet >= a_sizetDst) sizet = a_sizetDst - 1;
  memcpy(a_szDst, a_pu8Field, sizet);
  a_szDst[sizet] = 0;
}

bool PgTextIsPlainName(const char* a_szName) {
  return a_szName && a_szName[0] && strnlen(a_szName, PG_NAMESIZE) < PG_NAMESIZE && !strchr(a_szName, '/') &&
         !strchr(a_szName, '\\') && !strstr(a_szName, "..") && strcmp(a_szName, ".") != 0;
}

bool PgNameIsPlain(const unsigned char* a_pu8Name) {
  return PgTextIsPlainName((const char*)a_pu8Name);  // reads at most the field
}

bool PgModelKeepsEntryData(int32_t a_i32Model) {
  for (const PgModelRange& r : s_apgmodelrange)
    if (a_i32Model >= r.i32First && a_i32Model <= r.i32Last) return true;
  return false;
}

bool PgPathBeside(char* a_szDst, size_t a_sizetDst, const char* a_szPackage, const char* a_szName) {
  const char* szSlash = strrchr(a_szPackage, '/');
  const char* szBackslash = strrchr(a_szPackage, '\\');
  if (!szSlash || (szBackslash && szBackslash > szSlash)) szSlash = szBackslash;
  int iFolder = szSlash ? (int)(szSlash - a_szPackage) + 1 : 0;
  int iLength = snprintf(a_szDst, a_sizetDst, "%.*s%s", iFolder, a_szPackage, a_szName);
  if (iLength < 0 || (size_t)iLength >= a_sizetDst) {
    a_szDst[0] = 0;
    return false;
  }
  return true;
}

int PgOpenRead(const char* a_szPath) {
  // A backslash separates as a slash does (paths longer than 511 are refused).
  char szPath[PG_PATHSIZE];
  COsFile::PathSet(szPath, sizeof(szPath), a_szPath ? a_szPath : "");
  OsFsCallerDir cd;
  const int iRc = szPath[0] ? OsFsOpenCallerDir(szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &cd) : -EINVAL;
  if (iRc != 0) return iRc;
  const int iFd = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, cd.blTrusted ? 0u : OS_FSFILE_ONELINK);
  close(cd.iDir);
  return iFd;
}

bool PgReadAll(int a_fd, void* a_pv, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t n = read(a_fd, (char*)a_pv + sizetDone, a_sizet - sizetDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

bool PgFileSize(int a_fd, uint64_t* a_pu64Size) {
  struct stat st;
  if (fstat(a_fd, &st) != 0) return false;
  *a_pu64Size = (uint64_t)st.st_size;
  return true;
}

bool PgSeek(int a_fd, uint64_t a_u64Offset) {
  return a_u64Offset <= (uint64_t)INT64_MAX && lseek(a_fd, (off_t)a_u64Offset, SEEK_SET) == (off_t)a_u64Offset;
}

CPgReplace::CPgReplace(const char* a_szFinal) : m_iDir(-1), m_szName(), m_preplace(nullptr) {
  OsFsCallerDir cd;
  if (!a_szFinal || OsFsOpenCallerDir(a_szFinal, 0, &cd) != 0) {
    // The folder's refusal is told once, by the caller's failure line.
    const std::string strFolder = OsFsRefusedFolder(), strWhy = OsFsRefusedWhy();
    if (!strFolder.empty()) OSLOG(OS_LOG_DEBUG, "package folder refused...<%s> %s", strFolder.c_str(), strWhy.c_str());
    return;
  }
  m_iDir = cd.iDir;
  COsString::SStrCpy(m_szName, sizeof(m_szName), cd.szName);
}

CPgReplace::~CPgReplace() {
  delete m_preplace;
  if (m_iDir >= 0) close(m_iDir);
}

bool CPgReplace::RemoveFinal() { return m_iDir >= 0 && OsFsRemoveAt(m_iDir, m_szName) == 0; }

bool CPgReplace::Begin() {
  if (m_iDir < 0) return false;
  delete m_preplace;
  // The file kept gets the mode any new file of the process would have.
  m_preplace = new (std::nothrow) COsFsReplace(m_iDir, m_szName, 0, 0666 & ~OsFsCreationMask());
  return m_preplace && m_preplace->Error() == 0;
}

bool CPgReplace::Write(const void* a_pv, size_t a_sizet) {
  return m_preplace && m_preplace->Error() == 0 && (a_sizet == 0 || m_preplace->Write(a_pv, a_sizet) == 0);
}

bool CPgReplace::Rewind() {
  return m_preplace && m_preplace->Error() == 0 && lseek(m_preplace->Fd(), 0, SEEK_SET) == 0;
}

bool CPgReplace::Commit() { return m_preplace && m_preplace->Error() == 0 && m_preplace->Commit() == 0; }
