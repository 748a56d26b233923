// drv_guireplytext.cpp: the bounded writer of reply texts and the safe forms
// of outside text in them.
#include "private/drv_guireplytext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Appends text to a caller's buffer, cutting what does not fit and keeping the result terminated.
// A writer starts behind the text already in the buffer, so several can extend one reply in turn.
// Put and Printf do the bounded writing, and Cat, Escaped and Cdata go through Put. A null or full
// buffer makes them do nothing.
DrvGuiText::DrvGuiText(char* a_sz, size_t a_size) : m_sz(a_sz), m_size(a_size), m_len(0) {
  if (m_sz && m_size) m_len = strnlen(m_sz, m_size - 1);
}

void DrvGuiText::Put(const char* a_sz, size_t a_len) {
  if (!m_sz || m_len + 1 >= m_size) return;
  size_t room = m_size - 1 - m_len;
  if (a_len > room) a_len = room;
  memcpy(m_sz + m_len, a_sz, a_len);
  m_len += a_len;
  m_sz[m_len] = 0;
}

void DrvGuiText::Printf(const char* a_szFormat, ...) {
  if (!m_sz || m_len + 1 >= m_size) return;
  va_list valist;
  va_start(valist, a_szFormat);
  int n = vsnprintf(m_sz + m_len, m_size - m_len, a_szFormat, valist);
  va_end(valist);
  if (n < 0) {
    m_sz[m_len] = 0;
    return;
  }
  // vsnprintf answers the length it wanted, not what it wrote. With size 10, length 4 and a result
  // of 8, only 5 characters fit and the length becomes 9.
  m_len += (size_t)n < m_size - m_len ? (size_t)n : m_size - 1 - m_len;
}

void DrvGuiText::Cat(const char* a_sz) {
  if (a_sz) Put(a_sz, strlen(a_sz));
}

void DrvGuiText::Escaped(const char* a_sz) {
  if (!a_sz) return;
  const char* pStart = a_sz;
  for (const char* p = a_sz; *p; p++) {
    const char* szEntity = nullptr;
    switch (*p) {
      case '&': szEntity = "&amp;"; break;
      case '<': szEntity = "&lt;"; break;
      case '>': szEntity = "&gt;"; break;
      case '\'': szEntity = "&apos;"; break;
      case '"': szEntity = "&quot;"; break;
      default: continue;
    }
    Put(pStart, (size_t)(p - pStart));
    Cat(szEntity);
    // Plain characters are collected and written in one run up to the next special one.
    pStart = p + 1;
  }
  Cat(pStart);
}

void DrvGuiText::Cdata(const char* a_sz) {
  if (!a_sz) return;
  const char* p = a_sz;
  for (const char* pEnd = strstr(p, "]]>"); pEnd; pEnd = strstr(p, "]]>")) {
    // "]]" ends this section, ">" starts the next one.
    Put(p, (size_t)(pEnd - p));
    Cat("]]]]><![CDATA[>");
    p = pEnd + 3;
  }
  Cat(p);
}

void DrvGuiSubstituteOne(char* a_szOut, size_t a_sizeOut, const char* a_szFormat, char a_cConversion,
                         const char* a_szValue) {
  if (!a_szOut || !a_sizeOut) return;
  a_szOut[0] = 0;
  DrvGuiText text(a_szOut, a_sizeOut);
  if (!a_szFormat) return;
  const char* p = a_szFormat;
  for (; *p; p++) {
    // Only the first match is replaced. The format is copied as text, never run, so other percent
    // signs come out unchanged.
    if (p[0] == '%' && p[1] == a_cConversion) break;
  }
  if (!*p) {
    text.Cat(a_szFormat);
    return;
  }
  text.Printf("%.*s", (int)(p - a_szFormat), a_szFormat);
  text.Cat(a_szValue);
  text.Cat(p + 2);
}
