// os_coslog.cpp: the log writer. One line per message, appended to the log
// file with one write. The file is held open between lines and its name
// looked at again only when a watch tells of a change to it (removed,
// renamed, replaced: os_coslog_watch.h), so that it can be collected or
// removed at any moment while a line costs its write alone.
//
// The writer must not log through itself: the few helpers it calls that may
// log are guarded by the thread's busy slot (a nested line is dropped), and
// its own errors go to stderr only.
#include "os_coslog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile_fd.h"
#include "os_coslog_impl.h"
#include "os_coslogcollector.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_logfolder.h"
#include "os_fs.h"

COsLog* g_poslog = nullptr;

const char* const OSLOGTXT_ALLOC_FAILED = "allocation failed...";
const char* const OSLOGTXT_NULL_IMPL_PTR = "null impl...";

bool OsLogStateMissing(const void* a_pvState, int a_iLevel, const char* a_szFile, int a_iLine, const char* a_szText) {
  if (a_pvState) return false;
  OSLOGAT(a_szFile, a_iLine, a_iLevel, "%s", a_szText ? a_szText : OSLOGTXT_NULL_IMPL_PTR);
  return true;
}

namespace {

// 0 allowed, 1 suspended, 99 off for good.
std::atomic<long> s_lHopeless{0};
// The complete line is assembled here under the write lock, in pages mapped
// at the first line: a process touches only those its lines use (the
// megabyte among the program's data was read whole by the leak checker's
// scan at every sanitized exit). Null when nothing could be mapped.
char* FinalBuffer() {
  static char* const s_pszFinal = [] {
    void* pv = mmap(nullptr, OSLOG_FINALBYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pv == MAP_FAILED ? nullptr : (char*)pv;
  }();
  return s_pszFinal;
}
// QVM_ASSERT as read by COsLog::Assert.
std::atomic<int> s_iAssertHook{-1};

// A log holds its user's data (paths, names, settings): owner-only. The
// processes that append to one file are one user's.
constexpr mode_t kLogFileMode = 0600;
constexpr int kLogOpenFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;

// The log file a_szName of the held folder a_iDir, made when missing: only
// this user's own file is appended to (one planted by another user would
// collect these lines), never through a link. The descriptor, or -1.
int OpenOwnLogFile(int a_iDir, const char* a_szName) {
  const int iFd = OsFsOpenAt(a_iDir, a_szName, kLogOpenFlags, OS_FSFILE_CREATE | OS_FSFILE_OWN, kLogFileMode);
  return iFd < 0 ? -1 : iFd;
}

// Copies at most a_sizetDst - 1 characters; always terminates.
void CopyText(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return;
  if (!a_szSrc) a_szSrc = "";
  size_t n = strnlen(a_szSrc, a_sizetDst - 1);
  memcpy(a_szDst, a_szSrc, n);
  a_szDst[n] = '\0';
}

// A path copied whole, or refused (the destination empty, false): a cut path
// names another file.
bool CopyPath(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return false;
  if (!a_szSrc || strlen(a_szSrc) >= a_sizetDst) {
    a_szDst[0] = '\0';
    return false;
  }
  CopyText(a_szDst, a_sizetDst, a_szSrc);
  return true;
}

void ToLower(char* a_sz) {
  for (; *a_sz; a_sz++)
    if (*a_sz >= 'A' && *a_sz <= 'Z') *a_sz = (char)(*a_sz - 'A' + 'a');
}

// '\' becomes '/', and runs of separators collapse to one.
void NormalizePath(char* a_szPath) {
  char* pszOut = a_szPath;
  for (const char* psz = a_szPath; *psz; psz++) {
    char ch = *psz == '\\' ? '/' : *psz;
    if (ch == '/' && pszOut > a_szPath && pszOut[-1] == '/') continue;
    *pszOut++ = ch;
  }
  *pszOut = '\0';
}

// The value of an environment variable, or the default when it is absent or
// empty (also when it does not fit).
void EnvText(const char* a_szName, const char* a_szDefault, char* a_szValue, size_t a_sizetValue) {
  if (COsCfg::GetEnv(a_szName, a_szDefault, a_sizetValue, a_szValue) != OS_STS_SUCCESS)
    CopyText(a_szValue, a_sizetValue, a_szDefault);
}

// "@VAR@rest": true with the variable's value (default ".") followed by rest
// (empty when that does not fit).
bool ExpandAtPath(const char* a_szPath, char* a_szOut, size_t a_sizetOut) {
  if (a_szPath[0] != '@') return false;
  const char* pszSecond = strchr(a_szPath + 1, '@');
  if (!pszSecond) return false;
  char szName[128];
  size_t sizetName = (size_t)(pszSecond - (a_szPath + 1));
  if (sizetName == 0 || sizetName >= sizeof(szName)) return false;
  memcpy(szName, a_szPath + 1, sizetName);
  szName[sizetName] = '\0';
  EnvText(szName, ".", a_szOut, a_sizetOut);
  size_t sizetLen = strlen(a_szOut);
  if (!CopyPath(a_szOut + sizetLen, a_sizetOut - sizetLen, pszSecond + 1)) a_szOut[0] = '\0';
  return true;
}

// The folder part of a_szPath ("." for a bare name, "/" for a name at the
// top). False when it does not fit.
bool FolderOf(const char* a_szPath, char* a_szOut, size_t a_sizetOut) {
  if (!CopyPath(a_szOut, a_sizetOut, a_szPath)) return false;
  char* pszSlash = strrchr(a_szOut, '/');
  if (!pszSlash)
    CopyText(a_szOut, a_sizetOut, ".");
  else if (pszSlash == a_szOut)
    pszSlash[1] = '\0';
  else
    *pszSlash = '\0';
  return true;
}

// False only when the folder part of a_szPath is missing (or a name on the
// way is no folder); a folder that is there but refused counts as there.
bool FolderOfPathExists(const char* a_szPath) {
  char szFolder[512];
  if (!FolderOf(a_szPath, szFolder, sizeof(szFolder))) return false;
  const int iDir = OsLogFolderOpenDir(szFolder, 0, 0);
  if (iDir >= 0) {
    close(iDir);
    return true;
  }
  return iDir != -ENOENT && iDir != -ENOTDIR;
}

// The last name of a_szPath.
const char* NameOf(const char* a_szPath) {
  const char* pszSlash = strrchr(a_szPath, '/');
  return pszSlash ? pszSlash + 1 : a_szPath;
}

// Writes CR and LF of a formatted text as "\r" and "\n" in place, so that a
// message stays one line whatever outside text it carries (a caller's task,
// a device's reply). The new length, or -1 when it would exceed a_sizetMax.
int EscapeLineBreaks(char* a_szText, size_t a_sizetText, size_t a_sizetMax) {
  size_t sizetBreaks = 0;
  for (size_t i = 0; i < a_sizetText; i++)
    if (a_szText[i] == '\r' || a_szText[i] == '\n') sizetBreaks++;
  size_t sizetNew = a_sizetText + sizetBreaks;
  if (sizetNew > a_sizetMax) return -1;
  a_szText[sizetNew] = '\0';
  for (size_t i = a_sizetText, j = sizetNew; i > 0 && j > i;) {
    char ch = a_szText[--i];
    if (ch == '\r' || ch == '\n') {
      a_szText[--j] = ch == '\r' ? 'r' : 'n';
      a_szText[--j] = '\\';
    } else {
      a_szText[--j] = ch;
    }
  }
  return (int)sizetNew;
}

bool IsMemoryLevel(int a_iLevel) {
  return a_iLevel == 256 || a_iLevel == 4352 || a_iLevel == 33024 || a_iLevel == 33280;
}

char LevelLetter(int a_iLevel) {
  if (a_iLevel == OS_LOG_ERROR) return 'E';
  if (a_iLevel == OS_LOG_ASSERT) return 'A';
  if (a_iLevel == OS_LOG_MILESTONE) return 'P';
  return '.';
}

}  // namespace

// ---------------------------------------------------------------------------
// Private state
// ---------------------------------------------------------------------------

COsLogImpl::COsLogImpl(const char* a_szName, const char* a_szLogFile, int a_iLevel, const char* a_szFilter)
    : m_lSlotLock(0),
      m_lWriteLock(0),
      m_lGateLock(0),
      m_iDebug(0),
      m_pu8DsState(nullptr),
      m_iAssertMode(3),
      m_blDebugFolderPending(true),
      m_apszFilter(),
      m_szFilterBuffer(),
      m_szLogPath(),
      m_iDebugGiven(0),
      m_szFilterGiven(),
      m_iDump(0),
      m_szOwner(),
      m_blMdns(false),
      m_blNetXfer(false),
      m_iPreserve(0),
      m_iBannerPending(0),
      m_iSequence(-1),
      m_iFlushing(0),
      m_i64LastSyncMs(0),
      m_blSyncOwed(false),
      m_iSearch(0),
      m_blFolderVerified(false),
      m_blRestricted(false),
      m_apslot(),
      m_u8OwnDsState(9),
      m_poslogcollector(nullptr),
      m_szBanner(),
      m_iHeldFile(-1),
      m_oslogfileidHeld(),
      m_iLogDir(-1),
      m_blLogDirInLog(false),
      m_szLogDir(),
      m_mutexLook(),
      m_u32Looked(0),
      m_watch(WatchTold, this),
      m_oslogrecent(),
      m_achOwed(),
      m_sizetOwed(0) {
  m_pu8DsState = &m_u8OwnDsState;
  CopyText(m_szOwner, sizeof(m_szOwner), a_szName);
  // QVM_NOLOGGING switches logging off for the rest of the process.
  COsLog::SetHopeless(COsCfg::GetEnvLong("QVM_NOLOGGING", 0));
  if (COsLog::GetHopeless() != 0) COsLog::SetHopeless(99);
  m_iAssertMode = COsCfg::GetEnvLong("QVM_ASSERT", 3);

  // 1. Debug word and its switches (0x2 stays in the word here).
  int iLevel = a_iLevel;
  m_iDebugGiven = a_iLevel;
  if (iLevel & OS_LOGDEBUG_DUMP) m_iDump = 1;
  if (iLevel & OS_LOGDEBUG_MDNS) m_blMdns = true;
  if (iLevel & OS_LOGDEBUG_NETXFER) m_blNetXfer = true;
  iLevel &= ~(OS_LOGDEBUG_DUMP | OS_LOGDEBUG_MDNS | OS_LOGDEBUG_NETXFER);

  // 2. Log path.
  if (a_szLogFile && a_szLogFile[0]) {
    if (a_szLogFile[0] == '@' && strchr(a_szLogFile + 1, '@') &&
        ExpandAtPath(a_szLogFile, m_szLogPath, sizeof(m_szLogPath))) {
      NormalizePath(m_szLogPath);
      char* pszDot = strrchr(m_szLogPath, '.');
      if (pszDot) *pszDot = '\0';
      // "_" and the name of the folder that holds the binary's folder.
      char szBinary[512] = "";
      COsCfg::GetCurrentBinaryPath(szBinary, sizeof(szBinary));
      NormalizePath(szBinary);
      char* pszSlash = strrchr(szBinary, '/');
      if (pszSlash) *pszSlash = '\0';
      pszSlash = strrchr(szBinary, '/');
      if (pszSlash) *pszSlash = '\0';
      pszSlash = strrchr(szBinary, '/');
      const char* pszModel = pszSlash ? pszSlash + 1 : szBinary;
      // (an expansion refused as too long stays empty, as does a name that
      // does not fit)
      size_t sizetLen = strlen(m_szLogPath);
      if (!sizetLen || snprintf(m_szLogPath + sizetLen, sizeof(m_szLogPath) - sizetLen, "_%s.log", pszModel) >=
                           (int)(sizeof(m_szLogPath) - sizetLen))
        m_szLogPath[0] = '\0';
    } else {
      CopyPath(m_szLogPath, sizeof(m_szLogPath), a_szLogFile);
      if (strchr(m_szLogPath, '@') == nullptr) NormalizePath(m_szLogPath);
    }
  }

  // 3. Filter, taken as given.
  if (a_szFilter) {
    CopyText(m_szFilterBuffer, sizeof(m_szFilterBuffer), a_szFilter);
    CopyText(m_szFilterGiven, sizeof(m_szFilterGiven), a_szFilter);
  }
  SetFilterWords();

  // 4. A new log: banner first, sequence from the start.
  m_iBannerPending = 1;
  m_iPreserve = 0;
  m_iSequence = -1;
  m_iFlushing = 0;
  COsLog::SetHopeless(m_szLogPath[0] ? 0 : 1);

  // 5. Search switch (taken out) and restricted flag (stays).
  if (iLevel & OS_LOGDEBUG_FIND) {
    m_iSearch = 1;
    iLevel &= ~OS_LOGDEBUG_FIND;
  }
  if (iLevel & OS_LOGDEBUG_RESTRICTED) m_blRestricted = true;
  m_iDebug = iLevel;
  // The watch's thread from the start of a log that will write.
  if (m_szLogPath[0] && COsLog::GetHopeless() != 99) m_watch.Prepare();
}

COsLogImpl::~COsLogImpl() {
  // The watch's thread lets go of the held file: it ends first.
  m_watch.Stop();
  const int iHeld = m_iHeldFile.load();
  if (iHeld >= 0) {
    if (m_blSyncOwed.load()) fsync(iHeld);
    close(iHeld);
  }
  if (m_iLogDir >= 0) close(m_iLogDir);
  for (std::atomic<OsLogSlot*>& rpslot : m_apslot) delete rpslot.load();
}

namespace {

int64_t Ns(const struct timespec& a_ts) { return (int64_t)a_ts.tv_sec * 1000000000 + a_ts.tv_nsec; }

}  // namespace

void COsLogImpl::WatchTold(void* a_pvThis) {
  COsLogImpl* p = static_cast<COsLogImpl*>(a_pvThis);
  // Looked at while the file is still held, before any line of this
  // process can make a new file at the name.
  const int64_t i64Removed = p->RemovalMoment();
  COsSync::SpinLock(&p->m_lWriteLock);
  const int iHeld = p->m_iHeldFile.exchange(-1);
  p->m_oslogfileidHeld = OsLogFileId{};
  const bool blSync = p->m_blSyncOwed.exchange(false);
  // The lines written since the file lost its last name went nowhere a
  // reader finds: they are owed to the file made at the name.
  if (iHeld >= 0 && i64Removed >= 0)
    p->m_sizetOwed += p->m_oslogrecent.TakeSince(i64Removed, p->m_achOwed + p->m_sizetOwed,
                                                   sizeof(p->m_achOwed) - p->m_sizetOwed);
  COsSync::SpinUnlock(&p->m_lWriteLock);
  if (iHeld < 0) return;
  if (blSync) fsync(iHeld);
  close(iHeld);
}

int64_t COsLogImpl::RemovalMoment() {
  // The moment is the file's change time, unless a later line changed it
  // again, and its folder's change time, unless the folder changed again
  // (another process made the name anew): the earlier of the two. The file
  // system takes both from a clock that lags the lines' (by up to a tick),
  // so a line written just before the removal may be owed too.
  std::lock_guard<std::mutex> lock(m_mutexLook);
  COsSync::SpinLock(&m_lWriteLock);
  const int iHeld = m_iHeldFile.load();
  const int iDup = iHeld >= 0 ? fcntl(iHeld, F_DUPFD_CLOEXEC, 0) : -1;
  COsSync::SpinUnlock(&m_lWriteLock);
  struct stat st, stDir;
  const bool blRemoved = iDup >= 0 && fstat(iDup, &st) == 0 && st.st_nlink == 0;
  if (iDup >= 0) close(iDup);
  if (!blRemoved) return -1;
  int64_t i64Removed = Ns(st.st_ctim);
  if (m_iLogDir >= 0 && fstat(m_iLogDir, &stDir) == 0 && Ns(stDir.st_mtim) < i64Removed) i64Removed = Ns(stDir.st_mtim);
  return i64Removed;
}

void COsLogImpl::SyncSoon(int a_iFile, bool a_blClass) {
  constexpr int64_t kSyncIntervalMs = 1000;
  if (!a_blClass && !m_blSyncOwed.load()) return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t i64Now = (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  if (m_i64LastSyncMs.load() != 0 && i64Now - m_i64LastSyncMs.load() < kSyncIntervalMs) {
    m_blSyncOwed = true;
    return;
  }
  fsync(a_iFile);
  m_i64LastSyncMs = i64Now;
  m_blSyncOwed = false;
}

namespace {

// The identity of an open file (zeros when it is no regular file).
OsLogFileId FileId(const struct stat& a_st) {
  if (!S_ISREG(a_st.st_mode)) return OsLogFileId{};
  return OsLogFileId{(uint64_t)a_st.st_dev, (uint64_t)a_st.st_ino, (uint64_t)a_st.st_uid};
}

}  // namespace

void COsLogImpl::HoldLogFile(int a_iFile, bool a_blTruncate) {
  // A second descriptor of the same open file keeps its lock after the line's
  // own descriptor is closed.
  const int iHeld = fcntl(a_iFile, F_DUPFD_CLOEXEC, 0);
  struct stat st;
  const OsLogFileId id = iHeld >= 0 && fstat(iHeld, &st) == 0 ? FileId(st) : OsLogFileId{};
  COsSync::SpinLock(&m_lWriteLock);
  const int iOld = m_iHeldFile.exchange(iHeld);
  m_oslogfileidHeld = id;
  COsSync::SpinUnlock(&m_lWriteLock);
  if (iOld >= 0) close(iOld);
  if (iHeld < 0) return;
  // Truncated only while no other writer holds the file.
  if (a_blTruncate && flock(iHeld, LOCK_EX | LOCK_NB) == 0 && ftruncate(a_iFile, 0) != 0) {
    // A file that cannot be truncated keeps its lines; the banner follows them.
  }
  // Shared from now on: a later writer sees this one and leaves the file whole.
  if (flock(iHeld, LOCK_SH | LOCK_NB) != 0) {
    // Held exclusively by another writer this moment: the file is not held.
  }
}

void COsLogImpl::SetFilterWords() {
  int iWords = 0;
  char* psz = m_szFilterBuffer;
  while (*psz && iWords < OSLOG_FILTERWORDS - 1) {
    while (*psz == ' ' || *psz == '\t') *psz++ = '\0';
    if (!*psz) break;
    m_apszFilter[iWords++] = psz;
    while (*psz && *psz != ' ' && *psz != '\t') psz++;
  }
  // Anything past the last word that fits is not a word.
  for (char* pszEnd = psz; *pszEnd; pszEnd++)
    if (*pszEnd == ' ' || *pszEnd == '\t') *pszEnd = '\0';
  for (int i = iWords; i < OSLOG_FILTERWORDS; i++) m_apszFilter[i] = nullptr;
}

void COsLogImpl::Setup(const char* a_szLogFile, int a_iLevel, const char* a_szFilter, int* a_piDsState) {
  // 1. Path state.
  m_blDebugFolderPending = true;
  if (!a_szLogFile) {
    if (!m_szLogPath[0]) {
      COsLog::SetHopeless(1);
      return;
    }
    COsLog::SetHopeless(0);
    m_iBannerPending = 0;
  } else {
    COsLog::SetHopeless(0);
    if (!m_iBannerPending && strcmp(a_szLogFile, m_szLogPath) != 0) m_iBannerPending = 1;
  }

  // 2. Filter with keyword expansion, lower case, at most 127 characters.
  m_szFilterGiven[0] = '\0';
  if (a_szFilter) {
    static const struct {
      const char* szWord;
      const char* szExpansion;
    } s_akeyword[] = {
        {"TWAIN", "qvmdat twn_ db_cdbdatum "},
        {"WIRE", "qvmhal qvmprot "},
        {"XML", "twn_ctwngui img_cimgtapir "},
    };
    char szWords[512];
    CopyText(szWords, sizeof(szWords), a_szFilter);
    char szResult[128] = "";
    size_t sizetResult = 0;
    char* pszState = nullptr;
    for (char* pszWord = strtok_r(szWords, " \t", &pszState); pszWord; pszWord = strtok_r(nullptr, " \t", &pszState)) {
      const char* pszAdd = nullptr;
      for (const auto& k : s_akeyword)
        if (strcasecmp(pszWord, k.szWord) == 0) pszAdd = k.szExpansion;
      char szOne[300];
      if (pszAdd)
        CopyText(szOne, sizeof(szOne), pszAdd);
      else
        snprintf(szOne, sizeof(szOne), "%.256s ", pszWord);
      CopyText(szResult + sizetResult, sizeof(szResult) - sizetResult, szOne);
      sizetResult = strlen(szResult);
    }
    if (sizetResult > 0 && szResult[sizetResult - 1] == ' ') szResult[--sizetResult] = '\0';
    ToLower(szResult);
    CopyText(m_szFilterGiven, sizeof(m_szFilterGiven), szResult);
    CopyText(m_szFilterBuffer, sizeof(m_szFilterBuffer), szResult);
    SetFilterWords();
  }

  // 3. Level and switches; switches already on stay on.
  int iLevel = a_iLevel;
  m_iDebugGiven = a_iLevel;
  if (iLevel & OS_LOGDEBUG_DUMP) m_iDump = 1;
  if (iLevel & OS_LOGDEBUG_MDNS) m_blMdns = true;
  if (iLevel & OS_LOGDEBUG_NETXFER) m_blNetXfer = true;
  if (iLevel & OS_LOGDEBUG_PRESERVE) m_iPreserve = 1;
  iLevel &= ~(OS_LOGDEBUG_DUMP | OS_LOGDEBUG_MDNS | OS_LOGDEBUG_NETXFER | OS_LOGDEBUG_PRESERVE);
  if (iLevel & OS_LOGDEBUG_FIND) {
    m_iSearch = 1;
    iLevel &= ~OS_LOGDEBUG_FIND;
  }
  if (iLevel & OS_LOGDEBUG_RESTRICTED) m_blRestricted = true;
  m_iDebug = iLevel;

  // 4. Path, without normalisation or suffix.
  if (a_szLogFile) {
    char szPath[512];
    if (!ExpandAtPath(a_szLogFile, szPath, sizeof(szPath))) CopyPath(szPath, sizeof(szPath), a_szLogFile);
    COsSync::SpinLock(&m_lWriteLock);
    CopyText(m_szLogPath, sizeof(m_szLogPath), szPath);
    COsSync::SpinUnlock(&m_lWriteLock);
  }

  if (m_szLogPath[0] && COsLog::GetHopeless() != 99) {
    std::lock_guard<std::mutex> lock(m_mutexLook);
    m_watch.Prepare();
  }

  // 5. Log collector client.
  if (!m_poslogcollector && m_szLogPath[0]) {
    COsLogCollector* poslogcollector = new (std::nothrow) COsLogCollector(m_szLogPath);
    if (poslogcollector && poslogcollector->Start() == OS_STS_SUCCESS)
      m_poslogcollector = poslogcollector;
    else
      delete poslogcollector;
  }

  // 6. Host state.
  if (a_piDsState) m_pu8DsState = reinterpret_cast<volatile unsigned char*>(a_piDsState);

}

OsLogSlot* COsLogImpl::FindSlot(uint64_t a_u64ThreadId) {
  for (std::atomic<OsLogSlot*>& rpslot : m_apslot) {
    OsLogSlot* pslot = rpslot.load(std::memory_order_acquire);
    if (!pslot) break;  // made in order: none after it
    if (pslot->u64ThreadId.load(std::memory_order_acquire) == a_u64ThreadId) return pslot;
  }
  OsLogSlot* poslogslot = nullptr;
  COsSync::SpinLock(&m_lSlotLock);
  for (std::atomic<OsLogSlot*>& rpslot : m_apslot) {
    OsLogSlot* pslot = rpslot.load(std::memory_order_relaxed);
    if (!pslot) {
      // No slot is free: the next one is made, already this thread's.
      pslot = new (std::nothrow) OsLogSlot();
      if (!pslot) break;
      pslot->iFile = -1;
      pslot->u64ThreadId.store(a_u64ThreadId, std::memory_order_relaxed);
      rpslot.store(pslot, std::memory_order_release);
      poslogslot = pslot;
      break;
    }
    uint64_t u64Owner = pslot->u64ThreadId.load(std::memory_order_acquire);
    // The busy mark is read after the owner is known to be gone, so that its
    // last release orders everything the owner did with the slot.
    if (u64Owner == 0 || (!COsThread::IsThreadRunning(u64Owner) && !pslot->blBusy.load(std::memory_order_acquire))) {
      pslot->blBusy = false;
      pslot->u64ThreadId.store(a_u64ThreadId, std::memory_order_release);
      poslogslot = pslot;
      break;
    }
  }
  COsSync::SpinUnlock(&m_lSlotLock);
  return poslogslot;
}

int COsLogImpl::HoldLogDir(OsLogSlot* a_poslogslot, const char** a_ppszName) {
  *a_ppszName = NameOf(a_poslogslot->szPath);
  char szFolder[512];
  if (!OsFsIsPlainName(*a_ppszName) || !FolderOf(a_poslogslot->szPath, szFolder, sizeof(szFolder))) return -1;
  // The process's held log folder stays where it is whatever its name does;
  // any other folder is walked to again once the watch has told of a change
  // (the folder itself may have been moved or removed).
  const bool blTold = m_watch.Told() != m_u32Looked.load();
  if (m_iLogDir >= 0 && strcmp(szFolder, m_szLogDir) == 0 && (!blTold || m_blLogDirInLog)) return m_iLogDir;
  bool blInLog = false;
  const int iDir = OsLogFolderOpenDir(szFolder, 0, 0, &blInLog);
  if (iDir < 0) return -1;
  if (m_iLogDir >= 0) close(m_iLogDir);
  m_iLogDir = iDir;
  m_blLogDirInLog = blInLog;
  CopyText(m_szLogDir, sizeof(m_szLogDir), szFolder);
  return iDir;
}

int COsLogImpl::OpenLogFile(OsLogSlot* a_poslogslot) {
  // Created with an explicit mode under the process's own creation mask;
  // existing folders and files keep their modes. Only this user's own file
  // is appended to: one planted by another user would collect these lines.
  const char* pszName = nullptr;
  int iDir = HoldLogDir(a_poslogslot, &pszName);
  int iFile = iDir >= 0 ? OpenOwnLogFile(iDir, pszName) : -1;
  if (iFile >= 0) return iFile;
  if (COsCfg::HasOverrideRoot()) {
    COsLog::SetHopeless(1);
    return -1;
  }
  // Fallback: qvm.log in the temporary folder, never through a symbolic link.
  // (/tmp when TMPDIR is not an absolute path that fits: never a cut one)
  char szFallback[512];
  const char* pszTmp = getenv("TMPDIR");
  if (!pszTmp || pszTmp[0] != '/' ||
      snprintf(szFallback, sizeof(szFallback), "%s/qvm.log", pszTmp) >= (int)sizeof(szFallback))
    snprintf(szFallback, sizeof(szFallback), "/tmp/qvm.log");
  COsSync::SpinLock(&m_lWriteLock);
  CopyText(m_szLogPath, sizeof(m_szLogPath), szFallback);
  COsSync::SpinUnlock(&m_lWriteLock);
  CopyText(a_poslogslot->szPath, sizeof(a_poslogslot->szPath), szFallback);
  iDir = HoldLogDir(a_poslogslot, &pszName);
  iFile = iDir >= 0 ? OpenOwnLogFile(iDir, pszName) : -1;
  if (iFile < 0) COsLog::SetHopeless(1);
  return iFile;
}

bool COsLogImpl::NeedsLook() const {
  return m_iBannerPending.load() || m_iHeldFile.load(std::memory_order_relaxed) < 0 || !m_watch.Armed() ||
         m_watch.Told() != m_u32Looked.load(std::memory_order_relaxed);
}

bool COsLogImpl::HeldStillNamed(OsLogSlot* a_poslogslot) {
  const char* pszName = nullptr;
  const int iDir = HoldLogDir(a_poslogslot, &pszName);
  if (iDir < 0) return false;
  // The watch takes a duplicate: it may let go of the held file meanwhile.
  COsSync::SpinLock(&m_lWriteLock);
  const int iHeld = m_iHeldFile.load();
  const int iDup = iHeld >= 0 && m_watch.Usable() ? fcntl(iHeld, F_DUPFD_CLOEXEC, 0) : -1;
  const OsLogFileId idHeld = m_oslogfileidHeld;
  COsSync::SpinUnlock(&m_lWriteLock);
  if (iDup >= 0) {
    m_watch.Arm(iDir, pszName, iDup);
    close(iDup);
  }
  struct stat st;
  return iHeld >= 0 && OsFsStatAt(iDir, pszName, &st) == 0 && FileId(st).u64Inode != 0 && FileId(st) == idHeld;
}

bool COsLogImpl::LookAtLogFile(OsLogSlot* a_poslogslot) {
  std::lock_guard<std::mutex> lock(m_mutexLook);
  if (!NeedsLook()) return true;  // another thread has just looked
  // A change told from here on brings another look.
  const uint32_t u32Told = m_watch.Told();
  COsSync::SpinLock(&m_lWriteLock);
  CopyText(a_poslogslot->szPath, sizeof(a_poslogslot->szPath), m_szLogPath);
  COsSync::SpinUnlock(&m_lWriteLock);
  if (!m_iBannerPending.load() && HeldStillNamed(a_poslogslot)) {
    m_u32Looked = u32Told;
    return true;
  }
  // The file the name names now (a new log, or after a change), made when
  // missing: held from this line on, after the banner when one is due.
  a_poslogslot->iFile = OpenLogFile(a_poslogslot);
  if (a_poslogslot->iFile < 0) return false;
  if (m_iBannerPending.load()) {
    COsSync::SpinLock(&m_lGateLock);
    if (m_iBannerPending.exchange(0)) GeneralInfo(a_poslogslot);
    COsSync::SpinUnlock(&m_lGateLock);
  }
  struct stat st;
  const OsLogFileId idOpened = fstat(a_poslogslot->iFile, &st) == 0 ? FileId(st) : OsLogFileId{};
  COsSync::SpinLock(&m_lWriteLock);
  const bool blHeld = m_iHeldFile.load() >= 0 && m_oslogfileidHeld == idOpened;
  COsSync::SpinUnlock(&m_lWriteLock);
  if (!blHeld) HoldLogFile(a_poslogslot->iFile, false);
  // Watched, then looked at once more: changed before the watch stood, the
  // name is looked at again at the next line.
  const char* pszName = NameOf(a_poslogslot->szPath);
  const bool blWatched = m_watch.Arm(m_iLogDir, pszName, a_poslogslot->iFile);
  const bool blSame = blWatched && OsFsStatAt(m_iLogDir, pszName, &st) == 0 && FileId(st) == idOpened;
  m_u32Looked = blSame ? u32Told : u32Told - 1;
  return true;
}

void COsLogImpl::Message(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat,
                         va_list a_valist) {
  int iErrno = errno;
  OsTimeRecord ostimerecord;
  uint64_t u64TimeExtra = 0;
  COsTime::GetLocalTime(&ostimerecord, 0, &u64TimeExtra);
  OsLogSlot* pslotMarked = nullptr;
  int iLevel = a_eoslogflag;

  do {
    // 2.-4. Whether this level is written at all.
    if (COsLog::GetHopeless()) break;
    if (iLevel == OS_LOG_FIND) {
      if (!m_iSearch) break;
    } else {
      int iDebug = m_iDebug;
      bool blErrorClass = iLevel == OS_LOG_ERROR || iLevel == OS_LOG_ASSERT;
      if (m_blRestricted && !blErrorClass && iLevel != OS_LOG_MILESTONE) break;
      if (!blErrorClass) {
        if (iDebug & OS_LOGDEBUG_PROTOCOLONLY) {
          if (iLevel != OS_LOG_PROTOCOL) break;
        } else if (iDebug & OS_LOGDEBUG_MEMONLY) {
          if (!IsMemoryLevel(iLevel)) break;
        }
      }
    }

    // 5.-6. The thread's slot; a nested call from inside the writer is dropped.
    uint64_t u64ThreadId = COsThread::GetThreadId();
    OsLogSlot* pslot = FindSlot(u64ThreadId);
    if (!pslot) break;
    if (pslot->blBusy.load()) break;
    pslot->blBusy = true;
    pslotMarked = pslot;
    pslot->iErrno = iErrno;
    pslot->chLevel = LevelLetter(iLevel);
    const char* pszName = a_szFile ? a_szFile : "";
    const char* pszSlash = strrchr(pszName, '/');
    if (pszSlash) pszName = pszSlash + 1;
    CopyText(pslot->szSource, sizeof(pslot->szSource), pszName);
    char* pszDot = strrchr(pslot->szSource, '.');
    if (pszDot) *pszDot = '\0';
    ToLower(pslot->szSource);
    pslot->iLine = a_iLine;

    // 7. Source-name filter (errors pass).
    if (iLevel != OS_LOG_ERROR && m_apszFilter[0]) {
      bool blHaveInclude = false, blIncluded = false, blExcluded = false;
      for (int i = 0; i < OSLOG_FILTERWORDS && m_apszFilter[i]; i++) {
        const char* pszWord = m_apszFilter[i];
        if (pszWord[0] == '~') {
          if (pszWord[1] && strstr(pslot->szSource, pszWord + 1)) blExcluded = true;
        } else {
          blHaveInclude = true;
          if (strstr(pslot->szSource, pszWord)) blIncluded = true;
        }
      }
      if ((blHaveInclude && !blIncluded) || blExcluded) break;
    }

    // 8. Flush switch: taken out of the word at the first line.
    if (m_iDebug.load() & OS_LOGDEBUG_FLUSH) {
      m_iDebug.fetch_and(~OS_LOGDEBUG_FLUSH);
      m_iFlushing = 1;
    }

    // 9.
    pslot->ostimerecord = ostimerecord;
    pslot->u64TimeExtra = u64TimeExtra;

    // 10. The log folder must exist; the writer never creates it.
    if (!m_blFolderVerified) {
      COsSync::SpinLock(&m_lGateLock);
      if (!m_blFolderVerified) {
        long lPrevious = COsLog::SetHopeless(1);
        COsSync::SpinLock(&m_lWriteLock);
        CopyText(pslot->szPath, sizeof(pslot->szPath), m_szLogPath);
        COsSync::SpinUnlock(&m_lWriteLock);
        if (FolderOfPathExists(pslot->szPath)) m_blFolderVerified = true;
        COsLog::SetHopeless(lPrevious);
      }
      COsSync::SpinUnlock(&m_lGateLock);
      if (!m_blFolderVerified) break;
    }

    // 11. QVM_DEBUGDIR moves the log into a folder of its own.
    if (m_blDebugFolderPending && COsLog::GetHopeless() == 0) {
      COsSync::SpinLock(&m_lGateLock);
      if (m_blDebugFolderPending.exchange(false)) {
        long lPrevious = COsLog::SetHopeless(1);
        char szDebugDir[512];
        EnvText("QVM_DEBUGDIR", "", szDebugDir, sizeof(szDebugDir));
        if (szDebugDir[0]) {
          // Missing folders are made 0755 (existing ones keep their modes).
          const int iDir = OsLogFolderOpenDir(szDebugDir, OS_FSDIR_MAKE, 0755);
          if (iDir >= 0) close(iDir);
          char szStamp[32];
          COsTime::GetStringTime(&ostimerecord, szStamp, (int)sizeof(szStamp));
          char szPath[512];
          size_t sizetDir = strlen(szDebugDir);
          while (sizetDir > 1 && szDebugDir[sizetDir - 1] == '/') sizetDir--;
          // A path that does not fit leaves the log where it was.
          if (snprintf(szPath, sizeof(szPath), "%.*s/%s.log", (int)sizetDir, szDebugDir, szStamp) <
              (int)sizeof(szPath)) {
            COsSync::SpinLock(&m_lWriteLock);
            CopyText(m_szLogPath, sizeof(m_szLogPath), szPath);
            COsSync::SpinUnlock(&m_lWriteLock);
          }
        }
        COsLog::SetHopeless(lPrevious);
      }
      COsSync::SpinUnlock(&m_lGateLock);
    }

    // 12.-13. The log file: the one held since the last look, while the
    // watch tells of no change to its name; otherwise the name is looked at
    // through its held folder and the file it names held (after the banner
    // of a new log).
    if (NeedsLook() && !LookAtLogFile(pslot)) break;
    long lSequence = m_iSequence.fetch_add(1) + 1;
    if (m_iDebug.load() & OS_LOGDEBUG_NEUTRAL) {
      lSequence = 0;
      memset(&pslot->ostimerecord, 0, sizeof(pslot->ostimerecord));
      pslot->u64TimeExtra = 0;
      pslot->iErrno = 0;
    }

    // 14. Head, outside the write lock.
    int iHead = FormatHead(pslot, pslot->szHead, sizeof(pslot->szHead), lSequence, false);
    if (iHead < 0 || (size_t)iHead >= sizeof(pslot->szHead)) iHead = (int)strlen(pslot->szHead);

    // 15. Assemble and write the line under the write lock.
    char* const pszFinal = FinalBuffer();
    if (!pszFinal) break;
    COsSync::SpinLock(&m_lWriteLock);
    int iFile = pslot->iFile >= 0 ? pslot->iFile : m_iHeldFile.load();
    if (iFile < 0) {
      // The held file was let go meanwhile (the watch told of a change).
      COsSync::SpinUnlock(&m_lWriteLock);
      if (!LookAtLogFile(pslot)) break;
      COsSync::SpinLock(&m_lWriteLock);
      iFile = pslot->iFile >= 0 ? pslot->iFile : m_iHeldFile.load();
      if (iFile < 0) {
        COsSync::SpinUnlock(&m_lWriteLock);
        break;
      }
    }
    memcpy(pszFinal, pslot->szHead, (size_t)iHead);
    size_t sizetRoom = OSLOG_FINALBYTES - (size_t)iHead - 2;
    int iText = vsnprintf(pszFinal + iHead, sizetRoom, a_szFormat ? a_szFormat : "", a_valist);
    if (iText >= 0 && (size_t)iText < sizetRoom)
      iText = EscapeLineBreaks(pszFinal + iHead, (size_t)iText, sizetRoom - 1);
    size_t sizetLine;
    if (iText < 0 || (size_t)iText >= sizetRoom) {
      // The text does not fit: the head alone, its trailing blank becoming CR.
      sizetLine = (size_t)iHead;
      if (sizetLine > 0) pszFinal[sizetLine - 1] = '\r';
      pszFinal[sizetLine++] = '\n';
    } else {
      sizetLine = (size_t)iHead + (size_t)iText;
      pszFinal[sizetLine++] = '\r';
      pszFinal[sizetLine++] = '\n';
    }
    if (m_sizetOwed) {
      (void)OsFileWriteFully(iFile, m_achOwed, m_sizetOwed);
      m_sizetOwed = 0;
    }
    (void)OsFileWriteFully(iFile, pszFinal, sizetLine);  // a line that cannot be written is lost
    // Kept with the moment its write returned, in case the file turns out
    // to have been removed before it (the real-time clock: no system call).
    timespec tsWritten{};
    clock_gettime(CLOCK_REALTIME, &tsWritten);
    m_oslogrecent.Keep(pszFinal, sizetLine, Ns(tsWritten));
    if (m_iFlushing) fsync(iFile);
    else SyncSoon(iFile, (iLevel & (OS_LOG_ERROR | 0x10 | OS_LOG_ASSERT)) != 0);
    COsSync::SpinUnlock(&m_lWriteLock);
  } while (false);

  // 16.-17. Close, release the slot, restore errno, assertion handling.
  if (pslotMarked) {
    if (pslotMarked->iFile >= 0) {
      close(pslotMarked->iFile);
      pslotMarked->iFile = -1;
    }
    pslotMarked->blBusy = false;
  }
  errno = iErrno;
  if (iLevel == OS_LOG_ASSERT) {
    int iMode = m_iAssertMode;
    if (iMode != 0) {
      if (m_iDebug.load() != 0 && (iMode & 2)) {
        fprintf(stderr, "<%s> <%d> <%s>\r\n", a_szFile ? a_szFile : "", a_iLine, a_szFormat ? a_szFormat : "");
        fflush(stderr);
      }
      // The line itself was synced, or owes its sync, as an assertion-class
      // line (SyncSoon); a sync of the file per line is not repeated here.
    }
    errno = iErrno;
  }
}

void COsLogImpl::Flush() {
  // The held file (syncing never creates one); a duplicate, so that the
  // sync waits outside the write lock.
  COsSync::SpinLock(&m_lWriteLock);
  const int iHeld = m_iHeldFile.load();
  const int iFile = iHeld >= 0 ? fcntl(iHeld, F_DUPFD_CLOEXEC, 0) : -1;
  COsSync::SpinUnlock(&m_lWriteLock);
  if (iFile < 0) return;
  fsync(iFile);
  close(iFile);
}

// ---------------------------------------------------------------------------
// Public handle
// ---------------------------------------------------------------------------

COsLog::COsLog(const char* a_szName, const char* a_szLogFile, int a_iLevel, const char* a_szFilter)
    : m_poslogimpl(nullptr) {
  int iErrno = errno;
  m_poslogimpl = new (std::nothrow) COsLogImpl(a_szName, a_szLogFile, a_iLevel, a_szFilter);
  errno = iErrno;
}

COsLog::~COsLog() {
  if (m_poslogimpl && m_poslogimpl->m_iDebug.load())
    Message(__FILE__, __LINE__, OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_poslogimpl);
  if (g_poslog == this) g_poslog = nullptr;
  if (!m_poslogimpl) return;
  delete m_poslogimpl->m_poslogcollector;
  m_poslogimpl->m_poslogcollector = nullptr;
  delete m_poslogimpl;
  m_poslogimpl = nullptr;
}

void COsLog::Setup(const char* a_szLogFile, int a_iLevel, const char* a_szFilter, int* a_piDsState) {
  if (!m_poslogimpl) return;
  m_poslogimpl->Setup(a_szLogFile, a_iLevel, a_szFilter, a_piDsState);
  if (m_poslogimpl->m_iDebug.load()) Message(__FILE__, __LINE__, OS_LOG_MILESTONE, "### OsServicesStart...");
}

void COsLog::Message(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat, ...) {
  if (!m_poslogimpl) return;
  va_list valist;
  va_start(valist, a_szFormat);
  m_poslogimpl->Message(a_szFile, a_iLine, a_eoslogflag, a_szFormat, valist);
  va_end(valist);
}

void COsLog::MessageV(const char* a_szFile, int a_iLine, int a_eoslogflag, const char* a_szFormat,
                      va_list a_valist) {
  if (!m_poslogimpl) return;
  m_poslogimpl->Message(a_szFile, a_iLine, a_eoslogflag, a_szFormat, a_valist);
}

int COsLog::GetDebugLevel() { return m_poslogimpl ? m_poslogimpl->m_iDebug.load(std::memory_order_relaxed) : 0; }

void COsLog::SetDebugLevel(int a_iLevel) {
  if (m_poslogimpl) m_poslogimpl->m_iDebug = a_iLevel;
}

int COsLog::GetDebugFind() { return m_poslogimpl ? m_poslogimpl->m_iSearch.load() : 0; }
int COsLog::GetIsDump() { return m_poslogimpl ? m_poslogimpl->m_iDump.load() : 0; }
bool COsLog::GetIsMdns() { return m_poslogimpl ? m_poslogimpl->m_blMdns.load() : false; }
bool COsLog::GetIsNetXfer() { return m_poslogimpl ? m_poslogimpl->m_blNetXfer.load() : false; }
void COsLog::SetNetXfer(bool a_blNetXfer) {
  if (m_poslogimpl) m_poslogimpl->m_blNetXfer = a_blNetXfer;
}
int COsLog::GetIsPreserve() { return m_poslogimpl ? m_poslogimpl->m_iPreserve.load() : 0; }
int COsLog::IsFlushing() { return m_poslogimpl ? m_poslogimpl->m_iFlushing.load() : 0; }

int COsLog::GetDsState() { return m_poslogimpl ? m_poslogimpl->GetDsState() : 0; }
void COsLog::SetDsState(int a_iDsState) {
  if (m_poslogimpl) m_poslogimpl->SetDsState(a_iDsState);
}
int COsLog::GetIsTWAIN() {
  if (!m_poslogimpl) return 0;
  int iState = m_poslogimpl->GetDsState();
  if (iState == 9) return 0;
  return iState == 0 ? 1 : iState;
}

void COsLog::EnableAssert(int a_iMode) {
  if (m_poslogimpl) m_poslogimpl->m_iAssertMode = a_iMode;
}

void COsLog::GetFilename(char* a_szFile, size_t a_sizetFile) {
  if (!m_poslogimpl || !a_szFile || !a_sizetFile) return;
  COsSync::SpinLock(&m_poslogimpl->m_lWriteLock);
  CopyText(a_szFile, a_sizetFile, m_poslogimpl->m_szLogPath);
  COsSync::SpinUnlock(&m_poslogimpl->m_lWriteLock);
  NormalizePath(a_szFile);
}

EOSSTS COsLog::GetLogFile(char* a_szFile, size_t a_sizetFile) {
  if (!m_poslogimpl) return OS_STS_FAIL;
  if (!a_szFile) return OS_STS_BADARG;
  EOSSTS sts = OS_STS_SUCCESS;
  COsSync::SpinLock(&m_poslogimpl->m_lWriteLock);
  size_t sizetLen = strlen(m_poslogimpl->m_szLogPath);
  if (sizetLen + 1 > a_sizetFile)
    sts = OS_STS_BADARG;
  else
    memcpy(a_szFile, m_poslogimpl->m_szLogPath, sizetLen + 1);
  COsSync::SpinUnlock(&m_poslogimpl->m_lWriteLock);
  return sts;
}

void COsLog::Flush() {
  if (m_poslogimpl) m_poslogimpl->Flush();
}

int COsLog::DisplayLength() {
  if (!m_poslogimpl || !g_poscfg) return 0;
  const char* psz = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG_DISPLAYLENGTH);
  return psz ? (int)strtol(psz, nullptr, 0) : 0;
}

long COsLog::GetHopeless() { return s_lHopeless.load(); }

long COsLog::SetHopeless(long a_lHopeless) {
  long lOld = s_lHopeless.load();
  while (true) {
    if (lOld == 99) return 99;
    if (s_lHopeless.compare_exchange_weak(lOld, a_lHopeless)) return lOld;
  }
}

void COsLog::Assert() {
  int iExpected = -1;
  s_iAssertHook.compare_exchange_strong(iExpected, COsCfg::GetEnvLong("QVM_ASSERT", 3));
}

int COsLog::GetStackUsage() { return 0; }

void COsLog::LogMemoryUsage() {}

int COsLog::LogSStrCatf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...) {
  if (!a_szDst || !a_sizetDst || !a_szFormat) {
    fprintf(stderr, "LogSStrCatf failed...%p %u %p\n", (void*)a_szDst, (unsigned)a_sizetDst, (const void*)a_szFormat);
    fflush(stderr);
    return -1;
  }
  size_t sizetLen = strnlen(a_szDst, a_sizetDst);
  if (sizetLen >= a_sizetDst) sizetLen = a_sizetDst - 1;
  va_list valist;
  va_start(valist, a_szFormat);
  int n = vsnprintf(a_szDst + sizetLen, a_sizetDst - sizetLen, a_szFormat, valist);
  va_end(valist);
  if (n < 0 || (size_t)n >= a_sizetDst - sizetLen) {
    a_szDst[sizetLen] = '\0';
    fprintf(stderr, "LogSStrCatf failed...<%s>\n", a_szFormat);
    fflush(stderr);
    return -1;
  }
  return (int)(sizetLen + (size_t)n);
}

int COsLog::LogSStrPrintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...) {
  if (!a_szDst || !a_sizetDst || !a_szFormat) {
    fprintf(stderr, "LogSStrPrintf failed...%p %u %p\n", (void*)a_szDst, (unsigned)a_sizetDst,
            (const void*)a_szFormat);
    fflush(stderr);
    return -1;
  }
  va_list valist;
  va_start(valist, a_szFormat);
  int n = vsnprintf(a_szDst, a_sizetDst, a_szFormat, valist);
  va_end(valist);
  if (n < 0 || (size_t)n >= a_sizetDst) {
    a_szDst[0] = '\0';
    fprintf(stderr, "LogSStrPrintf failed...<%s>\n", a_szFormat);
    fflush(stderr);
    return -1;
  }
  return n;
}

void COsLog::LogSStrCat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) {
    fprintf(stderr, "LogSStrCat failed...%p %u %p\n", (void*)a_szDst, (unsigned)a_sizetDst, (const void*)a_szSrc);
    fflush(stderr);
    return;
  }
  size_t sizetLen = strnlen(a_szDst, a_sizetDst);
  size_t sizetSrc = strlen(a_szSrc);
  if (sizetLen >= a_sizetDst || sizetSrc >= a_sizetDst - sizetLen) {
    fprintf(stderr, "LogSStrCat failed...<%s>\n", a_szSrc);
    fflush(stderr);
    return;
  }
  memcpy(a_szDst + sizetLen, a_szSrc, sizetSrc + 1);
}
