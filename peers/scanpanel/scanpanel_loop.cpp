// scanpanel_loop.cpp: a UI stand-in's main thread: the start trace, the
// links, reading and framing the driver's tasks and handing each to the
// program.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scanpanel_link.h"
#include "scanpanel_panel.h"
#include "scanpanel_trace.h"

namespace scanpanel {

namespace {

enum : int { EXIT_DONE = 0, EXIT_SETUP = 2, EXIT_BADFRAME = 4 };
// CONNECT_MS applies to each link in turn. READ_MS bounds one wait in ReadLoop, and so how long a
// set blExit can go unnoticed while the link is quiet.
enum : unsigned { CONNECT_MS = 60000, READ_MS = 1000 };

// A variable that is unset is traced as its bare name and one set to nothing as "NAME=", so the
// two can be told apart.
void TraceStart(const PanelProgram& a_program, int a_iArgc, char** a_aszArgv) {
  for (int i = 0; i < a_iArgc; i++) TraceRecord("argv", a_aszArgv[i], strlen(a_aszArgv[i]));
  for (const char* szName : a_program.vszVariables) {
    const char* szValue = getenv(szName);
    TraceRecord("env", szValue ? std::string(szName) + "=" + szValue : std::string(szName));
  }
}

// Handles one framed task (holding nothing).
void OnTask(Panel& a_panel, const char* a_pch, size_t a_sizet) {
  TraceRecord("in", a_pch, a_sizet);
  // Held until the reactions are queued, because the hooks, the outbox and the script's rule marks
  // are shared with the sending thread. The mutex is not recursive, so the caller must not hold
  // it.
  std::lock_guard<std::mutex> lock(a_panel.mutex);
  // The count does not yet include this task, hence the + 1: with dieafter 3, the third task finds
  // 2 counted and 2 + 1 >= 3 ends the process before it is handled. Zero switches this off.
  if (a_panel.script.ulDieAfter && a_panel.outbox.ulTasksIn + 1 >= a_panel.script.ulDieAfter) {
    TraceRecord("note", "die after " + std::to_string(a_panel.script.ulDieAfter) + " tasks");
    // SIGKILL cannot be caught, so no destructor runs, no link is closed in order and no final
    // state record is written.
    kill(getpid(), SIGKILL);
  }
  a_panel.outbox.ulTasksIn++;
  Reaction reaction{};
  const char* pch = a_pch;
  Element task;
  if (!ElementNext(&pch, a_pch + a_sizet, &task) || task.strName != "task") {
    reaction.vnotes.push_back("not a task element");
  } else {
    // This goes first because OutboxRules needs the command that was answered. The program's hook
    // then adds its actions ahead of those of the script's rules.
    const std::string strReplied = OutboxReply(a_panel.outbox, task, FrameAttribute(a_pch, a_sizet, "reply"), &reaction);
    if (a_panel.fnTask) a_panel.fnTask(task, FrameAttribute(a_pch, a_sizet, "id"), &reaction);
    OutboxRules(a_panel.script, a_pch, a_sizet, strReplied, &reaction);
  }
  // The reaction is carried out once the whole task is evaluated: notes, then actions in the order
  // they were added, then the exit request.
  for (const std::string& strNote : reaction.vnotes) TraceRecord("note", strNote);
  for (const Action& action : reaction.vactions) PanelQueue(a_panel, action);
  if (!reaction.strExit.empty()) PanelExit(a_panel, reaction.strExit);
}

// Cuts the tasks out of the data read; false when the stream cannot be framed.
bool OnData(Panel& a_panel, std::vector<char>& a_vch, size_t* a_psizetFill) {
  // One read may bring several tasks or part of one, so frames are taken from the front until the
  // rest is incomplete. That rest stays at the start of the buffer and the next read appends to
  // it.
  for (;;) {
    size_t sizetFrame = 0;
    const char* szWhy = "";
    const EFRAME eframe = FrameFind(a_vch.data(), *a_psizetFill, &sizetFrame, &szWhy);
    if (eframe == FRAME_MORE) return true;
    if (eframe == FRAME_BAD) {
      const size_t sizetShown = *a_psizetFill < 256 ? *a_psizetFill : 256;
      TraceRecord("note", std::string("badframe ") + szWhy + ": " + std::string(a_vch.data(), sizetShown));
      // Locked in this branch alone: OnTask below takes the same mutex itself.
      std::lock_guard<std::mutex> lock(a_panel.mutex);
      PanelExit(a_panel, "badframe");
      return false;
    }
    OnTask(a_panel, a_vch.data(), sizetFrame);
    // The ranges may overlap, hence memmove. With 500 bytes filled and a frame of 300, the
    // remaining 200 move to the front and the fill becomes 200. OnTask must be finished by now, as
    // it works directly on these bytes.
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
  // The 65536 bytes beyond FRAME_MAX leave room to read on behind a long task that is still
  // incomplete.
  std::vector<char> vch(FRAME_MAX + 65536);
  size_t sizetFill = 0;
  while (!Exiting(a_panel)) {
    size_t sizetRead = 0;
    const EOSSTS eossts = a_panel.drv2gui.Read(vch.data() + sizetFill, vch.size() - sizetFill, &sizetRead, READ_MS, 0,
                                               nullptr, nullptr, true);
    // No data came, which is no error: going round again checks blExit.
    if (eossts == OS_STS_TIMEOUT || eossts == OS_STS_READTIMEOUT || eossts == OS_STS_CANCEL) continue;
    if (eossts != OS_STS_SUCCESS) {
      std::lock_guard<std::mutex> lock(a_panel.mutex);
      // A closed link is a normal end: the reason goes into the trace and the exit status stays
      // EXIT_DONE, unlike a framing error.
      PanelExit(a_panel, "link closed " + std::to_string((int)eossts));
      break;
    }
    sizetFill += sizetRead;
    if (!OnData(a_panel, vch, &sizetFill)) return EXIT_BADFRAME;
  }
  return EXIT_DONE;
}

// The failing returns all come before SenderStart, so they leave no sending thread to stop.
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
    // Queued before the sending thread starts, with the program's own greeting ahead of the
    // script's start lines. A silent script drops both.
    if (!a_panel.script.blSilent) {
      Reaction reaction{};
      if (a_panel.fnConnected) a_panel.fnConnected(&reaction);
      for (const Action& action : reaction.vactions) PanelQueue(a_panel, action);
      for (const Action& action : a_panel.script.vstart) PanelQueue(a_panel, action);
    }
  }
  SenderStart(a_panel);
  const int iExit = ReadLoop(a_panel);
  // Stopped before the mutex is taken below, since the sending thread uses that mutex too. The
  // state record then shows the outbox after the last send.
  SenderStop(a_panel);
  std::lock_guard<std::mutex> lock(a_panel.mutex);
  TraceRecord("note", "exit " + a_panel.strExitWhy);
  TraceRecord("state", PanelDump(a_panel));
  return iExit;
}

}  // namespace

int PanelMain(Panel& a_panel, const PanelProgram& a_program, int a_iArgc, char** a_aszArgv) {
  TraceOpen(a_program.szTraceVariable);
  TraceStart(a_program, a_iArgc, a_aszArgv);
  // Must come before the script is read: a nextid line sets the outbox's next id, which a fresh
  // outbox would put back to 1.
  a_panel.outbox = OutboxNew();
  const char* szScript = getenv(a_program.szScriptVariable);
  a_panel.strScriptPath = szScript ? szScript : "";
  {
    std::lock_guard<std::mutex> lock(a_panel.mutex);
    // False because Run queues the start lines itself once both links are up.
    PanelScriptRefresh(a_panel, false);
  }
  const int iExit = Run(a_panel);
  a_panel.drv2gui.Close(false);
  a_panel.gui2drv.Close(false);
  return iExit;
}

}  // namespace scanpanel
