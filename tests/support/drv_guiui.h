// drv_guiui.h: the test plays the UI program of the UI bridge, through the
// real link.
//
// Program() is a small script the bridge spawns in place of the UI program.
// It records what it was started with (arguments, the UI variables, its pid)
// in the fixture's temporary folder and then waits. Connect() reads the
// <uisockets> text from that record and connects as the UI program does
// (DRV2GUI, from which it reads, then GUI2DRV, to which it writes). Then:
//
//   DrvGuiTestUi ui;
//   CDrvGuiImpl bridge(pdatabase, pdev, pdriver, ui.Program().c_str());
//   bridge.Action(DRV_GUIACTION_START, nullptr);
//   ASSERT_TRUE(ui.Connect());
//   ui.Send("\t<getvalues>\n\t</getvalues>\n", 7);
//   std::string reply = ui.ReadUntil("reply='00000000000000000007'");
//
// A test that works between its reads (runs application tasks, waits for a
// scan) calls ReadOnItsOwn() after Connect: the program then reads on a
// thread of its own, as a UI program does, and Read takes from what it has
// read. The driver's writer gives the link up once a write has waited 10 s
// for room (a message queue holds ten messages), which a test that leaves
// the link unread must not cause.
//
// The bridge starts the program once the database knows its model: a test
// database needs pdatabase->SetModelName(1, "...") first (a null database
// skips the wait; only the link is tested then). Every wait is bounded and
// only guards against a hang. The stand-in does not leave on uiexit: call
// Leave() (closes both sockets, ends the program) before the bridge's STOP
// or end, or the bridge ends it after its grace (drv_guilink_seam.h). The
// destructor ends the program if nobody has.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_cossocket.h"
#include "testsupport.h"

class DrvGuiTestUi {
 public:
  DrvGuiTestUi() {
    m_strProgram = m_tmp / "scanpanel";
    // The shell writes each record itself (a child process per record, as
    // dirname and a mv each were, cost more than the rest of a start); the
    // pid comes last, through a file beside it that is then renamed: once it
    // exists the rest is complete.
    testsupport::WriteFile(m_strProgram,
                           "#!/bin/sh\n"
                           "case $0 in */*) d=${0%/*} ;; *) d=. ;; esac\n"
                           "{ printf '%s' \"$0\"; for a in \"$@\"; do printf '\\n%s' \"$a\"; done; } > \"$d/argv\"\n"
                           "for v in QVM_UISOCKETS QVM_UISOCKETSUNICODE QVM_UIRESOURCEFILE QVM_FIRMWARE UI_TIMEOUT; do\n"
                           "  eval \"val=\\${$v-@unset@}\"; printf '%s' \"$val\" > \"$d/env.$v\"\n"
                           "done\n"
                           "printf '%s' \"$$\" > \"$d/pid.new\" && mv \"$d/pid.new\" \"$d/pid\"\n"
                           "exec sleep 300\n");
    chmod(m_strProgram.c_str(), 0700);
  }
  ~DrvGuiTestUi() {
    Leave();
    uint64_t u64Pid = Pid();
    if (u64Pid && kill((pid_t)u64Pid, 0) == 0) kill((pid_t)u64Pid, SIGKILL);
  }
  DrvGuiTestUi(const DrvGuiTestUi&) = delete;
  DrvGuiTestUi& operator=(const DrvGuiTestUi&) = delete;

  // The program to give the bridge (absolute path).
  const std::string& Program() const { return m_strProgram; }
  const std::string& Folder() const { return m_tmp.path(); }

  // Waits for the program's record and connects both sockets. False when
  // the program was not started or a connect failed.
  bool Connect(int a_iMs = 20000) {
    if (!WaitForProgram(a_iMs)) return false;
    return m_possocketRead->Connect(Address(false).c_str(), Port(false).c_str(), "DRV2GUI", 0, false, 0, true, false,
                                    OS_SOCKETTLS_NOTSET) == OS_STS_SUCCESS &&
           m_possocketWrite->Connect(Address(true).c_str(), Port(true).c_str(), "GUI2DRV", 0, false, 0, true, false,
                                     OS_SOCKETTLS_NOTSET) == OS_STS_SUCCESS;
  }
  // Waits until the bridge has started the program (its record is complete).
  bool WaitForProgram(int a_iMs = 20000) { return WaitForFile("pid", a_iMs); }
  // The address and port of DRV2GUI (false) or GUI2DRV (true) the program got.
  std::string Address(bool a_blGui2Drv) { return Field(a_blGui2Drv, "<address><![CDATA[", "]]></address>"); }
  std::string Port(bool a_blGui2Drv) { return Field(a_blGui2Drv, "<port><![CDATA[", "]]></port>"); }

  // The queue names of a message-queue link (DRV2GUI's, then GUI2DRV's).
  std::vector<std::string> QueueNames() {
    std::vector<std::string> vstr;
    for (bool blGui2Drv : {false, true}) {
      const std::string strPort = Port(blGui2Drv);
      vstr.push_back("/" + strPort.substr(strPort.rfind('/') + 1));
    }
    return vstr;
  }

  // What the program was started with: its arguments (argument 0 first),
  // a variable ("@unset@" when it was not set), its process id.
  std::vector<std::string> Argv() {
    std::vector<std::string> vec;
    std::string str = testsupport::ReadFile(m_tmp / "argv");
    for (size_t pos = 0; pos <= str.size();) {
      size_t end = str.find('\n', pos);
      if (end == std::string::npos) end = str.size();
      vec.push_back(str.substr(pos, end - pos));
      pos = end + 1;
    }
    return vec;
  }
  std::string Env(const std::string& a_strName) { return testsupport::ReadFile(m_tmp / ("env." + a_strName)); }
  uint64_t Pid() { return strtoull(testsupport::ReadFile(m_tmp / "pid").c_str(), nullptr, 10); }

  // Sends a task around the body with this id, its bytes= the whole length.
  bool Send(const std::string& a_strBody, long long a_llId) { return SendRaw(Frame(a_strBody, a_llId)); }
  // The framed task text Send would send.
  static std::string Frame(const std::string& a_strBody, long long a_llId) {
    std::string strHead = "<task id='" + std::to_string(a_llId) + "' reply='00000000000000000000' bytes='";
    std::string strTail = "'>\n" + a_strBody + "</task>";
    // The count includes its own digits.
    size_t sizet = strHead.size() + strTail.size();
    for (int i = 0; i < 3; i++) sizet = strHead.size() + strTail.size() + std::to_string(sizet).size();
    return strHead + std::to_string(sizet) + strTail;
  }
  bool SendRaw(const std::string& a_strBytes) {
    size_t sizetWritten = 0;
    return m_possocketWrite->Write(a_strBytes.data(), a_strBytes.size(), &sizetWritten, 10000, 0, true) ==
               OS_STS_SUCCESS &&
           sizetWritten == a_strBytes.size();
  }

  // The next whole task the driver wrote; "" on time-out or a lost link.
  std::string Read(int a_iMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_iMs);
    std::string strTask;
    if (m_threadRead.joinable()) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cond.wait_until(lock, end, [&] { return TakeTask(&strTask) || m_blLost; });
      return strTask;
    }
    for (;;) {
      if (TakeTask(&strTask)) return strTask;
      if (std::chrono::steady_clock::now() > end) return "";
      if (!ReadSome()) return "";
    }
  }
  // From now on the program reads on a thread of its own (see above); once
  // after Connect.
  void ReadOnItsOwn() {
    m_threadRead = std::thread([this] {
      while (!m_blStop.load() && ReadSome(true)) {
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      m_blLost = true;
      m_cond.notify_all();
    });
  }
  // The whole tasks read that Read has not taken yet.
  size_t Unread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t sizetTasks = 0;
    for (size_t pos = 0, sizetTask; (sizetTask = TaskLength(pos)) && m_strData.size() - pos >= sizetTask;
         pos += sizetTask)
      sizetTasks++;
    return sizetTasks;
  }
  // The next task holding a_strNeedle; the tasks before it are dropped.
  std::string ReadUntil(const std::string& a_strNeedle, int a_iMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_iMs);
    while (std::chrono::steady_clock::now() < end) {
      std::string strTask = Read(a_iMs);
      if (strTask.empty()) return "";
      if (strTask.find(a_strNeedle) != std::string::npos) return strTask;
    }
    return "";
  }

  // Stops the program's own reading (within a second), closes both sockets
  // and ends the program, as a UI program leaves.
  void Leave() {
    if (m_threadRead.joinable()) {
      m_blStop = true;
      m_possocketRead->CancelSelect();
      m_threadRead.join();
    }
    m_possocketRead->Close(false);
    m_possocketWrite->Close(false);
    uint64_t u64Pid = Pid();
    if (u64Pid && kill((pid_t)u64Pid, 0) == 0) kill((pid_t)u64Pid, SIGTERM);
  }

 private:
  // The announced length of the task that starts at a_pos of the data, 0
  // when not yet known.
  size_t TaskLength(size_t a_pos = 0) {
    size_t pos = m_strData.find("bytes='", a_pos);
    if (pos == std::string::npos) return 0;
    size_t end = m_strData.find('\'', pos + 7);
    if (end == std::string::npos) return 0;
    return strtoull(m_strData.substr(pos + 7, end - pos - 7).c_str(), nullptr, 10);
  }
  // Moves the first whole task of the data to *a_pstr; false when there is
  // none yet. (The reading thread's data: under m_mutex once it runs.)
  bool TakeTask(std::string* a_pstr) {
    const size_t sizetTask = TaskLength();
    if (!sizetTask || m_strData.size() < sizetTask) return false;
    *a_pstr = m_strData.substr(0, sizetTask);
    m_strData.erase(0, sizetTask);
    return true;
  }
  // One read of the link into the data (added under m_mutex, and Read told,
  // from the reading thread: a_blShared); false when the link is lost.
  bool ReadSome(bool a_blShared = false) {
    char ach[65536];
    size_t sizetRead = 0;
    EOSSTS eossts = m_possocketRead->Read(ach, sizeof(ach), &sizetRead, 200, 0, nullptr, nullptr, true);
    if (eossts != OS_STS_SUCCESS) return eossts == OS_STS_TIMEOUT || eossts == OS_STS_READTIMEOUT;
    if (!a_blShared) {
      m_strData.append(ach, sizetRead);
      return true;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_strData.append(ach, sizetRead);
    }
    m_cond.notify_all();
    return true;
  }
  std::string Field(bool a_blGui2Drv, const char* a_szOpen, const char* a_szClose) {
    std::string strPart = Between(Env("QVM_UISOCKETS"), a_blGui2Drv ? "<gui2drv>" : "<drv2gui>",
                                  a_blGui2Drv ? "</gui2drv>" : "</drv2gui>");
    return Between(strPart, a_szOpen, a_szClose);
  }
  bool WaitForFile(const char* a_szName, int a_iMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_iMs);
    while (access((m_tmp / a_szName).c_str(), F_OK) != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static std::string Between(const std::string& a_str, const std::string& a_strOpen, const std::string& a_strClose) {
    size_t pos = a_str.find(a_strOpen);
    if (pos == std::string::npos) return "";
    pos += a_strOpen.size();
    size_t end = a_str.find(a_strClose, pos);
    return end == std::string::npos ? "" : a_str.substr(pos, end - pos);
  }

  testsupport::TempDir m_tmp;
  std::string m_strProgram;
  std::string m_strData;
  std::unique_ptr<COsSocket> m_possocketRead{new COsSocket()};
  std::unique_ptr<COsSocket> m_possocketWrite{new COsSocket()};
  // The program's own reading (ReadOnItsOwn): m_strData and m_blLost under
  // m_mutex, the condition tells Read that either changed.
  std::thread m_threadRead;
  std::atomic<bool> m_blStop{false};
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_blLost = false;
};
