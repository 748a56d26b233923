// os_costhread_process.cpp: the one child process a COsThread can start and
// watch, its output pipes, and the process queries of the system.
//
// Children are started with an argument vector (posix_spawn), never through a
// shell, and get an explicit environment: the published services arguments
// and, when asked, their own LD_LIBRARY_PATH, without touching the
// environment of this process. Process queries read /proc instead of running
// tools.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "os_coscfg.h"
#include "os_coscfg_childenv.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costhread_impl.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_osspawned.h"

extern char** environ;

namespace {

constexpr int LINE_BUFFER_BYTES = 65536;
constexpr int SPAWN_MAX_ARGS = 16;
constexpr int SPAWN_MAX_ARGS_TERMINAL = 14;
const char s_szTerminal[] = "/usr/bin/gnome-terminal";

// A /proc file's text is read whole up to this (a process's command line
// with its arguments is the largest read here).
constexpr size_t kProcTextMax = 16u << 20;
// The names of /proc looked at, at most (processes and the kernel's own).
constexpr size_t kProcEntriesMax = 1u << 22;

// The first a_sizetOut - 1 bytes of the /proc file a_szPath into a_szOut
// (terminated); false when it cannot be read.
bool ReadProcText(const char* a_szPath, char* a_szOut, size_t a_sizetOut, size_t* a_psizetRead = nullptr) {
  a_szOut[0] = 0;
  std::string str;
  if (OsFsReadSystem(a_szPath, kProcTextMax, &str) < 0) return false;
  const size_t n = std::min(str.size(), a_sizetOut - 1);
  memcpy(a_szOut, str.data(), n);
  a_szOut[n] = 0;
  if (a_psizetRead) *a_psizetRead = n;
  return true;
}

// Whether this process may execute the file a_st describes (its owner's,
// group's or others' execute bit as they apply to this user; root needs
// any of them).
bool MayExecute(const struct stat& a_st) {
  const uid_t uid = geteuid();
  if (uid == 0) return (a_st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  if (a_st.st_uid == uid) return (a_st.st_mode & S_IXUSR) != 0;
  bool blGroup = a_st.st_gid == getegid();
  gid_t agid[256];
  const int iGroups = blGroup ? 0 : getgroups(256, agid);
  for (int i = 0; i < iGroups && !blGroup; i++) blGroup = agid[i] == a_st.st_gid;
  return (a_st.st_mode & (blGroup ? S_IXGRP : S_IXOTH)) != 0;
}

// The program a_szPath as the start looks at it: through its folder held
// by the chain of trust, a final link followed where the chain allows it.
// 0 with its description, or -errno.
int LookAtProgram(const char* a_szPath, struct stat* a_pst) {
  OsFsCallerDir dir;
  int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iRc < 0) return iRc;
  iRc = OsFsStatAt(dir.iDir, dir.szName, a_pst);
  close(dir.iDir);
  return iRc;
}

uint32_t ExitCodeOf(int a_iStatus) { return WIFEXITED(a_iStatus) ? (uint32_t)WEXITSTATUS(a_iStatus) : 0; }

// Start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat); 0 when it cannot be read. Together with the pid it names
// one process: a reused pid has another start time.
uint64_t ProcStartTicks(uint64_t a_u64Pid) {
  char szPath[64];
  snprintf(szPath, sizeof(szPath), "/proc/%llu/stat", (unsigned long long)a_u64Pid);
  char szStat[1024];
  if (!ReadProcText(szPath, szStat, sizeof(szStat))) return 0;
  // Fields after the command name, which ends at the last ')'.
  char* psz = strrchr(szStat, ')');
  if (!psz) return 0;
  psz++;
  // psz now points before field 3 (state); starttime is field 22.
  for (int iField = 3; iField < 22; iField++) {
    while (*psz == ' ') psz++;
    while (*psz && *psz != ' ') psz++;
    if (!*psz) return 0;
  }
  return strtoull(psz, nullptr, 10);
}

// Whether the process exists (another user's too: a signal it may not be
// sent still tells that it is there).
bool ProcExists(uint64_t a_u64Pid) {
  return a_u64Pid && a_u64Pid <= 0x7FFFFFFF && (kill((pid_t)a_u64Pid, 0) == 0 || errno == EPERM);
}

// Has our child ended, without reaping it (its exit status stays for SpawnWait)?
bool ChildEndedKeepStatus(pid_t a_pid) {
  siginfo_t siginfo;
  memset(&siginfo, 0, sizeof(siginfo));
  if (waitid(P_PID, (id_t)a_pid, &siginfo, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return siginfo.si_pid == a_pid;
}

}  // namespace


const char* const COsThread::s_aszIntegrity[OS_THREADINTEGRITY_LAST + 1] = {
    "undefined", "protected-low", "low", "protected-medium", "medium", "protected-high", "high", "last"};

// ---- Private helpers -------------------------------------------------------------

void COsThreadImpl::ClosePipes() {
  int* apiPipes[] = {m_aiPipeInput, m_aiPipeOutput, m_aiPipeSpare, m_aiPipeCancel};
  if (m_blPipes)
    for (int* piPipe : apiPipes)
      for (int i = 0; i < 2; i++)
        if (piPipe[i] > 0) close(piPipe[i]);
  for (int* piPipe : apiPipes) piPipe[0] = piPipe[1] = 0;
  m_blPipes = false;
  m_blCancelWritten = false;
}

void COsThreadImpl::FreeLineBuffer() {
  OSMEMFREE(m_pszLineBuffer);
  m_pszLineBuffer = nullptr;
  m_iLineBufferSize = 0;
  m_iLineBufferFill = 0;
}

// ---- Spawn -------------------------------------------------------------------------

namespace {

constexpr size_t SPAWN_MAX_ENV = 16;
// One "QVM_OSSERVICESARGUMENTS...=<block>" entry: the name and a whole block.
constexpr size_t SPAWN_ARGUMENTS_ENTRY = 2048 + 40;

// The length of an entry's "NAME=" part, 0 when it has none.
size_t EnvNameLength(const char* a_szEntry) {
  const char* szEq = a_szEntry ? strchr(a_szEntry, '=') : nullptr;
  return szEq && szEq != a_szEntry ? (size_t)(szEq - a_szEntry) + 1 : 0;
}

// Whether a_szEntry names the same variable as one of the list.
bool EnvListHas(const char* const* a_ppszList, const char* a_szEntry) {
  const size_t sizetName = EnvNameLength(a_szEntry);
  for (size_t i = 0; a_ppszList && a_ppszList[i]; i++)
    if (sizetName && EnvNameLength(a_ppszList[i]) == sizetName && !strncmp(a_ppszList[i], a_szEntry, sizetName))
      return true;
  return false;
}

}  // namespace

void COsThreadImpl::FreeSpawnEnv() {
  free(m_ppszSpawnEnv);
  m_ppszSpawnEnv = nullptr;
}

EOSSTS COsThread::SpawnSetEnvironment(const char* const* a_apszEntries) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  size_t sizetCount = 0;
  size_t sizetBytes = 0;
  for (; a_apszEntries && a_apszEntries[sizetCount]; sizetCount++) {
    if (sizetCount >= SPAWN_MAX_ENV || !EnvNameLength(a_apszEntries[sizetCount])) {
      OSLOG(OS_LOG_ERROR, "Spawn: bad environment entry...%u", (unsigned int)sizetCount);
      return OS_STS_BADARG;
    }
    sizetBytes += strlen(a_apszEntries[sizetCount]) + 1;
  }
  p->FreeSpawnEnv();
  if (!sizetCount) return OS_STS_SUCCESS;
  const size_t sizetArray = (sizetCount + 1) * sizeof(char*);
  char** ppsz = (char**)malloc(sizetArray + sizetBytes);
  if (!ppsz) return OS_STS_NOMEMORY;
  char* pszText = (char*)ppsz + sizetArray;
  for (size_t i = 0; i < sizetCount; i++) {
    const size_t sizetLen = strlen(a_apszEntries[i]) + 1;
    memcpy(pszText, a_apszEntries[i], sizetLen);
    ppsz[i] = pszText;
    pszText += sizetLen;
  }
  ppsz[sizetCount] = nullptr;
  p->m_ppszSpawnEnv = ppsz;
  return OS_STS_SUCCESS;
}

EOSSTS COsThread::SpawnSetInherited(const int* a_aiFd, size_t a_sizetCount) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  if (a_sizetCount > OS_SPAWN_INHERIT_MAX || (a_sizetCount && !a_aiFd)) return OS_STS_BADARG;
  for (size_t i = 0; i < a_sizetCount; i++)
    if (a_aiFd[i] <= 2 || fcntl(a_aiFd[i], F_GETFD) < 0) {
      OSLOG(OS_LOG_ERROR, "Spawn: not a descriptor to hand on...%d", a_aiFd[i]);
      return OS_STS_BADARG;
    }
  for (size_t i = 0; i < a_sizetCount; i++) p->m_aiSpawnInherit[i] = a_aiFd[i];
  p->m_sizetSpawnInherit = a_sizetCount;
  return OS_STS_SUCCESS;
}

EOSSTS COsThread::Spawn(int a_lSpawnFlags, const char* a_szProgram, const char* a_szArg0, ...) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  if (!a_szProgram) {
    OSLOG(OS_LOG_ERROR, "Spawn: a_szProgram is NULL...");
    return OS_STS_FAIL;
  }
  if (!a_szArg0) {
    OSLOG(OS_LOG_ERROR, "Spawn: a_szArg0 is NULL...");
    return OS_STS_FAIL;
  }
  if (SpawnProcessId()) {
    OSLOG(OS_LOG_ERROR, "Spawn: This object already has something spawned...");
    return OS_STS_FAIL;
  }
  p->FreeLineBuffer();
  p->m_u32ExitCode = 0;
  p->m_blChildStarted = false;

  bool blTerminal = (a_lSpawnFlags & OS_SPAWNFLAGS_TERMINAL) != 0;
  const char* szPath = blTerminal ? s_szTerminal : a_szProgram;
  struct stat st;
  if (LookAtProgram(szPath, &st) != 0) {
    OSLOG(OS_LOG_ERROR, "Spawn: file not found...<%s> <%s>", szPath, a_szProgram);
    return OS_STS_FAIL;
  }
  if (!S_ISREG(st.st_mode) || !MayExecute(st)) {
    OSLOG(OS_LOG_ERROR, "Spawn: can't execute...<%s> <%s> 0x%x", szPath, a_szProgram, (unsigned int)st.st_mode);
    return OS_STS_FAIL;
  }

  // Argument vector.
  const char* apszArgs[SPAWN_MAX_ARGS + 4] = {};
  char szTerminalProgram[512];
  // The program's path with "./" before it fits here and in the name
  // started below: a cut path would start another program.
  if (strlen(a_szProgram) + 2 >= sizeof(szTerminalProgram)) {
    OSLOG(OS_LOG_ERROR, "Spawn: path too long...<%.64s>", a_szProgram);
    return OS_STS_FAIL;
  }
  int iArgs = 0;
  apszArgs[iArgs++] = szPath;
  if (blTerminal) {
    apszArgs[iArgs++] = "-x";
    if (a_szProgram[0] == '.' || a_szProgram[0] == '/')
      COsString::SStrCpy(szTerminalProgram, sizeof(szTerminalProgram), a_szProgram);
    else
      COsString::SStrPrintf(szTerminalProgram, sizeof(szTerminalProgram), "./%s", a_szProgram);
    apszArgs[iArgs++] = szTerminalProgram;
  }
  int iMax = iArgs + (blTerminal ? SPAWN_MAX_ARGS_TERMINAL : SPAWN_MAX_ARGS);
  va_list valist;
  va_start(valist, a_szArg0);
  while (iArgs < iMax) {
    const char* szArg = va_arg(valist, const char*);
    if (!szArg) break;
    apszArgs[iArgs++] = szArg;
    if (!*szArg) break;
  }
  va_end(valist);
  apszArgs[iArgs] = nullptr;

  // The child's library path: the program's folder.
  char szAltSearch[1024] = "";
  char szAltPrev[1025] = "";
  bool blAltSearch = false;
  if (a_lSpawnFlags & OS_SPAWNFLAGS_ALTSEARCH) {
    const char* szSlash = strrchr(a_szProgram, '/');
    if (szSlash && szSlash != a_szProgram) {
      size_t sizetDir = (size_t)(szSlash - a_szProgram);
      if (sizetDir < sizeof(szAltSearch)) {
        memcpy(szAltSearch, a_szProgram, sizetDir);
        szAltSearch[sizetDir] = 0;
        const char* szPrev = getenv("LD_LIBRARY_PATH");
        COsString::SStrNcpy(szAltPrev, sizeof(szAltPrev), szPrev ? szPrev : "", 1024);
        blAltSearch = true;
      }
    }
  }

  if (a_lSpawnFlags & OS_SPAWNFLAGS_STDIO) {
    // Pipes of an earlier child are not needed any more.
    p->ClosePipes();
    int* apiPipes[] = {p->m_aiPipeInput, p->m_aiPipeOutput, p->m_aiPipeSpare, p->m_aiPipeCancel};
    bool blOk = true;
    for (int* piPipe : apiPipes) blOk = blOk && pipe2(piPipe, O_CLOEXEC) == 0;
    p->m_blPipes = true;
    if (!blOk) {
      OSLOG(OS_LOG_ERROR, "Spawn: pipe failed...<%s> <%s>", szPath, a_szProgram);
      p->ClosePipes();
      return OS_STS_FAIL;
    }
  }

  if (OSLOGDEBUG()) {
    OSLOG(OS_LOG_DEBUG, "Spawn: a_lSpawnFlags...0x%08x", (unsigned int)a_lSpawnFlags);
    OSLOG(OS_LOG_DEBUG, "Spawn: alt search......%s", szAltSearch);
    OSLOG(OS_LOG_DEBUG, "Spawn: alt prev........%s", szAltPrev);
    OSLOG(OS_LOG_DEBUG, "Spawn: a_szProgram.....%s", a_szProgram);
    OSLOG(OS_LOG_DEBUG, "Spawn: a_szArg[0]......%s", a_szArg0);
    for (int i = 1; i <= iArgs; i++)
      OSLOG(OS_LOG_DEBUG, "Spawn: aszArgs[%u]......%s", (unsigned int)i, apszArgs[i] ? apszArgs[i] : "--");
  }

  // The child's environment: ours, the services arguments and the object's
  // own variables in place of ours of the same names, the library path
  // replaced when asked. Built for the child alone: setting them here would
  // race other threads reading this process's environment.
  char* pszArguments = (char*)malloc(2 * SPAWN_ARGUMENTS_ENTRY);
  char* apszArguments[3] = {};
  if (pszArguments) {
    apszArguments[0] = pszArguments;
    apszArguments[1] = pszArguments + SPAWN_ARGUMENTS_ENTRY;
    OsCfgServicesArgumentsForChild(apszArguments[0], apszArguments[1], SPAWN_ARGUMENTS_ENTRY);
    // The object's own entry of that name wins.
    for (char*& psz : apszArguments)
      if (psz && EnvListHas(p->m_ppszSpawnEnv, psz)) psz = nullptr;
    if (!apszArguments[0]) std::swap(apszArguments[0], apszArguments[1]);
  }
  size_t sizetEnv = 0;
  while (environ && environ[sizetEnv]) sizetEnv++;
  char** ppszEnv = (char**)calloc(sizetEnv + SPAWN_MAX_ENV + 4, sizeof(char*));
  char* pszLibraryPath = nullptr;
  if (ppszEnv && pszArguments) {
    size_t sizetOut = 0;
    for (size_t i = 0; i < sizetEnv; i++)
      if ((!blAltSearch || strncmp(environ[i], "LD_LIBRARY_PATH=", 16) != 0) &&
          !EnvListHas(p->m_ppszSpawnEnv, environ[i]) && !EnvListHas(apszArguments, environ[i]))
        ppszEnv[sizetOut++] = environ[i];
    for (size_t i = 0; apszArguments[i]; i++) ppszEnv[sizetOut++] = apszArguments[i];
    // The object's own variables for its child.
    for (size_t i = 0; p->m_ppszSpawnEnv && p->m_ppszSpawnEnv[i]; i++) ppszEnv[sizetOut++] = p->m_ppszSpawnEnv[i];
    if (blAltSearch) {
      size_t sizetBytes = strlen(szAltSearch) + 17;
      pszLibraryPath = (char*)malloc(sizetBytes);
      if (pszLibraryPath) {
        snprintf(pszLibraryPath, sizetBytes, "LD_LIBRARY_PATH=%s", szAltSearch);
        ppszEnv[sizetOut++] = pszLibraryPath;
      }
    }
  }

  posix_spawn_file_actions_t fileactions;
  posix_spawn_file_actions_init(&fileactions);
  if (p->m_blPipes && (a_lSpawnFlags & OS_SPAWNFLAGS_STDIO)) {
    posix_spawn_file_actions_adddup2(&fileactions, p->m_aiPipeInput[0], 0);
    posix_spawn_file_actions_adddup2(&fileactions, p->m_aiPipeOutput[1], 1);
    posix_spawn_file_actions_adddup2(&fileactions, p->m_aiPipeOutput[1], 2);
  }
  // A descriptor duplicated onto itself loses its close-on-exec flag in the
  // child only: no other child started meanwhile gets it.
  for (size_t i = 0; i < p->m_sizetSpawnInherit; i++)
    posix_spawn_file_actions_adddup2(&fileactions, p->m_aiSpawnInherit[i], p->m_aiSpawnInherit[i]);
  // The file checked above is the file started: a bare name would otherwise
  // be looked up along PATH instead of in the current folder.
  char szFile[520];
  if (strchr(szPath, '/'))
    COsString::SStrCpy(szFile, sizeof(szFile), szPath);
  else
    COsString::SStrPrintf(szFile, sizeof(szFile), "./%s", szPath);
  pid_t pid = 0;
  int iRc = ppszEnv && pszArguments
                ? posix_spawnp(&pid, szFile, &fileactions, nullptr, (char* const*)apszArgs, ppszEnv)
                : ENOMEM;
  posix_spawn_file_actions_destroy(&fileactions);
  free(ppszEnv);
  free(pszLibraryPath);
  free(pszArguments);
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "posix_spawnp failed...<%s>", szPath);
    return OS_STS_FAIL;
  }

  p->m_u64ChildPid = (uint64_t)pid;
  p->m_blChildStarted = true;
  OsSpawnedAdd(pid);
  bool blSeen = false;
  for (int iWaited = 0; iWaited <= 1000; iWaited += 100) {
    // An ended child counts as started; its status stays for SpawnWait.
    if (ChildEndedKeepStatus(pid) || ProcExists((uint64_t)pid)) {
      blSeen = true;
      break;
    }
    COsTime::Sleep(100);
  }

  COsString::SStrPrintf(p->m_szProcPid, sizeof(p->m_szProcPid), "/proc/%llu", (unsigned long long)pid);
  p->m_u64ProcPidStart = ProcStartTicks((uint64_t)pid);
  OSLOG(OS_LOG_DEBUG, "Spawn: m_szProcPid...%s", p->m_szProcPid);
  if (blSeen) {
    OSLOG(OS_LOG_DEBUG, "Spawn: <%s> <%s>, pid=%llu", szPath, a_szProgram, (unsigned long long)pid);
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "Spawn: Timeout waiting for process to be created...<%s> <%s>", szPath, a_szProgram);
  return OS_STS_FAIL;
}

// ---- Watching the child ---------------------------------------------------------------

// Shared by SpawnIsRunning and SpawnProcessId: true while the child runs (and,
// with a_blCheckOurs, is still the process we started).
static bool ChildRunning(COsThreadImpl* p, bool a_blCheckOurs) {
  uint64_t u64Pid = p->m_u64ChildPid;
  if (!u64Pid) return false;
  int iStatus = 0;
  // While registered and unreaped the pid is our child's and nobody else's.
  const int iReap = OsSpawnedReap((pid_t)u64Pid, &iStatus);
  bool blRunning = false;
  if (iReap == 1) {
    OSLOG(OS_LOG_DEBUG, "process has exited...%llu", (unsigned long long)u64Pid);
  } else if (iReap < 0) {
    OSLOG(OS_LOG_DEBUG, "process reaped elsewhere...%llu", (unsigned long long)u64Pid);
  } else if (a_blCheckOurs && ProcStartTicks(u64Pid) != p->m_u64ProcPidStart) {
    OSLOG(OS_LOG_DEBUG, "not our process...%llu", (unsigned long long)u64Pid);
  } else {
    blRunning = true;
  }
  if (!blRunning) {
    p->m_u32ExitCode = iReap == 1 ? ExitCodeOf(iStatus) : 0;
    p->m_u64ChildPid = 0;
  }
  return blRunning;
}

bool COsThread::SpawnIsRunning() {
  THREAD_IMPL_OR(OS_LOG_ERROR, false);
  return ChildRunning(m_posthreadimpl, false);
}

uint64_t COsThread::SpawnProcessId() {
  THREAD_IMPL_OR(OS_LOG_ERROR, 0);
  uint64_t u64Pid = m_posthreadimpl->m_u64ChildPid;
  return ChildRunning(m_posthreadimpl, true) ? u64Pid : 0;
}

EOSSPAWNSTATE COsThread::SpawnState(uint64_t* a_pu64Pid) {
  if (a_pu64Pid) *a_pu64Pid = 0;
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_SPAWNSTATE_NONE);
  const uint64_t u64Pid = m_posthreadimpl->m_u64ChildPid;
  if (ChildRunning(m_posthreadimpl, true)) {
    if (a_pu64Pid) *a_pu64Pid = u64Pid;
    return OS_SPAWNSTATE_RUNNING;
  }
  return m_posthreadimpl->m_blChildStarted ? OS_SPAWNSTATE_ENDED : OS_SPAWNSTATE_NONE;
}

// Waits at most a_iMs for the child behind a_iPidFd to end: on the pidfd,
// which wakes at its end, where the kernel has them (-1), else a plain
// sleep. True when woken by the end, false when the time passed.
static bool AwaitChildEnd(int a_iPidFd, int a_iMs) {
  if (a_iPidFd >= 0) {
    pollfd pfd = {a_iPidFd, POLLIN, 0};
    const int iReady = poll(&pfd, 1, a_iMs);
    if (iReady > 0 && (pfd.revents & POLLIN)) return true;
    if (iReady == 0) return false;
  }
  COsTime::Sleep(a_iMs);
  return false;
}

EOSSTS COsThread::SpawnWait(int a_iMilliseconds) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  uint64_t u64Pid = p->m_u64ChildPid;
  if (!u64Pid) return OS_STS_SUCCESS;
  OSLOG(OS_LOG_DEBUG, "waiting for process to exit...%llu", (unsigned long long)u64Pid);
  // The child is looked at again as soon as it ends (a script's end was
  // seen up to 100 ms late, each of the dozens a diagnostic package runs);
  // while it is registered and unreaped its pid names no other process. The
  // time allowed is counted in the waits that ran their course, as before.
  int iPidFd = (int)syscall(SYS_pidfd_open, (pid_t)u64Pid, 0);
  EOSSTS eossts = OS_STS_TIMEOUT;
  bool blWoken = false;
  for (int iWaited = 0;;) {
    int iStatus = 0;
    // Reaped here, or already by another of the library's reapers (then
    // without an exit code of its own).
    const int iReap = OsSpawnedReap((pid_t)u64Pid, &iStatus);
    if (iReap != 0) {
      if (iReap < 0) OSLOG(OS_LOG_DEBUG, "process reaped elsewhere...%llu", (unsigned long long)u64Pid);
      p->m_u32ExitCode = iReap == 1 ? ExitCodeOf(iStatus) : 0;
      p->m_u64ChildPid = 0;
      eossts = OS_STS_SUCCESS;
      break;
    }
    if (blWoken) {
      // Woken, yet not ended: plain sleeps from here on.
      close(iPidFd);
      iPidFd = -1;
    }
    if (iWaited >= a_iMilliseconds) break;
    const int iStep = std::min(100, a_iMilliseconds - iWaited);
    blWoken = AwaitChildEnd(iPidFd, iStep);
    if (!blWoken) iWaited += iStep;
  }
  if (iPidFd >= 0) close(iPidFd);
  return eossts;
}

EOSSTS COsThread::SpawnStop(int a_iMilliseconds) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  if (!p->m_u64ChildPid || !SpawnIsRunning()) return OS_STS_SUCCESS;
  pid_t pid = (pid_t)p->m_u64ChildPid;
  if (kill(pid, SIGTERM) == 0) {
    EOSSTS eossts = SpawnWait(a_iMilliseconds);
    if (eossts != OS_STS_TIMEOUT) return eossts;
  }
  if (kill(pid, SIGKILL) != 0) return OS_STS_FAIL;
  return SpawnWait(a_iMilliseconds);
}

uint32_t COsThread::SpawnExitCode() {
  THREAD_IMPL_OR(OS_LOG_ERROR, 0);
  return m_posthreadimpl->m_u32ExitCode;
}

// ---- Reading the child's output -----------------------------------------------------------

namespace {

// Waits for the cancel, output or spare pipe: -1 failure, 0 nothing, 1 cancel,
// 2 output readable (the descriptor in *a_piFd). A negative time waits without limit.
int WaitForOutput(COsThreadImpl* p, int a_iMilliseconds, int* a_piFd) {
  struct pollfd apollfd[3] = {{p->m_aiPipeCancel[0], POLLIN, 0},
                              {p->m_aiPipeOutput[0], POLLIN, 0},
                              {p->m_aiPipeSpare[0], POLLIN, 0}};
  int iRc;
  do {
    iRc = poll(apollfd, 3, a_iMilliseconds < 0 ? -1 : a_iMilliseconds);
  } while (iRc < 0 && errno == EINTR);
  if (iRc < 0) return -1;
  if (iRc == 0) return 0;
  if (apollfd[0].revents) return 1;
  *a_piFd = apollfd[1].revents ? apollfd[1].fd : apollfd[2].fd;
  return 2;
}

}  // namespace

EOSSTS COsThread::SpawnRead(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, int a_iMilliseconds) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  if (a_psizetRead) *a_psizetRead = 0;
  if (!p->m_blPipes) {
    OSLOG(OS_LOG_ERROR, "thr>>> not set up for standard io...");
    return OS_STS_FAIL;
  }
  if (!a_szBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  int iFd = -1;
  switch (WaitForOutput(p, a_iMilliseconds, &iFd)) {
    case -1:
      OSLOG(OS_LOG_ERROR, "thr>>> select failed...");
      return OS_STS_FAIL;
    case 0:
      return OS_STS_TIMEOUT;
    case 1:
      OSLOG(OS_LOG_DEBUG, "thr>>> select canceled...");
      return OS_STS_CANCEL;
    default:
      break;
  }
  ssize_t sRead = read(iFd, a_szBuffer, a_sizetBuffer);
  if (sRead < 0) return OS_STS_FAIL;
  if (a_psizetRead) *a_psizetRead = (size_t)sRead;
  return OS_STS_SUCCESS;
}

EOSSTS COsThread::SpawnReadLine(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetLine,
                                int a_iMilliseconds) {
  THREAD_IMPL_OR(OS_LOG_ERROR, OS_STS_FAIL);
  COsThreadImpl* p = m_posthreadimpl;
  if (a_psizetLine) *a_psizetLine = 0;
  if (!p->m_pszLineBuffer) {
    p->m_pszLineBuffer = (char*)OSMEMALLOC(LINE_BUFFER_BYTES, "SpawnReadLine");
    if (!p->m_pszLineBuffer) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      p->m_iLineBufferSize = 0;
      return OS_STS_FAIL;
    }
    p->m_iLineBufferSize = LINE_BUFFER_BYTES;
    p->m_iLineBufferFill = 0;
  }
  if (!a_szBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  for (;;) {
    memset(a_szBuffer, 0, a_sizetBuffer);
    // The buffer keeps a terminator after the fill, so the search stops there.
    char* pszLf = (char*)memchr(p->m_pszLineBuffer, '\n', (size_t)p->m_iLineBufferFill);
    // A line longer than the whole buffer is handed out in buffer-sized pieces.
    bool blFull = !pszLf && p->m_iLineBufferFill >= p->m_iLineBufferSize - 1;
    if (pszLf || blFull) {
      size_t sizetLine = pszLf ? (size_t)(pszLf - p->m_pszLineBuffer) + 1 : (size_t)p->m_iLineBufferFill;
      if (a_sizetBuffer < sizetLine + 1) {
        OSLOG(OS_LOG_ERROR, "Buffer is too small...%u %u", (unsigned int)sizetLine, (unsigned int)a_sizetBuffer);
        return OS_STS_FAIL;
      }
      memcpy(a_szBuffer, p->m_pszLineBuffer, sizetLine);
      int iRest = p->m_iLineBufferFill - (int)sizetLine;
      if (iRest < 0) iRest = 0;
      memmove(p->m_pszLineBuffer, p->m_pszLineBuffer + sizetLine, (size_t)iRest);
      memset(p->m_pszLineBuffer + iRest, 0, (size_t)(p->m_iLineBufferSize - iRest));
      p->m_iLineBufferFill = iRest;
      if (a_psizetLine) *a_psizetLine = sizetLine;
      return OS_STS_SUCCESS;
    }
    if (!p->m_blPipes) {
      OSLOG(OS_LOG_ERROR, "thr>>> not set up for standard io...");
      return OS_STS_FAIL;
    }
    int iFd = -1;
    switch (WaitForOutput(p, a_iMilliseconds, &iFd)) {
      case -1:
        OSLOG(OS_LOG_DEBUG, "thr>>> select failed (process exited?)...%d", errno);
        return OS_STS_GONE;
      case 0:
        return OS_STS_TIMEOUT;
      case 1:
        OSLOG(OS_LOG_DEBUG, "thr>>> select canceled...");
        return OS_STS_CANCEL;
      default:
        break;
    }
    size_t sizetFree = (size_t)(p->m_iLineBufferSize - 1 - p->m_iLineBufferFill);
    ssize_t sRead = read(iFd, p->m_pszLineBuffer + p->m_iLineBufferFill, sizetFree);
    if (sRead <= 0) {
      OSLOG(OS_LOG_DEBUG, "thr>>> pipe closed...");
      return OS_STS_GONE;
    }
    p->m_iLineBufferFill += (int)sRead;
    if (a_psizetLine) *a_psizetLine = (size_t)sRead;
  }
}

void COsThread::SpawnReadCancel() {
  THREAD_IMPL_OR(OS_LOG_ERROR, );
  COsThreadImpl* p = m_posthreadimpl;
  if (!p->m_blPipes || __atomic_load_n(&p->m_blCancelWritten, __ATOMIC_ACQUIRE)) return;
  if (write(p->m_aiPipeCancel[1], "X", 1) == 1) __atomic_store_n(&p->m_blCancelWritten, true, __ATOMIC_RELEASE);
}

// ---- Process queries ---------------------------------------------------------------------------

uint64_t COsThread::GetProcessId() { return (uint64_t)getpid(); }

namespace {

// The calling thread's kernel id, asked once per thread: a system call costs
// microseconds and every driver task asks. A forked child's one thread has
// an id of its own: the child forgets the parent's.
thread_local uint64_t t_u64ThreadId;

void ForgetThreadId() { t_u64ThreadId = 0; }

}  // namespace

uint64_t COsThread::GetThreadId() {
  static const bool s_blForkForgets = pthread_atfork(nullptr, nullptr, ForgetThreadId) == 0;
  if (!t_u64ThreadId || !s_blForkForgets) t_u64ThreadId = (uint64_t)syscall(SYS_gettid);
  return t_u64ThreadId;
}

bool COsThread::IsProcessRunning(uint64_t a_u64Pid, bool a_blExitedCounts) {
  if (!a_u64Pid || a_u64Pid > 0x7FFFFFFF) return false;
  int iStatus = 0;
  const int iReap = OsSpawnedReap((pid_t)a_u64Pid, &iStatus);
  if (iReap == 1) {
    OSLOG(OS_LOG_DEBUG, "process has exited...pid=%llu stat_loc=%d", (unsigned long long)a_u64Pid, iStatus);
    return a_blExitedCounts;
  }
  if (iReap == 0) return true;
  // Not a child the library started: looked at, never reaped (whoever
  // started it waits for its status).
  siginfo_t siginfo;
  memset(&siginfo, 0, sizeof(siginfo));
  if (waitid(P_PID, (id_t)a_u64Pid, &siginfo, WEXITED | WNOHANG | WNOWAIT) != 0) {
    OSLOG(OS_LOG_ERROR, "waitpid failed...pid=%llu stat_loc=%d", (unsigned long long)a_u64Pid, iStatus);
    return false;
  }
  if (siginfo.si_pid == (pid_t)a_u64Pid) return a_blExitedCounts;
  if (ProcExists(a_u64Pid)) return true;
  OSLOG(OS_LOG_DEBUG, "process not found...%llu", (unsigned long long)a_u64Pid);
  return false;
}

bool COsThread::HasProcessEnded(uint64_t a_u64Pid) {
  char szPath[64];
  snprintf(szPath, sizeof(szPath), "/proc/%llu/stat", (unsigned long long)a_u64Pid);
  // One read of the whole line: the message queues ask for every message.
  char szStat[512];
  if (!ReadProcText(szPath, szStat, sizeof(szStat))) return true;
  // The state letter follows the ")" that closes the command name, which
  // may itself hold anything.
  const char* szClose = strrchr(szStat, ')');
  return !szClose || szClose[1] != ' ' || szClose[2] == 'Z' || szClose[2] == 'X';
}

int64_t COsThread::GetProcessStartTime(uint64_t a_u64Pid) {
  if (!a_u64Pid) a_u64Pid = (uint64_t)getpid();
  uint64_t u64Ticks = ProcStartTicks(a_u64Pid);
  long lHz = sysconf(_SC_CLK_TCK);
  if (!u64Ticks || lHz <= 0) return 0;
  // Boot time from /proc/stat ("btime <seconds>").
  std::string strStat;
  if (OsFsReadSystem("/proc/stat", kProcTextMax, &strStat) < 0) return 0;
  int64_t i64Boot = 0;
  size_t sizetAt = strStat.compare(0, 6, "btime ") == 0 ? 0 : strStat.find("\nbtime ");
  if (sizetAt != std::string::npos) {
    if (strStat[sizetAt] == '\n') sizetAt++;
    i64Boot = strtoll(strStat.c_str() + sizetAt + 6, nullptr, 10);
  }
  if (!i64Boot) return 0;
  return i64Boot + (int64_t)(u64Ticks / (uint64_t)lHz);
}

EOSSTS COsThread::FindProcessByName(const char* a_szNames, bool, uint64_t* a_pu64Pids, size_t a_sizetPids,
                                    const char* a_szUser, bool) {
  if (!a_szNames) {
    OSLOG(OS_LOG_ASSERT, "a_szName is null...");
    return OS_STS_FAIL;
  }
  if (a_pu64Pids && a_sizetPids) memset(a_pu64Pids, 0, a_sizetPids * sizeof(*a_pu64Pids));

  // Up to 4 names, each reduced to its lower-case file name.
  char aszNames[4][128] = {};
  int iNames = 0;
  char szCopy[1024];
  COsString::SStrNcpy(szCopy, sizeof(szCopy), a_szNames, sizeof(szCopy) - 1);
  szCopy[sizeof(szCopy) - 1] = 0;
  char* pszState = nullptr;
  for (char* psz = COsString::SStrTok(szCopy, "|", &pszState); psz && iNames < 4;
       psz = COsString::SStrTok(nullptr, "|", &pszState)) {
    const char* szBase = strrchr(psz, '/');
    szBase = szBase ? szBase + 1 : psz;
    COsString::SStrNcpy(aszNames[iNames], sizeof(aszNames[iNames]), szBase, 127);
    for (char* pc = aszNames[iNames]; *pc; pc++) *pc = (char)tolower((unsigned char)*pc);
    iNames++;
  }

  // Only that user's processes when a user is named.
  bool blUser = a_szUser && *a_szUser;
  uid_t uid = 0;
  if (blUser) {
    struct passwd pw;
    struct passwd* ppw = nullptr;
    char szPw[4096];
    if (getpwnam_r(a_szUser, &pw, szPw, sizeof(szPw), &ppw) != 0 || !ppw) return OS_STS_FAIL;
    uid = ppw->pw_uid;
  }

  const int iProc = OsFsOpenDir(OS_FSBASE_CALLER, "/proc", 0, 0);
  std::vector<OsFsEntry> vecEntry;
  const int iListed = iProc >= 0 ? OsFsListAt(iProc, kProcEntriesMax, &vecEntry) : iProc;
  if (iProc >= 0) close(iProc);
  if (iListed < 0 && iListed != -E2BIG) {
    OSLOG(OS_LOG_ASSERT, "popen failed...");
    return OS_STS_FAIL;
  }
  uint64_t u64Found = 0;
  for (const OsFsEntry& entry : vecEntry) {
    char* pszEnd = nullptr;
    unsigned long long ullPid = strtoull(entry.strName.c_str(), &pszEnd, 10);
    if (!ullPid || !pszEnd || *pszEnd) continue;
    if (u64Found && ullPid >= u64Found) continue;  // the lowest pid wins, as in a sorted listing
    char szPath[64];
    // A process's folder belongs to its user.
    if (blUser && entry.st.st_uid != uid) continue;
    // "<pid> <args>" as a listing would show it, at most 510 characters.
    char szLine[511];
    int iLen = snprintf(szLine, sizeof(szLine), "%llu ", ullPid);
    snprintf(szPath, sizeof(szPath), "/proc/%llu/cmdline", ullPid);
    size_t sizetArgs = 0;
    ReadProcText(szPath, szLine + iLen, sizeof(szLine) - (size_t)iLen, &sizetArgs);
    for (size_t i = 0; i < sizetArgs; i++)
      if (!szLine[iLen + i]) szLine[iLen + i] = ' ';
    szLine[iLen + sizetArgs] = 0;
    if (!sizetArgs) {
      // No command line (kernel threads): the command name in brackets.
      snprintf(szPath, sizeof(szPath), "/proc/%llu/comm", ullPid);
      char szComm[64] = "";
      ReadProcText(szPath, szComm, sizeof(szComm));
      szComm[strcspn(szComm, "\n")] = 0;
      snprintf(szLine + iLen, sizeof(szLine) - (size_t)iLen, "[%s]", szComm);
    }
    for (int i = 0; i < iNames; i++)
      if (aszNames[i][0] && strstr(szLine, aszNames[i])) {
        u64Found = ullPid;
        break;
      }
  }
  if (!u64Found) return OS_STS_FAIL;
  if (a_pu64Pids && a_sizetPids) a_pu64Pids[0] = u64Found;
  return OS_STS_SUCCESS;
}

bool COsThread::IsProcessElevated() { return geteuid() == 0; }

EOSTHREADINTEGRITY COsThread::GetProcessIntegrity() {
  static uint32_t s_u32Integrity = OS_THREADINTEGRITY_UNDEFINED;
  uint32_t u32 = __atomic_load_n(&s_u32Integrity, __ATOMIC_ACQUIRE);
  if (u32 == OS_THREADINTEGRITY_UNDEFINED) {
    u32 = geteuid() == 0 ? OS_THREADINTEGRITY_HIGH : OS_THREADINTEGRITY_MEDIUM;
    __atomic_store_n(&s_u32Integrity, u32, __ATOMIC_RELEASE);
  }
  return (EOSTHREADINTEGRITY)u32;
}

bool COsThread::IsWow64() { return false; }

void COsThread::DebugBreak() { raise(SIGTRAP); }

EOSSTS COsThread::SetPowerState(bool a_blHibernate, unsigned int a_u32Seconds, bool, unsigned int) {
  char szSeconds[16];
  snprintf(szSeconds, sizeof(szSeconds), "%d", (int)a_u32Seconds);
  const char* apszArgs[] = {"rtcwake", "-m", a_blHibernate ? "disk" : "standby", "-s", szSeconds, nullptr};
  pid_t pid = 0;
  int iRc = posix_spawnp(&pid, "rtcwake", nullptr, nullptr, (char* const*)apszArgs, environ);
  if (iRc == 0) {
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
  } else {
    OSLOG(OS_LOG_ASSERT, "system failed...%d <%s>", iRc,
          a_blHibernate ? "rtcwake -m disk -s" : "rtcwake -m standby -s");
  }
  COsTime::Sleep(2000);
  return OS_STS_SUCCESS;
}
