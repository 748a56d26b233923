// scanpanel_panel.h: the running UI stand-in: its state, script, outbox
// and links, shared by the reading thread (the program's main thread) and
// the sending thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_cossocket.h"
#include "scanpanel_script.h"
#include "scanpanel_state.h"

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
  PanelState state;
  Script script;
  std::string strScriptPath;
  unsigned long long u64ScriptStamp;
  std::vector<Pending> vpending;
  unsigned long long u64Order;
  bool blStop;  // the sending thread ends
  bool blExit;  // the program ends (strExitWhy says why)
  std::string strExitWhy;
  COsSocket drv2gui;  // read by the main thread
  COsSocket gui2drv;  // written by the sending thread
  std::thread sender;
};

// Reads the script again when its file changed (a file that went away
// leaves an empty script); with a_blQueueStarts its start lines are queued.
// Holding the mutex.
void PanelScriptRefresh(Panel& a_panel, bool a_blQueueStarts);

// Queues an action (holding the mutex).
void PanelQueue(Panel& a_panel, const Action& a_action);

// Ends the program's reading: a_szWhy is traced at the end (holding the
// mutex).
void PanelExit(Panel& a_panel, const std::string& a_strWhy);

// Starts and stops the sending thread.
void SenderStart(Panel& a_panel);
void SenderStop(Panel& a_panel);

}  // namespace scanpanel
