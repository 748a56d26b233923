// deviceevent_entry.cpp: deviceevent.so, a stand-in for the device-event
// library.
//
// What the driver expects of the device-event library this library stands
// in for:
// - It is the shared library deviceevent.so in the folder of the driver
//   library, loaded afresh by the driver's DeviceEvent entry point at its
//   first <interfaceopen> and unloaded when that instance ends.
// - It exports const char* DeviceEvent(const char* task): one NUL-terminated
//   XML task text in, one NUL-terminated XML reply text out, owned by the
//   library and valid until its next call; the driver returns it to its own
//   caller unchanged and never frees it. Calls come on the caller's thread,
//   one at a time.
// - The first task is the caller's <interfaceopen> in which each
//   "<interfaceopen>" is followed by "<inherit>true</inherit>": the library
//   takes over the services arguments of the calling process.
// - A null reply, or a reply to an <interfaceopen> that holds
//   "<status>fail</status>", ends the driver's instance; the task holding
//   <interfaceclose> is the last it receives.
// - It also exports DeviceEventHttp with the same signature, the entry that
//   the scanner service's button monitoring binds.
// This stand-in keeps whether it is open and answers every task with a task
// reply: <interfaceopen> "success" (opening it) unless it is open already,
// <interfaceclose> "success" (closing it) when it is open, any other command
// "success" while open and "fail" while closed. QVM_DEVICEEVENT_OPEN set to
// "fail" makes it answer <interfaceopen> "fail", set to "null" answer it with
// no reply at all. The content of an <echo> element of a task is repeated in
// the reply's own <echo>. QVM_DEVICEEVENT_TRACE names a file to which every task
// and reply are appended (">>> task" and "<<< reply" lines).
// QVM_DEVICEEVENT_HOLD set to "<command>:<file>" holds each task of that
// command (traced "=== held <command>") until the file exists, at most 60 s,
// before it is answered: a test sees a caller inside the library.
// The scanner service's button monitoring is recorded: "monitorbegin" begins
// monitoring, "monitorend" ends it, "userchanged" keeps the logged-in user
// (each answered as any other command). "getmonitor" reports
// "reportmonitor" with "monitoring" (true/false), "loggedin", "username" and
// "monitorbegins" (how many began since the library was loaded).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "peer_replybuffer.h"
#include "peer_task.h"

namespace {

enum : size_t { REPLY_BYTES = 16 * 1024, NAME_BYTES = 64 };

typedef peer::ReplyBuffers<REPLY_BYTES> DeviceEventReplyBuffers;

const char s_szNoMemory[] =
    "<task bytes='00000000000000000101' id='00000000000000000000' reply='00000000000000000000'>\n"
    "\t<reportstatus>\n\t\t<status>fail</status>\n\t</reportstatus>\n</task>\n";

struct DeviceEventState {
  std::mutex m_mutex;
  bool m_blOpen;
  unsigned long long m_u64ReplyId;
  // The service's monitoring.
  bool m_blMonitoring;
  unsigned m_uMonitorBegins;
  char m_szLoggedIn[16];
  char m_szUserName[NAME_BYTES * 4];
};

DeviceEventState& State() {
  static DeviceEventState s_state{};
  return s_state;
}

void Trace(const char* a_szTask, const char* a_szReply) {
  const char* szPath = getenv("QVM_DEVICEEVENT_TRACE");
  if (!szPath || !*szPath) return;
  FILE* pfile = fopen(szPath, "a");
  if (!pfile) return;
  fprintf(pfile, ">>> %s\n<<< %s\n", a_szTask, a_szReply);
  fclose(pfile);
}

// Holds a task of the command QVM_DEVICEEVENT_HOLD names until its file
// exists (at most 60 s).
void HoldWhenAsked(const char* a_szCommand) {
  const char* sz = getenv("QVM_DEVICEEVENT_HOLD");
  const char* szColon = sz ? strchr(sz, ':') : nullptr;
  if (!szColon || std::string(sz, szColon) != a_szCommand) return;
  const char* szPath = getenv("QVM_DEVICEEVENT_TRACE");
  if (FILE* pfile = szPath && *szPath ? fopen(szPath, "a") : nullptr) {
    fprintf(pfile, "=== held %s\n", a_szCommand);
    fclose(pfile);
  }
  struct stat st;
  for (int i = 0; i < 6000 && stat(szColon + 1, &st) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool OpenAnswerIs(const char* a_szWord) {
  const char* sz = getenv("QVM_DEVICEEVENT_OPEN");
  return sz && strcmp(sz, a_szWord) == 0;
}

// The status word of one command, changing the state it names.
const char* Answer(DeviceEventState& a_s, const char* a_szCommand, const char* a_szTask) {
  if (strcmp(a_szCommand, "interfaceopen") == 0) {
    if (a_s.m_blOpen || OpenAnswerIs("fail")) return "fail";
    a_s.m_blOpen = true;
    return "success";
  }
  if (strcmp(a_szCommand, "interfaceclose") == 0) {
    if (!a_s.m_blOpen) return "fail";
    a_s.m_blOpen = a_s.m_blMonitoring = false;
    return "success";
  }
  if (!a_s.m_blOpen) return "fail";
  // The service's monitoring is recorded, never refused (any command is
  // answered "success" while open).
  if (strcmp(a_szCommand, "monitorbegin") == 0) {
    a_s.m_blMonitoring = true;
    a_s.m_uMonitorBegins++;
  } else if (strcmp(a_szCommand, "monitorend") == 0) {
    a_s.m_blMonitoring = false;
  } else if (strcmp(a_szCommand, "userchanged") == 0) {
    peer::Element(a_szTask, "loggedin", a_s.m_szLoggedIn, sizeof(a_s.m_szLoggedIn));
    peer::Element(a_szTask, "username", a_s.m_szUserName, sizeof(a_s.m_szUserName));
  }
  return "success";
}

// What "getmonitor" reports of the service's monitoring.
void ReportMonitor(const DeviceEventState& a_s, peer::Reply& a_reply) {
  a_reply.Append("\t<reportmonitor>\n\t\t<monitoring>%s</monitoring>\n\t\t<loggedin>%s</loggedin>\n"
                 "\t\t<username><![CDATA[%s]]></username>\n\t\t<monitorbegins>%u</monitorbegins>\n"
                 "\t</reportmonitor>\n",
                 a_s.m_blMonitoring ? "true" : "false", a_s.m_szLoggedIn,
                 strstr(a_s.m_szUserName, "]]>") ? "" : a_s.m_szUserName, a_s.m_uMonitorBegins);
}

const char* Entry(const char* a_szTask) {
  DeviceEventState& s = State();
  char szCommand[NAME_BYTES] = "";
  const bool blCommand = a_szTask && peer::Command(a_szTask, szCommand, sizeof(szCommand));
  if (blCommand) HoldWhenAsked(szCommand);
  std::lock_guard<std::mutex> lock(s.m_mutex);
  if (blCommand && strcmp(szCommand, "interfaceopen") == 0 && OpenAnswerIs("null")) {
    Trace(a_szTask, "(null)");
    return nullptr;
  }
  char* szReply = DeviceEventReplyBuffers::Get();
  if (!szReply) return s_szNoMemory;
  peer::Reply reply(szReply, REPLY_BYTES);
  reply.Begin(++s.m_u64ReplyId, peer::HeadValue(a_szTask, "id"));
  const char* szWord = blCommand ? Answer(s, szCommand, a_szTask) : "fail";
  reply.Status(szWord);
  if (blCommand && strcmp(szCommand, "getmonitor") == 0 && strcmp(szWord, "success") == 0) ReportMonitor(s, reply);
  char szEcho[REPLY_BYTES / 2];
  if (a_szTask && peer::Element(a_szTask, "echo", szEcho, sizeof(szEcho))) reply.Append("\t<echo>%s</echo>\n", szEcho);
  if (!reply.End()) {
    reply.Begin(s.m_u64ReplyId, peer::HeadValue(a_szTask, "id"));
    reply.Status("fail");
    reply.End();
  }
  Trace(a_szTask ? a_szTask : "(null)", szReply);
  return szReply;
}

__attribute__((destructor)) void DeviceEventUnload() { DeviceEventReplyBuffers::FreeAll(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* DeviceEvent(const char* a_szTask) {
  return Entry(a_szTask);
}

extern "C" __attribute__((visibility("default"))) const char* DeviceEventHttp(const char* a_szTask) {
  return Entry(a_szTask);
}
