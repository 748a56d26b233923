// os_cossocket_mq.cpp: the POSIX message-queue transport of COsSocket.
#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "os_coscfg.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_fs.h"
#include "os_osspawned.h"
#include "os_cossocket_impl.h"

namespace {

// Gives a queue's descriptor back. On Linux a queue descriptor is a file
// descriptor and mq_close is close; close itself is called so that
// ThreadSanitizer, which watches close but not mq_open or mq_close, sees
// the number freed: otherwise the next holder of the number, say a folder
// another thread opens and closes, read as racing with the queue's last
// use on this one (the check of its owner).
void CloseQueue(mqd_t a_mqd) { close((int)a_mqd); }

// The largest message a queue of ours may announce; anything above is not
// a queue this transport made.
constexpr long MQ_MSGSIZE_MAX = 65536;
// Every wait of a queue transfer lasts at least this long.
constexpr unsigned int MQ_MIN_TIMEOUT = 10000;

// The tests' seam (tests/support/os_cossocket_seam.h): an errno every
// queue creation fails with, 0 for none.
int s_iTestCreateErrno = 0;

// Creates the queue a_szName exclusively (mq_open with O_CREAT | O_EXCL).
mqd_t CreateQueue(const char* a_szName, int a_iFlags, mode_t a_mode, struct mq_attr* a_pmqattr) {
  const int iTestErrno = __atomic_load_n(&s_iTestCreateErrno, __ATOMIC_ACQUIRE);
  if (iTestErrno) {
    errno = iTestErrno;
    return (mqd_t)-1;
  }
  return mq_open(a_szName, a_iFlags | O_CREAT | O_EXCL, a_mode, a_pmqattr);
}

// "/" and the last path element of the slot.
void QueueName(const char* a_szSlot, char* a_szName, size_t a_sizetName) {
  COsString::SStrPrintf(a_szName, a_sizetName, "/%s", OsSocketLastElement(a_szSlot));
}

// Absolute CLOCK_REALTIME deadline a_i64Ms ahead.
void MqDeadline(struct timespec* a_ptimespec, int64_t a_i64Ms) {
  clock_gettime(CLOCK_REALTIME, a_ptimespec);
  a_ptimespec->tv_sec += (time_t)(a_i64Ms / 1000);
  a_ptimespec->tv_nsec += (long)(a_i64Ms % 1000) * 1000000L;
  if (a_ptimespec->tv_nsec >= 1000000000L) {
    a_ptimespec->tv_sec++;
    a_ptimespec->tv_nsec -= 1000000000L;
  }
}

// The queue's message size, 0 when it cannot be read or is out of bounds.
long MessageSize(int a_iMq, long* a_plCurMsgs) {
  struct mq_attr mqattr;
  if (mq_getattr((mqd_t)a_iMq, &mqattr) != 0) return 0;
  if (mqattr.mq_msgsize <= 0 || mqattr.mq_msgsize > MQ_MSGSIZE_MAX) return 0;
  if (a_plCurMsgs) *a_plCurMsgs = mqattr.mq_curmsgs;
  return mqattr.mq_msgsize;
}

// Whether the queue open at a_iFd is this user's and owner-only: a queue of
// another user's, or one others may open, is never joined or removed.
bool IsOwnQueue(int a_iFd) {
  struct stat st;
  return fstat(a_iFd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// True when a_szName still names the queue open at a_iFd: a name removed
// since may name another user's queue now.
bool NamesQueue(const char* a_szName, int a_iFd) {
  const mqd_t mqd = mq_open(a_szName, O_RDONLY | O_NONBLOCK);
  if (mqd == (mqd_t)-1) return false;
  struct stat stHeld, stNamed;
  const bool blSame = fstat(a_iFd, &stHeld) == 0 && fstat((int)mqd, &stNamed) == 0 &&
                      stHeld.st_dev == stNamed.st_dev && stHeld.st_ino == stNamed.st_ino;
  CloseQueue(mqd);
  return blSame;
}

// The two queues of a socket: the slot (read 6, write 7), how this side
// opens it, and the message when one of a pair fails.
struct MqQueue {
  int iSlot;
  int iFlags;
  const char* szPairMessage;
};
// The most entries looked at in /proc or in one process's descriptors (the
// most processes a system can have).
constexpr size_t kMqMaxEntries = 1u << 22;

const MqQueue s_aqueue[2] = {{6, O_RDONLY, "mq_open read failed..."}, {7, O_WRONLY, "mq_open write failed..."}};

// Which of the files a_ast names (same device and inode) the process holds
// a descriptor of: bit i for a_ast[i]. Only a process of this user is
// looked into (its folder passes the chain of trust).
unsigned ProcessHeldFiles(unsigned long a_ulPid, const struct stat* a_ast, int a_iFiles) {
  char szDir[64];
  snprintf(szDir, sizeof(szDir), "/proc/%lu/fd", a_ulPid);
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, szDir, 0, 0);
  if (iDir < 0) return 0;
  std::vector<OsFsEntry> vecFd;
  OsFsListAt(iDir, kMqMaxEntries, &vecFd);
  unsigned uHeld = 0;
  for (const OsFsEntry& entry : vecFd) {
    struct stat st;
    if (entry.strName[0] == '.' || OsFsStatFollowAt(iDir, entry.strName.c_str(), &st) != 0) continue;
    for (int i = 0; i < a_iFiles; i++)
      if (st.st_dev == a_ast[i].st_dev && st.st_ino == a_ast[i].st_ino) uHeld |= 1u << i;
  }
  close(iDir);
  return uHeld;
}

// Who holds the queues besides this process: *a_piChildHeld counts the
// queues a_u64Child holds; true when any other process holds one. Only
// processes whose descriptors this user may read are seen: the queues are
// owner-only, so no other user's process can have opened them.
bool ForeignHolder(const struct stat* a_ast, int a_iQueues, uint64_t a_u64Child, int* a_piChildHeld) {
  *a_piChildHeld = 0;
  const int iProc = OsFsOpenDir(OS_FSBASE_CALLER, "/proc", 0, 0);
  if (iProc < 0) return true;  // nothing can be told: refused
  std::vector<OsFsEntry> vecPid;
  const int iListed = OsFsListAt(iProc, kMqMaxEntries, &vecPid);
  close(iProc);
  if (iListed < 0) return true;  // not every process seen: refused
  bool blForeign = false;
  for (size_t u = 0; u < vecPid.size() && !blForeign; u++) {
    const char* szPid = vecPid[u].strName.c_str();
    if (szPid[0] < '1' || szPid[0] > '9' || strspn(szPid, "0123456789") != strlen(szPid)) continue;
    const unsigned long ulPid = strtoul(szPid, nullptr, 10);
    if (ulPid == (unsigned long)getpid()) continue;
    const unsigned uHeld = ProcessHeldFiles(ulPid, a_ast, a_iQueues);
    if (!uHeld) continue;
    if (ulPid == a_u64Child)
      *a_piChildHeld = __builtin_popcount(uHeld);
    else
      blForeign = true;
  }
  return blForeign;
}

// The longest pause between two looks for the client of a queue link.
constexpr unsigned int MQ_CONFIRM_POLL_MS = 2;
// The longest wait for the hello of a handed-over link between two looks
// at the started program.
constexpr int64_t MQ_HELLO_SLICE_MS = 50;

}  // namespace

void OsSocketSetTestQueueCreateError(int a_iErrno) {
  __atomic_store_n(&s_iTestCreateErrno, a_iErrno, __ATOMIC_RELEASE);
}

bool OsSocketQueuesExhausted(int a_iErrno) {
  // ENOSPC: the system's queue table (queues_max) is full; EMFILE: this
  // user's queue memory (RLIMIT_MSGQUEUE) or the process's descriptors;
  // ENFILE, ENOMEM: the system's files or memory.
  return a_iErrno == ENOSPC || a_iErrno == EMFILE || a_iErrno == ENFILE || a_iErrno == ENOMEM;
}

EOSSTS COsSocketImpl::MqConfirmClient(unsigned int a_u32Milliseconds, COsThread* a_posthread, uint64_t a_u64Child) {
  struct stat ast[2];
  char aszName[2][OSSOCKET_NAME + 2];
  int iQueues = 0;
  for (const auto& queue : s_aqueue) {
    if (m_p->aimq[queue.iSlot] < 0) continue;
    QueueName(m_p->aszFilename[queue.iSlot], aszName[iQueues], sizeof(aszName[iQueues]));
    if (fstat(m_p->aimq[queue.iSlot], &ast[iQueues]) != 0) return OS_STS_FAIL;
    iQueues++;
  }
  if (!iQueues) return OS_STS_BADARG;
  // Queues handed over by descriptor have no names left: the child holds
  // them since its start (this side's copies of its ends go now), and its
  // connect says so with an empty message.
  if (m_p->blMqHandedOver) {
    MqCloseChildEnds();
    const EOSSTS eossts = MqAwaitHello(a_u32Milliseconds, a_posthread);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  // The client's connect takes the names away once it holds the queues.
  const int64_t i64Deadline = OsSocketNowMs() + a_u32Milliseconds;
  while (!m_p->blMqHandedOver) {
    int iNamed = 0;
    for (int i = 0; i < iQueues; i++) {
      const mqd_t mqd = mq_open(aszName[i], O_RDONLY | O_NONBLOCK);
      if (mqd != (mqd_t)-1) {
        CloseQueue(mqd);
        iNamed++;
      }
    }
    if (!iNamed) break;
    if (a_posthread->SpawnState(nullptr) != OS_SPAWNSTATE_RUNNING) {
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: the started program ended before it connected...");
      return OS_STS_GONE;
    }
    if (OsSocketNowMs() >= i64Deadline) return OS_STS_TIMEOUT;
    usleep(MQ_CONFIRM_POLL_MS * 1000);
  }
  int iChildHeld = 0;
  if (ForeignHolder(ast, iQueues, a_u64Child, &iChildHeld) || iChildHeld != iQueues) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: queues held by a process that is not the started program...%d of %d",
              iChildHeld, iQueues);
    Close(false);
    return OS_STS_ACCESSDENIED;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::MqAwaitHello(unsigned int a_u32Milliseconds, COsThread* a_posthread) {
  const long lMsgSize = MessageSize(m_p->aimq[6], nullptr);
  char* pchMessage = lMsgSize ? (char*)malloc((size_t)lMsgSize) : nullptr;
  if (!pchMessage) return OS_STS_FAIL;
  const int64_t i64Deadline = OsSocketNowMs() + a_u32Milliseconds;
  EOSSTS eossts = OS_STS_TIMEOUT;
  for (;;) {
    struct timespec timespec;
    MqDeadline(&timespec, MQ_HELLO_SLICE_MS);
    unsigned int uPriority = 0;
    const ssize_t sRc = mq_timedreceive((mqd_t)m_p->aimq[6], pchMessage, (size_t)lMsgSize, &uPriority, &timespec);
    if (sRc == 0) {
      eossts = OS_STS_SUCCESS;
      break;
    }
    if (sRc > 0 || (errno != ETIMEDOUT && errno != EINTR)) {
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: no hello from the started program...%d", (int)sRc);
      eossts = OS_STS_FAIL;
      break;
    }
    if (a_posthread->SpawnState(nullptr) != OS_SPAWNSTATE_RUNNING) {
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> accept: the started program ended before it connected...");
      eossts = OS_STS_GONE;
      break;
    }
    if (OsSocketNowMs() >= i64Deadline) break;
  }
  free(pchMessage);
  return eossts;
}

EOSSTS COsSocketImpl::HandOverQueues(int a_aiFd[2], char* a_szPort, size_t a_sizetPort) {
  if (m_p->u32Type != OS_SOCKETTYPE_MESSAGEQUEUE || m_p->aimq[6] < 0 || m_p->aimq[7] < 0 || m_p->blMqHandedOver)
    return OS_STS_BADARG;
  // The child writes the queue this side reads, and reads the one it
  // writes. Each end is opened by name while the name is still the queue
  // made here (checked by its inode), and the name goes at once.
  for (int i = 0; i < 2; i++) {
    const MqQueue& queue = s_aqueue[i];
    char szName[OSSOCKET_NAME + 2];
    QueueName(m_p->aszFilename[queue.iSlot], szName, sizeof(szName));
    const int iChildFlags = queue.iFlags == O_RDONLY ? O_WRONLY : O_RDONLY;
    const mqd_t mqd = mq_open(szName, iChildFlags);
    struct stat stOwn, stChild;
    const bool blSame = mqd != (mqd_t)-1 && fstat(m_p->aimq[queue.iSlot], &stOwn) == 0 &&
                        fstat((int)mqd, &stChild) == 0 && stOwn.st_dev == stChild.st_dev &&
                        stOwn.st_ino == stChild.st_ino;
    if (blSame) mq_unlink(szName);
    if (mqd != (mqd_t)-1) m_p->aiMqChild[i] = (int)mqd;
    if (!blSame) {
      OSLOGSOCK(OS_LOG_ERROR, "sock>>> hand-over: the queue's name no longer names the queue made...<%s>", szName);
      MqCloseChildEnds();
      return OS_STS_FAIL;
    }
  }
  m_p->blMqHandedOver = true;
  // aiMqChild[0] is the child's write end, aiMqChild[1] its read end.
  a_aiFd[0] = m_p->aiMqChild[1];
  a_aiFd[1] = m_p->aiMqChild[0];
  COsString::SStrPrintf(a_szPort, a_sizetPort, OSSOCKET_MQFDPREFIX "%d,%d", a_aiFd[0], a_aiFd[1]);
  return OS_STS_SUCCESS;
}

void COsSocketImpl::MqCloseChildEnds() {
  for (int& iFd : m_p->aiMqChild) {
    if (iFd >= 0) CloseQueue((mqd_t)iFd);
    iFd = -1;
  }
}

EOSSTS COsSocketImpl::MqCreate(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype,
                               const char* a_szSocketName) {
  m_p->blMqHandedOver = false;
  FormNames(a_szAddr, a_szPort, a_esockettype, a_szSocketName, true);
  struct mq_attr mqattr;
  memset(&mqattr, 0, sizeof(mqattr));
  mqattr.mq_flags = 0;
  // Without a configuration the default capacity applies: a capacity of 0
  // would make every create fail.
  long lMaxMsg = 10;
  if (g_poscfg) {
    const char* szMax = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_MAXMSG);
    lMaxMsg = strtol(szMax ? szMax : "", COsCfg::GetThrowAwayPointer(), 0);
    if (lMaxMsg <= 0) lMaxMsg = 10;
  }
  mqattr.mq_maxmsg = lMaxMsg;
  mqattr.mq_msgsize = OSSOCKET_MQMSGSIZE;
  if (OSLOGDEBUG()) {
    OSLOGSOCK(OS_LOG_DEBUG, "a_szAddr..............................................<%s>", a_szAddr ? a_szAddr : "");
    OSLOGSOCK(OS_LOG_DEBUG, "a_szPort..............................................<%s>", a_szPort ? a_szPort : "");
    OSLOGSOCK(OS_LOG_DEBUG, "a_esockettype.........................................%d", (int)a_esockettype);
    OSLOGSOCK(OS_LOG_DEBUG, "a_szSocketName........................................<%s>",
              a_szSocketName ? a_szSocketName : "");
    if (a_esockettype != OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY)
      OSLOGSOCK(OS_LOG_DEBUG, "m_aszFilename[OS_SOCKETTYPE_MESSAGEQUEUE_READONLY]....<%s>", m_p->aszFilename[6]);
    if (a_esockettype != OS_SOCKETTYPE_MESSAGEQUEUE_READONLY)
      OSLOGSOCK(OS_LOG_DEBUG, "m_aszFilename[OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY]...<%s>", m_p->aszFilename[7]);
    OSLOGSOCK(OS_LOG_DEBUG, "mqattr.mq_flags.......................................%d", (int)mqattr.mq_flags);
    OSLOGSOCK(OS_LOG_DEBUG, "mqattr.mq_maxmsg......................................%d", (int)mqattr.mq_maxmsg);
    OSLOGSOCK(OS_LOG_DEBUG, "mqattr.mq_msgsize.....................................%d", (int)mqattr.mq_msgsize);
    OSLOGSOCK(OS_LOG_DEBUG, "mqattr.mq_curmsgs.....................................%d", (int)mqattr.mq_curmsgs);
  }
  for (const auto& queue : s_aqueue) {
    if (a_esockettype != OS_SOCKETTYPE_MESSAGEQUEUE && (int)a_esockettype != queue.iSlot) continue;
    char szName[OSSOCKET_NAME + 2];
    QueueName(m_p->aszFilename[queue.iSlot], szName, sizeof(szName));
    // Exclusive and owner-only: nobody else can read or inject messages.
    const mqd_t mqd = CreateQueue(szName, queue.iFlags, 0600, &mqattr);
    if (mqd == (mqd_t)-1) {
      const int iErrno = errno;
      if (a_esockettype == OS_SOCKETTYPE_MESSAGEQUEUE)
        OSLOGSOCK(OS_LOG_ERROR, "%s", queue.szPairMessage);
      else
        OSLOGSOCK(OS_LOG_ERROR, "mq_open failed...<%s>", szName);
      Close(false);
      // The caller tells a full queue table from other failures by it.
      errno = iErrno;
      return OS_STS_FAIL;
    }
    m_p->aimq[queue.iSlot] = (int)mqd;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::MqConnect(const char* a_szAddr, const char* a_szPort, const char* a_szSocketName) {
  const EOSSOCKETTYPE esockettype = (EOSSOCKETTYPE)m_p->u32Type;
  FormNames(a_szAddr, a_szPort, esockettype, a_szSocketName, false);
  if (OSLOGDEBUG()) {
    OSLOGSOCK(OS_LOG_DEBUG, "a_szAddr...........................................<%s>", a_szAddr ? a_szAddr : "");
    OSLOGSOCK(OS_LOG_DEBUG, "a_szPort...........................................<%s>", a_szPort ? a_szPort : "");
    OSLOGSOCK(OS_LOG_DEBUG, "a_szSocketName.....................................<%s>",
              a_szSocketName ? a_szSocketName : "");
    if (esockettype != OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY)
      OSLOGSOCK(OS_LOG_DEBUG, "m_aszFilename[OS_SOCKETTYPE_MESSAGEQUEUE_READONLY]....<%s>", m_p->aszFilename[6]);
    if (esockettype != OS_SOCKETTYPE_MESSAGEQUEUE_READONLY)
      OSLOGSOCK(OS_LOG_DEBUG, "m_aszFilename[OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY]...<%s>", m_p->aszFilename[7]);
  }
  for (const auto& queue : s_aqueue) {
    if (esockettype != OS_SOCKETTYPE_MESSAGEQUEUE && (int)esockettype != queue.iSlot) continue;
    char szName[OSSOCKET_NAME + 2];
    QueueName(m_p->aszFilename[queue.iSlot], szName, sizeof(szName));
    const mqd_t mqd = mq_open(szName, queue.iFlags);
    if (mqd != (mqd_t)-1 && (MessageSize((int)mqd, nullptr) == 0 || !IsOwnQueue((int)mqd))) {
      // Not a queue this transport made for this user (another user may
      // have made one at a name the creator gave up): refused, and left to
      // its owner, before any transfer.
      CloseQueue(mqd);
      errno = EINVAL;
      m_p->aimq[queue.iSlot] = -1;
    } else if (mqd != (mqd_t)-1) {
      m_p->aimq[queue.iSlot] = (int)mqd;
      // The name goes at once; both sides keep the queue open.
      mq_unlink(szName);
    }
    if (m_p->aimq[queue.iSlot] < 0) {
      if (esockettype == OS_SOCKETTYPE_MESSAGEQUEUE)
        OSLOGSOCK(OS_LOG_ERROR, "%s", queue.szPairMessage);
      else
        OSLOGSOCK(OS_LOG_ERROR, "mq_open failed...<%s>", szName);
      Close(false);
      return OS_STS_FAIL;
    }
  }
  const uint32_t u32Pid = OsSocketPidFromName(a_szPort);
  if (u32Pid) m_p->u32PeerPid = u32Pid;
  return OS_STS_SUCCESS;
}

namespace {

// "<read>,<write>" after the prefix into two descriptors above 2; false
// for anything else.
bool ParseHandedOver(const char* a_szPort, int* a_piRead, int* a_piWrite) {
  const char* sz = a_szPort + strlen(OSSOCKET_MQFDPREFIX);
  char* szEnd = nullptr;
  errno = 0;
  const long lRead = strtol(sz, &szEnd, 10);
  if (szEnd == sz || *szEnd != ',' || errno) return false;
  sz = szEnd + 1;
  const long lWrite = strtol(sz, &szEnd, 10);
  if (szEnd == sz || *szEnd || errno) return false;
  if (lRead <= 2 || lWrite <= 2 || lRead > 65535 || lWrite > 65535 || lRead == lWrite) return false;
  *a_piRead = (int)lRead;
  *a_piWrite = (int)lWrite;
  return true;
}

// Whether the inherited descriptor is a queue of this transport's kind:
// this user's, owner-only, opened with a_iAccess.
bool IsHandedOverQueue(int a_iFd, int a_iAccess) {
  const int iFlags = fcntl(a_iFd, F_GETFL);
  if (iFlags < 0 || (iFlags & O_ACCMODE) != a_iAccess || !IsOwnQueue(a_iFd)) return false;
  return MessageSize(a_iFd, nullptr) != 0;
}

}  // namespace

EOSSTS COsSocketImpl::MqAdopt(const char* a_szPort, uint64_t a_u64Pid) {
  int aiFd[2] = {-1, -1};
  if (!ParseHandedOver(a_szPort, &aiFd[0], &aiFd[1]) || !IsHandedOverQueue(aiFd[0], O_RDONLY) ||
      !IsHandedOverQueue(aiFd[1], O_WRONLY)) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> connect: not a pair of handed-over queues...<%s>", a_szPort);
    return OS_STS_FAIL;
  }
  // Kept from any program this one starts.
  for (int iFd : aiFd) fcntl(iFd, F_SETFD, fcntl(iFd, F_GETFD) | FD_CLOEXEC);
  m_p->aimq[6] = aiFd[0];
  m_p->aimq[7] = aiFd[1];
  m_p->aszFilename[6][0] = m_p->aszFilename[7][0] = 0;
  if (a_u64Pid && a_u64Pid <= 0x7FFFFFFF) m_p->u32PeerPid = (uint32_t)a_u64Pid;
  // The hello the creator's confirm waits for: an empty message.
  struct timespec timespec;
  MqDeadline(&timespec, MQ_MIN_TIMEOUT);
  if (mq_timedsend((mqd_t)aiFd[1], "", 0, 1, &timespec) != 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> connect: the hello could not be sent...");
    m_p->aimq[6] = m_p->aimq[7] = -1;
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

namespace {

// A process descriptor of a_u32Pid (close-on-exec), or -1: *a_pblEnded
// when no such process is left.
int OpenPidFd(uint32_t a_u32Pid, bool* a_pblEnded) {
  *a_pblEnded = false;
#ifdef SYS_pidfd_open
  const int iFd = (int)syscall(SYS_pidfd_open, (pid_t)a_u32Pid, 0);
  if (iFd < 0 && errno == ESRCH) *a_pblEnded = true;
  return iFd;
#else
  (void)a_u32Pid;
  return -1;
#endif
}

// Whether the process of the descriptor has ended (a zombie too).
bool PidFdEnded(int a_iFd) {
  struct pollfd pollfd;
  pollfd.fd = a_iFd;
  pollfd.events = POLLIN;
  pollfd.revents = 0;
  return poll(&pollfd, 1, 0) > 0 && pollfd.revents != 0;
}

}  // namespace

int COsSocketImpl::MqPeerPidFd(bool* a_pblEnded) {
  *a_pblEnded = false;
  const uint32_t u32Pid = m_p->u32PeerPid;
  if (!u32Pid || m_p->blWatchChild) return -1;
  if (m_p->u32PeerPidFdFor != u32Pid) {
    if (m_p->iPeerPidFd >= 0) close(m_p->iPeerPidFd);
    m_p->iPeerPidFd = OpenPidFd(u32Pid, a_pblEnded);
    m_p->u32PeerPidFdFor = u32Pid;
  }
  return m_p->iPeerPidFd;
}

EOSSTS COsSocketImpl::MqPeerCheck(bool a_blWriter) {
  if (m_p->blPeerGone) return OS_STS_GONE;
  const uint32_t u32Pid = m_p->u32PeerPid;
  if (!u32Pid) return OS_STS_SUCCESS;
  // A child this library started is asked with one wait (no /proc read):
  // both directions ask for every message.
  if (m_p->blWatchChild) {
    int iStatus = 0;
    // The child the library started: reaped here, or already by its spawner.
    const int iReap = OsSpawnedReap((pid_t)u32Pid, &iStatus);
    if (iReap < 0) {
      OSLOGSOCK(OS_LOG_DEBUG, "process already reaped...%d", (int)u32Pid);
      m_p->u32PeerPid = 0;
      m_p->blPeerGone = true;
      return OS_STS_GONE;
    }
    if (iReap == 1) {
      OSLOGSOCK(OS_LOG_DEBUG, "process has exited...%d", (int)u32Pid);
      m_p->u32PeerPid = 0;
      m_p->blPeerGone = true;
      return OS_STS_GONE;
    }
    return OS_STS_SUCCESS;
  }
  // One poll of the process's descriptor where the system gives one, else
  // its /proc state.
  bool blEnded = false;
  const int iPidFd = MqPeerPidFd(&blEnded);
  if (blEnded || (iPidFd >= 0 ? PidFdEnded(iPidFd) : COsThread::HasProcessEnded(u32Pid))) {
    OSLOGSOCK(OS_LOG_DEBUG, a_blWriter ? "Our parent process has died..." : "The remote process has died...");
    return OS_STS_GONE;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsSocketImpl::MqRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead,
                             unsigned int a_u32Milliseconds) {
  const int iMq = m_p->aimq[6];
  if (iMq < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> read: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (!a_pvBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  int64_t i64Remaining = a_u32Milliseconds < MQ_MIN_TIMEOUT ? MQ_MIN_TIMEOUT : a_u32Milliseconds;
  for (;;) {
    if (__atomic_exchange_n(&m_p->ablMqCancel[6], (uint8_t)0, __ATOMIC_SEQ_CST)) {
      OSLOGSOCK(OS_LOG_DEBUG, "Socket read canceled...");
      return OS_STS_CANCEL;
    }
    // The rest of a message that did not fit an earlier buffer comes first.
    if (m_p->sizetMqPendingPos < m_p->sizetMqPendingFill) {
      size_t sizetCopy = m_p->sizetMqPendingFill - m_p->sizetMqPendingPos;
      if (sizetCopy > a_sizetBuffer) sizetCopy = a_sizetBuffer;
      memcpy(a_pvBuffer, m_p->pchMqPending + m_p->sizetMqPendingPos, sizetCopy);
      m_p->sizetMqPendingPos += sizetCopy;
      if (a_psizetRead) *a_psizetRead = sizetCopy;
      return OS_STS_SUCCESS;
    }
    // A queued message is read without asking about the peer. An empty
    // queue asks it, then looks again: what it sent before it ended is
    // queued by then, and is read before its end is reported.
    long lCurMsgs = 0;
    long lMsgSize = MessageSize(iMq, &lCurMsgs);
    EOSSTS eosstsPeer = OS_STS_SUCCESS;
    if (lMsgSize && lCurMsgs <= 0) {
      eosstsPeer = MqPeerCheck(false);
      if (eosstsPeer != OS_STS_SUCCESS) lMsgSize = MessageSize(iMq, &lCurMsgs);
    }
    if (!lMsgSize) {
      OSLOGSOCK(OS_LOG_ERROR, "mq_timedreceive failed...");
      return OS_STS_FAIL;
    }
    if (lCurMsgs <= 0 && eosstsPeer != OS_STS_SUCCESS) return eosstsPeer;
    if (lCurMsgs > 0) {
      // The system wants room for a whole message; a smaller caller buffer
      // gets the message through the pending buffer, never an overrun.
      char* pchDest = (char*)a_pvBuffer;
      if (a_sizetBuffer < (size_t)lMsgSize) {
        if (m_p->sizetMqPendingSize < (size_t)lMsgSize) {
          char* pchNew = (char*)realloc(m_p->pchMqPending, (size_t)lMsgSize);
          if (!pchNew) {
            OSLOGSOCK(OS_LOG_ERROR, "mq_timedreceive failed...");
            return OS_STS_FAIL;
          }
          m_p->pchMqPending = pchNew;
          m_p->sizetMqPendingSize = (size_t)lMsgSize;
        }
        pchDest = m_p->pchMqPending;
      }
      struct timespec timespec;
      MqDeadline(&timespec, 100);
      unsigned int uPriority = 0;
      const ssize_t sRc = mq_timedreceive((mqd_t)iMq, pchDest, (size_t)lMsgSize, &uPriority, &timespec);
      if (sRc < 0) {
        if (errno == EINTR) continue;
        if (errno == ETIMEDOUT) {
          OSLOGSOCK(OS_LOG_ERROR, "mq_timedsend timeout...%u", a_u32Milliseconds);
          return OS_STS_TIMEOUT;
        }
        OSLOGSOCK(OS_LOG_ERROR, "mq_timedreceive failed...");
        return OS_STS_FAIL;
      }
      if (sRc > lMsgSize) {
        OSLOGSOCK(OS_LOG_ERROR, "mq_timedreceive failed...");
        return OS_STS_FAIL;
      }
      if (pchDest == (char*)a_pvBuffer) {
        if (a_psizetRead) *a_psizetRead = (size_t)sRc;
        return OS_STS_SUCCESS;
      }
      m_p->sizetMqPendingFill = (size_t)sRc;
      m_p->sizetMqPendingPos = 0;
      continue;
    }
    if (i64Remaining < 1000) {
      OSLOGSOCK(OS_LOG_ERROR, "mq_timedsend timeout...%u", a_u32Milliseconds);
      return OS_STS_TIMEOUT;
    }
    // The peer's end wakes the wait too, where it has a descriptor.
    bool blEnded = false;
    struct pollfd apollfd[2];
    apollfd[0].fd = iMq;
    apollfd[1].fd = MqPeerPidFd(&blEnded);
    apollfd[0].events = apollfd[1].events = POLLIN;
    apollfd[0].revents = apollfd[1].revents = 0;
    poll(apollfd, apollfd[1].fd >= 0 ? 2 : 1, 1000);
    i64Remaining -= 1000;
  }
}

EOSSTS COsSocketImpl::MqWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                              unsigned int a_u32Milliseconds) {
  const int iMq = m_p->aimq[7];
  if (iMq < 0) {
    OSLOGSOCK(OS_LOG_ERROR, "sock>>> write: must open a socket first...");
    return OS_STS_BADARG;
  }
  if (!a_pvBytes && a_sizetBytes) return OS_STS_BADARG;
  const unsigned int u32Effective = a_u32Milliseconds < MQ_MIN_TIMEOUT ? MQ_MIN_TIMEOUT : a_u32Milliseconds;
  struct timespec timespec;
  MqDeadline(&timespec, u32Effective == OS_WAIT_FOREVER ? (int64_t)365 * 24 * 3600 * 1000 : (int64_t)u32Effective);
  const long lMsgSize = MessageSize(iMq, nullptr);
  if (!lMsgSize) {
    OSLOGSOCK(OS_LOG_ERROR, "mq_timedsend failed...");
    return OS_STS_FAIL;
  }
  const char* pchBytes = (const char*)a_pvBytes;
  size_t sizetSent = 0;
  // The peer is asked once a write, and again before any wait for room in
  // a full queue: a send that finds room does not wait for it.
  bool blAsk = true;
  const struct timespec timespecNow = {0, 0};
  while (sizetSent < a_sizetBytes) {
    if (blAsk) {
      EOSSTS eossts = MqPeerCheck(true);
      if (eossts != OS_STS_SUCCESS) return eossts;
    }
    size_t sizetChunk = a_sizetBytes - sizetSent;
    if (sizetChunk > (size_t)lMsgSize) sizetChunk = (size_t)lMsgSize;
    if (mq_timedsend((mqd_t)iMq, pchBytes + sizetSent, sizetChunk, 1, blAsk ? &timespec : &timespecNow) != 0) {
      if (errno == EINTR) continue;
      if (errno == ETIMEDOUT && !blAsk) {
        blAsk = true;
        continue;
      }
      if (errno == ETIMEDOUT) {
        OSLOGSOCK(OS_LOG_ERROR, "mq_timedsend timeout...%u %u", a_u32Milliseconds, u32Effective);
        return OS_STS_TIMEOUT;
      }
      OSLOGSOCK(OS_LOG_ERROR, "mq_timedsend failed...");
      return OS_STS_FAIL;
    }
    sizetSent += sizetChunk;
    blAsk = false;
  }
  if (a_psizetWritten) *a_psizetWritten = a_sizetBytes;
  return OS_STS_SUCCESS;
}

void COsSocketImpl::MqClose() {
  MqCloseChildEnds();
  if (m_p->iPeerPidFd >= 0) close(m_p->iPeerPidFd);
  m_p->iPeerPidFd = -1;
  m_p->u32PeerPidFdFor = 0;
  for (int iSlot = 6; iSlot <= 7; iSlot++) {
    if (m_p->aimq[iSlot] < 0) continue;
    const char* szSlot = m_p->aszFilename[iSlot];
    // A name already removed may since name someone else's queue: only a
    // name that still names this queue goes (nobody else may remove or
    // replace this user's queue meanwhile).
    if (!m_p->blMqHandedOver && (strchr(szSlot, '/') || strchr(szSlot, '\\'))) {
      char szName[OSSOCKET_NAME + 2];
      QueueName(szSlot, szName, sizeof(szName));
      if (NamesQueue(szName, m_p->aimq[iSlot])) mq_unlink(szName);
    }
    CloseQueue((mqd_t)m_p->aimq[iSlot]);
    m_p->aimq[iSlot] = -1;
  }
  free(m_p->pchMqPending);
  m_p->pchMqPending = nullptr;
  m_p->sizetMqPendingSize = 0;
  m_p->sizetMqPendingFill = 0;
  m_p->sizetMqPendingPos = 0;
}
