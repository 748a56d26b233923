// Named-event load test: worker processes create, open and close events and
// a mutex whose names they share, at the same moment and with nobody else
// holding them, and join a hub event of the parent by creating it. Counts
// failed steps, counts taken under the shared mutex that went missing, and
// hub signals that never arrived; prints the rounds per second.
// Usage: sync_bench [workers] [rounds in all] (default 4 and 10000).
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cossync.h"

namespace {

// Adds one to the number in the counter file (the caller holds the mutex).
bool Increment(const std::string& a_strFile) {
  // The read and the write-back are separate steps, so the count is right only while one process
  // at a time runs them: two workers that both read 41 would both write 42, and main would report
  // one as lost. A freshly created file is empty, pread returns 0 and ll stays 0, so the first
  // call stores 1.
  int iFd = open(a_strFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  long long ll = 0;
  bool blOk = iFd >= 0 && pread(iFd, &ll, sizeof(ll), 0) >= 0;
  ll++;
  blOk = blOk && pwrite(iFd, &ll, sizeof(ll), 0) == (ssize_t)sizeof(ll);
  if (iFd >= 0) close(iFd);
  return blOk;
}

// One worker; writes "ready" and then its result line to a_iOut.
int Worker(int a_iWorker, int a_iRounds, const std::string& a_strCounter, int a_iOut) {
  std::string strHub = "hub" + std::to_string(a_iWorker), strAck = "ack" + std::to_string(a_iWorker);
  // The ack event must exist before the ready byte goes out, because main opens it by name as soon
  // as it reads that byte.
  COsSync ack;
  if (ack.EventCreate(strAck.c_str(), nullptr, false) != OS_STS_SUCCESS) return 1;
  if (write(a_iOut, "r", 1) != 1) return 1;
  const char* szFailed = "";
  int iRound = 0;
  // A failed step names itself in szFailed, which ends the loop, but iRound++ still runs after
  // that round. A failure in the third round leaves iRound at 3, and the result line takes one off
  // to report 2 completed rounds.
  for (; iRound < a_iRounds && !*szFailed; iRound++) {
    COsSync event, opener, mutex, hub;
    if (event.EventCreate("race", nullptr, false) != OS_STS_SUCCESS) szFailed = "event-create";
    else if (opener.EventOpen("race") != OS_STS_SUCCESS) szFailed = "event-open";
    else if (opener.EventSet() != OS_STS_SUCCESS) szFailed = "event-set";
    else if (opener.EventClose() != OS_STS_SUCCESS || event.EventClose() != OS_STS_SUCCESS) szFailed = "event-close";
    else if (mutex.MutexCreate("racemx", nullptr) != OS_STS_SUCCESS) szFailed = "mutex-create";
    else if (mutex.MutexClaim(10000, nullptr, 0) != OS_STS_SUCCESS) szFailed = "mutex-claim";
    else if (!Increment(a_strCounter)) szFailed = "counter";
    else if (mutex.MutexRelease("racemx") != OS_STS_SUCCESS || mutex.MutexClose() != OS_STS_SUCCESS)
      szFailed = "mutex-release";
    else if (hub.EventCreate(strHub.c_str(), nullptr, false) != OS_STS_SUCCESS) szFailed = "hub-join";
    else if (hub.EventSet() != OS_STS_SUCCESS || hub.EventClose() != OS_STS_SUCCESS) szFailed = "hub-set";
    else if (ack.EventWait(5000, nullptr, 0) != OS_STS_SUCCESS) szFailed = "hub-lost";
  }
  char szLine[128];
  int iLen = snprintf(szLine, sizeof(szLine), "%d %s\n", *szFailed ? iRound - 1 : iRound, szFailed);
  return write(a_iOut, szLine, (size_t)iLen) == iLen && !*szFailed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int iWorkers = argc > 1 ? atoi(argv[1]) : 4;
  int iTotal = argc > 2 ? atoi(argv[2]) : 10000;
  // With at least as many rounds as workers, the division below gives each worker one or more. It
  // drops the remainder: 10 rounds over 4 workers become 2 each, 8 in all.
  if (iWorkers < 1 || iTotal < iWorkers) return 2;
  int iRounds = iTotal / iWorkers;
  char szDir[] = "/tmp/sync_bench.XXXXXX";
  if (!mkdtemp(szDir)) return 2;
  // Configured before the first fork, so that the workers inherit the same directories.
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, szDir);
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, szDir);
  std::string strCounter = std::string(szDir) + "/counter";

  std::vector<COsSync> hubs(iWorkers), acks(iWorkers);
  std::vector<pid_t> pids;
  std::vector<FILE*> outs;
  for (int k = 0; k < iWorkers; k++) {
    // Created before its worker is forked, so that the worker's EventCreate on the same name joins
    // an existing event.
    if (hubs[k].EventCreate(("hub" + std::to_string(k)).c_str(), nullptr, false) != OS_STS_SUCCESS) return 1;
    int aiPipe[2];
    if (pipe(aiPipe) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      close(aiPipe[0]);
      // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
      // copied from the parent.
      _exit(Worker(k, iRounds, strCounter, aiPipe[1]));
    }
    // Once the parent's copy of the write end is closed, a worker that dies without a result gives
    // end of file in fgets instead of blocking it. Closing before the next fork also keeps later
    // workers from inheriting it.
    close(aiPipe[1]);
    pids.push_back(pid);
    outs.push_back(fdopen(aiPipe[0], "r"));
  }
  for (int k = 0; k < iWorkers; k++) {
    if (fgetc(outs[k]) != 'r' || acks[k].EventOpen(("ack" + std::to_string(k)).c_str()) != OS_STS_SUCCESS) {
      fprintf(stderr, "worker %d did not start\n", k);
      return 1;
    }
  }
  auto tpStart = std::chrono::steady_clock::now();
  std::atomic<bool> blStop{false};
  std::vector<std::thread> answerers;
  for (int k = 0; k < iWorkers; k++)
    answerers.emplace_back([&, k] {
      // One thread per worker turns a hub signal into the ack that ends the worker's round. The
      // wait has a limit so that blStop is noticed even when no signal comes.
      while (!blStop)
        if (hubs[k].EventWait(100, nullptr, 0) == OS_STS_SUCCESS) acks[k].EventSet();
    });
  int iDone = 0, iFailed = 0;
  for (int k = 0; k < iWorkers; k++) {
    char szLine[128] = "";
    if (!fgets(szLine, sizeof(szLine), outs[k])) snprintf(szLine, sizeof(szLine), "0 no-result\n");
    int iStatus = 0;
    waitpid(pids[k], &iStatus, 0);
    printf("worker %d: %s", k, szLine);
    // atoi stops at the space, so "2 hub-lost" counts as 2 rounds.
    int iRoundsDone = atoi(szLine);
    iDone += iRoundsDone;
    if (iRoundsDone != iRounds || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) iFailed++;
    fclose(outs[k]);
  }
  double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
  // Set only after every worker has been waited for, since a running worker still needs its acks.
  // The time is taken before this, which keeps the answerers' last waits out of it.
  blStop = true;
  for (std::thread& t : answerers) t.join();
  long long llCount = 0;
  int iFd = open(strCounter.c_str(), O_RDONLY | O_CLOEXEC);
  if (iFd >= 0) {
    // A short read gives -1, which can't equal iDone and so makes the exit status 1.
    if (pread(iFd, &llCount, sizeof(llCount), 0) != (ssize_t)sizeof(llCount)) llCount = -1;
    close(iFd);
  }
  // The lost figure can be negative: a worker that fails at hub-lost in its third round has
  // counted 3 but reports 2, which gives -1.
  printf("workers %d, rounds %d of %d, failed workers %d, counted under the mutex %lld (lost %lld)\n", iWorkers,
         iDone, iRounds * iWorkers, iFailed, llCount, (long long)iDone - llCount);
  printf("%.2f s, %.0f rounds/s (each: event create+open+set+close, mutex create+claim+release+close, hub "
         "join+set+close+answer)\n",
         dSeconds, iDone / dSeconds);
  for (COsSync& ossync : hubs) ossync.EventClose();
  for (COsSync& ossync : acks) ossync.EventClose();
  std::string strRm = std::string("rm -rf ") + szDir;
  if (system(strRm.c_str()) != 0) return 1;
  return iFailed || llCount != iDone ? 1 : 0;
}
