// The process-wide package table and its lock, and the helpers every package
// operation shares: entry fields, plain names, paths beside the package, whole
// reads and writes, and files written under a temporary name and renamed.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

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

// The creation mask, read without changing it (umask() would, for a moment,
// for every thread of the process).
mode_t CreationMask() {
  mode_t modeMask = 022;
  if (FILE* pfile = fopen("/proc/self/status", "re")) {
    char szLine[256];
    while (fgets(szLine, sizeof(szLine), pfile)) {
      unsigned uMask = 0;
      if (sscanf(szLine, "Umask: %o", &uMask) == 1) {
        modeMask = (mode_t)(uMask & 0777);
        break;
      }
    }
    fclose(pfile);
  }
  return modeMask;
}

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

bool PgReadAll(COsFile* a_posfile, void* a_pv, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    size_t sizetRead = 0;
    if (a_posfile->Read((char*)a_pv + sizetDone, a_sizet - sizetDone, &sizetRead) != OS_STS_SUCCESS ||
        sizetRead == 0)
      return false;
    sizetDone += sizetRead;
  }
  return true;
}

bool PgWriteAll(COsFile* a_posfile, const void* a_pv, size_t a_sizet) {
  size_t sizetWritten = 0;
  return a_sizet == 0 ||
         (a_posfile->Write(a_pv, a_sizet, &sizetWritten) == OS_STS_SUCCESS && sizetWritten == a_sizet);
}

bool PgFileSize(COsFile* a_posfile, uint64_t* a_pu64Size) {
  return a_posfile->Size64(a_pu64Size) == OS_STS_SUCCESS;
}

bool PgTempCreate(COsFile* a_posfile, const char* a_szFinal, char* a_szTemp, size_t a_sizetTemp) {
  char szFolder[PG_PATHSIZE];
  if (!PgPathBeside(szFolder, sizeof(szFolder), a_szFinal, "")) return false;
  if (!szFolder[0]) COsString::SStrCpy(szFolder, sizeof(szFolder), ".");
  // A hidden name beside the final one: same file system, so the rename is
  // atomic, and a reader sees the old file or the whole new one.
  if (COsFile::GetTempName(szFolder, a_szTemp, ".pgtmp.", a_sizetTemp) != OS_STS_SUCCESS) return false;
  if (a_posfile->Open(a_szTemp, OS_FILEOPEN_CREATE, OS_FILEACCESS_READWRITE, OS_FILESHARE_EXCLUSIVE) !=
      OS_STS_SUCCESS) {
    COsFile::Delete(a_szTemp, OS_FILETYPE_FILE, 0, false);
    return false;
  }
  return true;
}

bool PgTempCommit(COsFile* a_posfile, const char* a_szTemp, const char* a_szFinal) {
  bool blOk = a_posfile->Flush() == OS_STS_SUCCESS;
  a_posfile->Close();
  // The reserved name was made private to the owner; the file kept gets the
  // mode any new file of the process would have.
  blOk = blOk && chmod(a_szTemp, 0666 & ~CreationMask()) == 0 && COsFile::Move(a_szTemp, a_szFinal) == OS_STS_SUCCESS;
  if (!blOk) COsFile::Delete(a_szTemp, OS_FILETYPE_FILE, 0, false);
  return blOk;
}

void PgTempDrop(COsFile* a_posfile, const char* a_szTemp) {
  a_posfile->Close();
  COsFile::Delete(a_szTemp, OS_FILETYPE_FILE, 0, false);
}
