// os_inilines.h: the line rules of .ini files, shared by the profile cache
// and the readers of trusted configuration files: a leading byte-order mark
// is skipped, CR and NUL are dropped, LF ends a line, empty lines vanish;
// "[section]" lines and "key=value" lines, names compared in any case.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

inline void OsIniSplitLines(const char* a_pc, size_t a_n, std::vector<std::string>* a_pvstr) {
  a_pvstr->clear();
  if (a_n >= 3 && (unsigned char)a_pc[0] == 0xEF && (unsigned char)a_pc[1] == 0xBB &&
      (unsigned char)a_pc[2] == 0xBF) {
    a_pc += 3;
    a_n -= 3;
  }
  std::string str;
  for (size_t u = 0; u < a_n; u++) {
    char c = a_pc[u];
    if (c == '\r' || c == '\0') continue;
    if (c == '\n') {
      if (!str.empty()) a_pvstr->push_back(str);
      str.clear();
      continue;
    }
    str += c;
  }
  if (!str.empty()) a_pvstr->push_back(str);
}

inline bool OsIniIsSectionLine(const std::string& a_str) {
  return a_str.size() >= 2 && a_str.front() == '[' && a_str.back() == ']';
}

inline bool OsIniIsSection(const std::string& a_str, const char* a_szSection) {
  size_t n = strlen(a_szSection);
  return a_str.size() == n + 2 && a_str[0] == '[' && a_str[n + 1] == ']' &&
         !strncasecmp(a_str.c_str() + 1, a_szSection, n);
}

// True when the line begins with key + "=" (key not empty, case ignored).
inline bool OsIniIsKey(const std::string& a_str, const char* a_szKey) {
  size_t n = strlen(a_szKey);
  return n && a_str.size() > n && a_str[n] == '=' && !strncasecmp(a_str.c_str(), a_szKey, n);
}
