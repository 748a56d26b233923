// os_cossocket_impl.h: private state of COsSocket, shared by its sources.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cossync.h"

class COsRingBuffer;

// Every line of the class names the class's source, whichever file it is in.
#define OSLOGSOCK(flag, ...) OSLOGAT("os_cossocket", __LINE__, flag, __VA_ARGS__)
// The missing-state guard of the forwarding members.
#define OSSOCKET_IMPL(failure)                                                                               \
  do {                                                                                                       \
    if (OsLogStateMissing(m_possocketimpl, OS_LOG_ERROR, "os_cossocket", __LINE__, "m_possocketimpl is null...")) \
      return failure;                                                                                        \
  } while (0)

constexpr size_t OSSOCKET_NAME = 512;
constexpr int OSSOCKET_SLOTS = 9;
constexpr long OSSOCKET_MQMSGSIZE = 1024;
// The port text of queues handed over by descriptor: "fd:<read>,<write>".
#define OSSOCKET_MQFDPREFIX "fd:"

// ---- HTTP requests (os_cossocket_http.cpp) ----
// The loaded libcurl with its bound entry points, the reply buffer and the
// request body of the running request.
struct OsSocketHttp {
  char* pchReply;        // tracked allocator, zero-filled; grows with the reply up to OSSOCKET_HTTPREPLY
  uint64_t u64ReplySize;
  uint64_t u64ReplyFill;
  const uint8_t* puchBody;  // the caller's bytes
  uint64_t u64Body;
  uint64_t u64BodyPos;
  void* pvLibrary;          // dlopen handle
  int (*pfncurlglobalinit)(long);
  void* (*pfncurleasyinit)();
  const char* (*pfncurleasystrerror)(int);
  int (*pfncurleasysetopt)(void*, int, ...);
  int (*pfncurleasyperform)(void*);
  int (*pfncurleasygetinfo)(void*, int, ...);
  void (*pfncurleasycleanup)(void*);
  void* (*pfncurlslistappend)(void*, const char*);
  void (*pfncurlslistfreeall)(void*);
  // The cancel of the running request (HttpCancel from any thread): the
  // flag, and the connection the library opened, shut down by the cancel.
  // Both guarded by lCancel.
  volatile OsSpinLockWord lCancel;
  bool blCancel;
  bool blFd;
  int iFd;
  EOSSTS (*pfnAbort)(void*);  // the caller's abort question, asked while the transfer runs
  void* pvAbort;
};
constexpr uint64_t OSSOCKET_HTTPREPLY = 0x200000;
// ---- end of HTTP requests ----

// Zero-filled record (C allocator); fields in the order of the design.
struct OsSocketRecord {
  int32_t iRetry;             // 8; kept only
  int32_t iRingRetries;       // 500: tries of a busy ring or user area
  int32_t iSleepTime;         // 100; kept only
  uint32_t u32Type;           // EOSSOCKETTYPE, 0 until Create/Connect
  uint32_t u32SelectCancel;   // set by CancelSelect, consumed by the TCP wait (atomic access)
  char szAddress[768];        // TCP address text
  int32_t iRingPause;         // 10 ms between tries of a busy ring
  int32_t iRingSize;          // 131072: data bytes of a created ring
  bool blKeep;                // fifth argument of Connect; never read
  bool blClosing;             // set by the destructor
  char aszFilename[OSSOCKET_SLOTS][OSSOCKET_NAME];
  char szLastEvent[OSSOCKET_NAME];
  COsRingBuffer* aposringbuffer[OSSOCKET_SLOTS];
  COsSync* apossyncOkToRead[OSSOCKET_SLOTS];
  COsSync* apossyncOkToWrite[OSSOCKET_SLOTS];
  COsSync* apossyncCancel[OSSOCKET_SLOTS];
  OsSpinLockWord lCancelLock;  // a cancel's set against a close's delete of the cancel events
  int iListen;                // -1 when none
  int iConnected;             // -1 when none
  uint16_t u16Port;           // host order
  struct sockaddr_in sockaddrin;
  int aimq[OSSOCKET_SLOTS];   // mqd_t; slot 6 read, slot 7 write; -1 when none
  uint8_t ablMqCancel[OSSOCKET_SLOTS];  // atomic access
  uint32_t u32PeerPid;        // 0 when none
  bool blWatchChild;
  bool blPeerGone;            // the watched child has been reaped: reads end once the queue is empty
  // A process descriptor of a peer that is not our child (-1 when none or
  // the system gives none): its end is a readable event, asked without
  // reading /proc and waited for beside the queue. Opened for
  // u32PeerPidFdFor at the first ask.
  int iPeerPidFd;
  uint32_t u32PeerPidFdFor;
  // Queues handed to a child by descriptor: their names are removed, and
  // the child's ends stay open here until the child holds them.
  bool blMqHandedOver;
  int aiMqChild[2];           // -1 when none
  // Rest of a queue message that did not fit the caller's buffer; handed out
  // by the next reads before another message is taken.
  char* pchMqPending;         // C allocator, message-size bytes
  size_t sizetMqPendingSize;
  size_t sizetMqPendingFill;
  size_t sizetMqPendingPos;
  // ---- HTTP requests (os_cossocket_http.cpp) ----
  OsSocketHttp http;
};

class COsSocketImpl {
 public:
  COsSocketImpl();
  ~COsSocketImpl();
  COsSocketImpl(const COsSocketImpl&) = delete;
  COsSocketImpl& operator=(const COsSocketImpl&) = delete;

  bool IsValid() const { return m_p != nullptr; }

  EOSSTS Create(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype, const char* a_szSocketName);
  EOSSTS Connect(const char* a_szAddr, const char* a_szPort, const char* a_szSocketName, uint64_t a_u64Pid,
                 bool a_blKeep, int a_iRetry, bool a_blLogFailure, bool a_blIgnored, EOSSOCKETTLS a_esockettls);
  EOSSTS Listen(int a_iBacklog);
  EOSSTS Accept(unsigned int a_u32Milliseconds, COsThread* a_posthread, COsSync* a_possync);
  EOSSTS ConfirmClient(unsigned int a_u32Milliseconds, COsThread* a_posthread);
  EOSSTS HandOverQueues(int a_aiFd[2], char* a_szPort, size_t a_sizetPort);
  EOSSTS AcceptInto(COsSocketImpl* a_possocketimpl, unsigned int a_u32Milliseconds);
  EOSSTS Read(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds,
              unsigned int a_u32Trace, bool a_blQuiet);
  EOSSTS ReadString(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds);
  EOSSTS Write(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten, unsigned int a_u32Milliseconds,
               bool a_blLogFailure);
  EOSSTS SetBufferSizes(uint64_t a_u64Send, uint64_t a_u64Receive);
  EOSSTS GetBufferSizes(uint64_t* a_pu64Send, uint64_t* a_pu64Receive);
  EOSSTS GetAddress(char* a_szAddr, size_t a_sizetAddr, char* a_szPort, size_t a_sizetPort);
  // A graceful TCP close first waits up to a_u32PeerWaitMs for the peer's end.
  void Close(bool a_blGraceful, unsigned int a_u32PeerWaitMs = 0);
  void CancelSelect();
  void MonitorChildProcess(uint64_t a_u64Pid);
  void SetRetry(int a_iRetry) { m_p->iRetry = a_iRetry; }
  int GetRetry() { return m_p->iRetry; }
  void SetSleepTime(int a_iSleepTime) { m_p->iSleepTime = a_iSleepTime; }
  int GetSleepTime() { return m_p->iSleepTime; }
  void SetClosing() { m_p->blClosing = true; }
  // ---- HTTP requests (os_cossocket_http.cpp) ----
  EOSSTS HttpRequest(const char* a_szUrl, const char* a_szMethod, const void* a_pvBody, uint64_t a_u64Body,
                     void** a_ppvReply, uint64_t* a_pu64Reply, unsigned int a_u32Milliseconds,
                     EOSSTS (*a_pfnAbort)(void*), void* a_pvAbort, int* a_piHttpStatus);
  // Ends the running request at once (any thread).
  void HttpCancel();
  // Frees a reply buffer left behind and unloads the library (from Close).
  void HttpClose();
  // ---- end of HTTP requests ----

 private:
  // Names (os_cossocket.cpp).
  void FormNames(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype,
                 const char* a_szSocketName, bool a_blCreator);
  // TCP (os_cossocket_tcp.cpp).
  EOSSTS TcpCreate(const char* a_szAddr, const char* a_szPort);
  EOSSTS TcpConnect(const char* a_szAddr, const char* a_szPort, bool a_blLogFailure);
  // With a_u64Child, only a client socket held by that process (or by this
  // one) is taken; others are refused and the wait goes on.
  EOSSTS TcpAccept(unsigned int a_u32Milliseconds, uint64_t a_u64Child);
  EOSSTS TcpAcceptNext(unsigned int a_u32Milliseconds, int* a_piFd, struct sockaddr_in* a_psinPeer,
                       bool a_blQuietTimeout);
  EOSSTS TcpRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds,
                 unsigned int a_u32Trace, bool a_blQuiet);
  EOSSTS TcpWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                  unsigned int a_u32Milliseconds, bool a_blLogFailure);
  EOSSTS TcpClose(bool a_blGraceful, unsigned int a_u32PeerWaitMs);
  // The TCP wait: readable / writable results may be null.
  EOSSTS Select(bool a_blRead, bool a_blWrite, unsigned int a_u32Milliseconds, int* a_piReadable,
                int* a_piWritable, bool a_blLog);
  bool TakeSelectCancel();
  // Message queues (os_cossocket_mq.cpp).
  EOSSTS MqCreate(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype, const char* a_szSocketName);
  EOSSTS MqConnect(const char* a_szAddr, const char* a_szPort, const char* a_szSocketName);
  // The client side of queues handed over by descriptor (port "fd:R,W").
  EOSSTS MqAdopt(const char* a_szPort, uint64_t a_u64Pid);
  void MqCloseChildEnds();
  // Waits for the empty message a handed-over client sends once it holds
  // the queues: OS_STS_SUCCESS, OS_STS_GONE the program ended first,
  // OS_STS_TIMEOUT, OS_STS_FAIL anything else came.
  EOSSTS MqAwaitHello(unsigned int a_u32Milliseconds, COsThread* a_posthread);
  EOSSTS MqRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds);
  EOSSTS MqWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten, unsigned int a_u32Milliseconds);
  EOSSTS MqPeerCheck(bool a_blWriter);
  // The peer's process descriptor, or -1; *a_pblEnded when the peer is gone.
  int MqPeerPidFd(bool* a_pblEnded);
  EOSSTS MqConfirmClient(unsigned int a_u32Milliseconds, COsThread* a_posthread, uint64_t a_u64Child);
  void MqClose();
  // Shared memory (os_cossocket_shm.cpp).
  EOSSTS CreateSharedMemory(EOSSOCKETTYPE a_esockettype, bool a_blCreate);
  EOSSTS Accept(EOSSOCKETTYPE a_esockettype, unsigned int a_u32Milliseconds, COsThread* a_posthread);
  // Waits up to a_u32Left ms for the other side's event: OS_STS_SUCCESS to try
  // the ring again; OS_STS_CANCEL for a cancel, OS_STS_TIMEOUT for the
  // time-out, OS_STS_FAIL otherwise.
  EOSSTS SharedMemoryWaitEvent(COsSync* a_possync, unsigned int a_u32Left);
  EOSSTS SharedMemoryRead(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds);
  EOSSTS SharedMemoryWrite(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten,
                           int64_t a_i64Milliseconds);
  EOSSTS SharedMemoryWatch(uint64_t a_u64Pid);
  void SharedMemoryClose();
  void SharedMemoryCancel(int a_iSlot);

  OsSocketRecord* m_p;
};

// Helpers shared by the sources (os_cossocket.cpp).
// Milliseconds of a monotonic clock.
int64_t OsSocketNowMs();
// True for a text that is neither null, nor empty, nor "0".
bool OsSocketGiven(const char* a_szText);
// The last path element of a text ('/' or '\' separated); the text itself
// when it has none.
const char* OsSocketLastElement(const char* a_szPath);
// The process id after the last "_pid" of the last element; 0 when there is
// none or it is not a plausible process id.
uint32_t OsSocketPidFromName(const char* a_szName);

// (os_cossocket_mq.cpp) True for the errno of a queue creation that failed
// because queues ran out (the system's table, this user's queue memory, or
// the system's files or memory: ENOSPC, EMFILE, ENFILE, ENOMEM), where the
// link is made with the shared-memory kind instead.
bool OsSocketQueuesExhausted(int a_iErrno);
