// os_coseventjson.cpp: the encoder of the .events texts.
#include "os_coseventjson.h"

#include <cstdio>
#include <cstring>

void OsEventJsonEscape(const char* a_szText, std::string* a_pstrOut) {
  if (!a_szText) return;
  for (const char* p = a_szText; *p; p++) {
    const unsigned char uch = (unsigned char)*p;
    if (uch == '"' || uch == '\\') {
      a_pstrOut->push_back('\\');
      a_pstrOut->push_back((char)uch);
    } else if (uch < 0x20) {
      char sz[8];
      snprintf(sz, sizeof(sz), "\\u%04x", uch);
      a_pstrOut->append(sz);
    } else {
      a_pstrOut->push_back((char)uch);
    }
  }
}

// Keys are not compared with earlier ones: adding the same key twice gives two members. The text
// is kept without braces so that OsEventJsonInsertFront can splice it into another object.
void COsEventJsonObject::Add(const char* a_szKey, const char* a_szValue) {
  if (!m_strMembers.empty()) m_strMembers.push_back(',');
  m_strMembers.push_back('"');
  OsEventJsonEscape(a_szKey, &m_strMembers);
  m_strMembers.append("\":\"");
  OsEventJsonEscape(a_szValue ? a_szValue : "", &m_strMembers);
  m_strMembers.push_back('"');
}

namespace {

// A strict reader that only checks the form (RFC 8259) and finds the end of
// one value.
class JsonScan {
 public:
  JsonScan(const char* a_sz, int a_iMaxDepth) : m_p(a_sz), m_iMaxDepth(a_iMaxDepth) {}
  const char* Pos() const { return m_p; }
  void Space() {
    while (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r') m_p++;
  }
  // On success the position is just behind the value, with white space after it still unread. A
  // false result leaves the position anywhere, so the scan must then be given up.
  bool Value(int a_iDepth) {
    Space();
    switch (*m_p) {
      case '{': return Container(a_iDepth, '}', true);
      case '[': return Container(a_iDepth, ']', false);
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }

 private:
  // Only the prefix is compared: "truex" passes here, and the x is then refused by the caller,
  // which expects a comma, a closing bracket or the end.
  bool Word(const char* a_szWord) {
    const size_t n = strlen(a_szWord);
    if (strncmp(m_p, a_szWord, n) != 0) return false;
    m_p += n;
    return true;
  }
  static bool Digit(char a_c) { return a_c >= '0' && a_c <= '9'; }
  bool Digits() {
    if (!Digit(*m_p)) return false;
    while (Digit(*m_p)) m_p++;
    return true;
  }
  bool Number() {
    if (*m_p == '-') m_p++;
    // A leading zero stands alone. For 012 the number ends after the 0, and the caller fails on
    // the 1.
    if (*m_p == '0')
      m_p++;
    else if (!Digits())
      return false;
    if (*m_p == '.') {
      m_p++;
      if (!Digits()) return false;
    }
    if (*m_p == 'e' || *m_p == 'E') {
      m_p++;
      if (*m_p == '+' || *m_p == '-') m_p++;
      if (!Digits()) return false;
    }
    return true;
  }
  bool String() {
    m_p++;
    for (;;) {
      const unsigned char uch = (unsigned char)*m_p;
      if (uch == '"') {
        m_p++;
        return true;
      }
      if (uch < 0x20) return false;  // the end of the text included
      if (uch == '\\') {
        m_p++;
        if (*m_p == 'u') {
          // The test for zero comes first because strchr also finds the terminator; without it a
          // text ending inside the escape would be read past its end.
          for (int i = 1; i <= 4; i++)
            if (!m_p[i] || !strchr("0123456789abcdefABCDEF", m_p[i])) return false;
          m_p += 5;
          continue;
        }
        if (!*m_p || !strchr("\"\\/bfnrt", *m_p)) return false;
      }
      m_p++;
    }
  }
  bool Container(int a_iDepth, char a_cClose, bool a_blObject) {
    // Bounds the recursion between Value and Container. The outermost container has depth 0, so a
    // limit of 64 accepts 64 nested levels and refuses the 65th.
    if (a_iDepth >= m_iMaxDepth) return false;
    m_p++;
    Space();
    if (*m_p == a_cClose) {
      m_p++;
      return true;
    }
    for (;;) {
      Space();
      if (a_blObject) {
        if (*m_p != '"' || !String()) return false;
        Space();
        if (*m_p++ != ':') return false;
      }
      if (!Value(a_iDepth + 1)) return false;
      Space();
      if (*m_p == ',') {
        m_p++;
        continue;
      }
      if (*m_p != a_cClose) return false;
      m_p++;
      return true;
    }
  }

  const char* m_p;
  int m_iMaxDepth;
};

}  // namespace

bool OsEventJsonInsertFront(const char* a_szJson, const COsEventJsonObject& a_members, std::string* a_pstrOut,
                            int a_iMaxDepth) {
  a_pstrOut->clear();
  if (!a_szJson) return false;
  JsonScan scan(a_szJson, a_iMaxDepth);
  scan.Space();
  const char* pszOpen = scan.Pos();
  if (*pszOpen != '{' || !scan.Value(0)) return false;
  scan.Space();
  // Anything behind the object refuses the whole text, for example a second object in "{} {}".
  if (*scan.Pos()) return false;
  const char* pszAfter = pszOpen + 1;
  while (*pszAfter == ' ' || *pszAfter == '\t' || *pszAfter == '\n' || *pszAfter == '\r') pszAfter++;
  // Decides the comma: a member "t":"x" put into {"a":"1"} gives {"t":"x","a":"1"}, but put into
  // {} it gives {"t":"x"}.
  const bool blEmpty = *pszAfter == '}';
  a_pstrOut->assign(a_szJson, (size_t)(pszOpen + 1 - a_szJson));
  a_pstrOut->append(a_members.Members());
  if (!blEmpty && !a_members.Members().empty()) a_pstrOut->push_back(',');
  a_pstrOut->append(pszOpen + 1);
  return true;
}
