// os_costhread_helper: the child program of the thread, process and sync
// tests. The first argument picks what it does; results go to standard
// output one line at a time, unbuffered.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_costhread_testenv.h"
#include "os_cossync.h"

namespace {

void Forever() {
  for (;;) pause();
}

// The child keeps its own files inside the test's folder, which the test
// removes even when it kills the child.
void Start(const char* a_szCommon) {
  setenv("TMPDIR", a_szCommon, 1);
  testenv::Start(a_szCommon, a_szCommon);
}

int SyncWait(const char* a_szCommon, const char* a_szName, unsigned int a_u32Ms) {
  Start(a_szCommon);
  COsSync ossync;
  printf("opened %d\n", (int)ossync.EventOpen(a_szName));
  int iRc = ossync.EventWait(a_u32Ms, nullptr, 0);
  printf("wait %d\n", iRc);
  return iRc;
}

int SyncSet(const char* a_szCommon, const char* a_szName) {
  Start(a_szCommon);
  COsSync ossync;
  printf("opened %d\n", (int)ossync.EventOpen(a_szName));
  int iRc = ossync.EventSet();
  printf("set %d\n", iRc);
  return iRc;
}

int SyncClaim(const char* a_szCommon, const char* a_szName) {
  Start(a_szCommon);
  COsSync ossync;
  printf("opened %d\n", (int)ossync.MutexOpen(a_szName));
  char szName[64] = "";
  printf("claimed %d %s\n", (int)ossync.MutexClaim(5000, szName, sizeof(szName)), szName);
  Forever();
  return 0;
}

int SyncCreate(const char* a_szCommon, const char* a_szName) {
  Start(a_szCommon);
  COsSync ossync;
  printf("created %d\n", (int)ossync.EventCreate(a_szName, nullptr, false));
  Forever();
  return 0;
}

// Joins a live named event by creating it, signals it and closes.
int SyncJoin(const char* a_szCommon, const char* a_szName) {
  Start(a_szCommon);
  COsSync ossync;
  printf("created %d\n", (int)ossync.EventCreate(a_szName, nullptr, false));
  printf("set %d\n", (int)ossync.EventSet());
  printf("closed %d\n", (int)ossync.EventClose());
  return 0;
}

// Adds one to the number in a_szFile (no locking of its own).
bool Increment(const char* a_szFile) {
  int iFd = open(a_szFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  long long ll = 0;
  bool blOk = iFd >= 0 && pread(iFd, &ll, sizeof(ll), 0) >= 0;
  ll++;
  blOk = blOk && pwrite(iFd, &ll, sizeof(ll), 0) == (ssize_t)sizeof(ll);
  if (iFd >= 0) close(iFd);
  return blOk;
}

// Rounds of worker a_szWorker against names other workers use at the same
// moment: create (or join) and open the shared event, set and close; create
// the shared mutex, count under it, release and close; join the test's hub
// event by creating it, set it, close, and wait for the test's answer. Stops
// at the first failure; prints "done <rounds done> <what failed>".
int SyncRounds(const char* a_szCommon, const char* a_szWorker, int a_iRounds) {
  Start(a_szCommon);
  std::string strHub = std::string("hub") + a_szWorker, strAck = std::string("ack") + a_szWorker;
  std::string strCounter = std::string(a_szCommon) + "/counter";
  COsSync ack;
  printf("ready %d\n", (int)ack.EventCreate(strAck.c_str(), nullptr, false));
  const char* szFailed = "";
  int iRound = 0;
  for (; iRound < a_iRounds && !*szFailed; iRound++) {
    COsSync event, opener, mutex, hub;
    if (event.EventCreate("race", nullptr, false) != OS_STS_SUCCESS) szFailed = "event-create";
    else if (opener.EventOpen("race") != OS_STS_SUCCESS) szFailed = "event-open";
    else if (opener.EventSet() != OS_STS_SUCCESS) szFailed = "event-set";
    else if (opener.EventClose() != OS_STS_SUCCESS || event.EventClose() != OS_STS_SUCCESS) szFailed = "event-close";
    else if (mutex.MutexCreate("racemx", nullptr) != OS_STS_SUCCESS) szFailed = "mutex-create";
    else if (mutex.MutexClaim(10000, nullptr, 0) != OS_STS_SUCCESS) szFailed = "mutex-claim";
    else if (!Increment(strCounter.c_str())) szFailed = "counter";
    else if (mutex.MutexRelease("racemx") != OS_STS_SUCCESS || mutex.MutexClose() != OS_STS_SUCCESS)
      szFailed = "mutex-release";
    else if (hub.EventCreate(strHub.c_str(), nullptr, false) != OS_STS_SUCCESS) szFailed = "hub-join";
    else if (hub.EventSet() != OS_STS_SUCCESS || hub.EventClose() != OS_STS_SUCCESS) szFailed = "hub-set";
    else if (ack.EventWait(5000, nullptr, 0) != OS_STS_SUCCESS) szFailed = "hub-lost";
  }
  printf("done %d %s\n", *szFailed ? iRound - 1 : iRound, szFailed);
  return *szFailed ? 1 : 0;
}

// Takes the block's own lock directly (offset 5072 of the file) and keeps it.
int LockBlock(const char* a_szFile) {
  int iFd = open(a_szFile, O_RDWR);
  void* pv = iFd >= 0 ? mmap(nullptr, 5328, PROT_READ | PROT_WRITE, MAP_SHARED, iFd, 0) : MAP_FAILED;
  if (pv == MAP_FAILED) {
    printf("locked -1\n");
    return 1;
  }
  printf("locked %d\n", pthread_mutex_lock((pthread_mutex_t*)((char*)pv + 5072)));
  Forever();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return 2;
  std::string strMode = argv[1];
  if (strMode == "print-ab") {
    fputs("a\nb", stdout);
    sleep(3);
    return 0;
  }
  if (strMode == "longline" && argc > 2) {
    std::string str(strtoul(argv[2], nullptr, 10), 'x');
    printf("%s\n", str.c_str());
    sleep(3);
    return 0;
  }
  if (strMode == "echoargs") {
    for (int i = 2; i < argc; i++) printf("[%s]\n", argv[i]);
    printf("end %d\n", argc - 2);
    return 0;
  }
  if (strMode == "env" && argc > 2) {
    const char* sz = getenv(argv[2]);
    printf("%s\n", sz ? sz : "(unset)");
    return 0;
  }
  if (strMode == "ignoreterm") {
    signal(SIGTERM, SIG_IGN);
    printf("ready\n");
    Forever();
  }
  if (strMode == "sleep" && argc > 2) {
    usleep((useconds_t)strtoul(argv[2], nullptr, 10) * 1000);
    return 0;
  }
  if (strMode == "exit" && argc > 2) return atoi(argv[2]);
  if (strMode == "sync-wait" && argc > 4) return SyncWait(argv[2], argv[3], (unsigned int)strtoul(argv[4], nullptr, 10));
  if (strMode == "sync-set" && argc > 3) return SyncSet(argv[2], argv[3]);
  if (strMode == "sync-claim" && argc > 3) return SyncClaim(argv[2], argv[3]);
  if (strMode == "sync-create" && argc > 3) return SyncCreate(argv[2], argv[3]);
  if (strMode == "sync-lockblock" && argc > 2) return LockBlock(argv[2]);
  if (strMode == "sync-join" && argc > 3) return SyncJoin(argv[2], argv[3]);
  if (strMode == "sync-rounds" && argc > 4) return SyncRounds(argv[2], argv[3], atoi(argv[4]));
  return 2;
}
