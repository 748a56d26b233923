// fuzz_files.h: the file work of the fuzz targets that write their inputs to
// files and check what each input left behind: a folder's names, a tree's
// paths and removal, a whole file written or read. None takes a heap buffer
// of the C library's: opendir takes 32 KiB and each stdio stream 4 KiB,
// under AddressSanitizer fresh memory every time (freed blocks wait in its
// quarantine), whose page faults were most of those targets' checks.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

namespace fuzzfiles {

// The record getdents64 fills.
struct Dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// The names in the folder open at a_fd (not "." and ".."), sorted, each with
// whether it is a folder (never a link to one).
inline std::vector<std::pair<std::string, bool>> Names(int a_fd) {
  std::vector<std::pair<std::string, bool>> vec;
  alignas(8) char ach[4096];
  for (;;) {
    const long l = syscall(SYS_getdents64, a_fd, ach, sizeof ach);
    if (l <= 0) break;
    for (long i = 0; i < l;) {
      const Dirent64* p = reinterpret_cast<const Dirent64*>(ach + i);
      i += p->d_reclen;
      const std::string str = p->d_name;
      if (str == "." || str == "..") continue;
      bool blDir = p->d_type == DT_DIR;
      if (p->d_type == DT_UNKNOWN) {
        struct stat st;
        blDir = fstatat(a_fd, p->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      vec.emplace_back(str, blDir);
    }
  }
  std::sort(vec.begin(), vec.end());
  return vec;
}

// The folder a_str at a_fdAt, a link to one only when a_blFollow.
inline int OpenFolder(int a_fdAt, const std::string& a_str, bool a_blFollow = false) {
  return openat(a_fdAt, a_str.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (a_blFollow ? 0 : O_NOFOLLOW));
}

inline void AddTree(int a_fd, const std::string& a_strPath, std::vector<std::string>* a_pvec) {
  for (const auto& name : Names(a_fd)) {
    const std::string strPath = a_strPath + "/" + name.first;
    a_pvec->push_back(strPath);
    if (!name.second) continue;
    const int fd = OpenFolder(a_fd, name.first);
    if (fd < 0) continue;
    AddTree(fd, strPath, a_pvec);
    close(fd);
  }
}

inline void RemoveBelow(int a_fd) {
  for (const auto& name : Names(a_fd)) {
    if (name.second) {
      const int fd = OpenFolder(a_fd, name.first);
      if (fd >= 0) {
        RemoveBelow(fd);
        close(fd);
      }
    }
    unlinkat(a_fd, name.first.c_str(), name.second ? AT_REMOVEDIR : 0);
  }
}

}  // namespace fuzzfiles

// The names in the folder a_strDir or the one it links to (not "." and
// ".."), sorted; none when it cannot be opened.
inline std::vector<std::string> FolderNames(const std::string& a_strDir) {
  std::vector<std::string> vec;
  const int fd = fuzzfiles::OpenFolder(AT_FDCWD, a_strDir, true);
  if (fd < 0) return vec;
  for (auto& name : fuzzfiles::Names(fd)) vec.push_back(std::move(name.first));
  close(fd);
  return vec;
}

// The paths of everything below the folder a_strDir ("a_strDir/name", ...),
// links not followed, by name, each folder before what it holds.
inline std::vector<std::string> FolderTree(const std::string& a_strDir) {
  std::vector<std::string> vec;
  const int fd = fuzzfiles::OpenFolder(AT_FDCWD, a_strDir);
  if (fd < 0) return vec;
  fuzzfiles::AddTree(fd, a_strDir, &vec);
  close(fd);
  return vec;
}

// Removes a_strPath and, when it is a folder (not a link to one), everything
// below it, links as links.
inline void RemoveTree(const std::string& a_strPath) {
  const int fd = fuzzfiles::OpenFolder(AT_FDCWD, a_strPath);
  if (fd < 0) {
    unlink(a_strPath.c_str());
    return;
  }
  fuzzfiles::RemoveBelow(fd);
  close(fd);
  rmdir(a_strPath.c_str());
}

// Writes the file whole (made or emptied first, mode 0644 when made): false
// when it cannot be opened or written. (testsupport::WriteFile and ReadFile
// go through a stream and its heap buffer.)
inline bool WriteWhole(const std::string& a_strPath, const void* a_pv, size_t a_sizet) {
  const int fd = open(a_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* pch = static_cast<const char*>(a_pv);
  bool blOk = true;
  while (a_sizet > 0) {
    const ssize_t n = write(fd, pch, a_sizet);
    if (n <= 0) {
      blOk = false;
      break;
    }
    pch += n;
    a_sizet -= (size_t)n;
  }
  return close(fd) == 0 && blOk;
}

// The file's bytes ("" when it cannot be opened).
inline std::string ReadWhole(const std::string& a_strPath) {
  std::string str;
  const int fd = open(a_strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return str;
  char ach[4096];
  for (ssize_t n; (n = read(fd, ach, sizeof ach)) > 0;) str.append(ach, (size_t)n);
  close(fd);
  return str;
}

}  // namespace testsupport
