// testsupport.h: small fixtures shared by the test programs.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes. Tests write nowhere else.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/qvmtest.XXXXXX";
    char* made = mkdtemp(&templ[0]);
    m_path = made ? made : "";
  }
  ~TempDir() {
    if (!m_path.empty())
      nftw(m_path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
           16, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Runs a shell command line built by the test itself (never from input under
// test) and returns its exit status and standard output.
inline int RunCommand(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Runs a program by argument vector (no shell); exit status, and standard
// output and error together in *a_pout.
inline int RunArgv(const std::vector<std::string>& a_args, std::string* a_pout = nullptr) {
  int aiPipe[2];
  if (pipe(aiPipe) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(aiPipe[1], 1);
    dup2(aiPipe[1], 2);
    close(aiPipe[0]);
    close(aiPipe[1]);
    std::vector<char*> argv;
    for (const std::string& s : a_args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(aiPipe[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(aiPipe[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  close(aiPipe[0]);
  int iStatus = 0;
  if (pid > 0) waitpid(pid, &iStatus, 0);
  if (a_pout) *a_pout = text;
  return pid > 0 && WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

// n bytes of repeatable noise (deflate cannot shrink them), one stream per seed.
inline std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, 0);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    s[i] = (char)(x >> 16);
  }
  return s;
}

}  // namespace testsupport
