// sim_entry.cpp: device.so, the simulated scanner's device library.
//
// What the driver expects of the device library this library stands in for:
// - It is the shared library SystemDirectory/<model folder>/lib/device.so and
//   exports one C function, const char* ScannerEntry(const char* task).
// - ScannerEntry takes one complete task text (the envelope
//   <task bytes='..' id='..' reply='..'> with one command element, or a
//   command wrapped in "passthroughdevicemanager") and returns one reply
//   text: a <task> holding "reportstatus" with a "status" word, then the
//   command's report elements ("reportconfig", "reportinquiry",
//   "reportversionuser", "reportmeter", ...). The reply stays valid, owned by
//   the library, until the calling thread's next call; the driver never
//   frees it. Calls may come from several threads at once.
// - "registercallback" names a procedure (functionptr) and the driver's
//   object (userargumentptr), both as 16 lower-case hexadecimal digits; the
//   library calls the procedure from a thread of its own with an XML text
//   holding "callbackname" and "userargumentptr" ("imageavailable",
//   "buttonevent" with "button", "connectionchange" with "deviceonline" and
//   "wire", "pnpchange"), and never after "interfaceclose".
// - An "interfaceopen" holding "staticip" (with "ipdns") only asks which
//   scanner answers at that address: the reply holds "reportdevicelist" and
//   nothing is opened; the "interfaceclose" that follows it is answered too.
// - The library carries the resources DEVICECONFIG, BRAND and VERSION.
// - A model served by the scanner service also exports DeviceEvent (the
//   service keeps only such a model's filter); it takes the same tasks.
// This stand-in keeps the state a scanner keeps (open, session, resource
// lock, setup, the settings it was sent, meters, serial number, scan) and is
// scripted by a scenario file (sim_scenario.cpp). QVM_SIMSCANNER_TRACE names
// a file to which every task and reply, and every procedure called, is
// appended.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "peer_replybuffer.h"
#include "sim_state.h"

namespace {

enum : size_t { REPLY_BYTES = 256 * 1024 };

typedef peer::ReplyBuffers<REPLY_BYTES> SimReplyBuffers;

const char s_szNoMemory[] =
    "<task bytes='00000000000000000101' id='00000000000000000000' reply='00000000000000000000'>\n"
    "\t<reportstatus>\n\t\t<status>fail</status>\n\t</reportstatus>\n</task>\n";

__attribute__((constructor)) void SimLoad() {
  SimState& s = SimGet();
  std::lock_guard<std::mutex> lock(s.m_mutex);
  SimResetIdentity(s);
}

// The state lives until the library's destructor has stopped the event
// thread: a process that exits with the interface still open runs exit's
// handlers before that destructor, and a state destroyed by them would
// still own a running thread.
SimState* s_pstate;

__attribute__((destructor)) void SimUnload() {
  SimScanUnload(SimGet());
  SimEventsStop(SimGet());
  SimScenarioUnwatch(SimGet());
  if (SimGet().m_iEventWake >= 0) close(SimGet().m_iEventWake);
  SimReplyBuffers::FreeAll();
  delete s_pstate;
  s_pstate = nullptr;
}

thread_local std::unique_lock<std::mutex>* t_plock;

}  // namespace

std::unique_lock<std::mutex>& SimEntryLock() { return *t_plock; }

void SimTrace(const char* a_szMark, const char* a_szText, const char* a_szReply) {
  const char* szPath = getenv("QVM_SIMSCANNER_TRACE");
  if (!szPath || !*szPath) return;
  FILE* pfile = fopen(szPath, "a");
  if (!pfile) return;
  if (a_szReply)
    fprintf(pfile, "%s %s\n<<< %s\n", a_szMark, a_szText, a_szReply);
  else
    fprintf(pfile, "%s %s\n", a_szMark, a_szText);
  fclose(pfile);
}

SimState& SimGet() {
  if (!s_pstate) s_pstate = new SimState{};
  return *s_pstate;
}

namespace {

// With a transport mode a task crosses the wire first (sim_wire.cpp), which
// hands it back here to be answered; the reply is the one that crossed.
// Called with the lock held and the scenario read: null, the lock still
// held, for a task that crosses no wire; else the lock is released.
const char* WireEntry(SimState& a_s, std::unique_lock<std::mutex>& a_lock, const char* a_szTask, char* a_szReply) {
  char szCommand[SIM_NAME] = "";
  if (!a_szTask || SimWireInside() || !a_s.m_szTransport[0] || !peer::Command(a_szTask, szCommand, sizeof(szCommand)))
    return nullptr;
  char szMode[sizeof(a_s.m_szTransport)], szSerial[SIM_NAME];
  int aiPorts[2];
  memcpy(szMode, a_s.m_szTransport, sizeof(szMode));
  memcpy(szSerial, a_s.m_szSerialNumber, sizeof(szSerial));
  memcpy(aiPorts, a_s.m_aiTransportPorts, sizeof(aiPorts));
  a_lock.unlock();
  std::string strReply;
  if (SimWireEntry(szSerial, a_szTask, szCommand, szMode, aiPorts, &strReply) && strReply.size() < REPLY_BYTES) {
    memcpy(a_szReply, strReply.c_str(), strReply.size() + 1);
    return a_szReply;
  }
  peer::Reply reply(a_szReply, REPLY_BYTES);
  reply.Begin(0, peer::HeadValue(a_szTask, "id"));
  reply.Status("fail");
  reply.End();
  return a_szReply;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ScannerEntry(const char* a_szTask) {
  char* szReply = SimReplyBuffers::Get();
  if (!szReply) return s_szNoMemory;
  SimState& s = SimGet();
  char szCommand[SIM_NAME] = "";
  bool blStart = false, blStop = false;
  {
    std::unique_lock<std::mutex> lock(s.m_mutex);
    // The scenario is read (when it changed) once per task, before the
    // transport it may name is looked at.
    SimScenarioRefresh(s);
    if (const char* szWired = WireEntry(s, lock, a_szTask, szReply)) return szWired;
    t_plock = &lock;
    peer::Reply reply(szReply, REPLY_BYTES);
    reply.Begin(++s.m_u64ReplyId, peer::HeadValue(a_szTask, "id"));
    if (!a_szTask || !peer::Command(a_szTask, szCommand, sizeof(szCommand)))
      reply.Status("fail");
    else
      SimAnswer(s, a_szTask, szCommand, reply);
    if (!reply.End()) {
      reply.Begin(s.m_u64ReplyId, peer::HeadValue(a_szTask, "id"));
      reply.Status("fail");
      reply.End();
    }
    blStart = strcmp(szCommand, "interfaceopen") == 0 && s.m_blOpen;
    blStop = strcmp(szCommand, "interfaceclose") == 0 && !s.m_blOpen;
    SimTrace(">>>", a_szTask ? a_szTask : "(null)", szReply);
    t_plock = nullptr;
  }
  SimScanJoin(s);
  if (blStart) SimEventsStart(s);
  if (blStop && SimWireInside())
    SimWireStopEventsLater();
  else if (blStop)
    SimEventsStop(s);
  return szReply;
}

extern "C" __attribute__((visibility("default"))) const char* DeviceEvent(const char* a_szTask) {
  return ScannerEntry(a_szTask);
}
