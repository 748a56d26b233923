// scanpanel: the stand-in of the UI program that the driver starts.
//
// What the driver expects of it: started with argument 0 its own path and,
// for models configured so, "-newlayout"; the driver's environment holds
// QVM_UISOCKETS (a <uisockets> text with the <drv2gui> and <gui2drv>
// links, each an <address> and a <port>), QVM_UISOCKETSUNICODE (the same
// text), QVM_UIRESOURCEFILE, QVM_FIRMWARE and maybe UI_TIMEOUT. It connects
// to DRV2GUI, from which it reads, then to GUI2DRV, to which it writes
// (each within 60 s; TCP, message queues or shared memory as the address
// says), and exchanges task texts in the driver's envelope, each with its
// whole length in bytes='N' and an id the replies carry back.
//
// This stand-in sends uiready once connected, uivisible after each
// uicreate, and imageend after a reported preview (which it holds); it
// answers dialogs and message boxes that have buttons (dialogcleared with
// the dialog's type, or messagecleared for dialog type "message"), "ok" at
// once unless its script says otherwise. It keeps what the driver tells it:
// the UI mode, the open dialogs, the device state and scan progress of the
// health checks, the values, containers, accesses, labels, undefined names
// and windows reported, the held preview, its own task ids and the status
// of each command's last reply. It exits on uiexit, or when the link is
// closed or cannot be framed (exit status 4).
//
// QVM_SCANPANEL_SCRIPT names the operator script (format at the top of
// scanpanel_script.cpp), read again whenever it changes: writers replace the
// file whole (write a new file and rename it over the name). QVM_SCANPANEL_TRACE
// names the trace file (format in scanpanel_trace.h).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "scanpanel_frame.h"
#include "scanpanel_link.h"
#include "scanpanel_panel.h"
#include "scanpanel_trace.h"

namespace {

using namespace scanpanel;

enum : int { EXIT_DONE = 0, EXIT_SETUP = 2, EXIT_BADFRAME = 4 };
enum : unsigned { CONNECT_MS = 60000, READ_MS = 1000 };

const char* const kVariables[] = {"QVM_UISOCKETS", "QVM_UISOCKETSUNICODE", "QVM_UIRESOURCEFILE", "QVM_FIRMWARE",
                                  "UI_TIMEOUT"};

void TraceStart(int argc, char** argv) {
  for (int i = 0; i < argc; i++) TraceRecord("argv", argv[i], strlen(argv[i]));
  for (const char* szName : kVariables) {
    const char* szValue = getenv(szName);
    TraceRecord("env", szValue ? std::string(szName) + "=" + szValue : std::string(szName));
  }
}

// Handles one framed task (holding nothing).
void OnTask(Panel& a_panel, const char* a_pch, size_t a_sizet) {
  TraceRecord("in", a_pch, a_sizet);
  std::lock_guard<std::mutex> lock(a_panel.mutex);
  if (a_panel.script.ulDieAfter && a_panel.state.ulTasksIn + 1 >= a_panel.script.ulDieAfter) {
    TraceRecord("note", "die after " + std::to_string(a_panel.script.ulDieAfter) + " tasks");
    kill(getpid(), SIGKILL);
  }
  Reaction reaction{};
  PanelReceive(a_panel.state, a_panel.script, a_pch, a_sizet, &reaction);
  for (const std::string& strNote : reaction.vnotes) TraceRecord("note", strNote);
  for (const Action& action : reaction.vactions) PanelQueue(a_panel, action);
  if (reaction.blExit) PanelExit(a_panel, "uiexit");
}

// Cuts the tasks out of the data read; false when the stream cannot be framed.
bool OnData(Panel& a_panel, std::vector<char>& a_vch, size_t* a_psizetFill) {
  for (;;) {
    size_t sizetFrame = 0;
    const char* szWhy = "";
    const EFRAME eframe = FrameFind(a_vch.data(), *a_psizetFill, &sizetFrame, &szWhy);
    if (eframe == FRAME_MORE) return true;
    if (eframe == FRAME_BAD) {
      const size_t sizetShown = *a_psizetFill < 256 ? *a_psizetFill : 256;
      TraceRecord("note", std::string("badframe ") + szWhy + ": " + std::string(a_vch.data(), sizetShown));
      std::lock_guard<std::mutex> lock(a_panel.mutex);
      PanelExit(a_panel, "badframe");
      return false;
    }
    OnTask(a_panel, a_vch.data(), sizetFrame);
    memmove(a_vch.data(), a_vch.data() + sizetFrame, *a_psizetFill - sizetFrame);
    *a_psizetFill -= sizetFrame;
  }
}

bool Exiting(Panel& a_panel) {
  std::lock_guard<std::mutex> lock(a_panel.mutex);
  return a_panel.blExit;
}

// Reads until the program is to end; the exit status.
int ReadLoop(Panel& a_panel) {
  std::vector<char> vch(FRAME_MAX + 65536);
  size_t sizetFill = 0;
  while (!Exiting(a_panel)) {
    size_t sizetRead = 0;
    const EOSSTS eossts = a_panel.drv2gui.Read(vch.data() + sizetFill, vch.size() - sizetFill, &sizetRead, READ_MS, 0,
                                               nullptr, nullptr, true);
    if (eossts == OS_STS_TIMEOUT || eossts == OS_STS_READTIMEOUT || eossts == OS_STS_CANCEL) continue;
    if (eossts != OS_STS_SUCCESS) {
      std::lock_guard<std::mutex> lock(a_panel.mutex);
      PanelExit(a_panel, "link closed " + std::to_string((int)eossts));
      break;
    }
    sizetFill += sizetRead;
    if (!OnData(a_panel, vch, &sizetFill)) return EXIT_BADFRAME;
  }
  return EXIT_DONE;
}

int Run(Panel& a_panel) {
  LinkAddress drv2gui, gui2drv;
  if (!LinkParse(getenv("QVM_UISOCKETS"), &drv2gui, &gui2drv)) {
    TraceRecord("note", std::string("no links in QVM_UISOCKETS"));
    return EXIT_SETUP;
  }
  if (!LinkConnect(a_panel.drv2gui, drv2gui, "DRV2GUI", CONNECT_MS)) {
    TraceRecord("note", std::string("cannot connect drv2gui"));
    return EXIT_SETUP;
  }
  if (!LinkConnect(a_panel.gui2drv, gui2drv, "GUI2DRV", CONNECT_MS)) {
    TraceRecord("note", std::string("cannot connect gui2drv"));
    return EXIT_SETUP;
  }
  TraceRecord("note", std::string("connected"));
  {
    std::lock_guard<std::mutex> lock(a_panel.mutex);
    if (!a_panel.script.blSilent) {
      PanelQueue(a_panel, PanelCommand("uiready"));
      for (const Action& action : a_panel.script.vstart) PanelQueue(a_panel, action);
    }
  }
  SenderStart(a_panel);
  const int iExit = ReadLoop(a_panel);
  SenderStop(a_panel);
  std::lock_guard<std::mutex> lock(a_panel.mutex);
  TraceRecord("note", "exit " + a_panel.strExitWhy);
  TraceRecord("state", PanelDump(a_panel.state));
  return iExit;
}

}  // namespace

int main(int argc, char** argv) {
  // The shared-memory links keep their rings in the memory manager's blocks.
  new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  TraceOpen("QVM_SCANPANEL_TRACE");
  TraceStart(argc, argv);
  static Panel s_panel;
  s_panel.state = PanelNew();
  const char* szScript = getenv("QVM_SCANPANEL_SCRIPT");
  s_panel.strScriptPath = szScript ? szScript : "";
  {
    std::lock_guard<std::mutex> lock(s_panel.mutex);
    PanelScriptRefresh(s_panel, false);
  }
  const int iExit = Run(s_panel);
  s_panel.drv2gui.Close(false);
  s_panel.gui2drv.Close(false);
  return iExit;
}
