// scanpanel_panel.h: a running UI program stand-in: its script, outbox,
// pending actions and links, shared by the reading thread (the program's
// main thread) and the sending thread. What the program itself knows and
// how it reacts are its own (the hooks below): scanpanel and guidepost
// share everything else.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_cossocket.h"
#include "scanpanel_outbox.h"
#include "scanpanel_script.h"

namespace scanpanel {

// An action waiting for its time.
struct Pending {
  std::chrono::steady_clock::time_point due;
  unsigned long long u64Order;
  Action action;
};

struct Panel {
  std::mutex mutex;  // guards everything below but the sockets
  std::condition_variable cv;
  Script script;
  std::string strScriptPath;
  unsigned long long u64ScriptStamp;
  Outbox outbox;
  std::vector<Pending> vpending;
  unsigned long long u64Order;
  bool blStop;  // the sending thread ends
  bool blExit;  // the program ends (strExitWhy says why)
  std::string strExitWhy;
  COsSocket drv2gui;  // read by the main thread
  COsSocket gui2drv;  // written by the sending thread
  std::thread sender;
  // The program's own parts, each called holding the mutex:
  ScriptOwnFn fnOwn;                                            // its script lines
  std::function<void(Reaction*)> fnConnected;                   // both links are up (not when silent)
  // A task received: its <task> element and its id.
  std::function<void(const Element& a_task, unsigned long long a_u64Id, Reaction*)> fnTask;
  std::function<std::string()> fnDump;                          // its lines of the state record
};

// What a program passes to PanelMain.
struct PanelProgram {
  const char* szTraceVariable;   // names the trace file
  const char* szScriptVariable;  // names the script file
  std::vector<const char*> vszVariables;  // traced at the start
};

// Runs the program: traces its arguments and variables, reads its script,
// connects DRV2GUI then GUI2DRV as QVM_UISOCKETS says, and handles tasks
// until it is to end; the exit status (0 done, 2 no link, 4 a stream that
// cannot be framed).
int PanelMain(Panel& a_panel, const PanelProgram& a_program, int a_iArgc, char** a_aszArgv);

// Reads the script again when its file changed (a file that went away
// leaves an empty script); with a_blQueueStarts its start lines are queued.
// Holding the mutex.
void PanelScriptRefresh(Panel& a_panel, bool a_blQueueStarts);

// Queues an action (holding the mutex).
void PanelQueue(Panel& a_panel, const Action& a_action);

// Ends the program's reading: a_szWhy is traced at the end (holding the
// mutex).
void PanelExit(Panel& a_panel, const std::string& a_strWhy);

// The state record: the program's lines, then the outbox's (holding the
// mutex).
std::string PanelDump(Panel& a_panel);

// Starts and stops the sending thread.
void SenderStart(Panel& a_panel);
void SenderStop(Panel& a_panel);

}  // namespace scanpanel
