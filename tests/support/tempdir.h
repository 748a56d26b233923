// tempdir.h: a test's or fuzz target's own temporary folder.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes (a function-local static one at the program's exit). Tests
// write nowhere else.
class TempDir {
 public:
  TempDir() { Make(Base()); }
  // The same below the machine's memory-backed folder (/dev/shm: root's, with
  // the sticky bit) when there is one, else as above: for the fuzz targets,
  // each of whose inputs writes and removes files (on a loaded disk that was
  // most of their time).
  struct InMemory {};
  explicit TempDir(InMemory) {
    struct stat st;
    const bool blShm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
                       (st.st_mode & S_ISVTX) && access("/dev/shm", W_OK | X_OK) == 0;
    Make(blShm ? std::string("/dev/shm") : Base());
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
  static std::string Base() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
  }
  void Make(const std::string& a_strBase) {
    std::string templ = a_strBase + "/qvmtest.XXXXXX";
    char* made = mkdtemp(&templ[0]);
    m_path = made ? made : "";
  }

  std::string m_path;
};

}  // namespace testsupport
