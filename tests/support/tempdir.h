// tempdir.h: a test's or fuzz target's own temporary folder.
#pragma once

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace testsupport {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes (a function-local static one at the program's exit). Tests
// write nowhere else.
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

}  // namespace testsupport
