// scanpanel_sender.cpp: a UI stand-in's sending thread. It does the
// queued actions when they are due and looks at the script file every
// 20 ms, so that a test can make the operator act by replacing the script.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "scanpanel_panel.h"
#include "scanpanel_trace.h"

namespace scanpanel {

namespace {

const std::chrono::milliseconds kScriptPoll(20);

// Modification time, size and inode folded into one stamp; 0 without a file.
unsigned long long Stamp(const std::string& a_strPath) {
  struct stat st;
  if (a_strPath.empty() || stat(a_strPath.c_str(), &st) != 0) return 0;
  unsigned long long u64 = (unsigned long long)st.st_mtim.tv_sec * 1000000000ull + (unsigned long long)st.st_mtim.tv_nsec;
  u64 ^= (unsigned long long)st.st_size << 40;
  u64 ^= (unsigned long long)st.st_ino << 20;
  return u64 | 1;
}

// The earliest due action, or end().
std::vector<Pending>::iterator Next(Panel& a_panel) {
  auto itBest = a_panel.vpending.end();
  for (auto it = a_panel.vpending.begin(); it != a_panel.vpending.end(); ++it)
    if (itBest == a_panel.vpending.end() || it->due < itBest->due ||
        (it->due == itBest->due && it->u64Order < itBest->u64Order))
      itBest = it;
  return itBest;
}

// Does one action; the lock is let go while bytes are written.
void Perform(Panel& a_panel, const Action& a_action, std::unique_lock<std::mutex>& a_lock) {
  switch (a_action.ekind) {
    case Action::KIND_STATE:
      TraceRecord("state", PanelDump(a_panel));
      return;
    case Action::KIND_EXIT:
      PanelExit(a_panel, "script exit");
      return;
    case Action::KIND_DIE:
      TraceRecord("note", std::string("die"));
      kill(getpid(), SIGKILL);
      return;
    case Action::KIND_CLOSE:
      TraceRecord("note", std::string("closed gui2drv"));
      a_panel.gui2drv.Close(false);
      return;
    default:
      break;
  }
  const std::string str = OutboxBuild(a_panel.outbox, a_action);
  // Traced before it is written, so that the driver's reply cannot come first in the trace.
  TraceRecord("out", str);
  a_lock.unlock();
  const EOSSTS eossts = a_panel.gui2drv.Write(str.data(), str.size(), nullptr, 10000, 0, false);
  a_lock.lock();
  if (eossts != OS_STS_SUCCESS) PanelExit(a_panel, "write failed " + std::to_string((int)eossts));
}

void SenderLoop(Panel& a_panel) {
  std::unique_lock<std::mutex> lock(a_panel.mutex);
  auto nextPoll = std::chrono::steady_clock::now();
  while (!a_panel.blStop) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextPoll) {
      PanelScriptRefresh(a_panel, true);
      nextPoll = now + kScriptPoll;
    }
    auto it = Next(a_panel);
    if (it != a_panel.vpending.end() && it->due <= now) {
      const Action action = it->action;
      a_panel.vpending.erase(it);
      if (!a_panel.blExit) Perform(a_panel, action, lock);
      continue;
    }
    const auto wake = it != a_panel.vpending.end() && it->due < nextPoll ? it->due : nextPoll;
    a_panel.cv.wait_until(lock, wake);
  }
}

}  // namespace

void PanelScriptRefresh(Panel& a_panel, bool a_blQueueStarts) {
  const unsigned long long u64Stamp = Stamp(a_panel.strScriptPath);
  if (u64Stamp == a_panel.u64ScriptStamp) return;
  a_panel.u64ScriptStamp = u64Stamp;
  std::ifstream ifs(a_panel.strScriptPath, std::ios::binary);
  std::stringstream ss;
  ss << ifs.rdbuf();
  a_panel.script = ScriptParse(u64Stamp ? ss.str() : std::string(), a_panel.fnOwn);
  TraceRecord("note", "script read " + a_panel.strScriptPath);
  for (const std::string& strError : a_panel.script.verrors) TraceRecord("note", "script line not understood " + strError);
  if (a_panel.script.u64NextId) a_panel.outbox.u64NextId = a_panel.script.u64NextId;
  if (!a_blQueueStarts || a_panel.script.blSilent) return;
  for (const Action& action : a_panel.script.vstart) PanelQueue(a_panel, action);
}

void PanelQueue(Panel& a_panel, const Action& a_action) {
  a_panel.vpending.push_back(
      Pending{std::chrono::steady_clock::now() + std::chrono::milliseconds(a_action.uDelayMs), a_panel.u64Order++, a_action});
  a_panel.cv.notify_all();
}

void PanelExit(Panel& a_panel, const std::string& a_strWhy) {
  if (a_panel.blExit) return;
  a_panel.blExit = true;
  a_panel.strExitWhy = a_strWhy;
  // Wakes the main thread's read within a second.
  a_panel.drv2gui.CancelSelect();
}

std::string PanelDump(Panel& a_panel) {
  return (a_panel.fnDump ? a_panel.fnDump() : std::string()) + OutboxDump(a_panel.outbox);
}

void SenderStart(Panel& a_panel) { a_panel.sender = std::thread(SenderLoop, std::ref(a_panel)); }

void SenderStop(Panel& a_panel) {
  {
    std::lock_guard<std::mutex> lock(a_panel.mutex);
    a_panel.blStop = true;
    a_panel.cv.notify_all();
  }
  if (a_panel.sender.joinable()) a_panel.sender.join();
}

}  // namespace scanpanel
