// os_cosfile.cpp: the file handle: one stream per object, byte-range locks,
// formatted output, position, size, truncation and time stamps.
#include "os_cosfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "os_cosfile_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costime.h"
#include "os_fs.h"

namespace {

const char* const NEEDFILE = "Need to open a file first...";

// Stream mode by access (row, 1-4) and resolved open mode (column: create or
// temporary, existing, folder). An empty mode is refused by the open.
const char* const s_aszStreamMode[4][3] = {
    {"r+", "r", ""},
    {"w", "r+", ""},
    {"w+", "r+", ""},
    {"", "", ""},
};

// Status of a failed open, by errno.
struct OsErrnoStatus {
  int iErrno;
  EOSSTS eossts;
};
const OsErrnoStatus s_aoserrnostatus[] = {
    {ENOENT, OS_STS_FILENOTFOUND},
    {EIO, OS_STS_IOERROR},
    {EAGAIN, OS_STS_INUSE},
    {EACCES, OS_STS_ACCESSDENIED},
};

EOSSTS StatusFromErrno(int a_iErrno) {
  for (const OsErrnoStatus& oserrnostatus : s_aoserrnostatus)
    if (oserrnostatus.iErrno == a_iErrno) return oserrnostatus.eossts;
  return OS_STS_FAIL;
}

uint64_t HundredNanoseconds(const struct timespec& a_timespec) {
  return (uint64_t)a_timespec.tv_sec * 10000000ull + (uint64_t)a_timespec.tv_nsec / 100u;
}

// A UTC record as a time stamp; the day of the week and milliseconds are
// ignored. timegm reads the record as UTC without touching TZ, which other
// threads may be reading.
struct timespec TimespecFromRecord(const OsTimeRecord* a_ptimerecord) {
  struct timespec timespecResult;
  if (!a_ptimerecord) {
    timespecResult.tv_sec = 0;
    timespecResult.tv_nsec = UTIME_OMIT;
    return timespecResult;
  }
  struct tm tmUtc;
  memset(&tmUtc, 0, sizeof(tmUtc));
  tmUtc.tm_year = (int)a_ptimerecord->u16Year - 1900;
  tmUtc.tm_mon = (int)a_ptimerecord->u16Month - 1;
  tmUtc.tm_mday = a_ptimerecord->u16Day;
  tmUtc.tm_hour = a_ptimerecord->u16Hour;
  tmUtc.tm_min = a_ptimerecord->u16Minute;
  tmUtc.tm_sec = a_ptimerecord->u16Second;
  timespecResult.tv_sec = timegm(&tmUtc);
  timespecResult.tv_nsec = 0;
  return timespecResult;
}

// One non-blocking record-lock request on the range.
int RecordLock(int a_iFd, short a_sType, uint64_t a_u64Offset, uint64_t a_u64Bytes) {
  struct flock flockRange;
  memset(&flockRange, 0, sizeof(flockRange));
  flockRange.l_type = a_sType;
  flockRange.l_whence = SEEK_SET;
  flockRange.l_start = (off_t)a_u64Offset;
  flockRange.l_len = (off_t)a_u64Bytes;
  return fcntl(a_iFd, F_SETLK, &flockRange);
}

// Gives group and others the access the owner has to the file open at
// a_iFd (read and write, or read and execute for a program).
void ShareWithAll(int a_iFd) {
  struct stat st;
  if (fstat(a_iFd, &st) != 0) return;
  const mode_t mode = st.st_mode & 07777;
  mode_t need = 0;
  if (mode & S_IXUSR) {
    need = S_IXGRP | S_IXOTH;
    if (mode & S_IRUSR) need |= S_IRGRP | S_IROTH;
  } else {
    if (mode & S_IRUSR) need |= S_IRGRP | S_IROTH;
    if (mode & S_IWUSR) need |= S_IWGRP | S_IWOTH;
  }
  if ((mode & need) != need) fchmod(a_iFd, mode | need);
}

// Whether the modes are in range; a bad one is logged.
bool ModesAreGood(EOSFILEOPEN a_eosfileopen, EOSFILEACCESS a_eosfileaccess, EOSFILESHARE a_eosfileshare) {
  if (a_eosfileopen < OS_FILEOPEN_CREATE || a_eosfileopen > OS_FILEOPEN_FOLDER) {
    OSLOG(OS_LOG_ERROR, "a_eosfileopen is bad...");
    return false;
  }
  if (a_eosfileaccess < OS_FILEACCESS_READ || a_eosfileaccess > OS_FILEACCESS_EXECUTE) {
    OSLOG(OS_LOG_ERROR, "a_eosfileaccess is bad...");
    return false;
  }
  if (a_eosfileshare < OS_FILESHARE_EXCLUSIVE || a_eosfileshare > OS_FILESHARE_READWRITE) {
    OSLOG(OS_LOG_ERROR, "a_eosfileshare is bad...");
    return false;
  }
  return true;
}

// Opens a_szName of a_iDir for the stream mode a_szMode: "w" modes make a
// new file exclusively or take the one at the name, others only take it.
// With a_blExclusive the whole file is locked first, and a file taken by a
// "w" mode is emptied only once the lock is had (a holder's file is never
// cut). *a_pblMade tells a file made here. The descriptor, or -errno
// (-EWOULDBLOCK another holder has it exclusively).
int OpenForStream(int a_iDir, const char* a_szName, const char* a_szMode, bool a_blExclusive, bool* a_pblMade) {
  const int iAccess = a_szMode[1] == '+' ? O_RDWR : a_szMode[0] == 'r' ? O_RDONLY : O_WRONLY;
  const bool blCreates = a_szMode[0] == 'w';
  *a_pblMade = false;
  int iFd = -ENOENT;
  // A name removed between the two opens is tried again, a few times.
  for (int iTry = 0; iTry < 3 && iFd == -ENOENT; iTry++) {
    if (blCreates) {
      iFd = OsFsOpenAt(a_iDir, a_szName, iAccess, OS_FSFILE_NEW, 0666);
      *a_pblMade = iFd >= 0;
      if (iFd != -EEXIST) continue;
    }
    // A file taken for writing is root's or this user's: another user's is
    // never written into (nor emptied).
    iFd = OsFsOpenAt(a_iDir, a_szName, iAccess | (blCreates && !a_blExclusive ? O_TRUNC : 0),
                     iAccess != O_RDONLY ? OS_FSFILE_OURS : 0u);
    if (!blCreates) break;
  }
  if (iFd < 0) return iFd;
  int iRc = 0;
  if (a_blExclusive && flock(iFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    iRc = -EWOULDBLOCK;
  else if (a_blExclusive && blCreates && !*a_pblMade && ftruncate(iFd, 0) != 0)
    iRc = -errno;
  if (!iRc) return iFd;
  close(iFd);
  return iRc;
}

// True when the held folder a_iDir lies at or below the root path, where
// every user's processes make files.
bool LiesBelowRootPath(int a_iDir) {
  const int iRoot = OsFsOpenDir(OS_FSBASE_WRITABLE, "", 0, 0);
  if (iRoot < 0) return false;
  const bool blBelow = OsFsLiesBelow(a_iDir, iRoot) == 1;
  close(iRoot);
  return blBelow;
}

// The name a file opened at a_szName of a_iDir shows: the folder's path
// (as the system tells it now) and the name, or the name alone.
void DisplayName(int a_iDir, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  std::string strFolder;
  if (OsFsReadSystem(("/proc/self/fd/" + std::to_string(a_iDir)).c_str(), 4096, &strFolder, OS_FSSYS_LINK) <= 0 ||
      strFolder[0] != '/')
    strFolder.clear();
  if (!strFolder.empty() && strFolder.back() != '/') strFolder += '/';
  strFolder += a_szName;
  COsString::SStrCpy(a_szOut, a_sizetOut, strFolder.size() < a_sizetOut ? strFolder.c_str() : a_szName);
}
}  // namespace


// ---------------------------------------------------------------------------
// Private state
// ---------------------------------------------------------------------------

COsFileImpl::COsFileImpl(COsFile* a_posfile) : m_pstate(nullptr) {
  m_pstate = (OsFileState*)calloc(1, sizeof(OsFileState));
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_pstate->iPrintfBufferSize = OSFILE_PRINTFSIZE;
  m_pstate->iTempDir = -1;
  m_pstate->posfileOwner = a_posfile;
}

COsFileImpl::~COsFileImpl() {
  free(m_pstate);
  m_pstate = nullptr;
}

// Every public member first checks for its private state.
#define STATE (m_posfileimpl->m_pstate)

// Stream operations first check that a file is open.
#define FILE_OPEN_OR(pfile, level, result)  \
  do {                                      \
    if (!(pfile)) {                         \
      OSLOG(level, "%s", NEEDFILE);         \
      return result;                        \
    }                                       \
  } while (0)

COsFile::COsFile() : m_posfileimpl(nullptr) {
  m_posfileimpl = OSMEMNEW(COsFileImpl, this);
}

COsFile::~COsFile() {
  if (!m_posfileimpl) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posfileimpl);
  // Order: monitor, file, library, sound thread, line editing, state.
  if (m_posfileimpl->m_pstate) {
    // monitor
    m_posfileimpl->MonitorDestroy();
    Close();
    SharedLibraryFree();
    // sound thread and line editing
    m_posfileimpl->SoundCleanup();
    EditLineCleanup();
  }
  delete m_posfileimpl;
  m_posfileimpl = nullptr;
}

// ---------------------------------------------------------------------------
// Open and close
// ---------------------------------------------------------------------------

EOSSTS COsFile::OpenAt(int a_iDir, const char* a_szName, EOSFILEOPEN a_eosfileopen, EOSFILEACCESS a_eosfileaccess,
                       EOSFILESHARE a_eosfileshare) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (!a_szName) {
    OSLOG(OS_LOG_ERROR, "a_szName is null...");
    return OS_STS_BADARG;
  }
  if (!ModesAreGood(a_eosfileopen, a_eosfileaccess, a_eosfileshare)) return OS_STS_BADARG;
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName) || strlen(a_szName) >= sizeof(STATE->szTempName)) {
    OSLOG(OS_LOG_ERROR, "not a plain name in a held folder...%d <%s>", a_iDir, a_szName);
    return OS_STS_BADARG;
  }
  // A second open closes the first stream rather than leaking it.
  if (STATE->pfile) Close();
  char szName[sizeof(STATE->szName)];
  DisplayName(a_iDir, a_szName, szName, sizeof(szName));

  // ALWAYS takes the file at the name when there is one it can open as an
  // existing one (a write-only one is emptied as CREATE empties it).
  const bool blExisting = a_eosfileopen == OS_FILEOPEN_EXISTING || a_eosfileopen == OS_FILEOPEN_ALWAYS;
  const int iColumn = a_eosfileopen == OS_FILEOPEN_FOLDER ? 2 : blExisting ? 1 : 0;
  const char* szMode = s_aszStreamMode[a_eosfileaccess - 1][iColumn];
  const bool blExclusive = a_eosfileshare == OS_FILESHARE_EXCLUSIVE;
  bool blMade = false;
  int iFd = szMode[0] ? OpenForStream(a_iDir, a_szName, szMode, blExclusive, &blMade) : -EINVAL;
  if (a_eosfileopen == OS_FILEOPEN_ALWAYS &&
      (iFd == -ENOENT || (iFd == -EACCES && a_eosfileaccess == OS_FILEACCESS_WRITE))) {
    szMode = s_aszStreamMode[a_eosfileaccess - 1][0];
    iFd = OpenForStream(a_iDir, a_szName, szMode, blExclusive, &blMade);
  }
  FILE* pfile = iFd >= 0 ? fdopen(iFd, szMode) : nullptr;
  if (!pfile) {
    const int iErrno = iFd >= 0 ? errno : -iFd;
    if (iFd >= 0) close(iFd);
    if (iErrno == EWOULDBLOCK)
      OSLOG(OS_LOG_DEBUG, "file inuse...<%s>", szName);
    else if (a_eosfileopen == OS_FILEOPEN_EXISTING && (iErrno == ENOENT || iErrno == EACCES))
      OSLOG(OS_LOG_DEBUG, "access failed...%d <%s>", -1, szName);
    else
      OSLOG(OS_LOG_DEBUG, "fopen64 failed...%s <%s>", szMode, szName);
    errno = iErrno;
    return StatusFromErrno(iErrno);
  }
  // Only a file this open made is shared below the root path: widening an
  // existing one would undo the mode its owner chose for it.
  if (blMade && LiesBelowRootPath(a_iDir)) ShareWithAll(iFd);
  if (a_eosfileopen == OS_FILEOPEN_TEMPORARY) {
    struct stat st;
    STATE->iTempDir = fstat(iFd, &st) == 0 ? fcntl(a_iDir, F_DUPFD_CLOEXEC, 0) : -1;
    STATE->devTemp = st.st_dev;
    STATE->inoTemp = st.st_ino;
    COsString::SStrCpy(STATE->szTempName, sizeof(STATE->szTempName), a_szName);
  }
  STATE->eosfileopen = a_eosfileopen;
  STATE->pfile = pfile;
  COsString::SStrCpy(STATE->szName, sizeof(STATE->szName), szName);
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::Close() {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  OsFileState* pstate = STATE;
  if (pstate->pfile) {
    fclose(pstate->pfile);
    pstate->pfile = nullptr;
    if (pstate->eosfileopen == OS_FILEOPEN_TEMPORARY && pstate->iTempDir >= 0) {
      struct stat stSame;
      memset(&stSame, 0, sizeof(stSame));
      stSame.st_dev = pstate->devTemp;
      stSame.st_ino = pstate->inoTemp;
      OsFsRemoveAt(pstate->iTempDir, pstate->szTempName, 0, &stSame);
    }
    pstate->eosfileopen = (EOSFILEOPEN)0;
  }
  if (pstate->iTempDir >= 0) close(pstate->iTempDir);
  pstate->iTempDir = -1;
  COsSync::SpinLock(&pstate->lLockTableGuard);
  memset(pstate->aoslockslot, 0, sizeof(pstate->aoslockslot));
  COsSync::SpinUnlock(&pstate->lLockTableGuard);
  if (pstate->szPrintfBuffer) {
    OSMEMFREE(pstate->szPrintfBuffer);
    pstate->szPrintfBuffer = nullptr;
  }
  return OS_STS_SUCCESS;
}

bool COsFile::IsOpen() {
  FILE_IMPL_OR(OS_LOG_ERROR, false);
  return STATE->pfile != nullptr;
}

EOSSTS COsFile::GetName(char* a_szName, size_t a_sizetName) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (!STATE->pfile) {
    OSLOG(OS_LOG_ERROR, "file must be open to get the name...");
    return OS_STS_FAIL;
  }
  if (!a_szName) {
    OSLOG(OS_LOG_ASSERT, "a_szName is null...");
    return OS_STS_FAIL;
  }
  if (strlen(STATE->szName) + 1 > a_sizetName) {
    COsString::SStrCpy(a_szName, a_sizetName, STATE->szName);  // logs the refusal
    return OS_STS_NOMEMORY;
  }
  COsString::SStrCpy(a_szName, a_sizetName, STATE->szName);
  return OS_STS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------

EOSSTS COsFile::Read(void* a_pBuffer, size_t a_sizetBytes, size_t* a_psizetRead) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (a_psizetRead) *a_psizetRead = 0;
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  if (!a_pBuffer) {
    OSLOG(OS_LOG_ERROR, "a_pBuffer is NULL...");
    return OS_STS_BADARG;
  }
  if (a_sizetBytes > (size_t)INT_MAX) a_sizetBytes = (size_t)INT_MAX;
  size_t sizetRead = fread(a_pBuffer, 1, a_sizetBytes, STATE->pfile);
  if (a_psizetRead) *a_psizetRead = sizetRead;
  if (sizetRead < a_sizetBytes) ((char*)a_pBuffer)[sizetRead] = 0;
  if (sizetRead == 0 && ferror(STATE->pfile)) {
    clearerr(STATE->pfile);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::Write(const void* a_pBuffer, size_t a_sizetBytes, size_t* a_psizetWritten) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (a_psizetWritten) *a_psizetWritten = 0;
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  if (!a_pBuffer) {
    OSLOG(OS_LOG_ERROR, "a_pBuffer is NULL...");
    return OS_STS_BADARG;
  }
  if (a_sizetBytes > (size_t)INT_MAX) a_sizetBytes = (size_t)INT_MAX;
  size_t sizetWritten = fwrite(a_pBuffer, 1, a_sizetBytes, STATE->pfile);
  if (a_psizetWritten) *a_psizetWritten = sizetWritten;
  return OS_STS_SUCCESS;
}

int COsFile::Printf(const char* a_szFormat, ...) {
  FILE_IMPL_OR(OS_LOG_ASSERT, -1);
  va_list valist;
  va_start(valist, a_szFormat);
  int iResult = VPrintf(a_szFormat, valist);
  va_end(valist);
  return iResult;
}

int COsFile::VPrintf(const char* a_szFormat, va_list a_valist) {
  FILE_IMPL_OR(OS_LOG_ERROR, -1);
  if (!a_szFormat) {
    OSLOG(OS_LOG_ERROR, "a_szFormat is null...");
    return -1;
  }
  OsFileState* pstate = STATE;
  FILE_OPEN_OR(pstate->pfile, OS_LOG_ERROR, -1);
  if (!pstate->szPrintfBuffer) {
    if (pstate->iPrintfBufferSize > 0)
      pstate->szPrintfBuffer = (char*)OSMEMALLOC((size_t)pstate->iPrintfBufferSize, "printf buffer");
    if (!pstate->szPrintfBuffer) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return -1;
    }
  }
  int iLen = COsString::SStrVprintf(pstate->szPrintfBuffer, (size_t)pstate->iPrintfBufferSize, a_szFormat, a_valist);
  if (iLen <= 0) return -1;
  size_t sizetWritten = fwrite(pstate->szPrintfBuffer, 1, (size_t)iLen, pstate->pfile);
  if (sizetWritten == 0) return -1;
  pstate->szPrintfBuffer[sizetWritten] = 0;
  return (int)sizetWritten;
}

int COsFile::SetPrintfBufferSize(int a_iSize) {
  FILE_IMPL_OR(OS_LOG_ERROR, -1);
  OsFileState* pstate = STATE;
  int iPrevious = pstate->iPrintfBufferSize;
  if (pstate->szPrintfBuffer) {
    OSMEMFREE(pstate->szPrintfBuffer);
    pstate->szPrintfBuffer = nullptr;
  }
  pstate->iPrintfBufferSize = a_iSize;
  return iPrevious;
}

EOSSTS COsFile::Flush() {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  if (fflush(STATE->pfile) != 0) return OS_STS_FAIL;
  fsync(fileno(STATE->pfile));
  return OS_STS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Position and size
// ---------------------------------------------------------------------------

EOSSTS COsFile::GetFilePointer64(uint64_t* a_pu64Bytes) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (!a_pu64Bytes) {
    OSLOG(OS_LOG_ASSERT, "a_pu64Bytes is NULL...");
    return OS_STS_FAIL;
  }
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_FAIL);
  off_t offt = ftello(STATE->pfile);
  if (offt < 0) return OS_STS_FAIL;
  *a_pu64Bytes = (uint64_t)offt;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::GetFilePointer(size_t* a_sizetBytes) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  if (!a_sizetBytes) {
    OSLOG(OS_LOG_ERROR, "a_sizetBytes is NULL...");
    return OS_STS_BADARG;
  }
  uint64_t u64Position = 0;
  EOSSTS eossts = GetFilePointer64(&u64Position);
  if (eossts == OS_STS_SUCCESS) *a_sizetBytes = (size_t)u64Position;
  return eossts;
}

namespace {
int WhenceOf(EOSFILEPOINTER a_eosfilepointer) {
  switch (a_eosfilepointer) {
    case OS_FILEPOINTER_BEGIN: return SEEK_SET;
    case OS_FILEPOINTER_CURRENT: return SEEK_CUR;
    case OS_FILEPOINTER_END: return SEEK_END;
  }
  return -1;
}
}  // namespace

EOSSTS COsFile::SetFilePointer64(EOSFILEPOINTER a_eosfilepointer, uint64_t a_u64Offset) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  int iWhence = WhenceOf(a_eosfilepointer);
  if (iWhence < 0) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized a_eosfilepointer...%d", (int)a_eosfilepointer);
    return OS_STS_FAIL;
  }
  if (fseeko(STATE->pfile, (off_t)(int64_t)a_u64Offset, iWhence) != 0) return OS_STS_FAIL;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::SetFilePointer(EOSFILEPOINTER a_eosfilepointer, size_t a_sizetOffset) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  // Only the low 32 bits count, read as a signed number (so all bits set is -1).
  return SetFilePointer64(a_eosfilepointer, (uint64_t)(int64_t)(int32_t)(uint32_t)a_sizetOffset);
}

EOSSTS COsFile::Size64(uint64_t* a_pu64Bytes) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (!a_pu64Bytes) {
    OSLOG(OS_LOG_ASSERT, "a_pu64Bytes is null...");
    return OS_STS_FAIL;
  }
  FILE* pfile = STATE->pfile;
  FILE_OPEN_OR(pfile, OS_LOG_ERROR, OS_STS_BADARG);
  off_t offtHere = ftello(pfile);
  if (offtHere < 0 || fseeko(pfile, 0, SEEK_END) != 0) return OS_STS_FAIL;
  off_t offtEnd = ftello(pfile);
  if (fseeko(pfile, offtHere, SEEK_SET) != 0 || offtEnd < 0) return OS_STS_FAIL;
  *a_pu64Bytes = (uint64_t)offtEnd;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::Size(size_t* a_psizetBytes) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  if (!a_psizetBytes) {
    OSLOG(OS_LOG_ASSERT, "a_psizetBytes is null...");
    return OS_STS_FAIL;
  }
  uint64_t u64Size = 0;
  EOSSTS eossts = Size64(&u64Size);
  *a_psizetBytes = (size_t)u64Size;
  return eossts;
}

EOSSTS COsFile::SetEndOfFile() {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE* pfile = STATE->pfile;
  FILE_OPEN_OR(pfile, OS_LOG_ERROR, OS_STS_BADARG);
  fflush(pfile);
  off_t offtHere = ftello(pfile);
  if (offtHere < 0 || ftruncate(fileno(pfile), offtHere) != 0) {
    OSLOG(OS_LOG_DEBUG, "ftruncate64 failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Byte-range locks
// ---------------------------------------------------------------------------

EOSSTS COsFile::Lock(uint64_t a_u64Offset, uint64_t a_u64Bytes, int a_iTimeout, const char* a_szLabel,
                     bool a_bReport, bool a_bProbe) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  OsFileState* pstate = STATE;
  FILE_OPEN_OR(pstate->pfile, OS_LOG_ERROR, OS_STS_FAIL);
  if (a_u64Bytes == 0) {
    OSLOG(OS_LOG_ERROR, "a_sizetRegion must be greater than zero...");
    return OS_STS_FAIL;
  }

  // Claim a slot, or find the range already held by this object.
  int iSlot = -1;
  COsSync::SpinLock(&pstate->lLockTableGuard);
  for (int ii = 0; ii < OSFILE_LOCKSLOTS; ii++) {
    OsFileLockSlot& oslockslot = pstate->aoslockslot[ii];
    if (oslockslot.u64Length == a_u64Bytes && oslockslot.u64Offset == a_u64Offset) {
      COsSync::SpinUnlock(&pstate->lLockTableGuard);
      return OS_STS_SUCCESS;
    }
  }
  for (int ii = 0; ii < OSFILE_LOCKSLOTS; ii++) {
    if (pstate->aoslockslot[ii].u64Length == 0) {
      iSlot = ii;
      pstate->aoslockslot[ii].u64Offset = a_u64Offset;
      pstate->aoslockslot[ii].u64Length = a_u64Bytes;
      break;
    }
  }
  COsSync::SpinUnlock(&pstate->lLockTableGuard);
  if (iSlot < 0) {
    OSLOG(OS_LOG_ERROR, "lock slots are all full...");
    return OS_STS_FAIL;
  }

  auto freeSlot = [pstate, iSlot]() {
    COsSync::SpinLock(&pstate->lLockTableGuard);
    memset(&pstate->aoslockslot[iSlot], 0, sizeof(pstate->aoslockslot[iSlot]));
    COsSync::SpinUnlock(&pstate->lLockTableGuard);
  };

  int iFd = fileno(pstate->pfile);
  int iBudget = a_iTimeout < 100 ? 100 : a_iTimeout;
  for (;;) {
    int iResult = RecordLock(iFd, F_WRLCK, a_u64Offset, a_u64Bytes);
    if (iResult != 0 && errno == EBADF)
      iResult = RecordLock(iFd, F_RDLCK, a_u64Offset, a_u64Bytes);
    if (iResult == 0) break;
    if (errno != EACCES && errno != EAGAIN) {
      OSLOG(OS_LOG_DEBUG, "We have a problem...");
      freeSlot();
      return OS_STS_FAIL;
    }
    if (iBudget > 100) {
      COsTime::Sleep(100);
      iBudget -= 100;
      continue;
    }
    freeSlot();
    if (a_bReport) {
      OSLOG(OS_LOG_DEBUG, "File is already locked...<%s>", a_szLabel ? a_szLabel : "(not specified)");
      errno = 0;
    }
    return OS_STS_BUSY;
  }
  if (a_bProbe) {
    RecordLock(iFd, F_UNLCK, a_u64Offset, a_u64Bytes);
    freeSlot();
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::Unlock(uint64_t a_u64Offset, uint64_t a_u64Bytes) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  OsFileState* pstate = STATE;
  FILE_OPEN_OR(pstate->pfile, OS_LOG_DEBUG, OS_STS_FAIL);
  if (a_u64Bytes == 0) {
    OSLOG(OS_LOG_DEBUG, "a_sizetRegion must be greater than zero...");
    return OS_STS_FAIL;
  }
  COsSync::SpinLock(&pstate->lLockTableGuard);
  for (int ii = 0; ii < OSFILE_LOCKSLOTS; ii++) {
    OsFileLockSlot& oslockslot = pstate->aoslockslot[ii];
    if (oslockslot.u64Length == a_u64Bytes && oslockslot.u64Offset == a_u64Offset) {
      RecordLock(fileno(pstate->pfile), F_UNLCK, a_u64Offset, a_u64Bytes);
      memset(&oslockslot, 0, sizeof(oslockslot));
      break;
    }
  }
  COsSync::SpinUnlock(&pstate->lLockTableGuard);
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::TestLock(uint64_t a_u64Offset, uint64_t a_u64Bytes) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  OsFileState* pstate = STATE;
  // A range this object already holds is reported free to it and kept: the
  // test must not release a lock its owner relies on.
  bool bHeld = false;
  COsSync::SpinLock(&pstate->lLockTableGuard);
  for (int ii = 0; ii < OSFILE_LOCKSLOTS && !bHeld; ii++)
    bHeld = a_u64Bytes && pstate->aoslockslot[ii].u64Length == a_u64Bytes &&
            pstate->aoslockslot[ii].u64Offset == a_u64Offset;
  COsSync::SpinUnlock(&pstate->lLockTableGuard);
  if (bHeld && pstate->pfile) return OS_STS_SUCCESS;
  EOSSTS eossts = Lock(a_u64Offset, a_u64Bytes, 0, nullptr, true, false);
  if (eossts == OS_STS_SUCCESS) Unlock(a_u64Offset, a_u64Bytes);
  return eossts;
}

// ---------------------------------------------------------------------------
// Times
// ---------------------------------------------------------------------------

namespace {
// Flushes the stream (so that no later write changes the times) and reads
// the descriptor's description.
bool StatOpenFile(FILE* a_pfile, struct stat* a_pstat) {
  fflush(a_pfile);
  fsync(fileno(a_pfile));
  return fstat(fileno(a_pfile), a_pstat) == 0;
}
}  // namespace

EOSSTS COsFile::GetFileTimes(uint64_t* a_pu64Accessed, uint64_t* a_pu64Modified) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  struct stat st;
  if (!StatOpenFile(STATE->pfile, &st)) return OS_STS_FAIL;
  if (a_pu64Accessed) *a_pu64Accessed = HundredNanoseconds(st.st_atim);
  if (a_pu64Modified) *a_pu64Modified = HundredNanoseconds(st.st_mtim);
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::GetFileTimes(OsTimeRecord* a_posAccessed, OsTimeRecord* a_posModified) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  struct stat st;
  if (!StatOpenFile(STATE->pfile, &st)) return OS_STS_FAIL;
  if (a_posAccessed) OsFileTimeRecordFromTime(st.st_atim.tv_sec, a_posAccessed);
  if (a_posModified) OsFileTimeRecordFromTime(st.st_mtim.tv_sec, a_posModified);
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::SetFileTimes(OsTimeRecord* a_posAccessed, OsTimeRecord* a_posModified) {
  FILE_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  FILE_OPEN_OR(STATE->pfile, OS_LOG_ERROR, OS_STS_BADARG);
  struct timespec atimespec[2] = {TimespecFromRecord(a_posAccessed), TimespecFromRecord(a_posModified)};
  // Pending output is written first, or its flush would stamp the file again.
  fflush(STATE->pfile);
  if (futimens(fileno(STATE->pfile), atimespec) != 0) return OS_STS_FAIL;
  return OS_STS_SUCCESS;
}

EOSSTS COsFile::Print(const char*, const unsigned char*, size_t) { return OS_STS_SUCCESS; }

#undef STATE
#undef FILE_OPEN_OR
