// os_cossocket.h: COsSocket, the one connection object of the system.
//
// One interface over three transports chosen by EOSSOCKETTYPE: TCP over IPv4,
// POSIX message queues (the default of the local links) and shared-memory
// rings with cross-process events. A server calls Create, Listen and Accept
// and hands the two texts of GetAddress to its client, which passes them to
// Connect; both then Read and Write until Close. No framing is added: a
// reader keeps reading until it has what the carried text announces.
//
// A socket is used by at most one reading and one writing thread at once,
// plus any thread calling CancelSelect or Close to stop them; no lock guards
// the private state. Without private state every member logs
// "m_possocketimpl is null..." and answers OS_STS_FAIL (IsSecure false, the void
// members nothing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

class COsThread;
class COsSync;
class COsSocketImpl;

// Transport of a socket (the kind). 2 is reserved.
enum EOSSOCKETTYPE : uint32_t {
  OS_SOCKETTYPE_NONE = 0,                    // after construction
  OS_SOCKETTYPE_TCP = 1,                     // TCP over IPv4
  OS_SOCKETTYPE_SHAREDMEMORY_READONLY = 3,   // one ring, this side reads
  OS_SOCKETTYPE_SHAREDMEMORY_WRITEONLY = 4,  // one ring, this side writes
  OS_SOCKETTYPE_SHAREDMEMORY = 5,            // a pair of rings, one each way
  OS_SOCKETTYPE_MESSAGEQUEUE_READONLY = 6,   // one queue, this side reads
  OS_SOCKETTYPE_MESSAGEQUEUE_WRITEONLY = 7,  // one queue, this side writes
  OS_SOCKETTYPE_MESSAGEQUEUE = 8,            // a pair of queues, one each way
  OS_SOCKETTYPE_LAST = 9,
};

// TLS mode a caller asks for in Connect; this layer only traces it.
enum EOSSOCKETTLS : uint32_t {
  OS_SOCKETTLS_NOTSET = 0,
  OS_SOCKETTLS_OFF = 1,
  OS_SOCKETTLS_ON = 2,
  OS_SOCKETTLS_TRY = 3,
};

class COsSocket {
 public:
  // Creates the private state (kind 0, no descriptors). Failure is logged
  // ("OsMemNew failed..." / "Nope nope nope...", level 64) and leaves the
  // object without it.
  COsSocket();
  // Sets the closing flag, performs Close(false) and frees the state.
  ~COsSocket();
  COsSocket(const COsSocket&) = delete;
  COsSocket& operator=(const COsSocket&) = delete;

  // Server side. TCP: binds address:port (null address "127.0.0.1", port "0"
  // lets the system choose). Local kinds: makes the rings or queues, owner-only
  // under unpredictable names (address null: generated in the log folder).
  // A message-queue kind whose queues cannot be made because queues ran out
  // (the system's table or this user's limit: ENOSPC, EMFILE, ENFILE,
  // ENOMEM) is made as the matching shared-memory kind instead (6 as 3, 7 as
  // 4, 8 as 5; one error line): GetAddress then gives "@SHAREDMEMORY" and
  // HandOverQueues OS_STS_BADARG. OS_STS_SUCCESS, or OS_STS_FAIL (the socket
  // is closed again). Does not block.
  EOSSTS Create(const char* a_szAddr, const char* a_szPort, EOSSOCKETTYPE a_esockettype,
                const char* a_szSocketName);
  // Client side: the kind is recognised from the address ("@SHAREDMEMORY",
  // "@MESSAGEQUEUE", anything else TCP). "@MESSAGEQUEUE" with the port
  // "fd:<read>,<write>" takes inherited queue descriptors (HandOverQueues):
  // each must be a queue of this user that group and others cannot open,
  // opened the way round that port says; it sends an empty message first
  // (the creator's ConfirmClient takes it); a_u64Pid is then the peer watched. TCP makes one connect without retry
  // (blocking); a failure answers OS_STS_FAIL and leaves the descriptor for
  // Close. Local kinds join the server's endpoints crosswise; a queue by
  // name only when it is this user's and owner-only (OS_STS_FAIL otherwise,
  // the queue left to its owner). a_u64Pid (0 =
  // none): a peer process watched by shared-memory reads and waits for room
  // (their answer is OS_STS_FAIL once it has ended), on every shared-memory
  // kind. a_blKeep, a_iRetry, a_blIgnored and a_esockettls are only kept or
  // traced.
  EOSSTS Connect(const char* a_szAddr, const char* a_szPort, const char* a_szSocketName, uint64_t a_u64Pid,
                 bool a_blKeep, int a_iRetry, bool a_blLogFailure, bool a_blIgnored, EOSSOCKETTLS a_esockettls);
  // TCP: listen on the bound socket (OS_STS_SUCCESS, OS_STS_FAIL, OS_STS_BADARG
  // without Create); local kinds OS_STS_SUCCESS.
  EOSSTS Listen(int a_iBacklog);
  // Waits for the one client. TCP: 0 ms waits without limit (blocking accept),
  // else a cancellable wait (OS_STS_TIMEOUT time-out, OS_STS_CANCEL cancelled);
  // the listening socket is closed by a successful accept. A loopback client
  // of another user, or (with a_posthread's started program) a client that is
  // not that program, is closed and the wait goes on within the same time;
  // OS_STS_GONE when that program ends first or had ended already (a thread
  // that started none takes any client of this user). Shared memory: waits for
  // the client's announcement (OS_STS_GONE when the thread's started child dies
  // first); a joiner other than that child (or this process) is refused with
  // OS_STS_ACCESSDENIED and the socket closed. Message queues: OS_STS_SUCCESS
  // at once.
  EOSSTS Accept(unsigned int a_u32Milliseconds, COsThread* a_posthread, COsSync* a_possync);
  // Makes sure the client after Accept is a_posthread's started program where
  // Accept cannot tell (message queues): waits until the client has opened the
  // queues (their names are gone), then requires that program to hold every
  // queue and no process but it and this one to hold any (polled; reads
  // /proc). OS_STS_SUCCESS; OS_STS_ACCESSDENIED another process holds one,
  // or the program holds none (the socket is closed); OS_STS_GONE the program
  // ended first; OS_STS_TIMEOUT. Other kinds, or a thread that started none:
  // OS_STS_SUCCESS at once (their Accept already took that program's link).
  EOSSTS ConfirmClient(unsigned int a_u32Milliseconds, COsThread* a_posthread);
  // Message queues this side made (Create, a pair) for a child it starts:
  // opens the child's ends and removes the queues' names, so that no other
  // process can open, remove or re-create a name the link depends on.
  // a_aiFd gets the two descriptors the child must inherit (see
  // COsThread::SpawnSetInherited), a_szPort the port text the child passes
  // to Connect with the address "@MESSAGEQUEUE" ("fd:<read>,<write>",
  // numbers only). The socket closes its copies of the child's ends at
  // ConfirmClient, which then needs no name to be gone but waits for the
  // empty message the child's Connect sends first, or at Close.
  // OS_STS_SUCCESS; OS_STS_BADARG not a queue pair made here (GetAddress
  // then); OS_STS_FAIL (logged). Does not block.
  EOSSTS HandOverQueues(int a_aiFd[2], char* a_szPort, size_t a_sizetPort);
  // TCP server of many clients: waits like Accept for the next client but
  // hands its connection to a_possocketAccepted (an unused socket, which
  // becomes a connected TCP socket) and goes on listening, so that every
  // queued client is taken. OS_STS_SUCCESS; OS_STS_FAIL failure or a client
  // of another user; OS_STS_BADARG not a listening TCP socket or a used
  // target; OS_STS_TIMEOUT time-out; OS_STS_CANCEL cancelled.
  EOSSTS AcceptInto(COsSocket* a_possocketAccepted, unsigned int a_u32Milliseconds);
  // Receives what is available, at most a_sizetBuffer bytes; *a_psizetRead (may
  // be null) is set to 0 first. Blocks up to the time-out (message queues at
  // least 10 s). OS_STS_SUCCESS; OS_STS_BADARG not open; OS_STS_TIMEOUT
  // time-out; OS_STS_DISCONNECTED receive failure or a cancelled TCP wait;
  // OS_STS_CANCEL cancelled (local kinds); OS_STS_GONE the peer is gone. Never
  // writes past the buffer: a queue message larger than the buffer is handed
  // out over several reads.
  EOSSTS Read(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds,
              unsigned int a_u32Trace, COsThread* a_posthread, COsSync* a_possync, bool a_blQuiet);
  // Clears the buffer and reads at most size - 1 bytes into it, so the text
  // stays terminated. As Read, except a time-out on a local kind answers
  // OS_STS_READTIMEOUT.
  EOSSTS ReadString(char* a_szBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, unsigned int a_u32Milliseconds,
                    unsigned int a_u32Unused);
  // Sends all the bytes. TCP loops over short sends, waiting for room up to the
  // time-out (0 or -1 without limit; CancelSelect ends it with OS_STS_CANCEL);
  // OS_STS_DISCONNECTED on a send failure. Message queues: messages of 1024
  // bytes within one deadline of at least 10 s (OS_STS_TIMEOUT time-out,
  // OS_STS_GONE peer gone). Shared memory waits without limit for room.
  // *a_psizetWritten (may be null) gets the count sent.
  EOSSTS Write(const void* a_pvBytes, size_t a_sizetBytes, size_t* a_psizetWritten, unsigned int a_u32Milliseconds,
               unsigned int a_u32Unused, bool a_blLogFailure);
  // Write of the text without its terminator, time-out 0.
  EOSSTS WriteString(const char* a_szText, size_t* a_psizetWritten, bool a_blLogFailure);
  // TCP: sets / reads the connected socket's send and receive buffer sizes
  // (OS_STS_SUCCESS or OS_STS_FAIL); local kinds OS_STS_SUCCESS without effect.
  EOSSTS SetBufferSizes(uint64_t a_u64Send, uint64_t a_u64Receive);
  EOSSTS GetBufferSizes(uint64_t* a_pu64Send, uint64_t* a_pu64Receive);
  // The two texts a client passes to Connect (bounded copies; either buffer
  // may be null). OS_STS_SUCCESS, or OS_STS_FAIL for an unsupported kind.
  EOSSTS GetAddress(char* a_szAddr, size_t a_sizetAddr, char* a_szPort, size_t a_sizetPort);
  // Releases every resource; keeps the kind and the names. A queue's name
  // is removed only while it still names this socket's queue (a name the
  // peer removed may have been taken by another user since). A graceful TCP
  // close shuts down sending and waits up to one second for the peer.
  void Close(bool a_blGraceful);
  // A graceful close that waits up to a_u32Milliseconds for the peer's end
  // (a TCP client whose peer must still find it there, to tell whose it is).
  void CloseAfterPeer(unsigned int a_u32Milliseconds);
  // Wakes a wait on this socket within one second (any thread).
  void CancelSelect();
  // Message-queue reads answer OS_STS_GONE once that child process has
  // ended; the child is handed to the library, whose watch reaps it.
  void MonitorChildProcess(uint64_t a_u64Pid);
  void SetRetry(int a_iRetry);
  int GetRetry();
  void SetSleepTime(int a_iSleepTime);
  int GetSleepTime();
  // No TLS in this layer: false.
  bool IsSecure();
  // Kind for local links from key ForceGuiSockets: 1 -> 1, 3/4/5 -> 5, else 8.
  static EOSSOCKETTYPE GetPreferredSocketType();

  // ---- HTTP requests, ping and name look-up (os_cossocket_http.cpp) ----------
  // One HTTP request through libcurl, loaded by name on the first request (key
  // ForceLibcurl, else the first known library path that exists) and kept until
  // Close. Blocks until the transfer ends, its time-out (the larger of
  // a_u32Milliseconds and 5 s) or a cancel. Method "POST"/"DELETE" (any case),
  // anything else is GET; a body is always sent as a POST body. With both
  // reply out-parameters the caller receives the reply (at most 2 MiB - 1
  // bytes, zero-terminated, in a block sized to it; a longer reply fails the
  // request) and frees it with OSMEMFREE. *a_piHttpStatus gets the HTTP status
  // whenever the transfer ran. a_pfnAbort (may be null) is asked with
  // a_pvAbort while the transfer runs (about once a second at least); an
  // answer other than OS_STS_SUCCESS ends it. OS_STS_SUCCESS; OS_STS_FAIL
  // failure; OS_STS_CANCEL the socket is closing, or the request was
  // cancelled or aborted. Redirects are not followed (the 3xx status is the
  // answer); only http and https, with TLS verification on.
  EOSSTS HttpRequest(const char* a_szUrl, const char* a_szMethod, const void* a_pvBody, uint64_t a_u64Body,
                     void** a_ppvReply, uint64_t* a_pu64Reply, unsigned int a_u32Milliseconds,
                     EOSSTS (*a_pfnAbort)(void*), void* a_pvAbort, int* a_piHttpStatus);
  // Ends the request this socket is running, at once (from any thread): it
  // answers OS_STS_CANCEL. A request started afterwards is not affected.
  void HttpCancel(bool a_blCancel);
  // Nothing to do on this platform: OS_STS_SUCCESS.
  EOSSTS FirewallAddApplication(const char* a_szName, const char* a_szPath, const char* a_szGroup,
                                const char* a_szDescription, const char* a_szPorts, bool a_blAdd);
  // Sends a_u32Count ICMP echo requests (raw socket: needs the privilege),
  // waiting up to a_u32Milliseconds for any answer after each (blocks).
  // OS_STS_SUCCESS answered; OS_STS_TIMEOUT no answer; OS_STS_FAIL failure (no
  // privilege, unknown host).
  static EOSSTS Ping(const char* a_szHost, uint32_t a_u32Count, uint32_t a_u32Milliseconds);
  // Host name of a dotted IPv4 address (the dotted text when it has none);
  // asks the resolver (may block). OS_STS_SUCCESS or OS_STS_FAIL.
  static EOSSTS GetDnsName(const char* a_szAddress, char* a_szName, size_t a_sizetName);
  // Name to address is not provided on this platform: clears the buffer,
  // OS_STS_FAIL.
  static EOSSTS GetIPv4(const char* a_szName, char* a_szAddress, size_t a_sizetAddress);
  // Whether this machine lies in the maker's own network (answers cached for
  // the process; may ask the resolver once).
  static bool IsZunarPelmitNetwork(bool a_blDeveloper);
  // ---- end of HTTP requests, ping and name look-up ---------------------------

 private:
  COsSocketImpl* m_possocketimpl;
};

// Services start hook; nothing to do on this platform.
void OsSocketOsServicesStart();
// Services stop hook; the socket layer keeps no process-wide state.
void OsSocketCleanupStatic();
// Called before raw-socket use; always true.
bool OsSocketInitializeStatic();
