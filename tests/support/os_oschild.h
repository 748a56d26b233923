// os_oschild.h: a child program of the tests with pipes to its standard
// input and output, for two-process tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

class OsChild {
 public:
  // a_vstrArgs[0] is the program's path.
  explicit OsChild(const std::vector<std::string>& a_vstrArgs) {
    int aiIn[2], aiOut[2];
    if (pipe2(aiIn, O_CLOEXEC) || pipe2(aiOut, O_CLOEXEC)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, aiIn[0], 0);
    posix_spawn_file_actions_adddup2(&actions, aiOut[1], 1);
    std::vector<char*> vpsz;
    for (const std::string& str : a_vstrArgs) vpsz.push_back(const_cast<char*>(str.c_str()));
    vpsz.push_back(nullptr);
    if (posix_spawn(&m_pid, vpsz[0], &actions, nullptr, vpsz.data(), environ)) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(aiIn[0]);
    close(aiOut[1]);
    m_iIn = aiIn[1];
    m_iOut = aiOut[0];
  }
  ~OsChild() {
    CloseInput();
    if (m_iOut >= 0) close(m_iOut);
    Wait();
  }
  OsChild(const OsChild&) = delete;
  OsChild& operator=(const OsChild&) = delete;

  bool Started() const { return m_pid > 0; }
  // The child's process id while it has not been waited for, else -1.
  pid_t Pid() const { return m_pid; }
  // One line of the child's output without its line end; "" at the end or
  // after a_iTimeoutMs.
  std::string ReadLine(int a_iTimeoutMs = 20000) {
    std::string str;
    char ch;
    for (;;) {
      struct pollfd pfd = {m_iOut, POLLIN, 0};
      if (poll(&pfd, 1, a_iTimeoutMs) <= 0) return str;
      ssize_t n = read(m_iOut, &ch, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || ch == '\n') return str;
      str.push_back(ch);
    }
  }
  void WriteLine(const std::string& a_str) {
    std::string str = a_str + "\n";
    if (m_iIn >= 0 && write(m_iIn, str.data(), str.size()) < 0) CloseInput();
  }
  void CloseInput() {
    if (m_iIn >= 0) close(m_iIn);
    m_iIn = -1;
  }
  // The exit status (blocks until the child ends), -1 when it did not exit.
  int Wait() {
    if (m_pid <= 0) return m_iStatus;
    int iStatus = 0;
    while (waitpid(m_pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_iStatus = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return m_iStatus;
  }

 private:
  pid_t m_pid = -1;
  int m_iIn = -1;
  int m_iOut = -1;
  int m_iStatus = -1;
};
