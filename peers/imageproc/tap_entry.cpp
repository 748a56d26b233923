// tapir.so: the image-processing stand-in.
//
// What the driver expects of the image-processing component it replaces:
// - A shared library "tapir" (".so" added) in the lib folder of the model,
//   loaded into the driver's process or hosted by the program rimexe from
//   the same folder; one C export, const char* TapEntry(const char* task),
//   taking one task text in the driver's envelope and returning one reply
//   text (a <task> holding "reportstatus" with a "status" word first), owned
//   by the library until the calling thread's next call.
// - The tasks: "interfaceopen" (callername, versioncallername, usesession),
//   "sessionbegin" (imageendmode, eolmode, language), "querysupport"
//   answered with a "reportinquiry", "sessionend", "interfaceclose",
//   "resourcebegin"/"resourceend", "setupbegin" (adfinfo/illumination,
//   setupscan), "setupend" (cancel), the configuration tasks that the
//   driver sends inside a setup ("setconfig", "createcamera", "windowadd",
//   "setwindoworder", "stampconfig"), "scanbegin", "scanend", "setinput",
//   "setbaffle", "settoggle", "getoutput", "imageend" (tap_images.cpp:
//   setinput, then N outputs each a new block, then "endofoutput"),
//   "messagerelay"
//   (what it holds is taken; a message for the scanner would come back as
//   "reportmessage", and this stand-in has none), "getversion" and
//   "getversionuser" (the version text is the first child of the report
//   that follows "reportstatus"), "getecdo" ("reportecdo"), the custom
//   colour-dropout commands (tap_ecdo.cpp) and, wrapped in
//   "passthroughrimexe", "getfreememory" ("reportfreememory" with
//   "freememory" in bytes), which the hosting program answers when there
//   is one.
// - The environment variables TAPIR_LOGDEBUG (non-zero: write a log) and
//   TAPIR_LOGPATH (the folder of the log, ending in a separator) are read
//   when the interface opens; this stand-in then appends every task it
//   receives to "tapir.log" there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "peer_replybuffer.h"
#include "peer_task.h"
#include "tap_state.h"

namespace {

enum : size_t { REPLY_BYTES = 64 * 1024, NAME = 64 };
typedef peer::ReplyBuffers<REPLY_BYTES> TapReplyBuffers;

TapState s_state{};

typedef void (*TapHandler)(TapState& a_s, const char* a_szTask, peer::Reply& a_reply);

void Success(TapState&, const char*, peer::Reply& a_reply) { a_reply.Status("success"); }

void InterfaceOpen(TapState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blOpen = true;
  const char* szDebug = getenv("TAPIR_LOGDEBUG");
  const char* szPath = getenv("TAPIR_LOGPATH");
  a_s.m_szLogPath[0] = 0;
  if (szDebug && atoi(szDebug) != 0 && szPath && *szPath)
    snprintf(a_s.m_szLogPath, sizeof(a_s.m_szLogPath), "%stapir.log", szPath);
  a_reply.Status("success");
}

void InterfaceClose(TapState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blOpen = a_s.m_blSession = a_s.m_blSetup = a_s.m_blScanning = false;
  TapFreeBlocks(a_s, true);
  a_reply.Status("success");
}

void SessionBegin(TapState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blSession = true;
  a_reply.Status("success");
}

void SessionEnd(TapState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blSession = a_s.m_blScanning = false;
  TapFreeBlocks(a_s, false);
  a_reply.Status("success");
}

void QuerySupport(TapState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append(
      "\t<reportinquiry>\n"
      "\t\t<supported><id>imageformatbw</id><id>autoorient</id></supported>\n"
      "\t\t<range><id>sheetheight</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>\n"
      "\t\t<enum><id>imagerotateorthogonalcharset</id><value>none</value><value>latin</value></enum>\n"
      "\t</reportinquiry>\n");
}

void SetupBegin(TapState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blSetup = true;
  a_reply.Status("success");
}

void SetupEnd(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szCancel[16];
  peer::Element(a_szTask, "cancel", szCancel, sizeof(szCancel));
  a_s.m_blSetup = false;
  a_reply.Status("success");
  a_reply.Append("\t<reportsetupend>\n\t\t<setup>%s</setup>\n\t</reportsetupend>\n",
                 strcmp(szCancel, "true") == 0 ? "cancelled" : "applied");
}

// The configuration is taken inside a setup only.
void Configure(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  if (a_s.m_blSetup) TapSetConfig(a_s, a_szTask);
  a_reply.Status(a_s.m_blSetup ? "success" : "invalidstate");
}

void ScanBegin(TapState& a_s, const char*, peer::Reply& a_reply) {
  if (!a_s.m_blSession) {
    a_reply.Status("invalidstate");
    return;
  }
  // The driver drops the image ends it has not sent when a scan ends, so
  // the outputs the last scan handed out go now (they stayed readable
  // after its scanend).
  TapFreeBlocks(a_s, true);
  a_s.m_blScanning = true;
  a_reply.Status("success");
}

void ScanEnd(TapState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blScanning = false;
  TapFreeBlocks(a_s, false);
  a_reply.Status("success");
}

void SetInput(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) { TapSetInput(a_s, a_szTask, a_reply); }
void GetOutput(TapState& a_s, const char*, peer::Reply& a_reply) { TapGetOutput(a_s, a_reply); }
void ImageEnd(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) { TapImageEnd(a_s, a_szTask, a_reply); }

// The memory the component could still use: what the system has free.
void PassThroughRimexe(TapState&, const char* a_szTask, peer::Reply& a_reply) {
  if (!strstr(a_szTask, "<getfreememory")) {
    a_reply.Status("fail");
    return;
  }
  const long lPages = sysconf(_SC_AVPHYS_PAGES), lPageSize = sysconf(_SC_PAGESIZE);
  a_reply.Status("success");
  a_reply.Append("\t<reportfreememory>\n\t\t<freememory>%llu</freememory>\n\t</reportfreememory>\n",
                 lPages > 0 && lPageSize > 0 ? (unsigned long long)lPages * (unsigned long long)lPageSize : 0ULL);
}

void GetVersion(TapState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportversion>\n\t\t<versionnumber>7010000</versionnumber>\n\t</reportversion>\n");
}

void GetVersionUser(TapState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportversionuser>\n\t\t<versiontapir>7.1.0 (stand-in)</versiontapir>\n\t</reportversionuser>\n");
}

// The relay takes what the scanner had for this component (the log keeps
// it); the component has no messages of its own for the scanner, so the
// reply is the status alone.
void MessageRelay(TapState&, const char*, peer::Reply& a_reply) { a_reply.Status("success"); }

void GetEcdo(TapState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportecdo>\n"
                 "\t\t<ecdo>red</ecdo>\n\t\t<text>Red</text>\n\t\t<algorithm>normal</algorithm>\n"
                 "\t\t<ecdo>green</ecdo>\n\t\t<text>Green</text>\n"
                 "\t\t<ecdo>predominant</ecdo>\n\t\t<text>Predominant colour</text>\n\t\t<algorithm>zmcdo</algorithm>\n"
                 "\t</reportecdo>\n");
}

struct TapCommand {
  const char* m_szName;
  TapHandler m_pfn;
};

const TapCommand s_acommands[] = {
    {"interfaceopen", InterfaceOpen}, {"interfaceclose", InterfaceClose}, {"sessionbegin", SessionBegin},
    {"sessionend", SessionEnd},       {"querysupport", QuerySupport},     {"resourcebegin", Success},
    {"resourceend", Success},         {"setupbegin", SetupBegin},         {"setupend", SetupEnd},
    {"scanbegin", ScanBegin},         {"scanend", ScanEnd},               {"setinput", SetInput},
    {"setbaffle", Success},           {"settoggle", Success},             {"getoutput", GetOutput},
    {"imageend", ImageEnd},           {"messagerelay", MessageRelay},     {"getversion", GetVersion},
    {"passthroughrimexe", PassThroughRimexe},
    {"getversionuser", GetVersionUser}, {"getecdo", GetEcdo},
    {"setconfig", Configure},         {"createcamera", Configure},        {"windowadd", Configure},
    {"setwindoworder", Configure},    {"stampconfig", Configure},
    {"getdebuglog", TapGetDebugLog},  {"clearlog", TapClearLog},
};

void Answer(TapState& a_s, const char* a_szTask, const char* a_szCommand, peer::Reply& a_reply) {
  for (const TapCommand& command : s_acommands) {
    if (strcmp(command.m_szName, a_szCommand) != 0) continue;
    if (!a_s.m_blOpen && strcmp(a_szCommand, "interfaceopen") != 0 && strcmp(a_szCommand, "interfaceclose") != 0)
      a_reply.Status("invalidstate");
    else
      command.m_pfn(a_s, a_szTask, a_reply);
    return;
  }
  if (!a_s.m_blOpen)
    a_reply.Status("invalidstate");
  else if (!TapEcdoCustom(a_s, a_szTask, a_szCommand, a_reply))
    a_reply.Status("fail");
}

void Log(const TapState& a_s, const char* a_szTask) {
  if (!a_s.m_szLogPath[0]) return;
  FILE* pfile = fopen(a_s.m_szLogPath, "a");
  if (!pfile) return;
  fprintf(pfile, "%s\n", a_szTask);
  fclose(pfile);
}

__attribute__((destructor)) void TapUnload() {
  {
    std::lock_guard<std::mutex> lock(s_state.m_mutex);
    TapUnloadBlocks(s_state);
  }
  TapReplyBuffers::FreeAll();
}

const char s_szNoMemory[] =
    "<task bytes='00000000000000000101' id='00000000000000000000' reply='00000000000000000000'>\n"
    "\t<reportstatus>\n\t\t<status>fail</status>\n\t</reportstatus>\n</task>\n";

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* TapEntry(const char* a_szTask) {
  char* szReply = TapReplyBuffers::Get();
  if (!szReply) return s_szNoMemory;
  std::lock_guard<std::mutex> lock(s_state.m_mutex);
  peer::Reply reply(szReply, REPLY_BYTES);
  reply.Begin(++s_state.m_u64ReplyId, peer::HeadValue(a_szTask, "id"));
  char szCommand[NAME] = "";
  if (!a_szTask || !peer::Command(a_szTask, szCommand, sizeof(szCommand)))
    reply.Status("fail");
  else
    Answer(s_state, a_szTask, szCommand, reply);
  if (!reply.End()) {
    reply.Begin(s_state.m_u64ReplyId, peer::HeadValue(a_szTask, "id"));
    reply.Status("fail");
    reply.End();
  }
  if (a_szTask) Log(s_state, a_szTask);
  return szReply;
}
