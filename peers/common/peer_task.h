// peer_task.h: reading task texts and writing reply texts, shared by the
// stand-ins in peers/ (header only, so that each stays one self-contained
// shared object or program without the driver's libraries).
//
// A task is the driver's envelope:
//   <task bytes='N' id='N' reply='N'>\n\t<command>\n\t\t<arg>value</arg>...
// A reply is written in the same envelope: its own id, the request's id as
// reply id, and bytes = the length of the whole text.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace peer {

// Writes a_u64 as "%020llu" writes it (every value fits 20 digits).
inline void Decimal20(unsigned long long a_u64, char* a_sz) {
  for (int i = 19; i >= 0; i--) {
    a_sz[i] = (char)('0' + a_u64 % 10);
    a_u64 /= 10;
  }
}

// The number at a_sz as strtoull reads it in base 10: a plain run of digits
// that fits is added up here; anything else goes to the library.
inline unsigned long long DecimalValue(const char* a_sz) {
  if (*a_sz < '0' || *a_sz > '9') return strtoull(a_sz, nullptr, 10);
  unsigned long long u64 = 0;
  for (const char* sz = a_sz; *sz >= '0' && *sz <= '9'; sz++)
    if (__builtin_mul_overflow(u64, 10ull, &u64) || __builtin_add_overflow(u64, (unsigned long long)(*sz - '0'), &u64))
      return strtoull(a_sz, nullptr, 10);
  return u64;
}

// a_szBefore a_szName a_szAfter into a_szTag, cut to its room as a bounded
// print would cut it (a task's every element name is looked for this way:
// no format to read). Its length.
inline size_t Tag(char* a_szTag, size_t a_sizetTag, const char* a_szBefore, const char* a_szName,
                  const char* a_szAfter) {
  size_t n = 0;
  for (const char* psz : {a_szBefore, a_szName, a_szAfter})
    for (; *psz && n < a_sizetTag - 1; psz++) a_szTag[n++] = *psz;
  a_szTag[n] = 0;
  return n;
}

// The 20-digit value of attribute a_szName in the task head; 0 when absent.
inline unsigned long long HeadValue(const char* a_szTask, const char* a_szName) {
  if (!a_szTask) return 0;
  const char* szEnd = strchr(a_szTask, '>');
  char szKey[32];
  const size_t n = Tag(szKey, sizeof(szKey), " ", a_szName, "='");
  const char* sz = strstr(a_szTask, szKey);
  if (!sz || (szEnd && sz > szEnd)) return 0;
  return DecimalValue(sz + n);
}

// Copies the element name that starts at a_sz ('<' already passed).
inline bool CopyName(const char* a_sz, char* a_szName, size_t a_sizetName) {
  size_t n = 0;
  while (a_sz[n] && a_sz[n] != '>' && a_sz[n] != ' ' && a_sz[n] != '/' && a_sz[n] != '\t' && a_sz[n] != '\n') n++;
  if (n == 0 || n >= a_sizetName) return false;
  memcpy(a_szName, a_sz, n);
  a_szName[n] = 0;
  return true;
}

// The first element after *a_pszFrom that is a start tag; moves *a_pszFrom
// past its '<'. False at the end of the text.
inline bool NextStartTag(const char** a_pszFrom, char* a_szName, size_t a_sizetName) {
  const char* sz = *a_pszFrom;
  while ((sz = strchr(sz, '<')) != nullptr) {
    sz++;
    if (*sz == '/' || *sz == '?' || *sz == '!') continue;
    *a_pszFrom = sz;
    return CopyName(sz, a_szName, a_sizetName);
  }
  return false;
}

// The command of a task: the first element inside <task>; for a command
// wrapped in "passthroughdevicemanager" the element inside that. A task
// without an envelope (a bare command) gives its first element.
inline bool Command(const char* a_szTask, char* a_szName, size_t a_sizetName) {
  if (!a_szTask) return false;
  const char* sz = a_szTask;
  char szFirst[64];
  if (!NextStartTag(&sz, szFirst, sizeof(szFirst))) return false;
  if (strcmp(szFirst, "task") != 0) return CopyName(sz, a_szName, a_sizetName);
  if (!NextStartTag(&sz, a_szName, a_sizetName)) return false;
  if (strcmp(a_szName, "passthroughdevicemanager") == 0) return NextStartTag(&sz, a_szName, a_sizetName);
  return true;
}

// The content of the first <a_szName>...</a_szName> at or after a_szText,
// with one CDATA section unwrapped; bounded: a content that does not fit
// gives false and an empty text. A missing element gives false.
inline bool Element(const char* a_szText, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  if (a_sizetOut) a_szOut[0] = 0;
  if (!a_szText || !a_sizetOut) return false;
  char szOpen[80], szClose[80];
  const size_t sizetOpen = Tag(szOpen, sizeof(szOpen), "<", a_szName, ">");
  const char* szStart = strstr(a_szText, szOpen);
  if (!szStart) {
    // An empty element written as <name/>.
    Tag(szOpen, sizeof(szOpen), "<", a_szName, "/>");
    return strstr(a_szText, szOpen) != nullptr;
  }
  szStart += sizetOpen;
  Tag(szClose, sizeof(szClose), "</", a_szName, ">");
  const char* szEnd = strstr(szStart, szClose);
  if (!szEnd) return false;
  if (strncmp(szStart, "<![CDATA[", 9) == 0) {
    const char* szCdataEnd = strstr(szStart + 9, "]]>");
    if (szCdataEnd && szCdataEnd < szEnd) {
      szStart += 9;
      szEnd = szCdataEnd;
    }
  }
  size_t n = (size_t)(szEnd - szStart);
  if (n >= a_sizetOut) return false;
  memcpy(a_szOut, szStart, n);
  a_szOut[n] = 0;
  return true;
}

// Exactly 16 lower-case hexadecimal digits, as the driver writes pointers.
inline bool ParseHexPtr(const char* a_sz, unsigned long long* a_pu64) {
  if (strlen(a_sz) != 16) return false;
  for (int i = 0; i < 16; i++)
    if (!((a_sz[i] >= '0' && a_sz[i] <= '9') || (a_sz[i] >= 'a' && a_sz[i] <= 'f'))) return false;
  *a_pu64 = strtoull(a_sz, nullptr, 16);
  return true;
}

// A reply under construction in a caller's buffer. Every append is bounded;
// once something did not fit the reply is marked overflowed and End answers
// false, so the owner can answer a short failure instead.
class Reply {
 public:
  Reply(char* a_szBuffer, size_t a_sizetBuffer) : m_sz(a_szBuffer), m_sizet(a_sizetBuffer) {}
  // Head with placeholders for bytes; a_u64Id the reply's own id, a_u64Reply the request's.
  void Begin(unsigned long long a_u64Id, unsigned long long a_u64Reply) {
    m_n = 0;
    m_blOverflow = false;
    char szHead[] = "<task bytes='00000000000000000000' id='00000000000000000000' reply='00000000000000000000'>\n";
    Decimal20(a_u64Id, szHead + 39);
    Decimal20(a_u64Reply, szHead + 68);
    Put({Text(szHead)});
  }
  void Status(const char* a_szWord) {
    if (!a_szWord) a_szWord = "(null)";  // as the C library prints it
    Put({Text("\t<reportstatus>\n\t\t<status>"), {a_szWord, strlen(a_szWord)}, Text("</status>\n\t</reportstatus>\n")});
  }
  void Append(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3))) {
    if (m_blOverflow || m_n >= m_sizet) {
      m_blOverflow = true;
      return;
    }
    va_list va;
    va_start(va, a_szFormat);
    int i = vsnprintf(m_sz + m_n, m_sizet - m_n, a_szFormat, va);
    va_end(va);
    if (i < 0 || (size_t)i >= m_sizet - m_n) {
      m_blOverflow = true;
      m_sz[m_n] = 0;
      return;
    }
    m_n += (size_t)i;
  }
  // Closes the envelope and writes bytes; false when something did not fit.
  bool End() {
    Put({Text("</task>\n")});
    if (m_blOverflow) return false;
    Decimal20((unsigned long long)m_n, m_sz + 13);
    return true;
  }
  size_t Length() const { return m_n; }

 private:
  struct Piece {
    const char* sz;
    size_t n;
  };
  template <size_t N>
  static Piece Text(const char (&a_sz)[N]) {
    return {a_sz, N - 1};
  }
  // Appends the pieces as one print of them would: whole, or (when they do
  // not fit with their terminator) nothing, the reply then overflowed.
  void Put(std::initializer_list<Piece> a_pieces) {
    if (m_blOverflow || m_n >= m_sizet) {
      m_blOverflow = true;
      return;
    }
    size_t n = 0;
    for (const Piece& piece : a_pieces) n += piece.n;
    if (n >= m_sizet - m_n) {
      m_blOverflow = true;
      m_sz[m_n] = 0;
      return;
    }
    for (const Piece& piece : a_pieces) {
      memcpy(m_sz + m_n, piece.sz, piece.n);
      m_n += piece.n;
    }
    m_sz[m_n] = 0;
  }
  char* m_sz;
  size_t m_sizet;
  size_t m_n = 0;
  bool m_blOverflow = false;
};

}  // namespace peer
