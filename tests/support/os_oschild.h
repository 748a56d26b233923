// os_oschild.h: the one runner of child processes in the tests. A child is a
// program (a path, or a name looked up on PATH) or a function run in a forked
// copy of the test program; either way the parent talks to it over two pipes
// (its standard input and output) and collects its exit status.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

class OsChild {
 public:
  enum EOutput {
    kOutputPipe,          // standard output to ReadLine/ReadAll, standard error as the parent's
    kOutputAndErrorPipe,  // both to ReadLine/ReadAll
  };

  // Starts a_vstrArgs[0] with the rest as its arguments. a_strOutFile, when
  // given, takes the child's standard output instead of the pipe.
  explicit OsChild(const std::vector<std::string>& a_vstrArgs, EOutput a_eoutput = kOutputPipe,
                   const std::string& a_strOutFile = "") {
    int aiIn[2], aiOut[2];
    if (!Pipes(aiIn, aiOut)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, aiIn[0], 0);
    if (a_strOutFile.empty())
      posix_spawn_file_actions_adddup2(&actions, aiOut[1], 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, a_strOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (a_eoutput == kOutputAndErrorPipe) posix_spawn_file_actions_adddup2(&actions, aiOut[1], 2);
    std::vector<char*> vpsz;
    for (const std::string& str : a_vstrArgs) vpsz.push_back(const_cast<char*>(str.c_str()));
    vpsz.push_back(nullptr);
    if (vpsz[0] == nullptr || posix_spawnp(&m_pid, vpsz[0], &actions, nullptr, vpsz.data(), environ)) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    Keep(aiIn, aiOut);
  }

  // Runs a_fn in a forked copy of this program; its return value becomes the
  // exit status (the copy ends with _exit, running no destructors). In the
  // copy the object handed to a_fn is the other end: its WriteLine reaches
  // the parent's ReadLine and its ReadLine what the parent writes (""
  // once the parent closes its input or its object goes).
  explicit OsChild(const std::function<int(OsChild&)>& a_fn) {
    int aiIn[2], aiOut[2];
    if (!Pipes(aiIn, aiOut)) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(aiIn[1]);
      close(aiOut[0]);
      m_iIn = aiOut[1];
      m_iOut = aiIn[0];
      _exit(a_fn(*this));
    }
    Keep(aiIn, aiOut);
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

  // One line of the other side's output without its line end; "" at the end
  // or after a_iTimeoutMs.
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
  // Everything the child writes until it closes its output (blocks).
  std::string ReadAll() {
    std::string str;
    char ach[4096];
    for (;;) {
      ssize_t n = m_iOut >= 0 ? read(m_iOut, ach, sizeof(ach)) : 0;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return str;
      str.append(ach, (size_t)n);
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
    pid_t pid;
    while ((pid = waitpid(m_pid, &iStatus, 0)) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_iStatus = pid > 0 && WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return m_iStatus;
  }
  // The exit status as Wait, waiting at most a_iMs; a child still running
  // then is killed and -3 returned.
  int WaitFor(int a_iMs) {
    for (int iWaited = 0; m_pid > 0 && iWaited < a_iMs; iWaited += 50) {
      int iStatus = 0;
      pid_t pid = waitpid(m_pid, &iStatus, WNOHANG);
      if (pid == m_pid) {
        m_pid = -1;
        m_iStatus = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
        return m_iStatus;
      }
      if (pid < 0 && errno != EINTR) return Wait();
      usleep(50000);
    }
    if (m_pid <= 0) return m_iStatus;
    Kill();
    return -3;
  }
  // Ends the child at once (SIGKILL) and reaps it.
  void Kill() {
    if (m_pid > 0) kill(m_pid, SIGKILL);
    Wait();
  }

 private:
  static bool Pipes(int* a_aiIn, int* a_aiOut) {
    if (pipe2(a_aiIn, O_CLOEXEC)) return false;
    if (pipe2(a_aiOut, O_CLOEXEC) == 0) return true;
    close(a_aiIn[0]);
    close(a_aiIn[1]);
    return false;
  }
  // The parent's ends: writes to the child's input, reads its output.
  void Keep(const int* a_aiIn, const int* a_aiOut) {
    close(a_aiIn[0]);
    close(a_aiOut[1]);
    m_iIn = a_aiIn[1];
    m_iOut = a_aiOut[0];
  }

  pid_t m_pid = -1;
  int m_iIn = -1;
  int m_iOut = -1;
  int m_iStatus = -1;
};

// A byte range of a file write-locked (a record lock) by a child process
// until Release or the object goes. Record locks of one process never
// exclude each other, so the other holder must be another process.
class OsChildLock {
 public:
  OsChildLock(const std::string& a_strPath, off_t a_offStart, off_t a_offLen)
      : m_child([=](OsChild& a_parent) {
          int iFd = open(a_strPath.c_str(), O_RDWR);
          struct flock fl = {};
          fl.l_type = F_WRLCK;
          fl.l_whence = SEEK_SET;
          fl.l_start = a_offStart;
          fl.l_len = a_offLen;
          a_parent.WriteLine(iFd >= 0 && fcntl(iFd, F_SETLK, &fl) == 0 ? "y" : "n");
          a_parent.ReadLine(-1);  // until the parent lets go
          return 0;
        }) {
    m_blHeld = m_child.ReadLine() == "y";
  }
  // True when the child holds the range.
  bool Held() const { return m_blHeld; }
  // Ends the child, and with it the lock (blocks until it has ended).
  void Release() {
    m_child.CloseInput();
    m_child.Wait();
  }

 private:
  OsChild m_child;
  bool m_blHeld = false;
};

// A TCP client on 127.0.0.1:port run by another user (uid and gid 65534) in
// a child process: it connects and holds its socket until Release or the
// object goes. Needs root (Connected() false otherwise).
class OsForeignClient {
 public:
  explicit OsForeignClient(int a_iPort)
      : m_child([a_iPort](OsChild& a_parent) {
          if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            a_parent.WriteLine("n");
            return 1;
          }
          const int iFd = socket(AF_INET, SOCK_STREAM, 0);
          struct sockaddr_in sin = {};
          sin.sin_family = AF_INET;
          sin.sin_port = htons((uint16_t)a_iPort);
          sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          a_parent.WriteLine(connect(iFd, (struct sockaddr*)&sin, sizeof(sin)) == 0 ? "y" : "n");
          a_parent.ReadLine(-1);  // until the parent lets go
          return 0;
        }) {
    m_blConnected = m_child.ReadLine() == "y";
  }
  bool Connected() const { return m_blConnected; }
  void Release() {
    m_child.CloseInput();
    m_child.Wait();
  }

 private:
  OsChild m_child;
  bool m_blConnected = false;
};
