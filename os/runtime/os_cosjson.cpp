// os_cosjson.cpp: the JSON reader.
//
// The parser is recursive descent over the UTF-8 text; every container adds
// one level, so the depth limit bounds the stack of the parser and of every
// tree walk after it (conversion, dump, edit list, release). Spans index
// bytes of the text; the character positions that the interface reports
// are counted from them where they are reported.
#include "os_cosjson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "os_coslnk.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_kept.h"
#include "os_cosstring.h"
#include "os_utf8.h"

// The node types are named outside the anonymous namespace: COsJsonImpl holds them.

// One node per value; spans index the loaded text. Its type is not kept:
// the first character of its value tells it (TypeOfLead), and a node the
// less bytes is a task's nodes the less memory to fill and read back.
struct JsonProperty {
  JsonProperty* next;
  JsonProperty* firstchild;
  uint32_t u32KeyStart;
  uint32_t u32KeyLength;
  uint32_t u32ValueStart;
  uint32_t u32ValueLength;
};

// The nodes of a document live in a few blocks, each holding twice as many
// as the one before (up to kNodesPerBlockMax): a million values take a few
// blocks, not a million, and are freed in one sweep. The large ones are
// large blocks (os_cosmem_large.h): only what the nodes fill is touched;
// they and the text's copy are kept for the next document (JsonKeptBlocks).
constexpr uint32_t kNodesPerBlockFirst = 64;
constexpr uint32_t kNodesPerBlockMax = 1u << 19;
struct JsonPropertyBlock {
  JsonPropertyBlock* next;  // the block filled before this one
  size_t sizetBlock;        // its bytes, as they were taken
  uint32_t u32Used;
  uint32_t u32Capacity;
  JsonProperty* NodeAt(uint32_t a_u32) { return reinterpret_cast<JsonProperty*>(this + 1) + a_u32; }
};
static_assert(sizeof(JsonPropertyBlock) % alignof(JsonProperty) == 0, "nodes follow the block header");
static_assert(sizeof(JsonProperty) == 32, "two nodes a cache line");

namespace {

// The large blocks of documents that went, for the next ones: from 64 KB
// on (the heap keeps smaller blocks itself, and unmaps larger ones when
// they are freed, or gives them back to the system when the host's own
// frees lowered its thresholds), at most twelve and 32 MB: every block of
// a task of a few MB; a larger document's largest go back to the system.
// Never destroyed: documents may go after the static objects of the process.
COsMemKept& JsonKeptBlocks() {
  static COsMemKept* const s_pkept = new COsMemKept(64 << 10, 12, (size_t)32 << 20);
  return *s_pkept;
}

// One entry of the edit list.
constexpr size_t kBuildName = 128;
constexpr size_t kBuildShort = 129;
constexpr size_t kBuildLongFrom = 127;
struct BuildJson {
  uint32_t eproperty;
  wchar_t wszName[kBuildName];
  wchar_t wszShortValue[kBuildShort];
  wchar_t* pwszLongValue;
  COsLnk* poslnkChildren;
};
constexpr unsigned int kBuildPerChunk = 16;

constexpr size_t kPathSize = 256;
constexpr size_t kMaxComponents = 31;
constexpr size_t kMaxName = 244;
constexpr size_t kFindPathSize = 512;
constexpr size_t kDumpBuffer = 1024 * 1024;
constexpr size_t kDumpValueMax = 65535;
constexpr int kDumpIndentMax = 80;
constexpr size_t kEditChars = 65536;
constexpr size_t kEditIndentMax = 149;
constexpr uint64_t kMaxLength = 0x7FFFFFFFu;

// UTF-8 bytes of one code point; 0 for what has no encoding (surrogates,
// values past the 6-byte form).
int Utf8Bytes(wchar_t a_wc) {
  uint32_t u = (uint32_t)a_wc;
  if (u <= 0x7F) return 1;
  if (u <= 0x7FF) return 2;
  if (u >= 0xD800 && u <= 0xDFFF) return 0;
  if (u <= 0xFFFF) return 3;
  if (u <= 0x1FFFFF) return 4;
  if (u <= 0x3FFFFFF) return 5;
  if (u <= 0x7FFFFFF) return 6;
  return 0;
}

// The character at a_p of a loaded (checked) text, and its bytes.
wchar_t DecodeAt(const char* a_p, int* a_piBytes) {
  static const unsigned char s_auchLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  const unsigned char* p = (const unsigned char*)a_p;
  const int iBytes = OsUtf8SequenceLength(p[0]);
  uint32_t u = p[0] & s_auchLeadMask[iBytes];
  for (int ii = 1; ii < iBytes; ii++) u = (u << 6) | (p[ii] & 0x3F);
  *a_piBytes = iBytes;
  return (wchar_t)u;
}

// Characters of a span of a loaded text: the bytes that start one.
uint64_t CharCount(const char* a_p, uint64_t a_u64Bytes) {
  uint64_t u64 = 0;
  for (uint64_t ii = 0; ii < a_u64Bytes; ii++) u64 += ((unsigned char)a_p[ii] & 0xC0) != 0x80;
  return u64;
}

// Copies a span into a buffer and terminates it: true when all of it fits
// (else the buffer holds the empty text). The bytes after the terminator
// are left as they were: a read costs what the value costs, whatever the
// size of the caller's buffer.
bool SpanToUtf8(const char* a_p, size_t a_sizetBytes, char* a_sz, size_t a_sizetSize) {
  if (!a_sz || !a_sizetSize) return false;
  a_sz[0] = 0;
  if (a_sizetBytes + 1 > a_sizetSize) return false;
  memcpy(a_sz, a_p, a_sizetBytes);
  a_sz[a_sizetBytes] = 0;
  return true;
}

// The index of the first character that is no UTF-8 form the reader takes
// (the shortest form of a value that has one, surrogates excluded, up to
// six bytes), or of the character a sequence cut by the end would start;
// UINT64_MAX when the whole text is good. *a_pu64Chars gets the
// characters of a good text.
uint64_t FirstBadCharacter(const char* a_sz, size_t a_sizetBytes, uint64_t* a_pu64Chars) {
  static const unsigned char s_auchLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  const unsigned char* const p = (const unsigned char*)a_sz;
  uint64_t u64Chars = 0;
  size_t sizetAt = 0;
  while (sizetAt < a_sizetBytes) {
    // Most text is ASCII: 32 bytes at a time while it lasts, else eight.
#if defined(__SSE2__)
    if (sizetAt + 32 <= a_sizetBytes) {
      const __m128i v128 = _mm_or_si128(_mm_loadu_si128((const __m128i*)(const void*)(p + sizetAt)),
                                        _mm_loadu_si128((const __m128i*)(const void*)(p + sizetAt + 16)));
      if (!_mm_movemask_epi8(v128)) {
        sizetAt += 32;
        u64Chars += 32;
        continue;
      }
    }
#endif
    if (sizetAt + 8 <= a_sizetBytes) {
      uint64_t u64;
      memcpy(&u64, p + sizetAt, 8);
      if (!(u64 & 0x8080808080808080ull)) {
        sizetAt += 8;
        u64Chars += 8;
        continue;
      }
    }
    const unsigned char uchLead = p[sizetAt];
    if (uchLead < 0x80) {
      sizetAt++;
      u64Chars++;
      continue;
    }
    const int iBytes = OsUtf8SequenceLength(uchLead);
    if (!iBytes || sizetAt + (size_t)iBytes > a_sizetBytes) return u64Chars;
    uint32_t u = uchLead & s_auchLeadMask[iBytes];
    for (int ii = 1; ii < iBytes; ii++) {
      const unsigned char uch = p[sizetAt + (size_t)ii];
      if ((uch & 0xC0) != 0x80) return u64Chars;
      u = (u << 6) | (uch & 0x3F);
    }
    if (Utf8Bytes((wchar_t)u) != iBytes) return u64Chars;
    sizetAt += (size_t)iBytes;
    u64Chars++;
  }
  *a_pu64Chars = u64Chars;
  return UINT64_MAX;
}

bool IsJsonWhite(unsigned char a_uch) {
  return a_uch == ' ' || a_uch == '\t' || a_uch == '\n' || a_uch == '\v' || a_uch == '\f' || a_uch == '\r';
}
bool IsDigit(wchar_t a_wc) { return a_wc >= L'0' && a_wc <= L'9'; }
bool IsHex(wchar_t a_wc) {
  return IsDigit(a_wc) || (a_wc >= L'a' && a_wc <= L'f') || (a_wc >= L'A' && a_wc <= L'F');
}
bool IsKeyChar(wchar_t a_wc) { return iswalnum((wint_t)a_wc) || a_wc == L'_' || a_wc == L'$'; }
bool IsNumberEnd(wchar_t a_wc) {
  return a_wc == L'\t' || a_wc == L'\n' || a_wc == L'\r' || a_wc == L' ' || a_wc == L',' || a_wc == L']' ||
         a_wc == L'}';
}
// Bytes a string runs over without a closer look: printable ASCII but
// quotes and the backslash.
struct PlainBytes {
  bool ab[256];
  constexpr PlainBytes() : ab() {
    for (int i = 0x20; i < 0x7F; i++) ab[i] = i != '"' && i != '\'' && i != '\\';
  }
};
constexpr PlainBytes s_plainbytes;
// The type of a parsed value by its first character: a container's
// bracket, a string's delimiter, a literal's letter, a number's sign or
// digit.
struct TypeOfLead {
  EPROPERTYTYPE ae[256];
  constexpr TypeOfLead() : ae() {
    ae[(unsigned char)'{'] = PROPERTYTYPE_OBJECT;
    ae[(unsigned char)'['] = PROPERTYTYPE_ARRAY;
    ae[(unsigned char)'"'] = ae[(unsigned char)'\''] = ae[(unsigned char)'\\'] = PROPERTYTYPE_STRING;
    ae[(unsigned char)'t'] = ae[(unsigned char)'f'] = PROPERTYTYPE_BOOLEAN;
    ae[(unsigned char)'n'] = PROPERTYTYPE_NULL;
    ae[(unsigned char)'-'] = PROPERTYTYPE_NUMBER;
    for (int i = '0'; i <= '9'; i++) ae[i] = PROPERTYTYPE_NUMBER;
  }
};
constexpr TypeOfLead s_typeoflead;
// A character for a log message: printable ASCII or '?'.
int LogChar(wchar_t a_wc) { return (a_wc >= 0x20 && a_wc < 0x7F) ? (int)a_wc : '?'; }

// The literals and the message naming each wrong letter.
struct Literal {
  const char* szWord;
  EPROPERTYTYPE eproperty;
  const char* aszMessage[5];  // by the index of the wrong letter
};
const Literal s_aliteral[] = {
    {"true",
     PROPERTYTYPE_BOOLEAN,
     {nullptr, "json>>> ParseValue: it ain't tRue...", "json>>> ParseValue: it ain't trUe...",
      "json>>> ParseValue: it ain't truE..."}},
    {"false",
     PROPERTYTYPE_BOOLEAN,
     {nullptr, "json>>> ParseValue: it ain't fAlse...", "json>>> ParseValue: it ain't faLse...",
      "json>>> ParseValue: it ain't falSe...", "json>>> ParseValue: it ain't falsE..."}},
    {"null",
     PROPERTYTYPE_NULL,
     {nullptr, "json>>> ParseValue: it ain't nUll...", "json>>> ParseValue: it ain't nuLl...",
      "json>>> ParseValue: it ain't nulL..."}},
};

const char* const s_aszUnicodeDigit[4] = {
    "json>>> ParseString: it ain't a \\uXxxx", "json>>> ParseString: it ain't a \\uxXxx",
    "json>>> ParseString: it ain't a \\uxxXx", "json>>> ParseString: it ain't a \\uxxxX"};

// Element name letters by type (index EPROPERTYTYPE).
const char s_achTypeLetter[] = {'?', 'a', 'o', 's', 'b', 'n', 'u'};

// Bounded writer of the XML text.
struct XmlOut {
  char* sz;
  size_t sizetCap;  // bytes usable, terminator included
  size_t sizetUsed;
  bool blOverflow;
  void Put(const char* a_sz, size_t a_sizet) {
    if (blOverflow) return;
    if (sizetUsed + a_sizet + 1 > sizetCap) {
      blOverflow = true;
      return;
    }
    memcpy(sz + sizetUsed, a_sz, a_sizet);
    sizetUsed += a_sizet;
    sz[sizetUsed] = 0;
  }
  void Put(const char* a_sz) { Put(a_sz, strlen(a_sz)); }
};

// True when a key can stand in an element name without changing the markup.
bool IsXmlNameSafe(const char* a_sz) {
  if (!*a_sz) return false;
  for (const unsigned char* p = (const unsigned char*)a_sz; *p; p++) {
    if (*p >= 0x80 || (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
        *p == '_' || *p == '-' || *p == '.')
      continue;
    return false;
  }
  return true;
}

}  // namespace

struct JsonContainer;

class COsJsonImpl {
 public:
  const char* m_pszText;    // the loaded UTF-8 text (checked): its copy, or the caller's (LoadInPlace)
  size_t m_sizetTextBlock;  // bytes of its copy's block (JsonKeptBlocks); 0 for the caller's text
  uint64_t m_u64Length;  // its bytes
  uint64_t m_u64Chars;   // its characters
  JsonProperty* m_pproperty;
  COsLnk* m_poslnkEdit;
  uint64_t m_u64Pos;  // parser cursor
  JsonPropertyBlock* m_ppropertyblock;  // the block nodes are taken from; the others follow it

  // ---- Parser ---------------------------------------------------------------
  bool Deserialize();
  bool ParseValue(JsonProperty* a_pproperty, unsigned int a_uDepth);
  bool ParseObject(JsonProperty* a_pproperty, unsigned int a_uDepth);
  bool ParseArray(JsonProperty* a_pproperty, unsigned int a_uDepth);
  bool ParseContainer(JsonProperty* a_pproperty, unsigned int a_uDepth, const JsonContainer& a_kind);
  // Skips blanks; false (a_szOut logged) when the text ends there.
  bool SkipToData(const char* a_szOut);
  bool ParseString(JsonProperty* a_pproperty, bool a_blKey);
  // Steps over one character of a bare key; false (cursor kept) on another.
  bool SkipKeyChar();
  // Steps over whole blocks of 16 plain bytes of a string (as s_plainbytes
  // has them), up to the block that holds another byte, which it stops at.
  void SkipPlainBlocks() {
#if defined(__SSE2__)
    const __m128i v128Double = _mm_set1_epi8('"'), v128Single = _mm_set1_epi8('\''),
                  v128Backslash = _mm_set1_epi8('\\'), v128Space = _mm_set1_epi8(' '), v128Del = _mm_set1_epi8(0x7F);
    while (m_u64Pos + 16 <= m_u64Length) {
      const __m128i v128 = _mm_loadu_si128((const __m128i*)(const void*)(m_pszText + m_u64Pos));
      // Below the space as signed bytes: the control bytes and every byte from 0x80 on.
      const __m128i v128Other =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v128, v128Double), _mm_cmpeq_epi8(v128, v128Single)),
                       _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v128, v128Backslash), _mm_cmpeq_epi8(v128, v128Del)),
                                    _mm_cmplt_epi8(v128, v128Space)));
      const int iMask = _mm_movemask_epi8(v128Other);
      if (iMask) {
        m_u64Pos += (uint64_t)__builtin_ctz((unsigned)iMask);
        return;
      }
      m_u64Pos += 16;
    }
#endif
  }
  bool ParseNumber(JsonProperty* a_pproperty);
  void SkipWhitespace() {
    while (m_u64Pos < m_u64Length && IsJsonWhite(At(m_u64Pos))) m_u64Pos++;
  }
  bool AtEnd() const { return m_u64Pos >= m_u64Length; }
  unsigned char At(uint64_t a_u64) const { return (unsigned char)m_pszText[a_u64]; }
  unsigned char Cur() const { return At(m_u64Pos); }
  // The character at the cursor and its bytes.
  wchar_t CurChar(int* a_piBytes) const { return DecodeAt(m_pszText + m_u64Pos, a_piBytes); }
  // The character index of a byte position (one past the end counts on).
  uint64_t CharIndex(uint64_t a_u64Pos) const {
    if (a_u64Pos <= m_u64Length) return CharCount(m_pszText, a_u64Pos);
    return m_u64Chars + (a_u64Pos - m_u64Length);
  }
  // Characters of a span.
  uint64_t SpanChars(uint32_t a_u32Start, uint32_t a_u32Bytes) const {
    return CharCount(m_pszText + a_u32Start, a_u32Bytes);
  }
  // A zero-filled node from the document's blocks; null without memory.
  JsonProperty* NewProperty();
  // The type of a parsed node.
  EPROPERTYTYPE Type(const JsonProperty* a_pproperty) const {
    return s_typeoflead.ae[(unsigned char)m_pszText[a_pproperty->u32ValueStart]];
  }

  // ---- Reading --------------------------------------------------------------
  // Span of a node's value as handed out (string delimiters taken off).
  void ValueSpan(const JsonProperty* a_pproperty, uint32_t* a_pu32Start, uint32_t* a_pu32Count) const;
  bool GetValue(const JsonProperty* a_pproperty, char* a_szValue, uint32_t a_u32Value, uint32_t* a_pu32Length);
  bool GetProperty(const JsonProperty* a_pproperty, char* a_szKey, uint32_t a_u32Key);
  bool KeyEquals(const JsonProperty* a_pproperty, const char* a_szName);
  bool GetPrivate(const char* a_szPath, char* a_szValue, uint32_t a_u32Value, EPROPERTYTYPE* a_peproperty,
                  bool a_blLogMissing, uint32_t* a_pu32Length);
  int FindKey(const char* a_szPath, uint32_t a_u32Start, uint32_t a_u32Count);
  bool GetXmlPrivate(const JsonProperty* a_pproperty, XmlOut* a_pxmlout, char* a_szValue, size_t a_sizetValue,
                     bool a_blRoot, const char* a_szRoot, const char* a_szObject, bool a_blPlainNames,
                     EOSJSONESCAPEMODE a_eosjsonescapemode);
  bool DumpLevel(const JsonProperty* a_pproperty, int a_iDepth, bool a_blConsole, char* a_szWork);

  // ---- Edit list and release ------------------------------------------------
  bool EditJsonLoad(COsLnk* a_poslnk, const JsonProperty* a_pproperty);
  // Writes the characters of a span as wide characters (not terminated).
  void DecodeSpan(uint32_t a_u32Start, uint32_t a_u32Bytes, wchar_t* a_pwc) const {
    for (uint32_t ii = 0; ii < a_u32Bytes;) {
      int iBytes = 1;
      *a_pwc++ = DecodeAt(m_pszText + a_u32Start + ii, &iBytes);
      ii += (uint32_t)iBytes;
    }
  }
  bool EditWrite(COsLnk* a_poslnk, size_t a_sizetDepth, wchar_t* a_pwsz, size_t* a_psizetUsed);
  static void EditFree(COsLnk* a_poslnk);
  void FreeProperties();
  void Unload();
  // Load's steps after the copy: checks and parses the m_u64Length bytes
  // of m_pszText; false (position told, unloaded) when it fails.
  bool LoadText(uint32_t* a_pu32Position, bool a_blEditable);
};

// ---- Parser ---------------------------------------------------------------------

bool COsJsonImpl::Deserialize() {
  const char* szFail = nullptr;
  m_u64Pos = 0;
  if (!m_u64Length) {
    szFail = "json>>> Deserialize: null argument...";
  } else if (!(m_pproperty = NewProperty())) {
    szFail = "json>>> Deserialize: OsMemAlloc failed...";
  } else {
    SkipWhitespace();
    if (AtEnd()) {
      szFail = "json>>> Deserialize: we ran out of data...";
    } else if (Cur() == '{') {
      if (!ParseObject(m_pproperty, 1)) szFail = "json>>> Deserialize: ParseObject failed...";
    } else if (Cur() == '[') {
      if (!ParseArray(m_pproperty, 1)) szFail = "json>>> Deserialize: ParseArray failed...";
    } else {
      szFail = "json>>> Deserialize: bad token...";
    }
    if (!szFail) {
      SkipWhitespace();
      if (!AtEnd()) szFail = "json>>> Deserialize: found trailing cruft...";
    }
  }
  if (!szFail) return true;
  OSLOG(OS_LOG_ERROR, "%s", szFail);
  // The text read in place may be followed by more than its terminator.
  OSLOG(OS_LOG_ERROR, "%.*s", (int)(m_pszText ? m_u64Length : 0), m_pszText ? m_pszText : "");
  return false;
}

bool COsJsonImpl::ParseValue(JsonProperty* a_pproperty, unsigned int a_uDepth) {
  if (AtEnd()) {
    OSLOG(OS_LOG_ERROR, "json>>> ParseValue: unexpected token at (%d)...<%c>", (int)CharIndex(m_u64Pos), ' ');
    return false;
  }
  const unsigned char wc = Cur();
  if (wc == '"' || wc == '\'' || wc == '\\') {
    if (!ParseString(a_pproperty, false)) return false;
    return true;
  }
  if (wc == '-' || IsDigit(wc)) return ParseNumber(a_pproperty);
  if (wc == '[' || wc == '{') {
    if (a_uDepth >= OS_JSON_MAXDEPTH) {
      OSLOG(OS_LOG_ERROR, "json>>> ParseValue: nesting too deep at (%d)...", (int)CharIndex(m_u64Pos));
      return false;
    }
    return wc == '[' ? ParseArray(a_pproperty, a_uDepth + 1) : ParseObject(a_pproperty, a_uDepth + 1);
  }
  for (const Literal& literal : s_aliteral) {
    if (wc != (unsigned char)literal.szWord[0]) continue;
    size_t sizetWord = strlen(literal.szWord);
    for (size_t ii = 1; ii < sizetWord; ii++) {
      if (m_u64Pos + ii >= m_u64Length || m_pszText[m_u64Pos + ii] != literal.szWord[ii]) {
        OSLOG(OS_LOG_ERROR, "%s", literal.aszMessage[ii]);
        m_u64Pos += ii;
        return false;
      }
    }
    a_pproperty->u32ValueStart = (uint32_t)m_u64Pos;
    a_pproperty->u32ValueLength = (uint32_t)sizetWord;
    m_u64Pos += sizetWord;
    return true;
  }
  OSLOG(OS_LOG_ERROR, "json>>> ParseValue: unexpected token at (%d)...<%c>", (int)CharIndex(m_u64Pos), LogChar(wc));
  return false;
}

// What tells an object from an array while parsing: its brackets, whether
// members carry keys, and the messages naming the step that failed.
struct JsonContainer {
  unsigned char wcOpen;
  unsigned char wcClose;
  bool blKeyed;
  const char* szOpen;
  const char* szOut;
  const char* szAlloc;
  const char* szValue;
  const char* szClose;
};

static const JsonContainer s_jsoncontainerObject = {
    '{', '}', true,
    "json>>> ParseObject: expected open curly...",
    "json>>> ParseObject: we ran out of data...",
    "json>>> ParseObject: OsMemAlloc failed...",
    "json>>> ParseObject: ParseValue failed...",
    "json>>> ParseObject: expected a closing curly..."};

static const JsonContainer s_jsoncontainerArray = {
    '[', ']', false,
    "json>>> ParseArray: expected a open square bracket...",
    "json>>> ParseArray: we ran out of data...",
    "json>>> ParseArray: OsMemAlloc failed...",
    "json>>> ParseArray: ParseValue failed...",
    "json>>> ParseArray: expected a closing square bracket..."};

bool COsJsonImpl::ParseObject(JsonProperty* a_pproperty, unsigned int a_uDepth) {
  return ParseContainer(a_pproperty, a_uDepth, s_jsoncontainerObject);
}

bool COsJsonImpl::ParseArray(JsonProperty* a_pproperty, unsigned int a_uDepth) {
  return ParseContainer(a_pproperty, a_uDepth, s_jsoncontainerArray);
}

bool COsJsonImpl::SkipToData(const char* a_szOut) {
  SkipWhitespace();
  if (!AtEnd()) return true;
  OSLOG(OS_LOG_ERROR, "%s", a_szOut);
  return false;
}

bool COsJsonImpl::ParseContainer(JsonProperty* a_pproperty, unsigned int a_uDepth, const JsonContainer& a_kind) {
  if (AtEnd() || Cur() != a_kind.wcOpen) {
    OSLOG(OS_LOG_ERROR, "%s", a_kind.szOpen);
    return false;
  }
  a_pproperty->u32ValueStart = (uint32_t)m_u64Pos;
  m_u64Pos++;
  if (!SkipToData(a_kind.szOut)) return false;
  JsonProperty* ppropertyLast = nullptr;
  if (Cur() != a_kind.wcClose) {
    for (;;) {
      JsonProperty* pproperty = NewProperty();
      if (!pproperty) {
        OSLOG(OS_LOG_ERROR, "%s", a_kind.szAlloc);
        return false;
      }
      if (ppropertyLast) ppropertyLast->next = pproperty; else a_pproperty->firstchild = pproperty;
      ppropertyLast = pproperty;
      if (!SkipToData(a_kind.szOut)) return false;
      if (a_kind.blKeyed) {
        if (!ParseString(pproperty, true)) {
          OSLOG(OS_LOG_ERROR, "json>>> ParseObject: ParseString failed...");
          return false;
        }
        if (!SkipToData(a_kind.szOut)) return false;
        if (Cur() != ':') {
          OSLOG(OS_LOG_ERROR, "json>>> ParseObject: expected a colon...");
          return false;
        }
        m_u64Pos++;
        if (!SkipToData(a_kind.szOut)) return false;
      }
      if (!ParseValue(pproperty, a_uDepth)) {
        OSLOG(OS_LOG_ERROR, "%s", a_kind.szValue);
        return false;
      }
      if (!SkipToData(a_kind.szOut)) return false;
      if (Cur() == ',') {
        m_u64Pos++;
        continue;
      }
      if (Cur() == a_kind.wcClose) break;
      OSLOG(OS_LOG_ERROR, "%s", a_kind.szClose);
      return false;
    }
  }
  m_u64Pos++;
  a_pproperty->u32ValueLength = (uint32_t)(m_u64Pos - a_pproperty->u32ValueStart);
  return true;
}

// The characters of a bare key: letters and digits of any script, '_' and '$'.
bool COsJsonImpl::SkipKeyChar() {
  int iBytes = 1;
  const wchar_t wc = Cur() < 0x80 ? (wchar_t)Cur() : CurChar(&iBytes);
  if (!IsKeyChar(wc)) return false;
  m_u64Pos += (uint64_t)iBytes;
  return true;
}

bool COsJsonImpl::ParseString(JsonProperty* a_pproperty, bool a_blKey) {
  uint64_t u64Start = m_u64Pos;
  unsigned char wc = Cur();
  unsigned char wcQuote = 0;
  bool blBackslash = false;
  if (wc == '\\' && m_u64Pos + 1 < m_u64Length && (At(m_u64Pos + 1) == '"' || At(m_u64Pos + 1) == '\'')) {
    blBackslash = true;
    wcQuote = At(m_u64Pos + 1);
    m_u64Pos += 2;
  } else if (wc == '"' || wc == '\'') {
    wcQuote = wc;
    m_u64Pos++;
  } else if (a_blKey && SkipKeyChar()) {
    while (!AtEnd() && SkipKeyChar()) {
    }
  } else {
    OSLOG(OS_LOG_ERROR, "%s",
          a_blKey ? "json>>> ParseString: expected a valid property name..."
                  : "json>>> ParseString: expected an opening quote...");
    return false;
  }
  while (wcQuote) {
    // Printable ASCII other than quotes and the backslash needs no look:
    // 16 bytes at a time while they are whole, then byte by byte.
    SkipPlainBlocks();
    while (m_u64Pos < m_u64Length && s_plainbytes.ab[At(m_u64Pos)]) m_u64Pos++;
    if (AtEnd()) {
      OSLOG(OS_LOG_ERROR, "json>>> ParseString: expected a closing quote or something...");
      return false;
    }
    wc = Cur();
    int iBytes = 1;
    if (iswcntrl((wint_t)(wc < 0x80 ? (wchar_t)wc : CurChar(&iBytes)))) {
      OSLOG(OS_LOG_ERROR, "json>>> ParseString: detected a control character...");
      return false;
    }
    if (blBackslash && wc == '\\' && m_u64Pos + 1 < m_u64Length && At(m_u64Pos + 1) == wcQuote) {
      m_u64Pos += 2;
      break;
    }
    if (!blBackslash && wc == wcQuote) {
      m_u64Pos++;
      break;
    }
    if (wc != '\\') {
      m_u64Pos += (uint64_t)iBytes;
      continue;
    }
    if (m_u64Pos + 1 >= m_u64Length) {
      m_u64Pos++;
      OSLOG(OS_LOG_ERROR, "json>>> ParseString: expected a closing quote or something...");
      return false;
    }
    const unsigned char wcEscape = At(m_u64Pos + 1);
    if (wcEscape && strchr("\"/\\bfnrt", wcEscape)) {
      m_u64Pos += 2;
    } else if (wcEscape == 'u') {
      for (int ii = 0; ii < 4; ii++) {
        uint64_t u64At = m_u64Pos + 2 + (uint64_t)ii;
        if (u64At >= m_u64Length || !IsHex(At(u64At))) {
          OSLOG(OS_LOG_ERROR, "%s", s_aszUnicodeDigit[ii]);
          m_u64Pos = u64At;
          return false;
        }
      }
      m_u64Pos += 6;
    } else {
      m_u64Pos++;
      OSLOG(OS_LOG_ERROR, "json>>> ParseString: bad escape character at (%d)...<%c>", (int)CharIndex(m_u64Pos),
            LogChar(wcEscape));
      return false;
    }
  }
  uint32_t u32Length = (uint32_t)(m_u64Pos - u64Start);
  if (a_blKey) {
    a_pproperty->u32KeyStart = (uint32_t)u64Start;
    a_pproperty->u32KeyLength = u32Length;
  } else {
    a_pproperty->u32ValueStart = (uint32_t)u64Start;
    a_pproperty->u32ValueLength = u32Length;
  }
  return true;
}

bool COsJsonImpl::ParseNumber(JsonProperty* a_pproperty) {
  uint64_t u64Start = m_u64Pos;
  bool blDigit19 = false, blLeadingZero = false, blDot = false, blExp = false, blExpSign = false,
       blExpDigit = false;
  for (;; m_u64Pos++) {
    if (AtEnd()) return false;
    const wchar_t wc = Cur();
    if (IsNumberEnd(wc)) break;
    uint64_t u64Index = m_u64Pos - u64Start;
    bool blAfterDigit = u64Index > 0 && IsDigit(At(m_u64Pos - 1));
    if (wc == L'-' && !blExp) {
      if (u64Index != 0 || m_u64Pos + 1 >= m_u64Length) {
        OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: problem with how minus is being used...");
        return false;
      }
    } else if (wc == L'-' || wc == L'+') {
      if (!blExp || blExpSign || blExpDigit) {
        OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: bad exponent...");
        return false;
      }
      blExpSign = true;
    } else if (wc == L'0' && !blExp && !blDot && !blDigit19) {
      if (u64Index > 1) {
        OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: found a leading zero...");
        return false;
      }
      blLeadingZero = true;
    } else if (IsDigit(wc)) {
      if (blExp) {
        blExpDigit = true;
      } else {
        if (wc != L'0' && blLeadingZero && !blDot) return false;
        blDigit19 = true;
      }
    } else if (wc == L'.') {
      if (blDot || blExp || !blAfterDigit) {
        OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: bad decimal point...");
        return false;
      }
      blDot = true;
      blLeadingZero = false;
    } else if (wc == L'e' || wc == L'E') {
      if (blExp || !blAfterDigit) {
        OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: bad exponent...");
        return false;
      }
      blExp = true;
    } else {
      OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: not a valid token in a number...");
      return false;
    }
  }
  if (blExp && !blExpDigit) {
    OSLOG(OS_LOG_ERROR, "json>>> ParseNumber: bad exponent...");
    return false;
  }
  a_pproperty->u32ValueStart = (uint32_t)u64Start;
  a_pproperty->u32ValueLength = (uint32_t)(m_u64Pos - u64Start);
  return true;
}

// ---- Reading ----------------------------------------------------------------------

void COsJsonImpl::ValueSpan(const JsonProperty* a_pproperty, uint32_t* a_pu32Start, uint32_t* a_pu32Count) const {
  *a_pu32Start = a_pproperty->u32ValueStart;
  *a_pu32Count = a_pproperty->u32ValueLength;
  if (Type(a_pproperty) != PROPERTYTYPE_STRING) return;
  uint32_t u32Delim = m_pszText[a_pproperty->u32ValueStart] == '\\' ? 2 : 1;
  *a_pu32Start += u32Delim;
  *a_pu32Count = *a_pu32Count >= 2 * u32Delim ? *a_pu32Count - 2 * u32Delim : 0;
}

bool COsJsonImpl::GetValue(const JsonProperty* a_pproperty, char* a_szValue, uint32_t a_u32Value,
                           uint32_t* a_pu32Length) {
  // Only the type asked for: every character of a loaded text has its UTF-8
  // form (Load refuses any other), so the length could not fail.
  if (!a_pu32Length && (!a_szValue || !a_u32Value)) return true;
  uint32_t u32Start = 0, u32Count = 0;
  ValueSpan(a_pproperty, &u32Start, &u32Count);
  if (a_pu32Length) *a_pu32Length = u32Count;
  if (!a_szValue || !a_u32Value) return true;
  a_szValue[0] = 0;
  // The check below asks for room by characters, never more than the bytes
  // of the span less one (a string's) or and one (any other): a buffer that
  // holds that many needs no count.
  const uint64_t u64Delims = (uint64_t)a_pproperty->u32ValueLength - u32Count;
  if ((uint64_t)u32Count + (u64Delims > 2 ? u64Delims : 2) - 1 <= a_u32Value)
    return SpanToUtf8(m_pszText + u32Start, u32Count, a_szValue, a_u32Value);
  // The first check counts characters (a buffer that holds them but not
  // their bytes fails below, without the message).
  uint64_t u64Span = SpanChars(a_pproperty->u32ValueStart, a_pproperty->u32ValueLength);
  uint64_t u64Need = Type(a_pproperty) == PROPERTYTYPE_STRING ? (u64Span ? u64Span - 1 : 0) : u64Span + 1;
  if (a_u32Value < u64Need) {
    OSLOG(OS_LOG_ERROR, "json>>> GetValue: buffer is too small...");
    return false;
  }
  if (!SpanToUtf8(m_pszText + u32Start, u32Count, a_szValue, a_u32Value)) {
    a_szValue[0] = 0;
    return false;
  }
  return true;
}

bool COsJsonImpl::GetProperty(const JsonProperty* a_pproperty, char* a_szKey, uint32_t a_u32Key) {
  if (!a_szKey || !a_u32Key) return false;
  a_szKey[0] = 0;
  uint32_t u32Length = a_pproperty->u32KeyLength;
  if (!u32Length) return true;
  uint32_t u32Start = a_pproperty->u32KeyStart;
  const char c = m_pszText[u32Start];
  uint32_t u32Delim = c == '\\' ? 2 : (c == '"' || c == '\'') ? 1 : 0;
  if ((uint64_t)a_u32Key + 1 < SpanChars(u32Start, u32Length)) {
    OSLOG(OS_LOG_ERROR, "json>>> GetProperty: buffer is too small...");
    return false;
  }
  uint32_t u32Count = u32Length >= 2 * u32Delim ? u32Length - 2 * u32Delim : 0;
  return SpanToUtf8(m_pszText + u32Start + u32Delim, u32Count, a_szKey, a_u32Key);
}

bool COsJsonImpl::KeyEquals(const JsonProperty* a_pproperty, const char* a_szName) {
  if (!*a_szName) return a_pproperty->u32KeyLength == 0;
  if (!a_pproperty->u32KeyLength) return false;
  const uint32_t u32Length = a_pproperty->u32KeyLength;
  const uint64_t u64Chars = SpanChars(a_pproperty->u32KeyStart, u32Length);
  if (u64Chars > kPathSize + 4) return false;
  // An ASCII key that fits the buffer below is compared in place, character
  // by character; any other takes the copy (and its messages).
  if (u64Chars <= kPathSize + 1) {
    const char* pc = m_pszText + a_pproperty->u32KeyStart;
    const uint32_t u32Delim = pc[0] == '\\' ? 2 : (pc[0] == '"' || pc[0] == '\'') ? 1 : 0;
    const uint32_t u32Count = u32Length >= 2 * u32Delim ? u32Length - 2 * u32Delim : 0;
    pc += u32Delim;
    uint32_t u = 0;
    for (; u < u32Count && (unsigned char)pc[u] < 0x80 && (unsigned char)a_szName[u] < 0x80; u++)
      if (a_szName[u] != pc[u]) return false;
    if (u == u32Count) return a_szName[u] == 0;
  }
  char szKey[kPathSize];
  if (!GetProperty(a_pproperty, szKey, sizeof szKey)) return false;
  return strcmp(szKey, a_szName) == 0;
}

bool COsJsonImpl::GetPrivate(const char* a_szPath, char* a_szValue, uint32_t a_u32Value,
                             EPROPERTYTYPE* a_peproperty, bool a_blLogMissing, uint32_t* a_pu32Length) {
  if (a_szValue && a_u32Value) a_szValue[0] = 0;
  if (a_peproperty) *a_peproperty = PROPERTYTYPE_NONE;
  if (a_pu32Length) *a_pu32Length = 0;
  if (!a_szPath) {
    OSLOG(OS_LOG_ERROR, "json>>> Get: null argument...");
    return false;
  }
  if (!m_pproperty || !m_pszText) {
    OSLOG(OS_LOG_ERROR, "json>>> Get: empty JSON string...");
    return false;
  }
  if (!*a_szPath) {
    if (a_pu32Length) *a_pu32Length = (uint32_t)m_u64Length;
    if (a_peproperty) *a_peproperty = Type(m_pproperty);
    if (!a_szValue || !a_u32Value) return true;
    if (!SpanToUtf8(m_pszText, m_u64Length, a_szValue, a_u32Value)) {
      a_szValue[0] = 0;
      return false;
    }
    return true;
  }
  char szPath[kPathSize];
  szPath[0] = 0;
  COsString::SStrCpy(szPath, sizeof szPath, a_szPath);
  if (strcmp(szPath, a_szPath) != 0) return false;

  // Split into components: name and optional index.
  struct Component {
    const char* szName;
    long lIndex;  // -1: none
  } acomponent[kMaxComponents];
  size_t sizetComponents = 0;
  bool blBad = false;
  for (char* szItem = szPath; szItem;) {
    char* szDot = strchr(szItem, '.');
    if (szDot) *szDot = 0;
    if (sizetComponents == kMaxComponents) {
      OSLOG(OS_LOG_ERROR, "json>>> Get: key goes too deep...");
      return false;
    }
    Component& component = acomponent[sizetComponents++];
    component.szName = szItem;
    component.lIndex = -1;
    char* szBracket = strchr(szItem, '[');
    if (szBracket) {
      *szBracket = 0;
      char* szEnd = nullptr;
      const char* szDigits = szBracket + 1;
      if (!IsDigit((wchar_t)(unsigned char)*szDigits)) blBad = true;
      unsigned long ul = strtoul(szDigits, &szEnd, 10);
      if (!szEnd || *szEnd != ']' || szEnd[1] != 0 || ul > 0x7FFFFFFFul) blBad = true;
      component.lIndex = (long)ul;
    }
    if (strlen(szItem) > kMaxName) blBad = true;
    szItem = szDot ? szDot + 1 : nullptr;
  }

  const JsonProperty* pproperty = Type(m_pproperty) == PROPERTYTYPE_OBJECT ? m_pproperty->firstchild : m_pproperty;
  const JsonProperty* ppropertyResult = nullptr;
  for (size_t ii = 0; ii < sizetComponents && !blBad; ii++) {
    const Component& component = acomponent[ii];
    bool blLast = ii + 1 == sizetComponents;
    while (pproperty && !KeyEquals(pproperty, component.szName)) pproperty = pproperty->next;
    if (!pproperty) break;
    switch (Type(pproperty)) {
      case PROPERTYTYPE_ARRAY: {
        if (component.lIndex < 0) {
          if (blLast) ppropertyResult = pproperty;
          else blBad = true;
          break;
        }
        const JsonProperty* ppropertyElement = pproperty->firstchild;
        for (long l = 0; ppropertyElement && l < component.lIndex; l++) ppropertyElement = ppropertyElement->next;
        if (!ppropertyElement) {
          blBad = true;
        } else if (blLast) {
          ppropertyResult = ppropertyElement;
        } else {
          pproperty = Type(ppropertyElement) == PROPERTYTYPE_OBJECT ? ppropertyElement->firstchild
                                                                         : ppropertyElement;
        }
        break;
      }
      case PROPERTYTYPE_OBJECT:
        // An index on anything but an array names nothing.
        if (component.lIndex >= 0) blBad = true;
        else if (blLast) ppropertyResult = pproperty;
        else pproperty = pproperty->firstchild;
        break;
      case PROPERTYTYPE_STRING:
      case PROPERTYTYPE_BOOLEAN:
      case PROPERTYTYPE_NUMBER:
      case PROPERTYTYPE_NULL:
        if (blLast && component.lIndex < 0) ppropertyResult = pproperty;
        else blBad = true;
        break;
      default:
        OSLOG(OS_LOG_ERROR, "json>>> Get: unexpected error...%s", a_szPath);
        return false;
    }
    if (blBad || ppropertyResult) break;
  }
  if (!ppropertyResult) {
    if (a_blLogMissing) OSLOG(OS_LOG_ERROR, "json>>> Get: key not found...%s", a_szPath);
    return false;
  }
  if (a_peproperty) *a_peproperty = Type(ppropertyResult);
  return GetValue(ppropertyResult, a_szValue, a_u32Value, a_pu32Length);
}

int COsJsonImpl::FindKey(const char* a_szPath, uint32_t a_u32Start, uint32_t a_u32Count) {
  if (!a_szPath) return -1;
  const char* szMark = strstr(a_szPath, "[].");
  if (!szMark || !szMark[3]) return -1;
  if (!m_pproperty || !m_pszText) {
    OSLOG(OS_LOG_ERROR, "json>>> FindKey: empty JSON string...");
    return -1;
  }
  char szArray[kFindPathSize];
  size_t sizetArray = (size_t)(szMark - a_szPath);
  if (sizetArray >= sizeof szArray) return -1;
  memcpy(szArray, a_szPath, sizetArray);
  szArray[sizetArray] = 0;
  EPROPERTYTYPE eproperty = PROPERTYTYPE_NONE;
  if (!GetPrivate(szArray, nullptr, 0, &eproperty, false, nullptr) || eproperty != PROPERTYTYPE_ARRAY) return -1;
  for (uint64_t u64 = a_u32Start; u64 <= 0x7FFFFFFF && (!a_u32Count || u64 < (uint64_t)a_u32Start + a_u32Count);
       u64++) {
    char szElement[kFindPathSize];
    if (snprintf(szElement, sizeof szElement, "%s[%u]", szArray, (unsigned)u64) >= (int)sizeof szElement) return -1;
    if (!GetPrivate(szElement, nullptr, 0, &eproperty, false, nullptr) || eproperty != PROPERTYTYPE_OBJECT)
      return -1;
    char szKey[kFindPathSize];
    if (snprintf(szKey, sizeof szKey, "%s.%s", szElement, szMark + 3) >= (int)sizeof szKey) return -1;
    if (GetPrivate(szKey, nullptr, 0, nullptr, false, nullptr)) return (int)u64;
  }
  return -1;
}

bool COsJsonImpl::GetXmlPrivate(const JsonProperty* a_pproperty, XmlOut* a_pxmlout, char* a_szValue,
                                size_t a_sizetValue, bool a_blRoot, const char* a_szRoot, const char* a_szObject,
                                bool a_blPlainNames, EOSJSONESCAPEMODE a_eosjsonescapemode) {
  for (const JsonProperty* pproperty = a_pproperty; pproperty; pproperty = a_blRoot ? nullptr : pproperty->next) {
    EPROPERTYTYPE eproperty = Type(pproperty);
    if (eproperty < PROPERTYTYPE_ARRAY || eproperty > PROPERTYTYPE_NULL) return false;
    // Element name.
    char szName[kPathSize + 8];
    if (pproperty->u32KeyLength) {
      char szKey[kPathSize];
      if (!GetProperty(pproperty, szKey, sizeof szKey) || !IsXmlNameSafe(szKey)) return false;
      if (a_blPlainNames) snprintf(szName, sizeof szName, "%s", szKey);
      else snprintf(szName, sizeof szName, "%c:%s", s_achTypeLetter[eproperty], szKey);
    } else if (a_blRoot && a_szRoot && *a_szRoot) {
      snprintf(szName, sizeof szName, "%s", a_szRoot);
    } else if (eproperty == PROPERTYTYPE_OBJECT) {
      snprintf(szName, sizeof szName, "%s", a_szObject && *a_szObject ? a_szObject : "o");
    } else {
      snprintf(szName, sizeof szName, "%s", eproperty == PROPERTYTYPE_ARRAY ? "a" : "z");
    }
    a_pxmlout->Put("<");
    a_pxmlout->Put(szName);
    a_pxmlout->Put(">");
    if (pproperty->firstchild) {
      if (!GetXmlPrivate(pproperty->firstchild, a_pxmlout, a_szValue, a_sizetValue, false, a_szRoot, a_szObject,
                         a_blPlainNames, a_eosjsonescapemode))
        return false;
    } else {
      uint32_t u32Start = 0, u32Count = 0;
      ValueSpan(pproperty, &u32Start, &u32Count);
      if (!SpanToUtf8(m_pszText + u32Start, u32Count, a_szValue, a_sizetValue)) return false;
      bool blMarkup = eproperty == PROPERTYTYPE_STRING && strpbrk(a_szValue, "<>&");
      if (!blMarkup || a_eosjsonescapemode == OS_JSONESCAPEMODE_NONE) {
        a_pxmlout->Put(a_szValue);
      } else if (a_eosjsonescapemode == OS_JSONESCAPEMODE_ENTITIES) {
        for (const char* p = a_szValue; *p; p++) {
          if (*p == '&') a_pxmlout->Put("&amp;");
          else if (*p == '<') a_pxmlout->Put("&lt;");
          else if (*p == '>') a_pxmlout->Put("&gt;");
          else a_pxmlout->Put(p, 1);
        }
      } else {
        // A "]]>" inside the value would end the section early: split it.
        a_pxmlout->Put("<![CDATA[");
        const char* p = a_szValue;
        for (const char* szEnd = strstr(p, "]]>"); szEnd; szEnd = strstr(p, "]]>")) {
          a_pxmlout->Put(p, (size_t)(szEnd - p));
          a_pxmlout->Put("]]]]><![CDATA[>");
          p = szEnd + 3;
        }
        a_pxmlout->Put(p);
        a_pxmlout->Put("]]>");
      }
    }
    a_pxmlout->Put("</");
    a_pxmlout->Put(szName);
    a_pxmlout->Put(">");
    if (a_pxmlout->blOverflow) return false;
  }
  return true;
}

bool COsJsonImpl::DumpLevel(const JsonProperty* a_pproperty, int a_iDepth, bool a_blConsole, char* a_szWork) {
  static const char s_szSpaces[] =
      "                                                                                ";
  int iIndent = a_iDepth * 4 > kDumpIndentMax ? kDumpIndentMax : a_iDepth * 4;
  int iIndex = 0;
  for (const JsonProperty* pproperty = a_pproperty; pproperty; pproperty = a_iDepth ? pproperty->next : nullptr) {
    // Work buffer: key, then the value cut to its bound, then the line.
    char* szKey = a_szWork;
    char* szValue = a_szWork + kPathSize * 4;
    char* szLine = szValue + kDumpValueMax + 1;
    size_t sizetLine = kDumpBuffer - (size_t)(szLine - a_szWork);
    bool blOk = true;
    if (!a_iDepth) {
      snprintf(szKey, kPathSize * 4, "root");
    } else if (pproperty->u32KeyLength) {
      blOk = GetProperty(pproperty, szKey, kPathSize * 4);
    } else {
      szKey[0] = 0;
    }
    uint32_t u32Start = 0, u32Count = 0;
    ValueSpan(pproperty, &u32Start, &u32Count);
    if (blOk) {
      // Cut long values to the bound, on a character boundary.
      size_t sizetOut = 0;
      szValue[0] = 0;
      for (uint32_t ii = 0; ii < u32Count;) {
        int iBytes = 1;
        const char* pc = m_pszText + u32Start + ii;
        const wchar_t wc = DecodeAt(pc, &iBytes);
        ii += (uint32_t)iBytes;
        if (wc == L'\n') {
          szValue[sizetOut++] = '$';
        } else if (iswcntrl((wint_t)wc) || wc < 0x20 || wc == 0x7F) {
          continue;
        } else {
          if (sizetOut + (size_t)iBytes > kDumpValueMax) break;
          memcpy(szValue + sizetOut, pc, (size_t)iBytes);
          sizetOut += (size_t)iBytes;
        }
        if (sizetOut >= kDumpValueMax) break;
      }
      szValue[sizetOut] = 0;
    }
    if (!blOk) {
      if (a_blConsole) printf("\r\nerror>>> %d\r\n", a_iDepth);
      OSLOG(OS_LOG_ERROR, "%s", "");
      OSLOG(OS_LOG_ERROR, "json>>> Dump: error>>> %d", a_iDepth);
      return false;
    }
    if (!a_iDepth || pproperty->u32KeyLength)
      COsString::SStrPrintf(szLine, sizetLine, "%.*s%s: %s", iIndent, s_szSpaces, szKey, szValue);
    else
      COsString::SStrPrintf(szLine, sizetLine, "%.*s%d: %s", iIndent, s_szSpaces, iIndex, szValue);
    OSLOG(OS_LOG_ERROR, "%s", szLine);
    if (a_blConsole) printf("%s\r\n", szLine);
    if (pproperty->firstchild) DumpLevel(pproperty->firstchild, a_iDepth + 1, a_blConsole, a_szWork);
    iIndex++;
  }
  return true;
}

// ---- Edit list and release ------------------------------------------------------------

bool COsJsonImpl::EditJsonLoad(COsLnk* a_poslnk, const JsonProperty* a_pproperty) {
  for (const JsonProperty* pproperty = a_pproperty; pproperty; pproperty = pproperty->next) {
    BuildJson buildjson;
    memset(&buildjson, 0, sizeof buildjson);
    if (Type(pproperty) < PROPERTYTYPE_ARRAY || Type(pproperty) > PROPERTYTYPE_NULL) {
      OSLOG(OS_LOG_ERROR, "unrecognized property...%d", (int)Type(pproperty));
      return false;
    }
    buildjson.eproperty = (uint32_t)Type(pproperty);
    // A key that does not fit the name field fails the list rather than
    // being cut into text that no longer reads back.
    if (SpanChars(pproperty->u32KeyStart, pproperty->u32KeyLength) >= kBuildName) {
      OSLOG(OS_LOG_ERROR, "json>>> EditJsonLoad: name too long...");
      return false;
    }
    DecodeSpan(pproperty->u32KeyStart, pproperty->u32KeyLength, buildjson.wszName);
    if (Type(pproperty) == PROPERTYTYPE_ARRAY || Type(pproperty) == PROPERTYTYPE_OBJECT) {
      buildjson.poslnkChildren = OSMEMNEW(COsLnk, (unsigned)sizeof(BuildJson), kBuildPerChunk, nullptr);
      if (!buildjson.poslnkChildren) return false;
      if (!a_poslnk->Add(&buildjson)) {
        EditFree(buildjson.poslnkChildren);
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return false;
      }
      // The entry now owns the child list; it is freed with the whole list.
      if (!EditJsonLoad(buildjson.poslnkChildren, pproperty->firstchild)) return false;
      continue;
    }
    size_t sizetLength = SpanChars(pproperty->u32ValueStart, pproperty->u32ValueLength);
    if (sizetLength < kBuildLongFrom) {
      DecodeSpan(pproperty->u32ValueStart, pproperty->u32ValueLength, buildjson.wszShortValue);
    } else {
      buildjson.pwszLongValue = (wchar_t*)OSMEMALLOC((sizetLength + 1) * sizeof(wchar_t), "BuildJson");
      if (!buildjson.pwszLongValue) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return false;
      }
      DecodeSpan(pproperty->u32ValueStart, pproperty->u32ValueLength, buildjson.pwszLongValue);
    }
    if (!a_poslnk->Add(&buildjson)) {
      OSMEMFREE(buildjson.pwszLongValue);
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return false;
    }
  }
  return true;
}

namespace {
// Appends wide text within the edit buffer; false when it does not fit.
bool EditPut(wchar_t* a_pwsz, size_t* a_psizetUsed, const wchar_t* a_pwszText, size_t a_sizetCount) {
  if (*a_psizetUsed + a_sizetCount + 1 > kEditChars) return false;
  wmemcpy(a_pwsz + *a_psizetUsed, a_pwszText, a_sizetCount);
  *a_psizetUsed += a_sizetCount;
  a_pwsz[*a_psizetUsed] = 0;
  return true;
}
bool EditPut(wchar_t* a_pwsz, size_t* a_psizetUsed, const wchar_t* a_pwszText) {
  return EditPut(a_pwsz, a_psizetUsed, a_pwszText, wcslen(a_pwszText));
}
// Turns a final ",\n" into "\n".
void EditTrimComma(wchar_t* a_pwsz, size_t* a_psizetUsed) {
  if (*a_psizetUsed >= 2 && a_pwsz[*a_psizetUsed - 2] == L',' && a_pwsz[*a_psizetUsed - 1] == L'\n') {
    a_pwsz[*a_psizetUsed - 2] = L'\n';
    a_pwsz[--*a_psizetUsed] = 0;
  }
}
}  // namespace

bool COsJsonImpl::EditWrite(COsLnk* a_poslnk, size_t a_sizetDepth, wchar_t* a_pwsz, size_t* a_psizetUsed) {
  static const wchar_t s_wszSpaces[] =
      L"                                                                                "
      L"                                                                     ";
  size_t sizetIndent = a_sizetDepth * 4 > kEditIndentMax ? kEditIndentMax : a_sizetDepth * 4;
  bool blOk = true;
  BuildJson* pbuildjson = (BuildJson*)a_poslnk->GetFirstAndLock(__func__, __FILE__, __LINE__, true, false);
  for (; pbuildjson && blOk; pbuildjson = (BuildJson*)a_poslnk->GetNext(pbuildjson)) {
    uint32_t u = pbuildjson->eproperty;
    if (u < PROPERTYTYPE_ARRAY || u > PROPERTYTYPE_NULL) {
      blOk = false;
      break;
    }
    blOk = EditPut(a_pwsz, a_psizetUsed, s_wszSpaces, sizetIndent);
    if (u == PROPERTYTYPE_ARRAY || u == PROPERTYTYPE_OBJECT) {
      const wchar_t* wszOpen = u == PROPERTYTYPE_ARRAY ? L"[\n" : L"{\n";
      if (pbuildjson->wszName[0])
        blOk = blOk && EditPut(a_pwsz, a_psizetUsed, pbuildjson->wszName) && EditPut(a_pwsz, a_psizetUsed, L": ");
      blOk = blOk && EditPut(a_pwsz, a_psizetUsed, wszOpen);
      if (blOk && pbuildjson->poslnkChildren)
        blOk = EditWrite(pbuildjson->poslnkChildren, a_sizetDepth + 1, a_pwsz, a_psizetUsed);
      if (blOk) EditTrimComma(a_pwsz, a_psizetUsed);
      blOk = blOk && EditPut(a_pwsz, a_psizetUsed, s_wszSpaces, sizetIndent) &&
             EditPut(a_pwsz, a_psizetUsed, u == PROPERTYTYPE_ARRAY ? L"],\n" : L"},\n");
    } else {
      // An array element has no name: its value stands alone.
      if (pbuildjson->wszName[0])
        blOk = blOk && EditPut(a_pwsz, a_psizetUsed, pbuildjson->wszName) && EditPut(a_pwsz, a_psizetUsed, L": ");
      blOk = blOk && EditPut(a_pwsz, a_psizetUsed,
                             pbuildjson->pwszLongValue ? pbuildjson->pwszLongValue : pbuildjson->wszShortValue) &&
             EditPut(a_pwsz, a_psizetUsed, L",\n");
    }
  }
  a_poslnk->Unlock();
  if (blOk && !a_sizetDepth) EditTrimComma(a_pwsz, a_psizetUsed);
  return blOk;
}

void COsJsonImpl::EditFree(COsLnk* a_poslnk) {
  if (!a_poslnk) return;
  BuildJson* pbuildjson = (BuildJson*)a_poslnk->GetFirstAndLock(__func__, __FILE__, __LINE__, true, false);
  for (; pbuildjson; pbuildjson = (BuildJson*)a_poslnk->GetNext(pbuildjson)) {
    OSMEMFREE(pbuildjson->pwszLongValue);
    pbuildjson->pwszLongValue = nullptr;
    EditFree(pbuildjson->poslnkChildren);
    pbuildjson->poslnkChildren = nullptr;
  }
  a_poslnk->Unlock();
  OSMEMDELETE(a_poslnk);
}

JsonProperty* COsJsonImpl::NewProperty() {
  JsonPropertyBlock* ppropertyblock = m_ppropertyblock;
  if (!ppropertyblock || ppropertyblock->u32Used == ppropertyblock->u32Capacity) {
    uint32_t u32Capacity = ppropertyblock ? ppropertyblock->u32Capacity * 2 : kNodesPerBlockFirst;
    if (u32Capacity > kNodesPerBlockMax) u32Capacity = kNodesPerBlockMax;
    size_t sizetBlock = 0;
    const size_t sizetWanted = sizeof(JsonPropertyBlock) + sizeof(JsonProperty) * u32Capacity;
    ppropertyblock = (JsonPropertyBlock*)JsonKeptBlocks().Take(sizetWanted, sizetWanted, SIZE_MAX, &sizetBlock);
    if (!ppropertyblock) return nullptr;
    ppropertyblock->sizetBlock = sizetBlock;
    ppropertyblock->u32Used = 0;
    // A kept block may hold more nodes than asked for.
    const size_t sizetNodes = (sizetBlock - sizeof(JsonPropertyBlock)) / sizeof(JsonProperty);
    ppropertyblock->u32Capacity = sizetNodes < kNodesPerBlockMax ? (uint32_t)sizetNodes : kNodesPerBlockMax;
    ppropertyblock->next = m_ppropertyblock;
    m_ppropertyblock = ppropertyblock;
  }
  JsonProperty* pproperty = ppropertyblock->NodeAt(ppropertyblock->u32Used++);
  *pproperty = JsonProperty{};
  return pproperty;
}

void COsJsonImpl::FreeProperties() {
  while (m_ppropertyblock) {
    JsonPropertyBlock* ppropertyblockNext = m_ppropertyblock->next;
    JsonKeptBlocks().Give(m_ppropertyblock, m_ppropertyblock->sizetBlock);
    m_ppropertyblock = ppropertyblockNext;
  }
  m_pproperty = nullptr;
}

void COsJsonImpl::Unload() {
  if (m_sizetTextBlock) JsonKeptBlocks().Give(const_cast<char*>(m_pszText), m_sizetTextBlock);
  m_pszText = nullptr;
  m_sizetTextBlock = 0;
  m_u64Length = 0;
  m_u64Chars = 0;
  FreeProperties();
  EditFree(m_poslnkEdit);
  m_poslnkEdit = nullptr;
}

namespace {
// Load's checks of a text before anything is kept: its length, and that
// it is UTF-8 the reader takes (no byte that starts no character, cut
// sequence, overlong form or surrogate). False (logged, the position of a
// bad character told) when it fails.
bool CheckText(const char* a_pc, size_t a_sizetBytes, uint64_t* a_pu64Chars, uint32_t* a_pu32Position) {
  if (a_sizetBytes > kMaxLength) {
    OSLOG(OS_LOG_ERROR, "json>>> Load: OsMemAlloc failed...");
    return false;
  }
  const uint64_t u64Bad = FirstBadCharacter(a_pc, a_sizetBytes, a_pu64Chars);
  if (u64Bad == UINT64_MAX) return true;
  OSLOG(OS_LOG_ERROR, "json>>> Load: bad UTF-8 text...");
  if (a_pu32Position) *a_pu32Position = (uint32_t)u64Bad;
  return false;
}
}  // namespace

// ---- Public members ---------------------------------------------------------------------

#define JSON_IMPL_OR(value) \
  do {                      \
    if (OSSTATEMISSING(m_posjsonimpl, OS_LOG_ASSERT, nullptr)) return value; \
  } while (0)

COsJson::COsJson() : m_posjsonimpl(OSMEMNEW(COsJsonImpl)) {}

COsJson::~COsJson() {
  if (m_posjsonimpl) m_posjsonimpl->Unload();
  OSMEMDELETE(m_posjsonimpl);
}

bool COsJson::Load(const char* a_szText, uint32_t* a_pu32Position, bool a_blEditable) {
  if (a_pu32Position) *a_pu32Position = 0;
  JSON_IMPL_OR(false);
  COsJsonImpl* p = m_posjsonimpl;
  p->Unload();
  if (!a_szText) {
    if (a_blEditable) {
      p->m_poslnkEdit = OSMEMNEW(COsLnk, (unsigned)sizeof(BuildJson), kBuildPerChunk, nullptr);
      if (!p->m_poslnkEdit) return false;
    }
    return true;
  }
  const size_t sizetBytes = strlen(a_szText);
  uint64_t u64Chars = 0;
  if (!CheckText(a_szText, sizetBytes, &u64Chars, a_pu32Position)) return false;
  // The copy is not zero-filled: the parser reads only what was copied,
  // and nothing else is kept in it.
  char* const szCopy = (char*)JsonKeptBlocks().Take(sizetBytes + 1, sizetBytes + 1, SIZE_MAX, &p->m_sizetTextBlock);
  if (!szCopy) {
    OSLOG(OS_LOG_ERROR, "json>>> Load: OsMemAlloc failed...");
    p->Unload();
    return false;
  }
  memcpy(szCopy, a_szText, sizetBytes + 1);
  p->m_pszText = szCopy;
  p->m_u64Length = sizetBytes;
  p->m_u64Chars = u64Chars;
  return p->LoadText(a_pu32Position, a_blEditable);
}

bool COsJson::LoadInPlace(const char* a_pcText, size_t a_sizetBytes, uint32_t* a_pu32Position) {
  if (a_pu32Position) *a_pu32Position = 0;
  JSON_IMPL_OR(false);
  COsJsonImpl* p = m_posjsonimpl;
  p->Unload();
  if (!a_pcText) return true;
  uint64_t u64Chars = 0;
  if (!CheckText(a_pcText, a_sizetBytes, &u64Chars, a_pu32Position)) return false;
  p->m_pszText = a_pcText;
  p->m_u64Length = a_sizetBytes;
  p->m_u64Chars = u64Chars;
  return p->LoadText(a_pu32Position, false);
}

bool COsJsonImpl::LoadText(uint32_t* a_pu32Position, bool a_blEditable) {
  if (!Deserialize()) {
    OSLOG(OS_LOG_DEBUG, "json>>> Load: Deserialize failed...");
    if (a_pu32Position) *a_pu32Position = (uint32_t)CharIndex(m_u64Pos);
    Unload();
    return false;
  }
  if (a_blEditable) {
    m_poslnkEdit = OSMEMNEW(COsLnk, (unsigned)sizeof(BuildJson), kBuildPerChunk, nullptr);
    if (!m_poslnkEdit || !EditJsonLoad(m_poslnkEdit, m_pproperty)) {
      OSLOG(OS_LOG_ERROR, "json>>> Load: EditJsonLoad failed...");
      Unload();
      return false;
    }
  }
  return true;
}

bool COsJson::Get(const char* a_szPath, char* a_szValue, uint32_t a_u32Value, EPROPERTYTYPE* a_peproperty,
                  bool a_blLogMissing, uint32_t* a_pu32Length) {
  JSON_IMPL_OR(false);
  return m_posjsonimpl->GetPrivate(a_szPath, a_szValue, a_u32Value, a_peproperty, a_blLogMissing, a_pu32Length);
}

namespace {
const JsonProperty* AsProperty(const OsJsonNode* a_pnode) { return reinterpret_cast<const JsonProperty*>(a_pnode); }
const OsJsonNode* AsNode(const JsonProperty* a_pproperty) { return reinterpret_cast<const OsJsonNode*>(a_pproperty); }
}  // namespace

const OsJsonNode* COsJson::Root() {
  JSON_IMPL_OR(nullptr);
  return m_posjsonimpl->m_pszText ? AsNode(m_posjsonimpl->m_pproperty) : nullptr;
}

const OsJsonNode* COsJson::Member(const OsJsonNode* a_pnode, const char* a_szName) {
  JSON_IMPL_OR(nullptr);
  const JsonProperty* pproperty = AsProperty(a_pnode);
  if (!pproperty || m_posjsonimpl->Type(pproperty) != PROPERTYTYPE_OBJECT || !a_szName) return nullptr;
  for (pproperty = pproperty->firstchild; pproperty; pproperty = pproperty->next)
    if (m_posjsonimpl->KeyEquals(pproperty, a_szName)) return AsNode(pproperty);
  return nullptr;
}

const OsJsonNode* COsJson::FirstElement(const OsJsonNode* a_pnode) {
  const JsonProperty* pproperty = AsProperty(a_pnode);
  return pproperty && m_posjsonimpl->Type(pproperty) == PROPERTYTYPE_ARRAY ? AsNode(pproperty->firstchild) : nullptr;
}

const OsJsonNode* COsJson::NextElement(const OsJsonNode* a_pnode) {
  return a_pnode ? AsNode(AsProperty(a_pnode)->next) : nullptr;
}

bool COsJson::GetNode(const OsJsonNode* a_pnode, char* a_szValue, uint32_t a_u32Value, EPROPERTYTYPE* a_peproperty,
                      uint32_t* a_pu32Length) {
  if (a_szValue && a_u32Value) a_szValue[0] = 0;
  if (a_peproperty) *a_peproperty = PROPERTYTYPE_NONE;
  if (a_pu32Length) *a_pu32Length = 0;
  JSON_IMPL_OR(false);
  const JsonProperty* pproperty = AsProperty(a_pnode);
  if (!pproperty) return false;
  if (a_peproperty) *a_peproperty = m_posjsonimpl->Type(pproperty);
  return m_posjsonimpl->GetValue(pproperty, a_szValue, a_u32Value, a_pu32Length);
}

int COsJson::FindKey(const char* a_szPath, uint32_t a_u32Start, uint32_t a_u32Count) {
  JSON_IMPL_OR(-1);
  return m_posjsonimpl->FindKey(a_szPath, a_u32Start, a_u32Count);
}

int COsJson::FindGet(const char* a_szPath, uint32_t a_u32Start, uint32_t a_u32Count, char* a_szValue,
                     uint32_t a_u32Value, EPROPERTYTYPE* a_peproperty, bool a_blLogMissing, uint32_t* a_pu32Length) {
  JSON_IMPL_OR(-1);
  int i = m_posjsonimpl->FindKey(a_szPath, a_u32Start, a_u32Count);
  if (i < 0) return -1;
  const char* szMark = strstr(a_szPath, "[].");
  char szPath[kFindPathSize];
  if (snprintf(szPath, sizeof szPath, "%.*s[%d].%s", (int)(szMark - a_szPath), a_szPath, i, szMark + 3) >=
      (int)sizeof szPath)
    return -1;
  return m_posjsonimpl->GetPrivate(szPath, a_szValue, a_u32Value, a_peproperty, a_blLogMissing, a_pu32Length) ? i
                                                                                                               : -1;
}

bool COsJson::GetXml(char** a_pszXml, const char* a_szRoot, const char* a_szObject, bool a_blPlainNames,
                     EOSJSONESCAPEMODE a_eosjsonescapemode) {
  JSON_IMPL_OR(false);
  COsJsonImpl* p = m_posjsonimpl;
  if (!a_pszXml) return false;
  *a_pszXml = nullptr;
  if (!p->m_pproperty || !p->m_pszText) return false;
  size_t sizetBudget = (size_t)p->m_u64Chars * 4 + 65537;
  char* szXml = (char*)OSMEMALLOC(sizetBudget, "jsonxml");
  char* szValue = (char*)OSMEMALLOC(sizetBudget, "jsonvalue");
  if (!szXml || !szValue) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    OSMEMFREE(szXml);
    OSMEMFREE(szValue);
    return false;
  }
  XmlOut xmlout = {szXml, sizetBudget, 0, false};
  bool blOk = p->GetXmlPrivate(p->m_pproperty, &xmlout, szValue, sizetBudget, true, a_szRoot, a_szObject,
                               a_blPlainNames, a_eosjsonescapemode) &&
              !xmlout.blOverflow;
  OSMEMFREE(szValue);
  if (!blOk) {
    OSMEMFREE(szXml);
    return false;
  }
  *a_pszXml = szXml;
  return true;
}

void COsJson::Dump(bool a_blConsole) {
  JSON_IMPL_OR();
  COsJsonImpl* p = m_posjsonimpl;
  if (!p->m_pproperty || !p->m_pszText) return;
  char* szWork = (char*)OSMEMALLOC(kDumpBuffer, "jsondump");
  if (!szWork) {
    OSLOG(OS_LOG_ERROR, "json>>> Dump: OsMemAlloc failed...");
    return;
  }
  p->DumpLevel(p->m_pproperty, 0, a_blConsole, szWork);
  if (a_blConsole) fflush(stdout);
  OSMEMFREE(szWork);
}

bool COsJson::EditMakeString(wchar_t** a_pwsz) {
  JSON_IMPL_OR(false);
  COsJsonImpl* p = m_posjsonimpl;
  if (!a_pwsz || !p->m_poslnkEdit) return false;
  wchar_t* pwsz = *a_pwsz;
  bool blOwn = false;
  if (!pwsz) {
    pwsz = (wchar_t*)OSMEMALLOC(kEditChars * sizeof(wchar_t), "jsonedit");
    if (!pwsz) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return false;
    }
    blOwn = true;
  }
  size_t sizetUsed = wcsnlen(pwsz, kEditChars);
  if (sizetUsed >= kEditChars) {
    pwsz[kEditChars - 1] = 0;
    sizetUsed = kEditChars - 1;
  }
  bool blOk = p->EditWrite(p->m_poslnkEdit, 0, pwsz, &sizetUsed);
  if (blOwn) {
    if (!blOk) {
      OSMEMFREE(pwsz);
      return false;
    }
    *a_pwsz = pwsz;
  }
  return blOk;
}

bool COsJson::EditAdd(const char* a_szPath, const char* a_szName, const char* a_szValue, EPROPERTYTYPE a_eproperty) {
  (void)a_szName;
  (void)a_szValue;
  (void)a_eproperty;
  JSON_IMPL_OR(false);
  COsJsonImpl* p = m_posjsonimpl;
  if (!p->m_poslnkEdit) return false;
  if (!a_szPath) return true;
  char szPath[kPathSize];
  szPath[0] = 0;
  COsString::SStrCpy(szPath, sizeof szPath, a_szPath);
  for (char* szItem = szPath; szItem;) {
    char* szDot = strchr(szItem, '.');
    if (szDot) *szDot = 0;
    wchar_t wszName[kBuildName];
    COsLocale::CopyUnicodeFromUtf8(wszName, kBuildName, szItem);
    BuildJson* pbuildjson =
        (BuildJson*)p->m_poslnkEdit->GetFirstAndLock(__func__, __FILE__, __LINE__, true, false);
    while (pbuildjson && wcscmp(pbuildjson->wszName, wszName) != 0)
      pbuildjson = (BuildJson*)p->m_poslnkEdit->GetNext(pbuildjson);
    p->m_poslnkEdit->Unlock();
    szItem = szDot ? szDot + 1 : nullptr;
  }
  return true;
}

void COsJson::EditClear() {
  JSON_IMPL_OR();
  COsJsonImpl::EditFree(m_posjsonimpl->m_poslnkEdit);
  m_posjsonimpl->m_poslnkEdit = nullptr;
}

#undef JSON_IMPL_OR
