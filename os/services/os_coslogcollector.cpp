// os_coslogcollector.cpp: the log collector, server and client.
#include "os_coslogcollector.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosxml.h"
#include "os_cosfile_fd.h"
#include "os_fs.h"

namespace {

const char s_szRendezvousName[] = "logcollector.txt";
const char s_szRendezvousFormat[] = " <log><ip>%s</ip><port>%s</port></log>";
const char s_szHeaderFormat[] = "<log><logfile><![CDATA[%s]]></logfile></log>";
constexpr size_t kBlock = 65536;
// Readers at once, and clients taken that wait for one: further clients
// wait in the listening queue.
constexpr int kMaxReaders = 64;
constexpr size_t kMaxWaiting = 64;
// The listening queue: clients that connect together all find room.
constexpr int kBacklog = SOMAXCONN;
// How long after it was taken a client's header may take to come.
constexpr unsigned int kHeaderMs = 2000;
// A client sends its header on a connection younger than this, so that the
// header always arrives well within kHeaderMs.
constexpr int64_t kFreshMs = 500;
// How long a client's write may wait for room before it gives up.
constexpr unsigned int kWriteMs = 30000;
// How long a client at its end waits for the server to have taken its
// stream: the server takes only a client whose socket a process of its
// user still holds (who sent a closed one cannot be told), and behind a
// crowd of idle clients (kMaxReaders + kMaxWaiting taken at a time, each
// dropped kHeaderMs after it was taken) its turn may take seconds.
constexpr unsigned int kTakenMs = 10000;

// Test-only replacements of the port and the two folders (empty: not set).
char s_szTestPort[16];
char s_szTestRendezvousFolder[512];
char s_szTestLogRoot[512];

void Trace(const void* a_pv, size_t a_sizet, const char* a_szName) {
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", a_pv, (int)a_sizet, a_szName);
}

void TraceDelete(const void* a_pv) { OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", a_pv); }

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

template <typename T>
void DeleteTraced(T*& a_rp) {
  if (!a_rp) return;
  TraceDelete(a_rp);
  delete a_rp;
  a_rp = nullptr;
}

template <typename T>
T* NewTraced(const char* a_szName) {
  T* p = new (std::nothrow) T();
  if (p) Trace(p, sizeof(T), a_szName);
  return p;
}

// The rendezvous file's path (empty when no folder is known).
void RendezvousPath(char* a_szPath, size_t a_sizetPath) {
  const char* szFolder = s_szTestRendezvousFolder[0] ? s_szTestRendezvousFolder
                         : g_poscfg ? g_poscfg->Get(1, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY)
                                    : "";
  COsFile::PathSet(a_szPath, a_sizetPath, szFolder ? szFolder : "");
  COsFile::PathAppend(a_szPath, a_sizetPath, s_szRendezvousName);
}

// The folder every collected file must lie in: the folder that holds the
// log folders of every process (the parent of this process's log folder).
// False when none is known, which refuses every client file.
bool LogRoot(char* a_szRoot, size_t a_sizetRoot) {
  if (s_szTestLogRoot[0]) {
    COsFile::PathSet(a_szRoot, a_sizetRoot, s_szTestLogRoot);
  } else {
    const char* szLog = g_poscfg ? g_poscfg->Get(1, OS_CFGTAG_LOGDIRECTORY) : nullptr;
    if (!szLog || !szLog[0]) return false;
    COsFile::PathSet(a_szRoot, a_sizetRoot, szLog);
    COsFile::PathRemoveTrailingSlash(a_szRoot);
    size_t sizetFolder = 0;
    char* szName = nullptr;
    COsFile::PathSplit(a_szRoot, &sizetFolder, &szName);
    if (sizetFolder == 0) return false;
    a_szRoot[sizetFolder] = '\0';
  }
  COsFile::PathRemoveTrailingSlash(a_szRoot);
  return a_szRoot[0] == '/';
}

// True when a_szPath is a_szRoot itself or lies below it (as texts).
bool IsBelow(const char* a_szPath, const char* a_szRoot) {
  const size_t sizetRoot = strlen(a_szRoot);
  if (strcmp(a_szRoot, "/") == 0) return a_szPath[0] == '/';
  return strncmp(a_szPath, a_szRoot, sizetRoot) == 0 && (a_szPath[sizetRoot] == '\0' || a_szPath[sizetRoot] == '/');
}

}  // namespace

// A client's log file as a reader appends to it: its descriptor and the
// path the client named it by (for Show). (Outside the unnamed namespace:
// the readers' records hold it.)
struct ClientFile {
  int iFd = -1;
  char szPath[512] = "";
  ClientFile() = default;
  ClientFile(const ClientFile&) = delete;
  ClientFile& operator=(const ClientFile&) = delete;
  ~ClientFile() { Close(); }
  void Close() {
    if (iFd >= 0) close(iFd);
    iFd = -1;
    szPath[0] = '\0';
  }
};

namespace {

// Splits the name a client sent into its path below the log root (its
// folders, and its file's plain name), with the whole path into a_szPath.
// Refused: no log root, a ".." component, an absolute name outside the
// root, no file name.
bool ClientFileBelowRoot(const char* a_szName, char* a_szRoot, size_t a_sizetRoot, std::string* a_pstrFolder,
                         std::string* a_pstrFile, char* a_szPath, size_t a_sizetPath) {
  if (!a_szName[0] || !LogRoot(a_szRoot, a_sizetRoot)) return false;
  char szName[512];
  COsFile::PathSet(szName, sizeof szName, a_szName);
  if (!szName[0]) return false;
  for (const char* p = szName; *p;) {
    const char* szEnd = strchr(p, '/');
    const size_t sizet = szEnd ? (size_t)(szEnd - p) : strlen(p);
    if (sizet == 2 && p[0] == '.' && p[1] == '.') return false;
    p += sizet;
    if (*p == '/') p++;
  }
  const char* szBelow = szName;
  if (szName[0] == '/') {
    if (!IsBelow(szName, a_szRoot) || strcmp(szName, a_szRoot) == 0) return false;
    COsString::SStrCpy(a_szPath, a_sizetPath, szName);
    szBelow = szName + (strcmp(a_szRoot, "/") == 0 ? 1 : strlen(a_szRoot) + 1);
  } else {
    COsFile::PathSet(a_szPath, a_sizetPath, a_szRoot);
    COsFile::PathAppend(a_szPath, a_sizetPath, szName);
  }
  if (!a_szPath[0] || strlen(a_szPath) >= a_sizetPath - 1) return false;
  const char* pszSlash = strrchr(szBelow, '/');
  a_pstrFolder->assign(szBelow, pszSlash ? (size_t)(pszSlash - szBelow) : 0);
  a_pstrFile->assign(pszSlash ? pszSlash + 1 : szBelow);
  return OsFsIsPlainName(a_pstrFile->c_str());
}

// Opens the file a client named for reading and writing, below the log root
// held by the chain of trust: its missing folders made (0755), no link on
// the way below the root followed, a link or anything but a regular file at
// the name refused. Only this user's file is written to (only this user's
// clients are served); a new one is made owner-only. 0, or -errno.
int OpenClientFileBelowRoot(const char* a_szName, ClientFile* a_pfile) {
  char szRoot[512];
  std::string strFolder, strFile;
  if (!ClientFileBelowRoot(a_szName, szRoot, sizeof szRoot, &strFolder, &strFile, a_pfile->szPath,
                           sizeof a_pfile->szPath))
    return -EINVAL;
  const int iRoot = OsFsOpenDir(OS_FSBASE_CALLER, szRoot, 0, 0);
  if (iRoot < 0) return iRoot;
  const int iDir = OsFsOpenDir(iRoot, strFolder.c_str(), OS_FSDIR_MAKE | OS_FSDIR_BELOW, 0755);
  close(iRoot);
  if (iDir < 0) return iDir;
  const int iFd = OsFsOpenAt(iDir, strFile.c_str(), O_RDWR, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0600);
  close(iDir);
  if (iFd < 0) return iFd;
  a_pfile->iFd = iFd;
  return 0;
}

// The rendezvous file's folder, held through the chain of trust (the
// folder may be one every user writes in, sticky), and the file's name in
// it. Everything the collector does with the file goes through them.
struct RendezvousPlace {
  int iDir = -1;
  const char* szName = s_szRendezvousName;
  RendezvousPlace() = default;
  RendezvousPlace(const RendezvousPlace&) = delete;
  RendezvousPlace& operator=(const RendezvousPlace&) = delete;
  ~RendezvousPlace() {
    if (iDir >= 0) close(iDir);
  }
  // Holds the folder of a_szPath; false when it cannot be held.
  bool Hold(const char* a_szPath) {
    OsFsCallerDir dir;
    if (OsFsOpenCallerDir(a_szPath, 0, &dir) != 0) return false;
    iDir = dir.iDir;
    return true;
  }
  // Removes the name when it still names the file open at a_iFd.
  void RemoveIfStill(int a_iFd) const {
    struct stat stOwn;
    if (fstat(a_iFd, &stOwn) == 0) OsFsRemoveAt(iDir, szName, 0, &stOwn);
  }
};

// The lock byte of the rendezvous file open at a_iFd: taken (F_SETLK, a
// process's record lock) or given back. 0, or -1 with errno (EAGAIN or
// EACCES while another process holds it).
int LockByte(int a_iFd, short a_sType) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = a_sType;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(a_iFd, F_SETLK, &fl);
}

// The rendezvous file of the held place (a regular file at the name itself,
// never through a link), opened for reading and writing (a lock byte needs
// a descriptor open for writing), and with a_blTrusted only a trusted one
// (its text is read); -1 when there is none.
int OpenRendezvous(const RendezvousPlace& a_place, bool a_blTrusted) {
  const int iFd = OsFsOpenAt(a_place.iDir, a_place.szName, O_RDWR, a_blTrusted ? OS_FSFILE_TRUSTED : 0);
  return iFd >= 0 ? iFd : -1;
}

// Makes the server's rendezvous file new in the held place: a file there
// (a left-over, or anything another user put at the name) is removed as
// itself and the name made again exclusively, never opened. Readable by
// all, written only by its maker: its mode is given through its
// descriptor. The descriptor, or -1.
int MakeRendezvous(const RendezvousPlace& a_place) {
  for (int i = 0; i < 16; i++) {
    const int iFd = OsFsOpenAt(a_place.iDir, a_place.szName, O_RDWR, OS_FSFILE_NEW, 0600);
    if (iFd >= 0) {
      if (fchmod(iFd, 0644) == 0) return iFd;
      close(iFd);
      return -1;
    }
    if (iFd != -EEXIST || OsFsRemoveAt(a_place.iDir, a_place.szName) != 0) return -1;
  }
  return -1;
}

// What this process serves, if anything. Record locks belong to the process,
// and closing any descriptor of the file drops them: while this process
// serves, its own probes and clients must not open the rendezvous file.
struct OsLogCollectorServed {
  volatile long lLock;
  bool blServing;
  char szPath[512];
  char szAddress[256];
  char szPort[16];
};
OsLogCollectorServed s_served;

// True, with the served address and port, when this process serves a_szPath.
bool ServedHere(const char* a_szPath, char* a_szAddress, size_t a_sizetAddress, char* a_szPort, size_t a_sizetPort) {
  COsSync::SpinLock(&s_served.lLock);
  const bool bl = s_served.blServing && strcmp(s_served.szPath, a_szPath) == 0;
  if (bl && a_szAddress) COsString::SStrCpy(a_szAddress, a_sizetAddress, s_served.szAddress);
  if (bl && a_szPort) COsString::SStrCpy(a_szPort, a_sizetPort, s_served.szPort);
  COsSync::SpinUnlock(&s_served.lLock);
  return bl;
}

void SetServed(bool a_blServing, const char* a_szPath, const char* a_szAddress, const char* a_szPort) {
  COsSync::SpinLock(&s_served.lLock);
  s_served.blServing = a_blServing;
  COsString::SStrCpy(s_served.szPath, sizeof s_served.szPath, a_szPath);
  COsString::SStrCpy(s_served.szAddress, sizeof s_served.szAddress, a_szAddress);
  COsString::SStrCpy(s_served.szPort, sizeof s_served.szPort, a_szPort);
  COsSync::SpinUnlock(&s_served.lLock);
}

}  // namespace

// One accepted client: its connection and the file its stream goes to.
// The accept thread makes it, one reader reads it and ends it.
struct LogClient {
  COsSocket* possocket;
  ClientFile* pfile;
  int64_t i64Taken;  // when it was accepted (monotonic ms)
};

// The server's clients and readers. The accept thread queues each client it
// takes; readers, kept until Stop, take them in order; a thread of their
// own starts readers while more clients wait than readers are free. Taking
// a client never waits for a thread to start: a start took from tens to
// hundreds of milliseconds under load (ThreadSanitizer, a busy machine),
// and clients behind a crowd were taken one start at a time, after their
// own wait for the server had ended (their streams then refused, as closed).
struct LogReaders {
  std::mutex mutex;
  std::condition_variable cvWork;  // a client queued, or the stop
  std::condition_variable cvNeed;  // a reader may be wanted, or the stop
  std::deque<LogClient*> dequeWaiting;
  std::vector<LogClient*> vecReading;
  COsThread* posthreadStarter = nullptr;
  COsThread* aposthread[kMaxReaders] = {};
  int iReaders = 0;  // readers started
  int iIdle = 0;     // readers waiting for a client
  int iFresh = 0;    // readers started that have not yet waited
  bool blStopping = false;
  // Whether more clients wait than readers are free (mutex held).
  bool NeedsReader() const {
    return !blStopping && iReaders < kMaxReaders && dequeWaiting.size() > (size_t)(iIdle + iFresh);
  }
};

class COsLogCollectorImpl {
 public:
  char m_szAddress[256];
  char m_szPort[16];
  char m_szLogFile[512];
  COsThread* m_posthreadAccept;
  LogReaders* m_preaders;  // server: while it runs
  COsSocket* m_possocket;
  bool m_blHeaderSent;
  // ---- Implementation-only ----
  bool m_blStopping;  // set by Stop before it wakes the accept thread (atomic access)
  // The port the accept thread listens on (0 until it listens; atomic
  // access): the configured one, or the one the system chose for "0".
  uint32_t m_u32ListenPort;
  volatile long m_lFileLock;  // readers opening or closing their files vs Show reading the names
  int64_t m_i64Connected;     // client: when the connection was made (monotonic ms)

  EOSSTS StartClient();
  EOSSTS StartServer();
  void Stop();
  EOSSTS Send(const char* a_szLogFile, const char* a_pData, unsigned long a_u64Length);
  const char* Show(bool a_blQuiet);
  bool LockTest();
  void LogAccept();
  void ReadClients();
  void StartReaders();

 private:
  void AcceptClients(COsSocket* a_possocketListen);
  void StopReaders();
  void LogData(LogClient* a_pclient);
  EOSSTS Connect();
  EOSSTS WriteAll(const void* a_pv, size_t a_sizet);
  void Disconnect();
  bool ReadHeader(LogClient* a_pclient, char* a_pBuffer, size_t* a_psizetFill, size_t* a_psizetHeader);
  bool OpenClientFile(ClientFile* a_pfile, const char* a_szHeader);
  static bool Append(const ClientFile* a_pfile, const char* a_pData, size_t a_sizet, bool* a_pblZeroHeld);
  bool OpenLocked(ClientFile* a_pfile, const char* a_szName);
  static void EndClient(LogClient* a_pclient);
  void WakeAccept();
};

// ============================================================================
// Public forwarders
// ============================================================================

COsLogCollector::COsLogCollector(const char* a_szLogFile) : m_poslogcollectorimpl(nullptr) {
  const bool blClient = a_szLogFile && a_szLogFile[0];
  const long lHopeless = blClient ? COsLog::SetHopeless(1) : 0;
  COsLogCollectorImpl* p = new (std::nothrow) COsLogCollectorImpl();
  if (p) {
    Trace(p, sizeof *p, "COsLogCollectorImpl");
    COsString::SStrCpy(p->m_szAddress, sizeof p->m_szAddress, "127.0.0.1");
    COsString::SStrCpy(p->m_szPort, sizeof p->m_szPort, s_szTestPort[0] ? s_szTestPort : "41114");
    if (a_szLogFile) COsString::SStrCpy(p->m_szLogFile, sizeof p->m_szLogFile, a_szLogFile);
  }
  m_poslogcollectorimpl = p;
  if (blClient) COsLog::SetHopeless(lHopeless);
}

COsLogCollector::~COsLogCollector() {
  if (!m_poslogcollectorimpl) return;
  TraceDelete(m_poslogcollectorimpl);
  m_poslogcollectorimpl->Stop();
  delete m_poslogcollectorimpl;
  m_poslogcollectorimpl = nullptr;
}

EOSSTS COsLogCollector::Start() {
  if (!m_poslogcollectorimpl) return OS_STS_FAIL;
  return m_poslogcollectorimpl->m_szLogFile[0] ? m_poslogcollectorimpl->StartClient()
                                                : m_poslogcollectorimpl->StartServer();
}

void COsLogCollector::Stop() {
  if (m_poslogcollectorimpl) m_poslogcollectorimpl->Stop();
}

EOSSTS COsLogCollector::Send(const char* a_szLogFile, const char* a_pData, unsigned long a_u64Length) {
  return m_poslogcollectorimpl ? m_poslogcollectorimpl->Send(a_szLogFile, a_pData, a_u64Length) : OS_STS_FAIL;
}

const char* COsLogCollector::Show(bool a_blQuiet) {
  return m_poslogcollectorimpl ? m_poslogcollectorimpl->Show(a_blQuiet) : "";
}

bool COsLogCollector::LockTest() { return m_poslogcollectorimpl && m_poslogcollectorimpl->LockTest(); }

// The tests' seam (declared in tests/support/os_coslogcollector_seam.h).
void OsLogCollectorSetTestSettings(const char* a_szPort, const char* a_szRendezvousFolder, const char* a_szLogRoot) {
  COsString::SStrCpy(s_szTestPort, sizeof s_szTestPort, a_szPort ? a_szPort : "");
  COsString::SStrCpy(s_szTestRendezvousFolder, sizeof s_szTestRendezvousFolder,
                     a_szRendezvousFolder ? a_szRendezvousFolder : "");
  COsString::SStrCpy(s_szTestLogRoot, sizeof s_szTestLogRoot, a_szLogRoot ? a_szLogRoot : "");
}

// ============================================================================
// Lock test and client
// ============================================================================

bool COsLogCollectorImpl::LockTest() {
  char szPath[512];
  RendezvousPath(szPath, sizeof szPath);
  if (ServedHere(szPath, nullptr, 0, nullptr, 0)) return true;
  RendezvousPlace place;
  const int iFd = place.Hold(szPath) ? OpenRendezvous(place, false) : -1;
  if (iFd < 0) return false;
  // Closing the file gives back a lock byte taken here.
  const bool bl = LockByte(iFd, F_WRLCK) != 0;
  close(iFd);
  return bl;
}

EOSSTS COsLogCollectorImpl::StartClient() {
  const long lHopeless = COsLog::SetHopeless(1);
  EOSSTS eossts = OS_STS_FAIL;
  char szPath[512];
  RendezvousPath(szPath, sizeof szPath);
  const bool blHere = ServedHere(szPath, m_szAddress, sizeof m_szAddress, m_szPort, sizeof m_szPort);
  RendezvousPlace place;
  // Someone else's (or a writable) rendezvous file could send our log anywhere.
  const int iFd = blHere || !place.Hold(szPath) ? -1 : OpenRendezvous(place, true);
  if (blHere) {
    eossts = Connect();
  } else if (iFd >= 0) {
    if (LockByte(iFd, F_WRLCK) == 0) {
      // Nobody serves: the file is a left-over.
      LockByte(iFd, F_UNLCK);
      place.RemoveIfStill(iFd);
      eossts = OS_STS_BUSY;
    } else {
      char szText[256] = {};
      const ssize_t n = pread(iFd, szText, sizeof szText - 1, 1);
      if (n >= 0) {
        szText[n] = '\0';
        // Too long an address or port leaves the field empty: no connection.
        COsXml::GetContent(szText, "<ip>", "</ip>", m_szAddress, sizeof m_szAddress, true, false);
        COsXml::GetContent(szText, "<port>", "</port>", m_szPort, sizeof m_szPort, true, false);
        eossts = Connect();
      }
    }
  }
  if (iFd >= 0) close(iFd);
  COsLog::SetHopeless(lHopeless);
  return eossts;
}

EOSSTS COsLogCollectorImpl::Connect() {
  m_possocket = NewTraced<COsSocket>("COsSocket");
  if (!m_possocket) return OS_STS_FAIL;
  for (int i = 0; i < 4; i++) {
    if (m_possocket->Connect(m_szAddress, m_szPort, "log", 0, true, 250, false, true, OS_SOCKETTLS_OFF) ==
        OS_STS_SUCCESS) {
      m_i64Connected = NowMs();
      return OS_STS_SUCCESS;
    }
    m_possocket->Close(false);
    COsTime::Sleep(100);
  }
  DeleteTraced(m_possocket);
  return OS_STS_FAIL;
}

// Every byte or a failure: a short send, a full queue for kWriteMs or a
// connection the server has ended.
EOSSTS COsLogCollectorImpl::WriteAll(const void* a_pv, size_t a_sizet) {
  size_t sizetWritten = 0;
  const EOSSTS eossts = m_possocket->Write(a_pv, a_sizet, &sizetWritten, kWriteMs, 0, false);
  return eossts == OS_STS_SUCCESS && sizetWritten == a_sizet ? OS_STS_SUCCESS : OS_STS_FAIL;
}

void COsLogCollectorImpl::Disconnect() {
  if (!m_possocket) return;
  m_possocket->Close(false);
  DeleteTraced(m_possocket);
}

EOSSTS COsLogCollectorImpl::Send(const char* a_szLogFile, const char* a_pData, unsigned long a_u64Length) {
  if (!m_possocket) return OS_STS_FAIL;
  // The log writer may send from inside its own writing.
  const long lHopeless = COsLog::SetHopeless(1);
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!m_blHeaderSent) {
    // The server drops a connection whose header is late: a connection kept
    // since Start is replaced by a fresh one before the header goes out.
    if (NowMs() - m_i64Connected > kFreshMs) {
      Disconnect();
      eossts = Connect();
    }
    if (eossts == OS_STS_SUCCESS) {
      m_blHeaderSent = true;
      char szHeader[1024];
      COsString::SStrPrintf(szHeader, sizeof szHeader, s_szHeaderFormat, a_szLogFile ? a_szLogFile : "");
      eossts = WriteAll(szHeader, strlen(szHeader));
    }
  }
  if (eossts == OS_STS_SUCCESS && a_pData && a_u64Length) eossts = WriteAll(a_pData, a_u64Length);
  // A stream with a gap is worse than none: a failed write ends it.
  if (eossts != OS_STS_SUCCESS) Disconnect();
  COsLog::SetHopeless(lHopeless);
  return eossts;
}

// ============================================================================
// Server
// ============================================================================

EOSSTS COsLogCollectorImpl::StartServer() {
  if (m_preaders) return OS_STS_SUCCESS;
  if (LockTest()) return OS_STS_BUSY;
  m_posthreadAccept = NewTraced<COsThread>("COsThread");
  m_preaders = NewTraced<LogReaders>("LogReaders");
  if (m_preaders) m_preaders->posthreadStarter = NewTraced<COsThread>("COsThread");
  const char* szFailure = nullptr;
  if (!m_posthreadAccept || !m_preaders || !m_preaders->posthreadStarter)
    szFailure = "OsMemNew failed...";
  else {
    __atomic_store_n(&m_blStopping, false, __ATOMIC_RELEASE);
    __atomic_store_n(&m_u32ListenPort, 0u, __ATOMIC_RELEASE);
    if (m_posthreadAccept->Start("LogAccept", LogAcceptLaunchpad, this) != OS_STS_SUCCESS)
      szFailure = "Start failed...";
  }
  if (!szFailure) return OS_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "%s", szFailure);
  DeleteTraced(m_posthreadAccept);
  if (m_preaders) DeleteTraced(m_preaders->posthreadStarter);
  DeleteTraced(m_preaders);
  return OS_STS_FAIL;
}

void* LogAcceptLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsLogCollectorImpl*)posthread->GetArg())->LogAccept();
  posthread->Exit();
  return nullptr;
}

void* LogDataLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsLogCollectorImpl*)posthread->GetArg())->ReadClients();
  posthread->Exit();
  return nullptr;
}

// Ends a client whose reader has finished with it: its objects go.
void COsLogCollectorImpl::EndClient(LogClient* a_pclient) {
  DeleteTraced(a_pclient->possocket);
  DeleteTraced(a_pclient->pfile);
  DeleteTraced(a_pclient);
}

void* LogStarterLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsLogCollectorImpl*)posthread->GetArg())->StartReaders();
  posthread->Exit();
  return nullptr;
}

// The starter: starts a reader whenever more clients wait than readers are
// free, up to kMaxReaders, until Stop. A reader that cannot be started is
// tried again a moment later.
void COsLogCollectorImpl::StartReaders() {
  LogReaders& readers = *m_preaders;
  std::unique_lock<std::mutex> lock(readers.mutex);
  for (;;) {
    readers.cvNeed.wait(lock, [&readers] { return readers.blStopping || readers.NeedsReader(); });
    if (readers.blStopping) break;
    // Counted before it runs: its first wait counts it off.
    const int iSlot = readers.iReaders++;
    readers.iFresh++;
    lock.unlock();
    COsThread* posthread = NewTraced<COsThread>("COsThread");
    const bool blStarted = posthread && posthread->Start("Log", LogDataLaunchpad, this) == OS_STS_SUCCESS;
    if (!blStarted) {
      OSLOG(OS_LOG_ERROR, "log collector: a reader could not be started...");
      DeleteTraced(posthread);
      COsTime::Sleep(100);
    }
    lock.lock();
    readers.aposthread[iSlot] = posthread;
    if (!blStarted) {
      readers.iReaders--;
      readers.iFresh--;
    }
  }
}

// A reader: takes the waiting clients in order, one at a time, until Stop.
void COsLogCollectorImpl::ReadClients() {
  LogReaders& readers = *m_preaders;
  std::unique_lock<std::mutex> lock(readers.mutex);
  readers.iFresh--;
  for (;;) {
    readers.iIdle++;
    readers.cvWork.wait(lock, [&readers] { return readers.blStopping || !readers.dequeWaiting.empty(); });
    readers.iIdle--;
    if (readers.blStopping) break;
    LogClient* pclient = readers.dequeWaiting.front();
    readers.dequeWaiting.pop_front();
    readers.vecReading.push_back(pclient);
    lock.unlock();
    LogData(pclient);
    lock.lock();
    for (auto it = readers.vecReading.begin(); it != readers.vecReading.end(); ++it)
      if (*it == pclient) {
        readers.vecReading.erase(it);
        break;
      }
    lock.unlock();
    EndClient(pclient);
    lock.lock();
  }
}

// The accept loop. One listening socket serves the whole time, so clients
// that connect together wait in its queue instead of being reset; each is
// taken at once while fewer than kMaxReaders + kMaxWaiting are read or wait
// for a reader.
// Leaves on Stop or when the objects for a client cannot be had.
void COsLogCollectorImpl::AcceptClients(COsSocket* a_possocketListen) {
  LogReaders& readers = *m_preaders;
  for (;;) {
    if (__atomic_load_n(&m_blStopping, __ATOMIC_ACQUIRE)) break;
    bool blFull;
    {
      std::lock_guard<std::mutex> lock(readers.mutex);
      blFull = readers.vecReading.size() + readers.dequeWaiting.size() >= (size_t)kMaxReaders + kMaxWaiting;
    }
    if (blFull) {
      COsTime::Sleep(20);
      continue;
    }
    LogClient* pclient = NewTraced<LogClient>("LogClient");
    if (pclient) {
      pclient->possocket = NewTraced<COsSocket>("COsSocket");
      pclient->pfile = NewTraced<ClientFile>("ClientFile");
    }
    const bool blLeave = !pclient || !pclient->possocket || !pclient->pfile;
    const EOSSTS eosstsAccept = blLeave ? OS_STS_FAIL : a_possocketListen->AcceptInto(pclient->possocket, 4294967295u);
    if (blLeave || eosstsAccept != OS_STS_SUCCESS || __atomic_load_n(&m_blStopping, __ATOMIC_ACQUIRE)) {
      if (pclient) EndClient(pclient);
      if (blLeave || __atomic_load_n(&m_blStopping, __ATOMIC_ACQUIRE)) break;
      // A refused client (another user's) must not end the service.
      COsTime::Sleep(10);
      continue;
    }
    {
      pclient->i64Taken = NowMs();
      std::lock_guard<std::mutex> lock(readers.mutex);
      readers.dequeWaiting.push_back(pclient);
    }
    readers.cvWork.notify_one();
    readers.cvNeed.notify_one();
  }
}

void COsLogCollectorImpl::LogAccept() {
  char szPath[512];
  RendezvousPath(szPath, sizeof szPath);
  // Listening before the rendezvous file names the port: a client that reads
  // it finds the service ready.
  COsSocket* possocketListen = NewTraced<COsSocket>("COsSocket");
  if (!possocketListen ||
      possocketListen->Create(m_szAddress, m_szPort, OS_SOCKETTYPE_TCP, "logcollector") != OS_STS_SUCCESS ||
      possocketListen->Listen(kBacklog) != OS_STS_SUCCESS) {
    DeleteTraced(possocketListen);
    return;
  }
  // The port actually bound: the rendezvous file and the stop's wake name it.
  char szPort[16];
  if (possocketListen->GetAddress(nullptr, 0, szPort, sizeof szPort) != OS_STS_SUCCESS)
    COsString::SStrCpy(szPort, sizeof szPort, m_szPort);
  __atomic_store_n(&m_u32ListenPort, (uint32_t)strtoul(szPort, nullptr, 10), __ATOMIC_RELEASE);
  // The file is made new in its held folder, so that what is written,
  // locked and given its mode is the file made here, whatever another user
  // does with the name meanwhile.
  RendezvousPlace place;
  const int iFd = place.Hold(szPath) ? MakeRendezvous(place) : -1;
  if (iFd < 0) {
    OSLOG(OS_LOG_DEBUG, "rendezvous file not made...<%s>", szPath);
    DeleteTraced(possocketListen);
    return;
  }
  // From here on this process's own probes must leave the file alone.
  SetServed(true, szPath, m_szAddress, szPort);
  if (m_preaders->posthreadStarter->Start("LogStarter", LogStarterLaunchpad, this) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "log collector: the readers' starter could not be started...");
  char szText[128];
  COsString::SStrPrintf(szText, sizeof szText, s_szRendezvousFormat, m_szAddress, szPort);
  const size_t sizetText = strlen(szText);
  if (write(iFd, szText, sizetText) == (ssize_t)sizetText && LockByte(iFd, F_WRLCK) == 0) {
    fsync(iFd);
    AcceptClients(possocketListen);
    LockByte(iFd, F_UNLCK);
  }
  SetServed(false, "", "", "");
  DeleteTraced(possocketListen);
  place.RemoveIfStill(iFd);
  close(iFd);
}

// Reads until the header is complete ("</log>" after "</logfile>"), within
// kHeaderMs of the client's acceptance and within one block. Of a client
// that waited longer for a reader, what it has sent by then is read once: a
// crowd of idle clients ahead no longer costs a reader kHeaderMs each. True
// with the bytes read (terminated) and the offset of the first data byte.
bool COsLogCollectorImpl::ReadHeader(LogClient* a_pclient, char* a_pBuffer, size_t* a_psizetFill,
                                     size_t* a_psizetHeader) {
  static const char s_szFileEnd[] = "</logfile>";
  static const char s_szLogEnd[] = "</log>";
  const int64_t i64Deadline = a_pclient->i64Taken + kHeaderMs;
  bool blLate = false;
  size_t sizetFill = 0;
  while (sizetFill < kBlock - 1) {
    int64_t i64Left = i64Deadline - NowMs();
    if (i64Left <= 0) {
      if (blLate) return false;
      blLate = true;
      i64Left = 1;
    }
    size_t sizetRead = 0;
    if (a_pclient->possocket->Read(a_pBuffer + sizetFill, kBlock - 1 - sizetFill, &sizetRead, (unsigned int)i64Left,
                                   0, nullptr, nullptr, true) != OS_STS_SUCCESS ||
        sizetRead == 0)
      return false;
    sizetFill += sizetRead;
    a_pBuffer[sizetFill] = '\0';
    const char* pFileEnd = (const char*)memmem(a_pBuffer, sizetFill, s_szFileEnd, sizeof s_szFileEnd - 1);
    const char* pLogEnd = pFileEnd ? (const char*)memmem(pFileEnd, sizetFill - (size_t)(pFileEnd - a_pBuffer),
                                                         s_szLogEnd, sizeof s_szLogEnd - 1)
                                   : nullptr;
    if (pLogEnd) {
      *a_psizetFill = sizetFill;
      *a_psizetHeader = (size_t)(pLogEnd - a_pBuffer) + sizeof s_szLogEnd - 1;
      return true;
    }
  }
  return false;
}

// Opens the file the header names, below the log root, for appending.
bool COsLogCollectorImpl::OpenClientFile(ClientFile* a_pfile, const char* a_szHeader) {
  char szName[512];
  // A name that does not fit is refused (emptied), never cut.
  return COsXml::GetContent(a_szHeader, "<logfile>", "</logfile>", szName, sizeof szName, true, false) &&
         OpenLocked(a_pfile, szName) && lseek(a_pfile->iFd, 0, SEEK_END) >= 0;
}

// Appends one read's bytes. The end marker is the zero byte that comes last
// before the client closes, so a zero that ends a read is held back until
// more bytes show it was data. False when the file takes less than asked.
bool COsLogCollectorImpl::Append(const ClientFile* a_pfile, const char* a_pData, size_t a_sizet, bool* a_pblZeroHeld) {
  if (a_sizet == 0) return true;
  if (*a_pblZeroHeld && !OsFileWriteFully(a_pfile->iFd, "", 1)) return false;
  *a_pblZeroHeld = a_pData[a_sizet - 1] == '\0';
  if (*a_pblZeroHeld) a_sizet--;
  return a_sizet == 0 || OsFileWriteFully(a_pfile->iFd, a_pData, a_sizet);
}

void COsLogCollectorImpl::LogData(LogClient* a_pclient) {
  char* pBuffer = g_posmem ? (char*)g_posmem->Alloc(kBlock, __FILE__, __LINE__, OS_LOG_MEM, true, "LogData") : nullptr;
  size_t sizetFill = 0;
  size_t sizetHeader = 0;
  if (pBuffer && ReadHeader(a_pclient, pBuffer, &sizetFill, &sizetHeader) &&
      OpenClientFile(a_pclient->pfile, pBuffer)) {
    const ClientFile* pfile = a_pclient->pfile;
    bool blZeroHeld = false;
    bool blOk = Append(pfile, pBuffer + sizetHeader, sizetFill - sizetHeader, &blZeroHeld);
    // The stream ends when the client closes (or the connection fails); a
    // zero held back at that point was the end marker and is dropped.
    while (blOk) {
      size_t sizetRead = 0;
      if (a_pclient->possocket->Read(pBuffer, kBlock, &sizetRead, 4294967295u, 0, nullptr, nullptr, true) !=
              OS_STS_SUCCESS ||
          sizetRead == 0)
        break;
      blOk = Append(pfile, pBuffer, sizetRead, &blZeroHeld);
    }
  }
  if (pBuffer) g_posmem->Free(pBuffer, __FILE__, __LINE__, OS_LOG_MEM, true);
  COsSync::SpinLock(&m_lFileLock);
  a_pclient->pfile->Close();
  COsSync::SpinUnlock(&m_lFileLock);
  // The client learns at once that its stream is in the file, or refused.
  a_pclient->possocket->Close(false);
}

bool COsLogCollectorImpl::OpenLocked(ClientFile* a_pfile, const char* a_szName) {
  // Opened outside the lock (the walk may make folders); only the names
  // Show reads change under it.
  ClientFile file;
  if (OpenClientFileBelowRoot(a_szName, &file) != 0) return false;
  COsSync::SpinLock(&m_lFileLock);
  a_pfile->iFd = file.iFd;
  COsString::SStrCpy(a_pfile->szPath, sizeof a_pfile->szPath, file.szPath);
  file.iFd = -1;
  COsSync::SpinUnlock(&m_lFileLock);
  return true;
}

// Connecting to the listening socket ends the accept thread's wait, which
// does not watch the stop event; the thread then sees the stop flag.
void COsLogCollectorImpl::WakeAccept() {
  COsSocket* possocket = NewTraced<COsSocket>("COsSocket");
  if (!possocket) return;
  const long lHopeless = COsLog::SetHopeless(1);
  for (int i = 0; i < 20 && m_posthreadAccept->GetStatus() == 2; i++) {
    char szPort[16];
    COsString::SStrPrintf(szPort, sizeof szPort, "%u", __atomic_load_n(&m_u32ListenPort, __ATOMIC_ACQUIRE));
    if (possocket->Connect(m_szAddress, szPort, "log", 0, false, 0, false, true, OS_SOCKETTLS_OFF) ==
        OS_STS_SUCCESS)
      break;
    possocket->Close(false);
    COsTime::Sleep(50);
  }
  COsLog::SetHopeless(lHopeless);
  possocket->Close(false);
  DeleteTraced(possocket);
}

// Ends the readers: the starter first (a start under way ends), then the
// reads under way are cancelled, every reader is stopped and the clients
// left are ended.
void COsLogCollectorImpl::StopReaders() {
  LogReaders& readers = *m_preaders;
  {
    std::lock_guard<std::mutex> lock(readers.mutex);
    readers.blStopping = true;
  }
  readers.cvNeed.notify_all();
  readers.cvWork.notify_all();
  readers.posthreadStarter->Stop(false, 70000);
  DeleteTraced(readers.posthreadStarter);
  {
    std::lock_guard<std::mutex> lock(readers.mutex);
    for (LogClient* pclient : readers.vecReading) pclient->possocket->CancelSelect();
  }
  for (COsThread*& posthread : readers.aposthread) {
    if (posthread) posthread->Stop(false, 70000);
    DeleteTraced(posthread);
  }
  for (LogClient* pclient : readers.dequeWaiting) EndClient(pclient);
  readers.dequeWaiting.clear();
  COsTime::Sleep(1000);
  DeleteTraced(m_preaders);
}

void COsLogCollectorImpl::Stop() {
  if (m_posthreadAccept) {
    __atomic_store_n(&m_blStopping, true, __ATOMIC_RELEASE);
    WakeAccept();
    m_posthreadAccept->Stop(false, 70000);
    DeleteTraced(m_posthreadAccept);
  }
  if (m_preaders) StopReaders();
  if (m_possocket) {
    const char c = 0;
    m_possocket->Write(&c, 1, nullptr, kWriteMs, 0, false);
    m_possocket->CloseAfterPeer(kTakenMs);
    DeleteTraced(m_possocket);
  }
}

const char* COsLogCollectorImpl::Show(bool a_blQuiet) {
  if (m_preaders) {
    if (a_blQuiet) return "success";
    std::lock_guard<std::mutex> lock(m_preaders->mutex);
    for (LogClient* pclient : m_preaders->vecReading) {
      char szName[512];
      COsSync::SpinLock(&m_lFileLock);
      if (pclient->pfile->iFd < 0) COsString::SStrCpy(szName, sizeof szName, "(null)");
      else COsString::SStrCpy(szName, sizeof szName, pclient->pfile->szPath);
      COsSync::SpinUnlock(&m_lFileLock);
      printf("log: <%s>\r\n", szName);
    }
    fflush(stdout);
    return "success";
  }
  if (LockTest()) {
    if (!a_blQuiet) printf("log collector is running in another process...\r\n");
    fflush(stdout);
    return "notowner";
  }
  if (!a_blQuiet) printf("log collector is not running...\r\n");
  fflush(stdout);
  return "notavailable";
}
