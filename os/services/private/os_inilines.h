// os_inilines.h: the line rules of .ini files, shared by the profile cache
// and the readers of trusted configuration files: a leading byte-order mark
// is skipped, CR and NUL are dropped, LF ends a line, empty lines vanish;
// "[section]" lines and "key=value" lines, names compared in any case.
#pragma once

#include <strings.h>

#include <cstdlib>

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

// The value of a_szKey in the first section named a_szSection, as the
// profile cache's ProfileGet finds it: a key "@N" is the N-th line below the
// section line (its text after '='), any other the first line of that key.
// Null when there is none.
inline const char* OsIniLookup(const std::vector<std::string>& a_vstr, const char* a_szSection, const char* a_szKey) {
  size_t uSection = 0;
  while (uSection < a_vstr.size() && !OsIniIsSection(a_vstr[uSection], a_szSection)) uSection++;
  if (uSection >= a_vstr.size()) return nullptr;
  if (a_szKey[0] == '@') {
    char* pszEnd = nullptr;
    const long lLine = strtol(a_szKey + 1, &pszEnd, 10);
    if (pszEnd == a_szKey + 1 || *pszEnd || lLine < 0) return nullptr;
    const size_t u = uSection + 1 + (size_t)lLine;
    for (size_t w = uSection + 1; w <= u; w++)
      if (w >= a_vstr.size() || OsIniIsSectionLine(a_vstr[w])) return nullptr;
    const size_t uEq = a_vstr[u].find('=');
    return uEq == std::string::npos ? nullptr : a_vstr[u].c_str() + uEq + 1;
  }
  for (size_t u = uSection + 1; u < a_vstr.size() && !OsIniIsSectionLine(a_vstr[u]); u++)
    if (OsIniIsKey(a_vstr[u], a_szKey)) return a_vstr[u].c_str() + strlen(a_szKey) + 1;
  return nullptr;
}

// The value of the first line of a_szKey in the sections named a_szSection
// (each such section searched, as the profile cache reads a key), and in
// *a_psizetLines (when given) how many lines of that key they hold. Null
// when there is none.
inline const char* OsIniFirstValue(const std::vector<std::string>& a_vstr, const char* a_szSection,
                                   const char* a_szKey, size_t* a_psizetLines) {
  size_t sizetLines = 0;
  const std::string* pstrFirst = nullptr;
  bool blInSection = false;
  for (const std::string& str : a_vstr) {
    if (OsIniIsSectionLine(str)) {
      blInSection = OsIniIsSection(str, a_szSection);
    } else if (blInSection && OsIniIsKey(str, a_szKey)) {
      if (!sizetLines++) pstrFirst = &str;
    }
  }
  if (a_psizetLines) *a_psizetLines = sizetLines;
  return pstrFirst ? pstrFirst->c_str() + strlen(a_szKey) + 1 : nullptr;
}
