// os_cossocket.cpp: COsSocket forwarding, the private state, endpoint names,
// the per-kind dispatch, addresses, Close and CancelSelect.
#include "os_cossocket.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cossocket_impl.h"
#include "os_costhread.h"
#include "os_fs.h"
#include "os_logfolder.h"
#include "os_osspawned.h"

// ---- Helpers -----------------------------------------------------------------

int64_t OsSocketNowMs() {
  // The monotonic clock keeps deadlines steady when the wall clock is set, so a value only has
  // meaning as a difference from another one. 12 s and 345678901 ns give 12345.
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool OsSocketGiven(const char* a_szText) { return a_szText && *a_szText && strcmp(a_szText, "0") != 0; }

// The result points into the argument and lives no longer than it. Both kinds of slash separate,
// so "/log/socket/r1" gives "r1"; a text ending in a slash gives an empty text, and so does null.
// Connect can therefore read the first character without a check of its own.
const char* OsSocketLastElement(const char* a_szPath) {
  if (!a_szPath) return "";
  const char* szLast = a_szPath;
  for (const char* p = a_szPath; *p; p++)
    if (*p == '/' || *p == '\\') szLast = p + 1;
  return szLast;
}

// Reads back the number that FormNames puts behind "_pid": a name ending in "_pid4321.socket"
// gives 4321. 0 means that the name carries no usable id.
uint32_t OsSocketPidFromName(const char* a_szName) {
  if (!a_szName) return 0;
  const char* szPid = strstr(a_szName, "_pid");
  if (!szPid) return 0;
  szPid += 4;
  // The digits come from a peer's text: a pid of 0 or a negative one would
  // make a null signal reach whole process groups, so only plausible ids count.
  uint64_t u64Pid = 0;
  // Eleven digits reach at most 99999999999, which a 64-bit sum holds with ease, so the range test
  // below sees the true value and not one that wrapped round.
  int iDigits = 0;
  for (; *szPid >= '0' && *szPid <= '9' && iDigits < 11; szPid++, iDigits++)
    u64Pid = u64Pid * 10 + (uint64_t)(*szPid - '0');
  // The test comes before the narrowing cast: 4294967297 is refused here, where the cast alone
  // would turn it into 1.
  if (iDigits == 0 || u64Pid == 0 || u64Pid > 0x7FFFFFFF) return 0;
  return (uint32_t)u64Pid;
}

namespace {

// Eight random bytes as 16 hex digits: endpoint names nobody can guess and
// create first.
void RandomTag(char* a_szTag, size_t a_sizetTag) {
  // A failed or short getrandom leads to a value mixed from the clock, the pid and the buffer's
  // address, so the tag is filled in either case.
  unsigned long long u64 = 0;
  if (getrandom(&u64, sizeof(u64), 0) != (ssize_t)sizeof(u64)) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    u64 = ((unsigned long long)ts.tv_nsec << 20) ^ (unsigned long long)ts.tv_sec ^
          ((unsigned long long)getpid() << 40) ^ (unsigned long long)(uintptr_t)a_szTag;
  }
  // Leading zeros keep the width fixed: 0x1f becomes "000000000000001f". The buffer needs 17 bytes
  // with the terminator.
  COsString::SStrPrintf(a_szTag, a_sizetTag, "%016llx", u64);
}

// These range tests, and the subtraction of 3 further down, rest on the numeric values of
// EOSSOCKETTYPE. Renumbering the enum breaks them, and also the name slots that are indexed by
// kind.
bool IsSharedMemoryKind(uint32_t a_u32Type) { return a_u32Type >= 3 && a_u32Type <= 5; }
bool IsMessageQueueKind(uint32_t a_u32Type) { return a_u32Type >= 6 && a_u32Type <= 8; }
// The shared-memory kind of a message-queue kind: one ring each way, or the
// pair (6 -> 3, 7 -> 4, 8 -> 5).
EOSSOCKETTYPE SharedMemoryKindOf(EOSSOCKETTYPE a_esockettype) { return (EOSSOCKETTYPE)((uint32_t)a_esockettype - 3); }

}  // namespace

// ---- Private state -------------------------------------------------------------

COsSocketImpl::COsSocketImpl() {
  // The zeroed record already means kind 0, empty names and no cancel pending. Below, only those
  // fields are set for which zero would be the wrong start. When the allocation fails m_p stays
  // null, and the COsSocket constructor drops the object after asking IsValid.
  m_p = (OsSocketRecord*)calloc(1, sizeof(OsSocketRecord));
  if (!m_p) {
    OSLOGSOCK(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_p->iRetry = 8;
  m_p->iRingRetries = 500;
  m_p->iSleepTime = 100;
  m_p->iRingPause = 10;
  m_p->iRingSize = 0x20000;
  // 0 is a valid descriptor, so "none" has to be -1. Left at zero, the first Close would close the
  // process's standard input.
  m_p->iListen = -1;
  m_p->iConnected = -1;
  for (int i = 0; i < OSSOCKET_SLOTS; i++) m_p->aimq[i] = -1;
  m_p->aiMqChild[0] = m_p->aiMqChild[1] = -1;
  m_p->iPeerPidFd = -1;
}

// Frees the record, the pending queue bytes and the pid descriptor only. Sockets, rings and queues
// are given back by Close, which has to run first, as the COsSocket destructor does.
COsSocketImpl::~COsSocketImpl() {
  if (!m_p) return;
  if (m_p->iPeerPidFd >= 0) close(m_p->iPeerPidFd);
  free(m_p->pchMqPending);
  free(m_p);
  m_p = nullptr;
}

// ---- Endpoint names ------------------------------------------------------------------

namespace {

// Makes the folder of the endpoints' files (and its missing parents) where
// every user's process may add its own: sticky, open to all.
void MakeEndpointFolder(const char* a_szFolder) {
  // The folder is opened only to have it made, and the descriptor is closed at once. A failure is
  // not reported from here.
  const int iDir = OsLogFolderOpenDir(a_szFolder, OS_FSDIR_MAKE, 01777);
  if (iDir >= 0) close(iDir);
}

}  // namespace

// Fills the slots of aszFilename, which are indexed by kind number: 3 and 4 for the rings, 6 and 7
// for the queues, the lower one of each being the end this side reads. A one-way kind sets its own
// slot, a pair sets both. a_blCreator matters only for a pair with a given address, where the
// client has to take the two names the other way round.
void COsSocketImpl::FormNames(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype,
                              const char* a_szSocketName, bool a_blCreator) {
  const bool blShm = IsSharedMemoryKind(a_esockettype);
  const char* szExt = blShm ? ".socket" : ".messagequeue";
  char szFolder[OSSOCKET_NAME] = "";  // (a log folder too long to copy leaves it empty)
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "";
  COsString::SStrCpy(szFolder, sizeof(szFolder), szLog ? szLog : "");
  COsFile::PathAppend(szFolder, sizeof(szFolder), blShm ? "socket" : "messagequeue");
  char szTime[32] = "";
  OsTimeRecord ostimerecord;
  // Without a system time the name simply lacks that part; the random tag is what keeps names
  // apart.
  if (COsTime::GetSystemTime(&ostimerecord) == OS_STS_SUCCESS)
    COsTime::GetStringTime(&ostimerecord, szTime, (int)sizeof(szTime));
  const char* szName = a_szSocketName ? a_szSocketName : "";
  const unsigned long long u64Pid = (unsigned long long)getpid();

  // folder/<letter><time><name>_<random>_pid<pid><ext>; a name that does
  // not fit stays empty (cut, it would name another endpoint).
  auto generate = [&](char* a_szSlot, const char* a_szBase, char a_cLetter) {
    // Each call draws its own tag, so the two names of a pair differ in more than their letter.
    // With the socket name "scan" and pid 4321 a ring is called folder/r, the time, then
    // scan_0123456789abcdef_pid4321.socket. The letter must stay first in the last path element
    // because Connect takes the direction from it.
    char szTag[24];
    RandomTag(szTag, sizeof(szTag));
    if (COsString::SStrPrintf(a_szSlot, OSSOCKET_NAME, "%s/%c%s%s_%s_pid%llu%s", a_szBase, a_cLetter, szTime, szName,
                              szTag, u64Pid, szExt) < 0)
      a_szSlot[0] = 0;
  };

  const int iType = (int)a_esockettype;
  if (iType == 3 || iType == 4 || iType == 6 || iType == 7) {
    // The slot follows this side's own direction, while the letter in the name tells the
    // creator's. A client given ".../r1" connects as kind 4, so its slot 4 holds a name that
    // starts with "r".
    char* szSlot = m_p->aszFilename[iType];
    szSlot[0] = 0;
    // An address text ("@SHAREDMEMORY" of a client) names a kind, not a
    // folder: only the log's own folder is made, never one where the
    // program happens to run.
    const bool blGivenFolder = OsSocketGiven(a_szAddr) && a_szAddr[0] != '@';
    // A plain port is placed under this folder: address "/tmp" and port "r1" give "/tmp/r1".
    const char* szBase = blGivenFolder ? a_szAddr : szFolder;
    if (blShm && !blGivenFolder) MakeEndpointFolder(szBase);
    if (OsSocketGiven(a_szPort)) {
      // A full path (as GetAddress hands it out) is taken as it is.
      if (strchr(a_szPort, '/'))
        COsString::SStrCpy(szSlot, OSSOCKET_NAME, a_szPort);
      else if (COsString::SStrPrintf(szSlot, OSSOCKET_NAME, "%s/%s", szBase, a_szPort) < 0)
        szSlot[0] = 0;
    } else {
      // Only a creator gets here from Create and Connect, since Connect needs a port to find a
      // one-way kind at all. The letter can therefore be taken straight from the kind.
      generate(szSlot, szBase, (iType == 3 || iType == 6) ? 'r' : 'w');
    }
    return;
  }
  const int iRead = blShm ? 3 : 6;
  const int iWrite = blShm ? 4 : 7;
  // Both slots are emptied before the port is looked at, so a port without a semicolon leaves no
  // name of an earlier connection behind.
  m_p->aszFilename[iRead][0] = 0;
  m_p->aszFilename[iWrite][0] = 0;
  if (OsSocketGiven(a_szAddr)) {
    // The text is split by overwriting its semicolon, which needs a copy because the caller's port
    // is const.
    char szPort[1024];
    COsString::SStrCpy(szPort, sizeof(szPort), a_szPort ? a_szPort : "");
    char* szSemi = strchr(szPort, ';');
    if (!szSemi) {
      OSLOGSOCK(OS_LOG_ASSERT, "badly constructed name...<%s>", szPort);
      return;
    }
    *szSemi = 0;
    const char* szFirst = szPort;
    const char* szSecond = szSemi + 1;
    // The port lists the creator's read end first. From "A;B" the creator reads A and writes B,
    // while the client reads B and writes A. Without this crossing both sides would read the same
    // ring and write the other.
    COsString::SStrCpy(m_p->aszFilename[iRead], OSSOCKET_NAME, a_blCreator ? szFirst : szSecond);
    COsString::SStrCpy(m_p->aszFilename[iWrite], OSSOCKET_NAME, a_blCreator ? szSecond : szFirst);
    return;
  }
  if (blShm) MakeEndpointFolder(szFolder);
  generate(m_p->aszFilename[iRead], szFolder, 'r');
  generate(m_p->aszFilename[iWrite], szFolder, 'w');
}

// ---- Create and Connect ---------------------------------------------------------------

EOSSTS COsSocketImpl::Create(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype,
                             const char* a_szSocketName) {
  // Null is refused, but "0" is a proper value: it asks for a system-chosen TCP port or a
  // generated local name.
  if (!a_szPort) {
    OSLOGSOCK(OS_LOG_ERROR, "a_szPort is null...");
    return OS_STS_FAIL;
  }
  // A cancel left over from an earlier connection must not end the new one.
  __atomic_store_n(&m_p->u32SelectCancel, 0u, __ATOMIC_SEQ_CST);
  switch (a_esockettype) {
    case OS_SOCKETTYPE_TCP:
      // The kind is published before the slow work, and after the cancel flag was cleared.
      // CancelSelect ignores a socket of kind 0, so storing the kind last would lose a cancel that
      // comes while a new socket is being made.
      __atomic_store_n(&m_p->u32Type, (uint32_t)a_esockettype, __ATOMIC_RELEASE);
      return TcpCreate(a_szAddr, a_szPort);
    case OS_SOCKETTYPE_SHAREDMEMORY_READONLY:
    case OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY:
    case OS_SOCKETTYPE_SHAREDMEMORY: {
      __atomic_store_n(&m_p->u32Type, (uint32_t)a_esockettype, __ATOMIC_RELEASE);
      FormNames(a_szAddr, a_szPort, a_esockettype, a_szSocketName, true);
      EOSSTS eossts = OS_STS_SUCCESS;
      if (a_esockettype == OS_SOCKETTYPE_SHAREDMEMORY) {
        // The read ring comes first, and the write ring is tried only when that worked. The shared
        // failure branch below then covers one ring or none.
        eossts = CreateSharedMemory(OS_SOCKETTYPE_SHAREDMEMORY_READONLY, true);
        if (eossts == OS_STS_SUCCESS) eossts = CreateSharedMemory(OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY, true);
      } else {
        eossts = CreateSharedMemory(a_esockettype, true);
      }
      if (eossts != OS_STS_SUCCESS) {
        OSLOGSOCK(OS_LOG_ERROR, "CreateSharedMemory failed...");
        // Releases whatever part of a pair was already made, so the caller owes no Close after a
        // failed Create.
        Close(false);
        return OS_STS_FAIL;
      }
      return OS_STS_SUCCESS;
    }
    case OS_SOCKETTYPE_MESSAGEQUEUE_READONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE: {
      __atomic_store_n(&m_p->u32Type, (uint32_t)a_esockettype, __ATOMIC_RELEASE);
      if (MqCreate(a_szAddr, a_szPort, a_esockettype, a_szSocketName) == OS_STS_SUCCESS) return OS_STS_SUCCESS;
      // errno has to be saved before anything else runs, because logging or any other library call
      // may change it.
      const int iErrno = errno;
      // Only exhausted queues lead to the fallback; every other failure is answered as it is.
      if (!OsSocketQueuesExhausted(iErrno)) return OS_STS_FAIL;
      // Any local user can fill the system's queue table: the link still
      // comes up, over rings (every peer takes the kind from the address).
      const EOSSOCKETTYPE esockettypeRings = SharedMemoryKindOf(a_esockettype);
      OSLOGSOCK(OS_LOG_ERROR, "no message queue can be made (errno %d: the queue table or this user's queue limit is "
                "full), the link %s goes over shared-memory rings instead...%d",
                iErrno, a_szSocketName ? a_szSocketName : "", (int)esockettypeRings);
      // This goes one level deep only, as kinds 3 to 5 take the case above. Kind 8 becomes 5 and
      // is stored as such, so GetAddress then says "@SHAREDMEMORY" and the client follows without
      // being told of the change.
      return Create(a_szAddr, a_szPort, esockettypeRings, a_szSocketName);
    }
    default:
      OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)a_esockettype);
      return OS_STS_FAIL;
  }
}

EOSSTS COsSocketImpl::Connect(const char* a_szAddr, const char* a_szPort, const char* a_szSocketName,
                              uint64_t a_u64Pid, bool a_blKeep, int a_iRetry, bool a_blLogFailure, bool a_blIgnored,
                              EOSSOCKETTLS a_esockettls) {
  (void)a_blIgnored;
  OSLOGSOCK(OS_LOG_DEBUG, "sock>>> <%s> <%s> <%s> %llu %d %d %d", a_szSocketName ? a_szSocketName : "",
            a_szAddr ? a_szAddr : "", a_szPort ? a_szPort : "", (unsigned long long)a_u64Pid, (int)a_blKeep,
            a_iRetry, (int)a_esockettls);
  m_p->blKeep = a_blKeep;
  __atomic_store_n(&m_p->u32SelectCancel, 0u, __ATOMIC_SEQ_CST);
  // The comparison is exact and case-sensitive. Any other address, a null one included, is taken
  // as TCP.
  const bool blShm = a_szAddr && strcmp(a_szAddr, "@SHAREDMEMORY") == 0;
  const bool blMq = a_szAddr && strcmp(a_szAddr, "@MESSAGEQUEUE") == 0;
  if (!blShm && !blMq) {
    if (!a_szPort) {
      OSLOGSOCK(OS_LOG_ERROR, "a_szPort is null...");
      return OS_STS_FAIL;
    }
    __atomic_store_n(&m_p->u32Type, (uint32_t)OS_SOCKETTYPE_TCP, __ATOMIC_RELEASE);
    return TcpConnect(a_szAddr, a_szPort, a_blLogFailure);
  }
  EOSSOCKETTYPE esockettype = OS_SOCKETTYPE_NONE;
  // This test has to come before the search for a letter: "fd:5,6" has no semicolon and starts
  // with neither "r" nor "w", so further down it would be refused as a bad port.
  if (blMq && a_szPort && strncmp(a_szPort, OSSOCKET_MQFDPREFIX, strlen(OSSOCKET_MQFDPREFIX)) == 0) {
    __atomic_store_n(&m_p->u32Type, (uint32_t)OS_SOCKETTYPE_MESSAGEQUEUE, __ATOMIC_RELEASE);
    return MqAdopt(a_szPort, a_u64Pid);
  }
  // A semicolon means two names and therefore a pair. The letters are then not looked at, since
  // FormNames goes by position.
  if (a_szPort && strchr(a_szPort, ';')) {
    esockettype = blShm ? OS_SOCKETTYPE_SHAREDMEMORY : OS_SOCKETTYPE_MESSAGEQUEUE;
  } else {
    // The creator reads an "r" endpoint, so this side writes it.
    const char cFirst = OsSocketLastElement(a_szPort)[0];
    if (cFirst == 'r')
      esockettype = blShm ? OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY : OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY;
    else if (cFirst == 'w')
      esockettype = blShm ? OS_SOCKETTYPE_SHAREDMEMORY_READONLY : OS_SOCKETTYPE_MESSAGEQUEUE_READONLY;
  }
  // Reached by a null port, an empty one, or one whose last element starts with another letter,
  // such as "x1".
  if (esockettype == OS_SOCKETTYPE_NONE) {
    OSLOGSOCK(OS_LOG_ERROR, "bad port...<%s>", a_szPort ? a_szPort : "");
    Close(false);
    return OS_STS_FAIL;
  }
  __atomic_store_n(&m_p->u32Type, (uint32_t)esockettype, __ATOMIC_RELEASE);
  if (blMq) return MqConnect(a_szAddr, a_szPort, a_szSocketName);

  // With a_blCreator false a pair's names are crossed, so the ring joined for reading below is the
  // one the creator writes.
  FormNames(a_szAddr, a_szPort, esockettype, a_szSocketName, false);
  EOSSTS eossts;
  if (esockettype == OS_SOCKETTYPE_SHAREDMEMORY) {
    // A pair joins the creator's write ring first and its read ring last. Accept relies on this
    // order when it waits on the read ring alone.
    eossts = CreateSharedMemory(OS_SOCKETTYPE_SHAREDMEMORY_READONLY, false);
    if (eossts == OS_STS_SUCCESS) eossts = CreateSharedMemory(OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY, false);
  } else {
    eossts = CreateSharedMemory(esockettype, false);
  }
  // The joining side's waits end only on their own event: without the watch
  // a one-way ring would wait for a creator that died for ever. A help for
  // later transfers, not a condition of the link.
  if (eossts == OS_STS_SUCCESS && a_u64Pid) SharedMemoryWatch(a_u64Pid);
  if (eossts != OS_STS_SUCCESS) Close(false);
  return eossts;
}

// ---- Listen, Accept, Read, Write ---------------------------------------------------------

EOSSTS COsSocketImpl::ConfirmClient(unsigned int a_u32Milliseconds, COsThread* a_posthread) {
  // Only the queue kinds need this second step, because their Accept answers success without
  // having seen any client.
  switch (m_p->u32Type) {
    case OS_SOCKETTYPE_MESSAGEQUEUE_READONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE:
      break;
    default:
      return OS_STS_SUCCESS;
  }
  // A child that has ended is checked too (its pid reads 0 then): it
  // cannot hold the queues, so whoever opened them is refused.
  uint64_t u64Child = 0;
  // Without a thread, or with one that started no program, there is nobody to compare the client
  // with, so it is taken as it is.
  if (!a_posthread || a_posthread->SpawnState(&u64Child) == OS_SPAWNSTATE_NONE) return OS_STS_SUCCESS;
  return MqConfirmClient(a_u32Milliseconds, a_posthread, u64Child);
}

EOSSTS COsSocketImpl::Accept(unsigned int a_u32Milliseconds, COsThread* a_posthread, COsSync* a_possync) {
  (void)a_possync;
  switch (m_p->u32Type) {
    case OS_SOCKETTYPE_TCP: {
      // A thread that started a child takes only that child's connection; a
      // child that has already ended ends the accept at once instead of
      // letting it wait out its time for nobody.
      uint64_t u64Child = 0;
      // u64Child stays 0 when no thread was passed, and TcpAccept is then not bound to a certain
      // child.
      if (a_posthread && a_posthread->SpawnState(&u64Child) == OS_SPAWNSTATE_ENDED) {
        OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: the started program ended before it connected...");
        return OS_STS_GONE;
      }
      return TcpAccept(a_u32Milliseconds, u64Child);
    }
    case OS_SOCKETTYPE_SHAREDMEMORY_READONLY:
    case OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY:
      return Accept((EOSSOCKETTYPE)m_p->u32Type, a_u32Milliseconds, a_posthread);
    case OS_SOCKETTYPE_SHAREDMEMORY:
      // For a pair one wait is enough: the client reaches this ring last, after it has joined the
      // creator's write ring.
      return Accept(OS_SOCKETTYPE_SHAREDMEMORY_READONLY, a_u32Milliseconds, a_posthread);
    case OS_SOCKETTYPE_MESSAGEQUEUE_READONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE:
      // Queues can be used as soon as they exist, so there is nothing to wait for here. Who opened
      // them is settled by ConfirmClient.
      return OS_STS_SUCCESS;
    default:
      OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)m_p->u32Type);
      return OS_STS_FAIL;
  }
}

EOSSTS COsSocketImpl::Read(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                           unsigned int a_u32Milliseconds, unsigned int a_u32Trace, bool a_blQuiet) {
  // The count is cleared before the dispatch, so a refused kind also reports 0 bytes. The
  // write-only kinds 4 and 7 have no case here and end in the default.
  if (a_psizetRead) *a_psizetRead = 0;
  switch (m_p->u32Type) {
    case OS_SOCKETTYPE_TCP:
      return TcpRead(a_pvBuffer, a_sizetBuffer, a_psizetRead, a_u32Milliseconds, a_u32Trace, a_blQuiet);
    case OS_SOCKETTYPE_SHAREDMEMORY_READONLY:
    case OS_SOCKETTYPE_SHAREDMEMORY:
      return SharedMemoryRead(a_pvBuffer, a_sizetBuffer, a_psizetRead, a_u32Milliseconds);
    case OS_SOCKETTYPE_MESSAGEQUEUE_READONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE:
      return MqRead(a_pvBuffer, a_sizetBuffer, a_psizetRead, a_u32Milliseconds);
    default:
      OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)m_p->u32Type);
      return OS_STS_FAIL;
  }
}

EOSSTS COsSocketImpl::ReadString(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                                 unsigned int a_u32Milliseconds) {
  const uint32_t u32Type = m_p->u32Type;
  // Kind 7 passes this test, but Read refuses it. The plain 2 is the reserved number that has no
  // name in the enum.
  if (u32Type == OS_SOCKETTYPE_NONE || u32Type == 2 || u32Type == OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY ||
      u32Type >= OS_SOCKETTYPE_LAST) {
    OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)u32Type);
    return OS_STS_FAIL;
  }
  if (u32Type == OS_SOCKETTYPE_TCP && m_p->iConnected < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> readstring: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (a_psizetRead) *a_psizetRead = 0;
  // A size of 1 would leave room for the terminator but for no byte of text, so 2 is the least
  // that can work.
  if (!a_szBuffer || a_sizetBuffer < 2) return OS_STS_BADARG;
  // The whole buffer is cleared, so the text ends properly whatever count arrives. With 16 bytes
  // at most 15 are read and the last one stays 0.
  memset(a_szBuffer, 0, a_sizetBuffer);
  // One byte stays for the terminator: the caller gets a text.
  EOSSTS eossts = Read(a_szBuffer, a_sizetBuffer - 1, a_psizetRead, a_u32Milliseconds, 0, false);
  // Only local kinds report the separate read time-out; a TCP caller has to test for
  // OS_STS_TIMEOUT.
  if (eossts == OS_STS_TIMEOUT && u32Type != OS_SOCKETTYPE_TCP) return OS_STS_READTIMEOUT;
  return eossts;
}

EOSSTS COsSocketImpl::Write(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                            unsigned int a_u32Milliseconds, bool a_blLogFailure) {
  if (a_psizetWritten) *a_psizetWritten = 0;
  switch (m_p->u32Type) {
    case OS_SOCKETTYPE_TCP:
      return TcpWrite(a_pvBytes, a_sizetBytes, a_psizetWritten, a_u32Milliseconds, a_blLogFailure);
    case OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY:
    case OS_SOCKETTYPE_SHAREDMEMORY:
      // The caller's time-out is not passed on: a ring write gets -1 and waits for room without
      // limit. CancelSelect or the watched peer's end is what stops it.
      return SharedMemoryWrite(a_pvBytes, a_sizetBytes, a_psizetWritten, -1);
    case OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE:
      return MqWrite(a_pvBytes, a_sizetBytes, a_psizetWritten, a_u32Milliseconds);
    default:
      // Unlike Read, this refusal stays silent when the caller asked for no failure log.
      if (a_blLogFailure) OSLOGSOCK(OS_LOG_ASSERT, "Unsuppported...%d", (int)m_p->u32Type);
      return OS_STS_FAIL;
  }
}

// ---- Addresses ----------------------------------------------------------------------------

EOSSTS COsSocketImpl::GetAddress(char* a_szAddr, size_t a_sizetAddr, char* a_szPort, size_t a_sizetPort) {
  const uint32_t u32Type = m_p->u32Type;
  char szPort[1024] = "";
  const char* szAddr = "";
  if (u32Type == OS_SOCKETTYPE_TCP) {
    szAddr = m_p->szAddress;
    COsString::SStrPrintf(szPort, sizeof(szPort), "%u", (unsigned)m_p->u16Port);
  } else if (IsSharedMemoryKind(u32Type) || IsMessageQueueKind(u32Type)) {
    szAddr = IsSharedMemoryKind(u32Type) ? "@SHAREDMEMORY" : "@MESSAGEQUEUE";
    if (u32Type == OS_SOCKETTYPE_SHAREDMEMORY || u32Type == OS_SOCKETTYPE_MESSAGEQUEUE) {
      const int iRead = u32Type == OS_SOCKETTYPE_SHAREDMEMORY ? 3 : 6;
      // The names go out as this side holds them, read end first, and the receiver's FormNames
      // does the crossing. Slots "/l/r1" and "/l/w1" give "/l/r1;/l/w1", from which the client
      // reads w1 and writes r1.
      COsString::SStrPrintf(szPort, sizeof(szPort), "%s;%s", m_p->aszFilename[iRead], m_p->aszFilename[iRead + 1]);
    } else {
      // For a one-way kind the kind number is itself the slot index.
      COsString::SStrCpy(szPort, sizeof(szPort), m_p->aszFilename[u32Type]);
    }
  } else {
    OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)u32Type);
    return OS_STS_FAIL;
  }
  if (a_szAddr) COsString::SStrCpy(a_szAddr, a_sizetAddr, szAddr);
  if (a_szPort) COsString::SStrCpy(a_szPort, a_sizetPort, szPort);
  return OS_STS_SUCCESS;
}

// ---- Close and cancel -----------------------------------------------------------------------

void COsSocketImpl::Close(bool a_blGraceful, unsigned int a_u32PeerWaitMs) {
  // TCP goes first because a graceful end still needs the connected descriptor, which is closed
  // further down. The kind is not reset, so GetAddress keeps working after a Close.
  if (m_p->u32Type == OS_SOCKETTYPE_TCP) TcpClose(a_blGraceful, a_u32PeerWaitMs);
  SharedMemoryClose();
  if (m_p->iListen >= 0) close(m_p->iListen);
  // Back to -1 at once: a second Close would otherwise close a number that the process may have
  // given to another file since.
  m_p->iListen = -1;
  if (m_p->iConnected >= 0) close(m_p->iConnected);
  m_p->iConnected = -1;
  MqClose();
  HttpClose();
}

void COsSocketImpl::CancelSelect() {
  // Another thread may cancel while the owner creates the socket.
  const uint32_t u32Type = __atomic_load_n(&m_p->u32Type, __ATOMIC_ACQUIRE);
  // A socket that was never created or connected has no wait to end, and no flag is left behind on
  // it.
  if (u32Type == OS_SOCKETTYPE_NONE) return;
  // The flag is set before any ring is woken, so a wait that wakes up finds it and does not go
  // back to sleep.
  __atomic_store_n(&m_p->u32SelectCancel, 1u, __ATOMIC_SEQ_CST);
  switch (u32Type) {
    // TCP gets no wake-up call of its own; the flag is all that is set for it.
    case OS_SOCKETTYPE_TCP:
      break;
    case OS_SOCKETTYPE_SHAREDMEMORY_READONLY:
    case OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY:
      SharedMemoryCancel((int)u32Type);
      break;
    case OS_SOCKETTYPE_SHAREDMEMORY:
      // A reading and a writing thread may be waiting at the same time, each on its own ring, so
      // both are woken.
      SharedMemoryCancel(3);
      SharedMemoryCancel(4);
      break;
    case OS_SOCKETTYPE_MESSAGEQUEUE_READONLY:
    case OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY:
      // The array is indexed by kind number, 6 for the reading and 7 for the writing queue, which
      // is why a pair sets both below.
      __atomic_store_n(&m_p->ablMqCancel[u32Type], (uint8_t)1, __ATOMIC_SEQ_CST);
      break;
    case OS_SOCKETTYPE_MESSAGEQUEUE:
      __atomic_store_n(&m_p->ablMqCancel[6], (uint8_t)1, __ATOMIC_SEQ_CST);
      __atomic_store_n(&m_p->ablMqCancel[7], (uint8_t)1, __ATOMIC_SEQ_CST);
      break;
    default:
      OSLOGSOCK(OS_LOG_ASSERT, "Unsupported...%d", (int)u32Type);
      break;
  }
}

void COsSocketImpl::MonitorChildProcess(uint64_t a_u64Pid) {
  // Only a plausible child id is watched: waitpid on 0 or -1 would reap any child.
  if (a_u64Pid == 0 || a_u64Pid > 0x7FFFFFFF) return;
  // The range test above makes this cast lossless.
  m_p->u32PeerPid = (uint32_t)a_u64Pid;
  m_p->blWatchChild = true;
  // Handed to the library: the watch may reap it.
  OsSpawnedAdd((pid_t)a_u64Pid);
  // The end of an earlier child must not be taken for the end of this one.
  m_p->blPeerGone = false;
}

// ---- COsSocket -------------------------------------------------------------------------------


COsSocket::COsSocket() : m_possocketimpl(nullptr) {
  // A state object without its record is thrown away again, so the members need to test only this
  // pointer, which OSSOCKET_IMPL does before each forwarded call.
  m_possocketimpl = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsSocketImpl);
  if (m_possocketimpl && !m_possocketimpl->IsValid()) {
    delete m_possocketimpl;
    m_possocketimpl = nullptr;
  }
}

COsSocket::~COsSocket() {
  if (!m_possocketimpl) return;
  OSLOGSOCK(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_possocketimpl);
  // The closing mark comes before Close, so that work still running on this socket can see that it
  // is ending. Close in turn comes before delete, as the private destructor closes no socket, ring
  // or queue.
  m_possocketimpl->SetClosing();
  m_possocketimpl->Close(false);
  delete m_possocketimpl;
  m_possocketimpl = nullptr;
}

EOSSTS COsSocket::Create(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype,
                         const char* a_szSocketName) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->Create(a_szAddr, a_szPort, a_esockettype, a_szSocketName);
}

EOSSTS COsSocket::Connect(const char* a_szAddr, const char* a_szPort, const char* a_szSocketName, uint64_t a_u64Pid,
                          bool a_blKeep, int a_iRetry, bool a_blLogFailure, bool a_blIgnored,
                          EOSSOCKETTLS a_esockettls) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->Connect(a_szAddr, a_szPort, a_szSocketName, a_u64Pid, a_blKeep, a_iRetry, a_blLogFailure,
                                  a_blIgnored, a_esockettls);
}

EOSSTS COsSocket::Listen(int a_iBacklog) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->Listen(a_iBacklog);
}

EOSSTS COsSocket::Accept(unsigned int a_u32Milliseconds, COsThread* a_posthread, COsSync* a_possync) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->Accept(a_u32Milliseconds, a_posthread, a_possync);
}

EOSSTS COsSocket::ConfirmClient(unsigned int a_u32Milliseconds, COsThread* a_posthread) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->ConfirmClient(a_u32Milliseconds, a_posthread);
}

EOSSTS COsSocket::HandOverQueues(int a_aiFd[2], char* a_szPort, size_t a_sizetPort) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->HandOverQueues(a_aiFd, a_szPort, a_sizetPort);
}

EOSSTS COsSocket::AcceptInto(COsSocket* a_possocketAccepted, unsigned int a_u32Milliseconds) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  // A missing target and a target without private state both arrive as the same null, so the
  // private side has one case to check.
  return m_possocketimpl->AcceptInto(a_possocketAccepted ? a_possocketAccepted->m_possocketimpl : nullptr,
                                     a_u32Milliseconds);
}

EOSSTS COsSocket::Read(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds,
                       unsigned int a_u32Trace, COsThread* a_posthread, COsSync* a_possync, bool a_blQuiet) {
  (void)a_posthread;
  (void)a_possync;
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->Read(a_pvBuffer, a_sizetBuffer, a_psizetRead, a_u32Milliseconds, a_u32Trace, a_blQuiet);
}

EOSSTS COsSocket::ReadString(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                             unsigned int a_u32Milliseconds, unsigned int a_u32Unused) {
  (void)a_u32Unused;
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->ReadString(a_szBuffer, a_sizetBuffer, a_psizetRead, a_u32Milliseconds);
}

EOSSTS COsSocket::Write(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                        unsigned int a_u32Milliseconds, unsigned int a_u32Unused, bool a_blLogFailure) {
  (void)a_u32Unused;
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->Write(a_pvBytes, a_sizetBytes, a_psizetWritten, a_u32Milliseconds, a_blLogFailure);
}

EOSSTS COsSocket::WriteString(const char* a_szText, size_t* a_psizetWritten, bool a_blLogFailure) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  const char* szText = a_szText ? a_szText : "";
  // Null is sent as an empty text, and the terminator is not counted. The time-out of 0 does not
  // mean "at once": TCP then waits without limit, and queues keep their minimum of 10 s.
  return m_possocketimpl->Write(szText, strlen(szText), a_psizetWritten, 0, a_blLogFailure);
}

EOSSTS COsSocket::SetBufferSizes(uint64_t a_u64Send, uint64_t a_u64Receive) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->SetBufferSizes(a_u64Send, a_u64Receive);
}

EOSSTS COsSocket::GetBufferSizes(uint64_t* a_pu64Send, uint64_t* a_pu64Receive) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->GetBufferSizes(a_pu64Send, a_pu64Receive);
}

EOSSTS COsSocket::GetAddress(char* a_szAddr, size_t a_sizetAddr, char* a_szPort, size_t a_sizetPort) {
  OSSOCKET_IMPL(OS_STS_FAIL);
  return m_possocketimpl->GetAddress(a_szAddr, a_sizetAddr, a_szPort, a_sizetPort);
}

void COsSocket::Close(bool a_blGraceful) {
  OSSOCKET_IMPL();
  m_possocketimpl->Close(a_blGraceful);
}

void COsSocket::CloseAfterPeer(unsigned int a_u32Milliseconds) {
  OSSOCKET_IMPL();
  // The same path as a graceful Close, but with the caller's waiting time. The time has an effect
  // for TCP only, since Close hands it to nothing else.
  m_possocketimpl->Close(true, a_u32Milliseconds);
}

void COsSocket::CancelSelect() {
  OSSOCKET_IMPL();
  m_possocketimpl->CancelSelect();
}

void COsSocket::MonitorChildProcess(uint64_t a_u64Pid) {
  OSSOCKET_IMPL();
  m_possocketimpl->MonitorChildProcess(a_u64Pid);
}

void COsSocket::SetRetry(int a_iRetry) {
  OSSOCKET_IMPL();
  m_possocketimpl->SetRetry(a_iRetry);
}

int COsSocket::GetRetry() {
  // Without private state the answer is 1, a usable count, and not a status code.
  OSSOCKET_IMPL(1);
  return m_possocketimpl->GetRetry();
}

void COsSocket::SetSleepTime(int a_iSleepTime) {
  OSSOCKET_IMPL();
  m_possocketimpl->SetSleepTime(a_iSleepTime);
}

int COsSocket::GetSleepTime() {
  OSSOCKET_IMPL(1);
  return m_possocketimpl->GetSleepTime();
}

bool COsSocket::IsSecure() {
  OSSOCKET_IMPL(false);
  // The answer is the same with and without private state; the macro above only adds the log line.
  return false;
}

EOSSOCKETTYPE COsSocket::GetPreferredSocketType() {
  // Before the configuration is loaded the default kind applies, as it does for a missing key.
  if (!g_poscfg) return OS_SOCKETTYPE_MESSAGEQUEUE;
  const char* szValue = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUISOCKETS);
  // Base 0 also takes hexadecimal and octal, so "0x1" means 1. A null or empty value reads as 0
  // and ends at the queue default.
  const long lValue = strtol(szValue ? szValue : "", COsCfg::GetThrowAwayPointer(), 0);
  if (lValue == 1) return OS_SOCKETTYPE_TCP;
  // Even the one-way values 3 and 4 give the pair, because the preferred kind has to carry both
  // directions. "4" gives kind 5, while "7" falls through to kind 8.
  if (lValue >= 3 && lValue <= 5) return OS_SOCKETTYPE_SHAREDMEMORY;
  return OS_SOCKETTYPE_MESSAGEQUEUE;
}

// ---- Services hooks ----------------------------------------------------------------------------

void OsSocketOsServicesStart() {}

void OsSocketCleanupStatic() {}

bool OsSocketInitializeStatic() { return true; }
