// os_coscfg_userdirs.cpp: reading the user-dirs file without running the
// desktop's user-dir tool (a shell script: a fork and several milliseconds
// on every open).
//
// The file is outside input that the tool would source as shell text. Only
// plain assignments are taken: quoting and escapes as a shell reads them,
// "$HOME", "${HOME}" and a leading "~" expanded. A line for the key that
// would make a shell run or expand anything else (other variables, command
// substitution, several commands) is refused, as is a value that is not an
// absolute path or does not fit.
#include "os_coscfg_userdirs.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_fs.h"

namespace {

// User-dirs files are a few hundred bytes; more is not read.
constexpr size_t kMaxFileBytes = 65536;

bool IsNameStart(char a_c) { return (a_c >= 'A' && a_c <= 'Z') || (a_c >= 'a' && a_c <= 'z') || a_c == '_'; }
bool IsNameChar(char a_c) { return IsNameStart(a_c) || (a_c >= '0' && a_c <= '9'); }
bool IsBlank(char a_c) { return a_c == ' ' || a_c == '\t'; }

// The value being built, bounded by the caller's buffer.
class CValue {
 public:
  CValue(char* a_szOut, size_t a_sizetOut) : m_szOut(a_szOut), m_sizetOut(a_sizetOut) { m_szOut[0] = '\0'; }
  bool Add(char a_c) {
    if (a_c == '\0' || m_sizetUsed + 1 >= m_sizetOut) return false;
    m_szOut[m_sizetUsed++] = a_c;
    m_szOut[m_sizetUsed] = '\0';
    return true;
  }
  bool AddText(const char* a_sz) {
    for (; *a_sz; a_sz++)
      if (!Add(*a_sz)) return false;
    return true;
  }
  size_t Used() const { return m_sizetUsed; }

 private:
  char* m_szOut;
  size_t m_sizetOut;
  size_t m_sizetUsed = 0;
};

// At a '$': "$HOME" and "${HOME}" give the home; a '$' that starts no
// expansion stays itself; any other expansion is refused. Unquoted, a quote
// after it starts a quoting form of some shells, refused too.
bool Dollar(const char*& a_p, const char* a_pEnd, const char* a_szHome, bool a_blQuoted, CValue& a_value) {
  a_p++;
  if (a_p < a_pEnd && *a_p == '{') {
    if (a_pEnd - a_p >= 6 && memcmp(a_p, "{HOME}", 6) == 0) {
      a_p += 6;
      return a_value.AddText(a_szHome);
    }
    return false;
  }
  if (a_p < a_pEnd && IsNameStart(*a_p)) {
    const char* pName = a_p;
    while (a_p < a_pEnd && IsNameChar(*a_p)) a_p++;
    return a_p - pName == 4 && memcmp(pName, "HOME", 4) == 0 && a_value.AddText(a_szHome);
  }
  if (a_p < a_pEnd && strchr("0123456789?!#*@$-(", *a_p)) return false;
  if (!a_blQuoted && a_p < a_pEnd && (*a_p == '\'' || *a_p == '"')) return false;
  return a_value.Add('$');
}

// Inside double quotes, from after the opening quote to after the closing one.
bool DoubleQuoted(const char*& a_p, const char* a_pEnd, const char* a_szHome, CValue& a_value) {
  a_p++;
  while (a_p < a_pEnd && *a_p != '"') {
    if (*a_p == '\\') {
      if (a_p + 1 >= a_pEnd) return false;  // a continued line
      if (strchr("$`\"\\", a_p[1])) {
        if (!a_value.Add(a_p[1])) return false;
        a_p += 2;
        continue;
      }
      if (!a_value.Add('\\')) return false;
      a_p++;
    } else if (*a_p == '`') {
      return false;
    } else if (*a_p == '$') {
      if (!Dollar(a_p, a_pEnd, a_szHome, true, a_value)) return false;
    } else {
      if (!a_value.Add(*a_p)) return false;
      a_p++;
    }
  }
  if (a_p >= a_pEnd) return false;  // unterminated (a shell would read on)
  a_p++;
  return true;
}

// The value of an assignment, from after '=' to the end of the line.
bool Value(const char* a_p, const char* a_pEnd, const char* a_szHome, CValue& a_value) {
  if (a_p < a_pEnd && *a_p == '~') {
    if (a_p + 1 < a_pEnd && a_p[1] != '/' && !IsBlank(a_p[1])) return false;  // another user's home
    if (!a_value.AddText(a_szHome)) return false;
    a_p++;
  }
  while (a_p < a_pEnd && !IsBlank(*a_p)) {
    const char c = *a_p;
    if (c == '"') {
      if (!DoubleQuoted(a_p, a_pEnd, a_szHome, a_value)) return false;
    } else if (c == '\'') {
      const char* pClose = static_cast<const char*>(memchr(a_p + 1, '\'', (size_t)(a_pEnd - a_p - 1)));
      if (!pClose) return false;
      for (a_p++; a_p < pClose; a_p++)
        if (!a_value.Add(*a_p)) return false;
      a_p++;
    } else if (c == '\\') {
      if (a_p + 1 >= a_pEnd || !a_value.Add(a_p[1])) return false;
      a_p += 2;
    } else if (c == '$') {
      if (!Dollar(a_p, a_pEnd, a_szHome, false, a_value)) return false;
    } else if (strchr("`;&|<>()~", c)) {
      return false;
    } else {
      if (!a_value.Add(c)) return false;
      a_p++;
    }
  }
  while (a_p < a_pEnd && IsBlank(*a_p)) a_p++;
  // Only a comment may follow; another word would make the line a command.
  return a_p == a_pEnd || *a_p == '#';
}

// One line: 0 when it does not assign the key, 1 with an accepted value in
// a_szOut, -1 when it assigns the key in a form not accepted.
int Line(const char* a_p, const char* a_pEnd, const char* a_szKey, const char* a_szHome, char* a_szOut,
         size_t a_sizetOut) {
  while (a_p < a_pEnd && IsBlank(*a_p)) a_p++;
  if (a_pEnd - a_p > 7 && memcmp(a_p, "export", 6) == 0 && IsBlank(a_p[6])) {
    a_p += 6;
    while (a_p < a_pEnd && IsBlank(*a_p)) a_p++;
  }
  const size_t sizetKey = strlen(a_szKey);
  if ((size_t)(a_pEnd - a_p) <= sizetKey || memcmp(a_p, a_szKey, sizetKey) != 0 || a_p[sizetKey] != '=') return 0;
  CValue value(a_szOut, a_sizetOut);
  if (!Value(a_p + sizetKey + 1, a_pEnd, a_szHome, value) || value.Used() == 0 || a_szOut[0] != '/') {
    a_szOut[0] = '\0';
    return -1;
  }
  return 1;
}

// The whole of a regular file, at most kMaxFileBytes, into a new block
// (free it); null when it cannot be read. Its folder is held by the chain
// of trust; a FIFO put in the file's place is refused without waiting.
char* ReadSmallFile(const char* a_szPath, size_t* a_psizet) {
  *a_psizet = 0;
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) != 0) return nullptr;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, 0);
  close(dir.iDir);
  if (iFd < 0) return nullptr;
  char* pc = static_cast<char*>(malloc(kMaxFileBytes));
  size_t sizetUsed = 0;
  while (pc && sizetUsed < kMaxFileBytes) {
    ssize_t n = read(iFd, pc + sizetUsed, kMaxFileBytes - sizetUsed);
    if (n <= 0) break;
    sizetUsed += (size_t)n;
  }
  close(iFd);
  *a_psizet = sizetUsed;
  return pc;
}

}  // namespace

bool OsCfgUserDirsParse(const char* a_szText, size_t a_sizetText, const char* a_szKey, const char* a_szHome,
                        char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  if (!a_szText || !a_szKey || !a_szKey[0] || !a_szHome) return false;
  char szLine[4096];
  bool blFound = false;
  const char* p = a_szText;
  const char* pEnd = a_szText + a_sizetText;
  while (p < pEnd) {
    const char* pNewline = static_cast<const char*>(memchr(p, '\n', (size_t)(pEnd - p)));
    const char* pLineEnd = pNewline ? pNewline : pEnd;
    const char* pValueEnd = pLineEnd > p && pLineEnd[-1] == '\r' ? pLineEnd - 1 : pLineEnd;
    const int i = Line(p, pValueEnd, a_szKey, a_szHome, szLine, sizeof(szLine));
    p = pNewline ? pNewline + 1 : pEnd;
    if (i == 0) continue;
    // The last assignment counts, also one that is refused.
    blFound = i > 0 && strlen(szLine) < a_sizetOut;
    if (blFound)
      memcpy(a_szOut, szLine, strlen(szLine) + 1);
    else
      a_szOut[0] = '\0';
  }
  return blFound;
}

bool OsCfgUserDirsDesktop(const char* a_szHome, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  const char* szHome = a_szHome ? a_szHome : "";
  char szPath[1024];
  const char* szConfig = getenv("XDG_CONFIG_HOME");
  int iLen = -1;
  if (szConfig && szConfig[0])
    iLen = snprintf(szPath, sizeof(szPath), "%s/user-dirs.dirs", szConfig);
  else if (szHome[0])
    iLen = snprintf(szPath, sizeof(szPath), "%s/.config/user-dirs.dirs", szHome);
  if (iLen > 0 && (size_t)iLen < sizeof(szPath)) {
    size_t sizetText = 0;
    char* pcText = ReadSmallFile(szPath, &sizetText);
    bool bl = pcText && OsCfgUserDirsParse(pcText, sizetText, "XDG_DESKTOP_DIR", szHome, a_szOut, a_sizetOut);
    free(pcText);
    if (bl) return true;
  }
  const char* szEnv = getenv("XDG_DESKTOP_DIR");
  if (szEnv && szEnv[0] == '/' && strlen(szEnv) < a_sizetOut) {
    memcpy(a_szOut, szEnv, strlen(szEnv) + 1);
    return true;
  }
  return false;
}
