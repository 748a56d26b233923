// dev_cdevtapir_rimexe.cpp: the image-processing component hosted by the
// program rimexe: starting it, linking up with it, one task through it,
// ending it.
//
// Trust: the link is taken only from the child this side started: over TCP
// the accept closes a client whose socket the child does not hold (as the
// UI program's link does), over shared memory a joiner that is not the
// child, and message queues reach the child only as inherited descriptors
// (their names removed before it starts) and must be held by it and no
// other process; rings are owner-only under names nobody can guess. Waits are
// bounded and end early when the child ends, whatever the transport (a
// blocking accept would wait for ever on a child that exited at once).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "dev_cdevtapir_impl.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosxmltask.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RIMEXE_ATTEMPTS = 3;
constexpr int RIMEXE_ATTEMPT_PAUSE_MS = 1000;
constexpr int RIMEXE_CONNECT_LIMIT_MS = 30000;
constexpr int RIMEXE_REPLY_LIMIT_MS = 600000;
constexpr int RIMEXE_WAIT_SLICE_MS = 250;
constexpr int RIMEXE_SPAWN_FLAGS = 185;

void PauseSleeping(int a_iMs) { COsTime::Sleep(a_iMs); }
void (*s_pfnPause)(int a_iMs) = PauseSleeping;  // replaced by tests only

int64_t MsSince(Clock::time_point a_start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_start).count();
}

const char* RimexeConfigText(unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

bool ChildRuns(TapirSide* a_pside) { return a_pside->m_posthread && a_pside->m_posthread->SpawnIsRunning(); }

// Waits for the child's connection: OS_STS_SUCCESS, or the status that
// ended the wait (the child ended, the time limit, a refused client).
EOSSTS AcceptChild(TapirSide* a_pside) {
  Clock::time_point start = Clock::now();
  for (;;) {
    EOSSTS eossts = a_pside->m_possocket->Accept(RIMEXE_WAIT_SLICE_MS, a_pside->m_posthread, nullptr);
    if (eossts == OS_STS_SUCCESS) break;
    if (eossts != OS_STS_TIMEOUT || !ChildRuns(a_pside) || MsSince(start) > RIMEXE_CONNECT_LIMIT_MS) return eossts;
  }
  // Message queues have no connection the accept could judge: the queues
  // must be the child's alone.
  const int64_t i64Left = RIMEXE_CONNECT_LIMIT_MS - MsSince(start);
  EOSSTS eossts = a_pside->m_possocket->ConfirmClient(i64Left > 0 ? (unsigned int)i64Left : 0, a_pside->m_posthread);
  if (eossts != OS_STS_SUCCESS) return eossts;
  a_pside->m_possocket->MonitorChildProcess(a_pside->m_posthread->SpawnProcessId());
  return OS_STS_SUCCESS;
}

// The texts the child connects with. Message queues go to it by
// descriptor: their names are gone before it starts, so nothing on its
// command line names them and no other user can re-create or hold a name
// the link waits for. Other kinds: the socket's address.
bool LinkAddress(TapirSide* a_pside, char* a_szAddr, size_t a_sizetAddr, char* a_szPort, size_t a_sizetPort) {
  int aiFd[2] = {-1, -1};
  EOSSTS eossts = a_pside->m_possocket->HandOverQueues(aiFd, a_szPort, a_sizetPort);
  if (eossts == OS_STS_SUCCESS) {
    COsString::SStrCpy(a_szAddr, a_sizetAddr, "@MESSAGEQUEUE");
    if (a_pside->m_posthread->SpawnSetInherited(aiFd, 2) == OS_STS_SUCCESS) return true;
    OSLOG(OS_LOG_ASSERT, "SpawnSetInherited failed...");
    return false;
  }
  if (eossts != OS_STS_BADARG) {
    OSLOG(OS_LOG_ASSERT, "HandOverQueues failed...%d", (int)eossts);
    return false;
  }
  if (a_pside->m_possocket->GetAddress(a_szAddr, a_sizetAddr, a_szPort, a_sizetPort) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "GetAddress failed...");
    return false;
  }
  return true;
}

// One attempt: 0 connected; 1 failed before the child ran (no retry); 2
// the child did not connect (retry).
int Attempt(CDevTapirImpl* a_p, TapirSide* a_pside, EDBID_FIRMWARE a_edbidfirmware, const char* a_szProgram,
            int a_iAttempt) {
  char szDll[600], szPid[32], szAddr[300], szPort[1200], szMaxMemory[32];
  COsString::SStrPrintf(szDll, sizeof(szDll), "dll:%s", a_p->m_aszLibrary[a_edbidfirmware - 1]);
  COsString::SStrPrintf(szPid, sizeof(szPid), "pid:%016llx", (unsigned long long)getpid());
  a_pside->m_szReply = (char*)OSMEMALLOC(TAPIR_REPLY_BYTES, "rimexe reply");
  if (!a_pside->m_szReply) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return 1;
  }
  a_pside->m_posthread = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
  a_pside->m_possocket = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsSocket);
  if (!a_pside->m_posthread || !a_pside->m_possocket) return 1;
  if (a_pside->m_possocket->Create(nullptr, "0", COsSocket::GetPreferredSocketType(), "RimexeTapir") != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Create failed...");
    return 1;
  }
  char szAddrValue[256] = "", szPortValue[1100] = "";
  if (!LinkAddress(a_pside, szAddrValue, sizeof(szAddrValue), szPortValue, sizeof(szPortValue))) return 1;
  COsString::SStrPrintf(szAddr, sizeof(szAddr), "addr:%s", szAddrValue);
  COsString::SStrPrintf(szPort, sizeof(szPort), "port:%s", szPortValue);
  const char* szMax = *RimexeConfigText(OS_CFGTAG_FORCE_RIMEXEMAXMEMORY) ? RimexeConfigText(OS_CFGTAG_FORCE_RIMEXEMAXMEMORY) : "1800000000";
  COsString::SStrPrintf(szMaxMemory, sizeof(szMaxMemory), "maxmemory:%.21s", szMax);
  EOSSTS eossts = a_pside->m_possocket->Listen(1);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Listen failed...%d", (int)eossts);
    return 1;
  }
  // The component's log settings reach it in the child's environment; this
  // process's own is left alone (other threads read it).
  char szEnvDebug[64], szEnvPath[600];
  COsString::SStrPrintf(szEnvDebug, sizeof(szEnvDebug), "TAPIR_LOGDEBUG=%s", a_p->m_szLogDebug);
  COsString::SStrPrintf(szEnvPath, sizeof(szEnvPath), "TAPIR_LOGPATH=%s", a_p->m_szLogPath);
  const char* apszEnv[] = {szEnvDebug, szEnvPath, nullptr};
  if (a_pside->m_posthread->SpawnSetEnvironment(apszEnv) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SpawnSetEnvironment failed...");
    return 1;
  }
  OSLOG(OS_LOG_DEBUG, "spawning %s...", a_szProgram);
  eossts = a_pside->m_posthread->Spawn(RIMEXE_SPAWN_FLAGS, a_szProgram, a_szProgram, szDll, "entry:TapEntry", szAddr,
                                       szPort, szPid, szMaxMemory, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Spawn failed...%d", (int)eossts);
    return 1;
  }
  eossts = AcceptChild(a_pside);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "Accept failed...%d (attempt %d of %d)", (int)eossts, a_iAttempt, RIMEXE_ATTEMPTS);
    a_pside->m_posthread->SpawnStop(1000);
    return 2;
  }
  return 0;
}

}  // namespace

void TapirRimexeFree(TapirSide* a_pside) {
  if (a_pside->m_possocket) a_pside->m_possocket->Close(false);
  OSMEMDELETE(a_pside->m_possocket);
  OSMEMDELETE(a_pside->m_posthread);
  OSMEMFREE(a_pside->m_szReply);
  memset(a_pside, 0, sizeof(*a_pside));
}

long TapirRimexeStart(CDevTapirImpl* a_p, EDBID_FIRMWARE a_edbidfirmware, int a_iCall, const char* a_szProgram) {
  TapirSide* pside = a_p->Side(a_edbidfirmware);
  for (int iAttempt = 1; iAttempt <= RIMEXE_ATTEMPTS; iAttempt++) {
    if (iAttempt > 1) s_pfnPause(RIMEXE_ATTEMPT_PAUSE_MS);
    int iResult = Attempt(a_p, pside, a_edbidfirmware, a_szProgram, iAttempt);
    if (iResult == 0) {
      pside->m_iCall = a_iCall;
      return 0;
    }
    TapirRimexeFree(pside);
    if (iResult == 1) return 1;
  }
  return 1;
}

const char* TapirRimexeExchange(CDevTapirImpl* a_p, EDBID_FIRMWARE a_edbidfirmware, const char* a_szTask) {
  TapirSide* pside = a_p->Side(a_edbidfirmware);
  bool blClose = strstr(a_szTask, "<interfaceclose>") != nullptr;
  const char* szFailed = blClose ? COsXmlTask::ReportStatusSuccess() : COsXmlTask::ReportStatusFail();
  EOSSTS eossts = pside->m_possocket->Write(a_szTask, strlen(a_szTask), nullptr, 10000, 0, true);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "TAPIR problem...");
    return szFailed;
  }
  Clock::time_point start = Clock::now();
  size_t sizetFill = 0;
  pside->m_szReply[0] = 0;
  while (!strstr(pside->m_szReply + (sizetFill > 16 ? sizetFill - 16 : 0), "</task>")) {
    if (sizetFill >= TAPIR_REPLY_BYTES - 1) {
      eossts = OS_STS_NOMEMORY;  // a reply longer than the buffer
      break;
    }
    size_t sizetRead = 0;
    size_t sizetBefore = sizetFill;
    eossts = pside->m_possocket->Read(pside->m_szReply + sizetFill, TAPIR_REPLY_BYTES - 1 - sizetFill, &sizetRead,
                                      1000, 0, nullptr, nullptr, true);
    if (eossts == OS_STS_SUCCESS) {
      sizetFill += sizetRead;
      pside->m_szReply[sizetFill] = 0;
      // The end tag may straddle two reads: look again from just before them.
      if (strstr(pside->m_szReply + (sizetBefore > 8 ? sizetBefore - 8 : 0), "</task>")) break;
      continue;
    }
    if ((eossts == OS_STS_TIMEOUT || eossts == OS_STS_READTIMEOUT) && ChildRuns(pside) &&
        MsSince(start) < RIMEXE_REPLY_LIMIT_MS)
      continue;
    break;
  }
  if (!strstr(pside->m_szReply, "</task>")) {
    OSLOG(OS_LOG_ERROR, "TAPIR problem...firmware=%d", (int)a_edbidfirmware);
    OSLOG(OS_LOG_ERROR, "eossts=%d task=<%s>", (int)eossts, a_szTask);
    OSLOG(OS_LOG_ERROR, "offset=%d reply=<%s>", (int)sizetFill, pside->m_szReply);
    return szFailed;
  }
  return pside->m_szReply;
}

void TapirRimexeStop(TapirSide* a_pside) {
  if (a_pside->m_posthread) {
    EOSSTS eossts = a_pside->m_posthread->SpawnWait(1000);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "SpawnWait failed (so we'll try to kill it)...%d", (int)eossts);
      a_pside->m_posthread->SpawnStop(1000);
    }
  }
  TapirRimexeFree(a_pside);
}

// The pause's test seam (declared in tests/support/dev_tapir_seam.h).
void DevTapirSetPause(void (*a_pfnPause)(int a_iMs)) { s_pfnPause = a_pfnPause ? a_pfnPause : PauseSleeping; }
