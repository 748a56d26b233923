// json_validate.h: a strict checker of JSON text (RFC 8259: one value, no
// trailing text, strings without raw control characters, escapes and
// numbers as the grammar has them), for fuzz targets that must see their
// output parse. Depth is bounded so that hostile nesting cannot exhaust
// the stack.
#pragma once

#include <cstddef>
#include <cstring>

namespace jsonvalidate {

// Checks by recursive descent whether a byte range holds exactly one JSON value, building nothing.
// The methods share one cursor, m_p, which moves only forward and is compared with m_pEnd before
// each read, so the text needs no terminator. Value picks a method by the first byte; Object and
// Array call it back one level deeper. A false ends the whole check, leaving the cursor where it
// stopped.
class Parser {
 public:
  Parser(const char* a_sz, size_t a_sizet) : m_p(a_sz), m_pEnd(a_sz + a_sizet) {}
  bool Document() {
    Space();
    if (!Value(0)) return false;
    Space();
    return m_p == m_pEnd;
  }

 private:
  bool Value(int a_iDepth) {
    // The outermost value has depth 0, so 257 nested arrays pass and a value inside the innermost
    // fails.
    if (a_iDepth > 256 || m_p == m_pEnd) return false;
    switch (*m_p) {
      case '{': return Object(a_iDepth);
      case '[': return Array(a_iDepth);
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }
  bool Object(int a_iDepth) {
    m_p++;
    Space();
    if (Take('}')) return true;
    for (;;) {
      Space();
      if (m_p == m_pEnd || *m_p != '"' || !String()) return false;
      Space();
      if (!Take(':')) return false;
      Space();
      if (!Value(a_iDepth + 1)) return false;
      Space();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }
  bool Array(int a_iDepth) {
    m_p++;
    Space();
    // Only here may the bracket close without a value before it: in "[1,]" the loop goes on to
    // Value, which finds no digit at ']' and fails.
    if (Take(']')) return true;
    for (;;) {
      Space();
      if (!Value(a_iDepth + 1)) return false;
      Space();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }
  bool String() {
    m_p++;
    while (m_p < m_pEnd) {
      // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and fail as control
      // characters.
      const unsigned char uch = (unsigned char)*m_p++;
      if (uch == '"') return true;
      if (uch < 0x20) return false;
      if (uch != '\\') continue;
      if (m_p == m_pEnd) return false;
      const char ch = *m_p++;
      // strchr also finds the terminator of its list, hence the extra tests for a zero byte.
      if (ch == 'u') {
        for (int i = 0; i < 4; i++, m_p++)
          if (m_p == m_pEnd || !strchr("0123456789abcdefABCDEF", *m_p) || !*m_p) return false;
      } else if (!strchr("\"\\/bfnrt", ch) || !ch) {
        return false;
      }
    }
    return false;
  }
  bool Number() {
    Take('-');
    // A leading zero stands alone: "01" stops after the 0, and the caller fails on the 1 left
    // over.
    if (Take('0')) {
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (m_p < m_pEnd && (*m_p == 'e' || *m_p == 'E')) {
      m_p++;
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }
  bool Digits() {
    const char* p = m_p;
    while (m_p < m_pEnd && *m_p >= '0' && *m_p <= '9') m_p++;
    return m_p != p;
  }
  bool Word(const char* a_sz) {
    const size_t sizet = strlen(a_sz);
    if ((size_t)(m_pEnd - m_p) < sizet || memcmp(m_p, a_sz, sizet) != 0) return false;
    m_p += sizet;
    return true;
  }
  bool Take(char a_ch) {
    if (m_p < m_pEnd && *m_p == a_ch) return m_p++, true;
    return false;
  }
  void Space() {
    while (m_p < m_pEnd && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) m_p++;
  }
  const char* m_p;
  const char* m_pEnd;
};

inline bool IsValidJson(const char* a_sz, size_t a_sizet) { return Parser(a_sz, a_sizet).Document(); }

}  // namespace jsonvalidate
