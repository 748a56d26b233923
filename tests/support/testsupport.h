// testsupport.h: small fixtures shared by the test programs.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_oschild.h"
#include "tempdir.h"

namespace testsupport {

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

// Restores the current folder when the object goes (a test changed it).
class ScopedCwd {
 public:
  ScopedCwd() { m_ok = getcwd(m_sz, sizeof(m_sz)) != nullptr; }
  ~ScopedCwd() {
    if (m_ok && chdir(m_sz) != 0) ADD_FAILURE() << "cannot restore the current folder";
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  char m_sz[4096];
  bool m_ok;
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

// True when something is at the path (a link counts by what it leads to).
inline bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Makes the folder and every missing folder above it, each given exactly
// a_mode (01777 by default, as the layer made shared folders: every user
// writes in it, nobody removes another's entries); true when it is a
// folder afterwards.
inline bool MakeDirs(const std::string& path, mode_t a_mode = 01777) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0700) == 0 && chmod(part.c_str(), a_mode) != 0)
      return false;
    if (at == std::string::npos) break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes a file that another thread or process polls: the text goes to a
// file beside it that is then renamed over the name, so a reader sees the
// old text or the new one whole, never a truncated file whose size and time
// change once more after it was read.
inline void ReplaceFile(const std::string& path, const std::string& data) {
  const std::string temp = path + ".new";
  WriteFile(temp, data);
  std::rename(temp.c_str(), path.c_str());
}

// Runs a shell command line built by the test itself (never from input under
// test) and returns its exit status and standard output.
inline int RunCommand(const std::string& cmd, std::string* out = nullptr) {
  OsChild child({"/bin/sh", "-c", cmd});
  child.CloseInput();
  std::string text = child.ReadAll();
  if (out) *out = text;
  return child.Wait();
}

// Runs a program by argument vector (no shell; a name is looked up on PATH);
// exit status, and standard output and error together in *a_pout.
inline int RunArgv(const std::vector<std::string>& a_args, std::string* a_pout = nullptr) {
  OsChild child(a_args, OsChild::kOutputAndErrorPipe);
  child.CloseInput();
  std::string text = child.ReadAll();
  if (a_pout) *a_pout = text;
  return child.Wait();
}

// Polls a condition every 2 ms until it holds (true) or a_iMs have passed
// (false); the bound only guards against a hang.
template <typename F>
bool PollUntil(F a_f, int a_iMs = 20000) {
  const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_iMs);
  while (!a_f()) {
    if (std::chrono::steady_clock::now() > tpEnd) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The folder of this user's sync block files below the common folder
// a_strCommon (when no other user took its name first).
inline std::string OwnSyncFolder(const std::string& a_strCommon) {
  return a_strCommon + "/sync." + std::to_string(geteuid());
}

// Whether a_strName is a final name, not the temporary name ("<final>.XXXXXX")
// a sync block is built under before it is linked in.
inline bool IsFinalBlockName(const std::string& a_strName) {
  const size_t n = a_strName.size();
  if (n < 8 || a_strName[n - 7] != '.') return true;
  for (size_t i = n - 6; i < n; i++)
    if (!isalnum((unsigned char)a_strName[i])) return true;
  return false;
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
