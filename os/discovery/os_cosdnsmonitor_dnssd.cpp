// os_cosdnsmonitor_dnssd.cpp: the DNS-SD engine of the network scanner
// monitor: "dnsmonitor" runs the browser and queues its lines, "popendata"
// turns them into found records, callbacks and net.list.
#include <unistd.h>

#include <cstring>
#include <new>

#include "os_cosdnsmonitor.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosprogrampath.h"
#include "os_cosusb_paths.h"
#include "os_costhread.h"
#include "os_cosdnsmonitor_state.h"

namespace {

constexpr int kRestartMs = 1000;
// How long the browser's output may stay quiet before the reader looks
// whether the browser still runs.
constexpr int kQuietMs = 500;
// Whole browser lines are read into a buffer of the reader's own line size,
// so that a longer line neither stalls the reader nor overruns a queue item.
constexpr size_t kReadBuffer = 65536;

void WaitOnThread(COsThread* a_posthread, int a_iMilliseconds) {
  a_posthread->WaitForEvent(a_iMilliseconds, __FILE__, __LINE__);
}

}  // namespace

void (*g_pfnOsDnsMonitorRestartWait)(COsThread*, int) = WaitOnThread;

void* COsDnsMonitor::PopenDataLinuxLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsDnsMonitor*)posthread->GetArg())->PopenDataLinux(posthread);
  posthread->Exit();
  return nullptr;
}

void COsDnsMonitor::ProbeDnssd(COsThread* a_posthread) {
  COsThread* posthreadChild = new (std::nothrow) COsThread();
  if (!posthreadChild) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    m_p->iStarted = 1;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_p->mutexSpawn);
    m_p->posthreadChild = posthreadChild;
  }
  auto dropChild = [&] {
    std::lock_guard<std::mutex> lock(m_p->mutexSpawn);
    delete m_p->posthreadChild;
    m_p->posthreadChild = nullptr;
  };
  m_p->poslnkQueue = new (std::nothrow) COsLnk(kOsDnsSdLine, 32);
  char* szLine = (char*)OSMEMALLOC(kReadBuffer, "COsDnsMonitor::ProbeDnssd");
  COsThread* posthreadPopen = m_p->poslnkQueue && szLine ? new (std::nothrow) COsThread() : nullptr;
  if (!posthreadPopen || posthreadPopen->Start("popendata", PopenDataLinuxLaunchpad, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    delete posthreadPopen;
    OSMEMFREE(szLine);
    delete m_p->poslnkQueue;
    m_p->poslnkQueue = nullptr;
    dropChild();
    m_p->iStarted = 1;
    return;
  }
  for (;;) {
    EOSSTS eossts = OS_STS_FAIL;
    {
      std::lock_guard<std::mutex> lock(m_p->mutexSpawn);
      if (m_p->blStopping) break;
      // stdbuf starts whatever it is given; a missing browser would only
      // show as an output closed at once, restarted every second for ever.
      char szStdbuf[512];
      if (OsUsbIsProgram(m_p->szBrowser) && COsProgramPath::Get(OS_PROGRAMPATH_STDBUF, szStdbuf, sizeof(szStdbuf)))
        eossts = posthreadChild->Spawn(0x601, szStdbuf, szStdbuf, "-oL", "-eL", m_p->szBrowser, "-vpr",
                                       "_scanner._tcp", nullptr);
    }
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Spawn failed...");
      posthreadPopen->Stop(false, 70000);
      delete posthreadPopen;
      OSMEMFREE(szLine);
      delete m_p->poslnkQueue;
      m_p->poslnkQueue = nullptr;
      dropChild();
      m_p->iStarted = 1;
      return;
    }
    m_p->iStarted = 1;
    bool blCutting = false;
    for (;;) {
      memset(szLine, 0, kOsDnsSdLine);
      size_t sizetLine = 0;
      eossts = posthreadChild->SpawnReadLine(szLine, kReadBuffer, &sizetLine, kQuietMs);
      // This process keeps the write end of the child's output pipe, so an
      // ended browser never closes it: a quiet pipe is checked for a child
      // that is gone (its last lines were read before the quiet).
      if (eossts == OS_STS_TIMEOUT) {
        if (posthreadChild->SpawnIsRunning()) continue;
        eossts = OS_STS_GONE;
      }
      if (eossts != OS_STS_SUCCESS) break;
      // A line longer than a queue item is cut; the rest of it (handed out
      // in further pieces when it is longer than the reader's buffer) goes.
      const bool blWhole = sizetLine && szLine[sizetLine - 1] == '\n';
      const bool blSkip = blCutting;
      blCutting = !blWhole;
      if (blSkip) continue;
      szLine[kOsDnsSdLine - 1] = 0;
      m_p->poslnkQueue->Add(szLine);
      posthreadPopen->SetEvent(1);
    }
    if (eossts == OS_STS_CANCEL) break;
    // The browser ended or closed its output: started again a second later.
    posthreadChild->SpawnStop(kRestartMs);
    if (m_p->blStopping) break;
    g_pfnOsDnsMonitorRestartWait(a_posthread, kRestartMs);
  }
  // Stopping: the parser ends first, then its queue; the child object is
  // left to MonitorStop, which deletes it once this thread has been joined.
  delete posthreadPopen;
  OSMEMFREE(szLine);
  delete m_p->poslnkQueue;
  m_p->poslnkQueue = nullptr;
}

void COsDnsMonitor::PopenDataLinux(COsThread* a_posthread) {
  COsLnk* poslnkPrivate = new (std::nothrow) COsLnk(kOsDnsSdLine, 32);
  if (!poslnkPrivate) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  while (a_posthread->GetCommand() == OS_THREADCMD_NONE) {
    a_posthread->WaitForEvent(-1, __FILE__, __LINE__);
    if (a_posthread->GetCommand() != OS_THREADCMD_NONE) break;
    COsLnk* poslnkQueue = m_p->poslnkQueue;
    if (!poslnkQueue) continue;
    for (char* psz = (char*)poslnkQueue->GetFirstAndLock("COsDnsMonitor::PopenDataLinux", __FILE__, __LINE__, true,
                                                         false);
         psz; psz = (char*)poslnkQueue->GetNext(psz))
      poslnkPrivate->Add(psz);
    poslnkQueue->Remove(nullptr, true, false);
    poslnkQueue->Unlock();
    for (char* psz = (char*)poslnkPrivate->GetFirstAndLock("COsDnsMonitor::PopenDataLinux", __FILE__, __LINE__, true,
                                                           false);
         psz; psz = (char*)poslnkPrivate->GetNext(psz)) {
      char szLine[kOsDnsSdLine];
      memcpy(szLine, psz, sizeof(szLine));
      szLine[sizeof(szLine) - 1] = 0;
      HandleLine(szLine);
    }
    poslnkPrivate->Remove(nullptr, true, false);
    poslnkPrivate->Unlock();
  }
  delete poslnkPrivate;
}
