// os_cosxmltask.cpp: the XML task builder.
//
// Every write composes its pieces first and checks the room once, so a line
// is either written whole or not at all (then "xmltask>>> overflow..." and the
// error flag); the text always stays terminated inside the buffer.
#include "os_cosxmltask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosxml.h"
#include "os_copyspan.h"
#include "os_decimal.h"

namespace {

constexpr unsigned int kMinBufferSize = 65536;
constexpr int kValueDigits = 20;
constexpr unsigned long kBytesPos = 13;
constexpr unsigned long kIdPos = 39;
constexpr unsigned long kReplyPos = 68;
constexpr unsigned long kHeadLength = 91;
constexpr int kMaxPassThroughTabs = 10;

const char kHead[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n";
static_assert(sizeof(kHead) - 1 == kHeadLength, "task head layout");

#define CANNED_REPLY(bytes, word)                                                                \
  "<task bytes='00000000000000000" bytes "' id='00000000000000000000' reply='00000000000000000000'>" \
  "\n\t<reportstatus>\n\t\t<status>" word "</status>\n\t</reportstatus>\n</task>"

const char kReplySuccess[] = CANNED_REPLY("158", "success");
const char kReplyFail[] = CANNED_REPLY("155", "fail");
const char kReplyBusy[] = CANNED_REPLY("155", "busy");
const char kReplyDisconnected[] = CANNED_REPLY("163", "disconnected");
const char kReplyNotavailable[] = CANNED_REPLY("163", "notavailable");
const char kReplyNotowner[] = CANNED_REPLY("159", "notowner");
static_assert(sizeof(kReplySuccess) - 1 == 158 && sizeof(kReplyFail) - 1 == 155 && sizeof(kReplyBusy) - 1 == 155 &&
                  sizeof(kReplyDisconnected) - 1 == 163 && sizeof(kReplyNotavailable) - 1 == 163 &&
                  sizeof(kReplyNotowner) - 1 == 159,
              "canned replies carry their own length");

// Guards the reply counter of FixReplyTaskAttributes and
// FixDestroyReplyTaskAttributes.
volatile OsSpinLockWord s_lockReplyCounter = 0;

int NextReplyId(int* a_pnCounter) {
  COsSync::SpinLock(&s_lockReplyCounter);
  // Wraps instead of overflowing a signed value.
  int n = (int)((unsigned int)*a_pnCounter + 1u);
  *a_pnCounter = n;
  COsSync::SpinUnlock(&s_lockReplyCounter);
  return n;
}

// One piece of a line: a text and its length.
struct Piece {
  const char* sz;
  size_t len;
};

// Short texts are looked through a word (8 bytes) at a time: the library's
// vector searches take longer to start than such a text takes. A word is
// only ever read within the text's own bytes.
constexpr size_t kShortText = 64;
constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kByteHighs = 0x8080808080808080ull;

inline uint64_t Word(const char* a_sz) {
  uint64_t u64;
  memcpy(&u64, a_sz, 8);
  return u64;
}

// A word of the a_n (1 to 7) bytes of a_sz that holds only bytes of theirs
// (some twice): good for asking whether a byte is among them.
inline uint64_t ShortWord(const char* a_sz, size_t a_n) {
  if (a_n >= 4) {
    uint32_t u32Head, u32Tail;
    memcpy(&u32Head, a_sz, 4);
    memcpy(&u32Tail, a_sz + a_n - 4, 4);
    return u32Head | (uint64_t)u32Tail << 32;
  }
  const uint64_t u64First = (unsigned char)a_sz[0];
  return u64First * kByteOnes ^ ((u64First ^ (unsigned char)a_sz[a_n / 2]) << 8) ^
         ((u64First ^ (unsigned char)a_sz[a_n - 1]) << 16);
}

// Whether any byte of the word is a_ch (exact: the borrow trick only errs
// in bytes above a true match).
inline bool HasByte(uint64_t a_u64, char a_ch) {
  const uint64_t u64 = a_u64 ^ (kByteOnes * (unsigned char)a_ch);
  return ((u64 - kByteOnes) & ~u64 & kByteHighs) != 0;
}

inline bool WordHasMarkup(uint64_t a_u64) {
  return HasByte(a_u64, '<') || HasByte(a_u64, '>') || HasByte(a_u64, '&');
}

// Whether the a_n bytes of a_sz hold '<', '>' or '&' ('&' would start an
// entity reference in plain content).
__attribute__((always_inline)) inline bool HasMarkup(const char* a_sz, size_t a_n) {
  if (a_n > kShortText) return strpbrk(a_sz, "<>&") != nullptr;
  if (a_n < 8) return a_n && WordHasMarkup(ShortWord(a_sz, a_n));
  size_t i = 0;
  for (; i + 8 <= a_n; i += 8)
    if (WordHasMarkup(Word(a_sz + i))) return true;
  return i < a_n && WordHasMarkup(Word(a_sz + a_n - 8));
}

// The first "]]>" ending in the bytes [a_sizetFrom, a_sizetTo) of a_sz.
inline const char* SplitEndingIn(const char* a_sz, size_t a_sizetFrom, size_t a_sizetTo) {
  for (size_t i = a_sizetFrom < 2 ? 2 : a_sizetFrom; i < a_sizetTo; i++)
    if (a_sz[i] == '>' && a_sz[i - 1] == ']' && a_sz[i - 2] == ']') return a_sz + i - 2;
  return nullptr;
}

// The first "]]>" of the a_n bytes of a_sz (null: none). Only words holding
// a '>' are looked into, in order, so the first one found is the first.
__attribute__((always_inline)) inline const char* FindSplit(const char* a_sz, size_t a_n) {
  if (a_n > kShortText) return strstr(a_sz, "]]>");
  if (a_n < 8) return a_n >= 3 && HasByte(ShortWord(a_sz, a_n), '>') ? SplitEndingIn(a_sz, 0, a_n) : nullptr;
  size_t i = 0;
  for (; i + 8 <= a_n; i += 8) {
    if (!HasByte(Word(a_sz + i), '>')) continue;
    if (const char* p = SplitEndingIn(a_sz, i, i + 8)) return p;
  }
  if (i < a_n && HasByte(Word(a_sz + a_n - 8), '>')) return SplitEndingIn(a_sz, a_n - 8, a_n);
  return nullptr;
}

// Length of a value in a CDATA section with every "]]>" split, from its
// first "]]>" (a_pSplit) on.
size_t CdataLength(const char* a_szValue, const char* a_pSplit) {
  size_t n = strlen(a_szValue);
  for (const char* p = a_pSplit; p; p = strstr(p + 3, "]]>")) n += 12;  // "]]]]><![CDATA[>"
  return n;
}

// The writers of a line: each copies its piece at a_q and returns the end.
// A line is mostly short names and values (copied in line, OsCopySpan).
inline char* Put(char* a_q, const char* a_sz, size_t a_n) {
  OsCopySpan(a_q, a_sz, a_n);
  return a_q + a_n;
}
template <size_t N>
inline char* PutText(char* a_q, const char (&a_sz)[N]) {
  memcpy(a_q, a_sz, N - 1);
  return a_q + N - 1;
}
// The tabs that start a line of a_sizetLine characters (tabs included)
// whose room was checked. A line of 7 characters or more (with its
// terminator 8, all written after the tabs) takes up to 8 tabs as one store
// of 8: what is stored past the tabs is written over by the line itself.
inline char* PutTabs(char* a_q, unsigned int a_u32Tabs, size_t a_sizetLine) {
  if (a_u32Tabs <= 8 && a_sizetLine >= 7) {
    memcpy(a_q, "\t\t\t\t\t\t\t\t", 8);
    return a_q + a_u32Tabs;
  }
  for (unsigned int i = 0; i < a_u32Tabs; i++) *a_q++ = '\t';
  return a_q;
}

// The length of an element's name (0 for a null one, which the line's
// checks refuse).
inline size_t ArgumentNameLength(const char* a_pszName) { return a_pszName ? strlen(a_pszName) : 0; }

}  // namespace

class COsXmlTaskImpl {
 public:
  char* m_szBuffer;
  uint64_t m_u64Length;
  uint64_t m_u64BytesPos;
  uint64_t m_u64IdPos;
  uint64_t m_u64ReplyPos;
  bool m_blStarted;
  bool m_blInside;
  char m_szName[64];
  uint32_t m_u32Size;
  uint32_t m_u32Depth;
  bool m_blError;
  // The own buffer's bytes [0, m_u64Stale) may still hold an earlier text
  // past the current one's terminator: they are zeroed when the text is
  // handed out (a reply is mostly written over by the next one).
  uint64_t m_u64Stale;

  // The text's buffer: the own one, or the calling thread's of the name.
  char* Buffer(int a_iLine) {
    if (!m_szName[0]) return m_szBuffer;
    if (!g_posmem) return nullptr;
    return (char*)g_posmem->ThreadSafeAlloc(m_szName, m_u32Size, __FILE__, a_iLine, OS_LOG_MEM);
  }

  // Zeroes what an earlier text left past the current one's terminator.
  void ZeroStale(char* a_sz) {
    if (m_u64Stale > m_u64Length + 1) memset(a_sz + m_u64Length + 1, 0, m_u64Stale - m_u64Length - 1);
    m_u64Stale = 0;
  }

  // Buffer or, when there is none, the error latched.
  char* BufferOrError(int a_iLine) {
    char* sz = Buffer(a_iLine);
    if (!sz) {
      OSLOG(OS_LOG_ASSERT, "GetXmlTaskBuffer failed...");
      m_blError = true;
    }
    return sz;
  }

  // True when a_sizetAdd more characters and the terminator fit.
  bool Room(size_t a_sizetAdd) {
    if (m_u64Length + a_sizetAdd < m_u32Size) return true;
    OSLOG(OS_LOG_ASSERT, "xmltask>>> overflow...");
    m_blError = true;
    return false;
  }

  // Writes the pieces after a_u32Tabs tabs as one unit, terminated.
  bool Write(char* a_sz, unsigned int a_u32Tabs, const Piece* a_ppieces, size_t a_sizetPieces) {
    size_t sizetTotal = a_u32Tabs;
    for (size_t i = 0; i < a_sizetPieces; i++) sizetTotal += a_ppieces[i].len;
    if (!Room(sizetTotal)) return false;
    char* p = PutTabs(a_sz + m_u64Length, a_u32Tabs, sizetTotal);
    for (size_t i = 0; i < a_sizetPieces; i++) p = Put(p, a_ppieces[i].sz, a_ppieces[i].len);
    *p = 0;
    m_u64Length += sizetTotal;
    return true;
  }

  // Writes "<a_szName>" (a_blClose: "</a_szName>") and a line feed after
  // a_u32Tabs tabs, whole or not at all.
  bool WriteTag(char* a_sz, unsigned int a_u32Tabs, const char* a_szName, bool a_blClose) {
    const size_t sizetName = strlen(a_szName);
    const size_t sizetTotal = a_u32Tabs + sizetName + (a_blClose ? 4 : 3);
    if (!Room(sizetTotal)) return false;
    char* q = PutTabs(a_sz + m_u64Length, a_u32Tabs, sizetTotal);
    q = a_blClose ? PutText(q, "</") : PutText(q, "<");
    q = Put(q, a_szName, sizetName);
    q = PutText(q, ">\n");
    *q = 0;
    m_u64Length += sizetTotal;
    return true;
  }

  // Writes the line "<a_szName>a_szValue</a_szName>" (a name of
  // a_sizetName and a value of a_sizetValue bytes) after a_u32Tabs tabs,
  // whole or not at all; the value stands between a_szOpen and a_szClose
  // (">" and "</" for a plain value, "><![CDATA[" and "]]></" for one CDATA
  // section, which holds no "]]>").
  template <size_t NOpen, size_t NClose>
  __attribute__((always_inline)) void WriteWrapped(char* a_sz, unsigned int a_u32Tabs, const char* a_szName,
                                                   size_t a_sizetName, const char* a_szValue, size_t a_sizetValue,
                                                   const char (&a_szOpen)[NOpen], const char (&a_szClose)[NClose]) {
    const size_t sizetTotal = a_u32Tabs + 2 * a_sizetName + a_sizetValue + (NOpen - 1) + (NClose - 1) + 3;
    if (!Room(sizetTotal)) return;
    char* q = PutTabs(a_sz + m_u64Length, a_u32Tabs, sizetTotal);
    q = PutText(q, "<");
    q = Put(q, a_szName, a_sizetName);
    q = PutText(q, a_szOpen);
    q = Put(q, a_szValue, a_sizetValue);
    q = PutText(q, a_szClose);
    q = Put(q, a_szName, a_sizetName);
    q = PutText(q, ">\n");
    *q = 0;
    m_u64Length += sizetTotal;
  }

  // As WriteWrapped for a CDATA value whose first "]]>" is at a_pSplit: each "]]>"
  // becomes "]]]]><![CDATA[>", so that the section only ends where we end it.
  void WriteCdataSplit(char* a_sz, unsigned int a_u32Tabs, const char* a_szName, const char* a_szValue,
                       const char* a_pSplit) {
    const size_t sizetName = strlen(a_szName);
    const size_t sizetTotal = a_u32Tabs + 2 * sizetName + CdataLength(a_szValue, a_pSplit) + 18;
    if (!Room(sizetTotal)) return;
    char* q = PutTabs(a_sz + m_u64Length, a_u32Tabs, sizetTotal);
    q = PutText(q, "<");
    q = Put(q, a_szName, sizetName);
    q = PutText(q, "><![CDATA[");
    const char* v = a_szValue;
    for (const char* c = a_pSplit; c; c = strstr(v, "]]>")) {
      q = Put(q, v, (size_t)(c - v));
      q = PutText(q, "]]]]><![CDATA[>");
      v = c + 3;
    }
    q = Put(q, v, strlen(v));
    q = PutText(q, "]]></");
    q = Put(q, a_szName, sizetName);
    q = PutText(q, ">\n");
    *q = 0;
    m_u64Length += sizetTotal;
  }

  // One element line of a name of a_sizetName and a value of a_sizetValue
  // bytes (0 for a null one), as AddArgument writes it (the order and
  // argument checks included). Written in line into each kind of argument:
  // it is most of a report's work.
  __attribute__((always_inline)) void AddElement(const char* a_pszName, size_t a_sizetName, const char* a_pszValue,
                                                 size_t a_sizetValue, bool a_blCdata, bool a_blNoIndent) {
    if (!a_pszName || !a_pszValue) {
      OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName or a_pszValue is null...");
      m_blError = true;
      return;
    }
    if (!m_blStarted || (!a_blNoIndent && !m_blInside)) {
      OSLOG(OS_LOG_ASSERT, "xmltask>>> out of order...");
      m_blError = true;
      return;
    }
    char* sz = BufferOrError(__LINE__);
    if (!sz) return;
    WriteElement(sz, a_blNoIndent ? 0 : m_u32Depth + 1, a_pszName, a_sizetName, a_pszValue, a_sizetValue, a_blCdata);
  }

  // The line of AddElement once its checks have passed.
  __attribute__((always_inline)) void WriteElement(char* a_sz, unsigned int a_u32Tabs, const char* a_pszName,
                                                   size_t a_sizetName, const char* a_pszValue, size_t a_sizetValue,
                                                   bool a_blCdata) {
    const char* pSplit = a_blCdata ? FindSplit(a_pszValue, a_sizetValue) : nullptr;
    if (!a_blCdata)
      WriteWrapped(a_sz, a_u32Tabs, a_pszName, a_sizetName, a_pszValue, a_sizetValue, ">", "</");
    else if (!pSplit)
      WriteWrapped(a_sz, a_u32Tabs, a_pszName, a_sizetName, a_pszValue, a_sizetValue, "><![CDATA[", "]]></");
    else
      WriteCdataSplit(a_sz, a_u32Tabs, a_pszName, a_pszValue, pSplit);
  }

  // The line of AddArgumentCheck: CDATA only for a value with markup.
  __attribute__((always_inline)) void AddChecked(const char* a_pszName, size_t a_sizetName, const char* a_pszValue) {
    if (!a_pszName) {
      OSLOG(OS_LOG_ASSERT, "a_pszName is null...");
      m_blError = true;
      return;
    }
    const size_t sizetValue = a_pszValue ? strlen(a_pszValue) : 0;
    AddElement(a_pszName, a_sizetName, a_pszValue, sizetValue, a_pszValue && HasMarkup(a_pszValue, sizetValue),
               false);
  }

  // The line of AddArgument (a_blCdata false) or AddArgumentSafe.
  __attribute__((always_inline)) void AddText(const char* a_pszName, size_t a_sizetName, const char* a_pszValue,
                                              bool a_blCdata, bool a_blNoIndent) {
    AddElement(a_pszName, a_sizetName, a_pszValue, a_pszValue ? strlen(a_pszValue) : 0, a_blCdata, a_blNoIndent);
  }

  // Overwrites the 20-character value at a_u64Pos with a_u64Value, only
  // where the text holds a whole quoted value there.
  void SetValue(uint64_t a_u64Pos, unsigned long a_u64Value) {
    if (a_u64Pos == 0) return;
    char* sz = BufferOrError(__LINE__);
    if (!sz) return;
    // (the text reaches past the value: no terminator before its end)
    if (a_u64Pos + kValueDigits >= m_u32Size || strnlen(sz, a_u64Pos + kValueDigits) < a_u64Pos + kValueDigits ||
        sz[a_u64Pos + kValueDigits] != '\'') {
      OSLOG(OS_LOG_ASSERT, "xmltask>>> overflow...");
      m_blError = true;
      return;
    }
    // "%020lu": a 64-bit value has at most 20 digits.
    memset(sz + a_u64Pos, '0', kValueDigits);
    OsDecimalBefore(sz + a_u64Pos + kValueDigits, a_u64Value, false);
  }
};

COsXmlTask::COsXmlTask(const char* a_szName, unsigned int a_u32Size) : m_posxmltaskimpl(nullptr) {
  m_posxmltaskimpl = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsXmlTaskImpl);
  if (!m_posxmltaskimpl) return;
  COsXmlTaskImpl* p = m_posxmltaskimpl;
  p->m_u32Size = a_u32Size > kMinBufferSize ? a_u32Size : kMinBufferSize;
  if (a_szName && a_szName[0]) {
    size_t sizetName = strnlen(a_szName, sizeof p->m_szName - 1);
    memcpy(p->m_szName, a_szName, sizetName);
    p->m_szName[sizetName] = 0;
    return;
  }
  p->m_szBuffer = (char*)OSMEMALLOC(p->m_u32Size, "COsXmlTask");
  if (!p->m_szBuffer) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed");
    p->m_blError = true;
  }
}

COsXmlTask::~COsXmlTask() {
  COsXmlTaskImpl* p = m_posxmltaskimpl;
  if (!p) return;
  if (p->m_szBuffer) OSMEMFREE(p->m_szBuffer);
  if (p->m_szName[0] && g_posmem) g_posmem->ThreadSafeFree(p->m_szName, __FILE__, __LINE__, OS_LOG_MEM);
  OSMEMDELETE(m_posxmltaskimpl);
}

#define IMPL_OR_RETURN(value)           \
  COsXmlTaskImpl* p = m_posxmltaskimpl; \
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_posxmltaskimpl is null...")) return value;

bool COsXmlTask::Reserve(size_t a_sizetMore) {
  IMPL_OR_RETURN(false);
  const size_t sizetOld = p->m_u32Size;
  if ((size_t)p->m_u64Length + a_sizetMore < sizetOld) return true;
  if (p->m_szName[0]) return false;
  const size_t sizetNew = std::max(sizetOld + a_sizetMore, 2 * sizetOld);
  if (sizetNew > UINT32_MAX) {
    OSLOG(OS_LOG_ERROR, "xmltask>>> cannot grow past 4 GB...");
    return false;
  }
  char* szNew = (char*)OSMEMALLOC(sizetNew, "COsXmlTask");
  if (!szNew) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...%zu", sizetNew);
    return false;
  }
  // The new buffer comes zeroed: only the text (up to its terminator, also
  // one written through the buffer's pointer) moves, and nothing stale lies
  // past it.
  if (p->m_szBuffer) {
    memcpy(szNew, p->m_szBuffer, std::min(strnlen(p->m_szBuffer, sizetOld) + 1, sizetOld));
    OSMEMFREE(p->m_szBuffer);
  }
  p->m_szBuffer = szNew;
  p->m_u32Size = (uint32_t)sizetNew;
  p->m_u64Stale = 0;
  return true;
}

void COsXmlTask::Clear() {
  IMPL_OR_RETURN();
  char* sz = p->Buffer(__LINE__);
  if (sz) {
    // Every write ends with a NUL and nothing is read past the text: only
    // the part written since the last clear is cleared (a reply is a small
    // part of a large builder). The own buffer's is cleared when the next
    // text is handed out, past that text's end (ZeroStale).
    // (a text written through the buffer's pointer may reach further)
    const size_t sizetUsed = std::min(
        (size_t)p->m_u64Length + strnlen(sz + p->m_u64Length, p->m_u32Size - p->m_u64Length) + 1, (size_t)p->m_u32Size);
    if (p->m_szName[0]) {
      memset(sz, 0, sizetUsed);
    } else {
      p->m_u64Stale = std::max((size_t)p->m_u64Stale, sizetUsed);
      sz[0] = 0;
    }
  }
  p->m_u64Length = 0;
  p->m_u64BytesPos = p->m_u64IdPos = p->m_u64ReplyPos = 0;
  p->m_blStarted = p->m_blInside = false;
  p->m_u32Depth = 0;
  p->m_blError = false;
}

void COsXmlTask::StartTask(int a_nTaskId, unsigned long a_u64ReplyId, const char* a_szStatus) {
  IMPL_OR_RETURN();
  Clear();
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  p->m_blStarted = true;
  memcpy(sz, kHead, kHeadLength + 1);
  p->m_u64Length = kHeadLength;
  p->m_u64BytesPos = kBytesPos;
  p->m_u64IdPos = kIdPos;
  p->m_u64ReplyPos = kReplyPos;
  if (a_nTaskId >= 0) SetId((unsigned long)a_nTaskId);
  if (a_u64ReplyId != 0) SetReplyId(a_u64ReplyId);
  if (a_szStatus && a_szStatus[0]) AddStatus(a_szStatus);
}

void COsXmlTask::StartCommand(const char* a_pszName, unsigned int a_u32Depth) {
  IMPL_OR_RETURN();
  if (!a_pszName) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName is null...");
    p->m_blError = true;
    return;
  }
  if (!p->m_blStarted) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> out of order...");
    p->m_blError = true;
    return;
  }
  if (a_u32Depth != p->m_u32Depth + 1) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> depth error...%d, must be %d", (int)a_u32Depth, (int)(p->m_u32Depth + 1));
    p->m_blError = true;
    return;
  }
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  if (!p->WriteTag(sz, a_u32Depth, a_pszName, false)) return;
  p->m_u32Depth = a_u32Depth;
  p->m_blInside = true;
}

void COsXmlTask::FinalizeCommand(const char* a_pszName) {
  IMPL_OR_RETURN();
  if (!a_pszName) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName is null...");
    p->m_blError = true;
    return;
  }
  if (!p->m_blStarted || !p->m_blInside) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> out of order...");
    p->m_blError = true;
    return;
  }
  if (p->m_u32Depth == 0) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> depth error...0, must be 1 or more");
    p->m_blError = true;
    return;
  }
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  if (!p->WriteTag(sz, p->m_u32Depth, a_pszName, true)) return;
  p->m_u32Depth--;
  if (p->m_u32Depth == 0) p->m_blInside = false;
}

void COsXmlTask::FinalizeTask(bool a_blKeepBytes) {
  IMPL_OR_RETURN();
  if (!p->m_blStarted || p->m_blInside) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> out of order...");
    p->m_blError = true;
    return;
  }
  if (p->m_u32Depth != 0) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> depth error...%d, must be 0", (int)p->m_u32Depth);
    p->m_blError = true;
    return;
  }
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  p->m_blStarted = false;
  if (p->m_u64Length + 8 >= p->m_u32Size) {
    OSLOG(OS_LOG_ASSERT, "buffer overflow...%d", (int)(p->m_u64Length + 8));
    p->m_blError = true;
    return;
  }
  memcpy(sz + p->m_u64Length, "</task>\n", 9);
  p->m_u64Length += 8;
  if (!a_blKeepBytes) p->SetValue(p->m_u64BytesPos, (unsigned long)p->m_u64Length);
}

void COsXmlTask::AddStatus(const char* a_szStatus) {
  IMPL_OR_RETURN();
  StartCommand("reportstatus", 1);
  AddArgument("status", a_szStatus, false, false);
  FinalizeCommand("reportstatus");
}

void COsXmlTask::AddArgument(const char* a_pszName, const char* a_pszValue, bool a_blCdata, bool a_blNoIndent) {
  IMPL_OR_RETURN();
  p->AddText(a_pszName, ArgumentNameLength(a_pszName), a_pszValue, a_blCdata, a_blNoIndent);
}

void COsXmlTask::AddArgument(const char* a_pszName, const char* a_pszValue, bool a_blNoIndent) {
  IMPL_OR_RETURN();
  p->AddText(a_pszName, ArgumentNameLength(a_pszName), a_pszValue, false, a_blNoIndent);
}

// Numbers: a number that does not fit its buffer is an error, never a cut value.
#define ADD_NUMBER(size, format, value)                                              \
  IMPL_OR_RETURN();                                                                  \
  char szNumber[size];                                                               \
  if (COsString::SStrPrintf(szNumber, sizeof szNumber, format, value) < 0) {         \
    OSLOG(OS_LOG_ASSERT, "xmltask>>> overflow...");                                  \
    p->m_blError = true;                                                             \
    return;                                                                          \
  }                                                                                  \
  AddArgument(a_pszName, szNumber, false, a_blNoIndent)

namespace {

// The decimal text of a whole number as "%d", "%u", "%ld" and "%llu" write
// it, at the end of a_sz.
const char* Decimal(char (&a_sz)[24], unsigned long long a_u64Magnitude, bool a_blNegative) {
  char* p = a_sz + sizeof a_sz;
  *--p = 0;
  return OsDecimalBefore(p, a_u64Magnitude, a_blNegative);
}

// A whole number's element line: its text goes with the length it was
// made with.
void AddDecimal(COsXmlTaskImpl* a_p, const char* a_pszName, unsigned long long a_u64Magnitude, bool a_blNegative,
                bool a_blNoIndent) {
  char sz[24];
  const char* szValue = Decimal(sz, a_u64Magnitude, a_blNegative);
  a_p->AddElement(a_pszName, ArgumentNameLength(a_pszName), szValue, (size_t)(sz + sizeof sz - 1 - szValue), false,
                  a_blNoIndent);
}

}  // namespace

void COsXmlTask::AddArgument(const char* a_pszName, int a_nValue, bool a_blNoIndent) {
  IMPL_OR_RETURN();
  AddDecimal(p, a_pszName, OsDecimalMagnitude(a_nValue), a_nValue < 0, a_blNoIndent);
}

void COsXmlTask::AddArgument(const char* a_pszName, unsigned int a_u32Value, bool a_blNoIndent) {
  IMPL_OR_RETURN();
  AddDecimal(p, a_pszName, a_u32Value, false, a_blNoIndent);
}

void COsXmlTask::AddArgument(const char* a_pszName, long a_lValue, bool a_blNoIndent) {
  IMPL_OR_RETURN();
  AddDecimal(p, a_pszName, OsDecimalMagnitude(a_lValue), a_lValue < 0, a_blNoIndent);
}

void COsXmlTask::AddArgument(const char* a_pszName, unsigned long a_u64Value, bool a_blNoIndent) {
  IMPL_OR_RETURN();
  AddDecimal(p, a_pszName, a_u64Value, false, a_blNoIndent);
}

void COsXmlTask::AddArgumentDouble(const char* a_pszName, double a_dValue, bool a_blNoIndent) {
  ADD_NUMBER(32, "%f", a_dValue);
}

void COsXmlTask::AddArgumentHexPtr(const char* a_pszName, const void* a_pvValue) {
  IMPL_OR_RETURN();
  char szPtr[17];
  if (COsString::PtrToStr(szPtr, (int)sizeof szPtr, a_pvValue) != 16) {
    p->m_blError = true;
    return;
  }
  AddArgument(a_pszName, szPtr, false, false);
}

void COsXmlTask::AddArgumentSafe(const char* a_pszName, const char* a_pszValue) {
  IMPL_OR_RETURN();
  p->AddText(a_pszName, ArgumentNameLength(a_pszName), a_pszValue, true, false);
}

void COsXmlTask::AddArgumentCheck(const char* a_pszName, const char* a_pszValue) {
  IMPL_OR_RETURN();
  p->AddChecked(a_pszName, ArgumentNameLength(a_pszName), a_pszValue);
}

void COsXmlTask::AddArguments(const Argument* a_pargument, size_t a_sizetCount) {
  IMPL_OR_RETURN();
  // Writing lines changes neither the order state nor the buffer: both are
  // checked once (when they fail, each line goes the single call's way).
  char* sz = p->m_blStarted && p->m_blInside ? p->Buffer(__LINE__) : nullptr;
  const unsigned int u32Tabs = p->m_u32Depth + 1;
  // Lists repeat their names, often two by turns: the lengths of the last
  // two names are kept.
  const char* apszName[2] = {nullptr, nullptr};
  size_t asizetName[2] = {0, 0};
  for (const Argument* parg = a_pargument; parg < a_pargument + a_sizetCount; parg++) {
    const char* pszName = parg->pszName;
    size_t sizetName;
    if (pszName == apszName[0]) {
      sizetName = asizetName[0];
    } else if (pszName == apszName[1]) {
      sizetName = asizetName[1];
    } else {
      sizetName = ArgumentNameLength(pszName);
      apszName[1] = apszName[0];
      asizetName[1] = asizetName[0];
      apszName[0] = pszName;
      asizetName[0] = sizetName;
    }
    const char* pszValue = parg->pszValue;
    if (!sz || !pszName || !pszValue) {
      // The single call's path, with its checks and messages.
      if (parg->ekind == ARGUMENT_CHECK)
        p->AddChecked(pszName, sizetName, pszValue);
      else
        p->AddText(pszName, sizetName, pszValue, parg->ekind == ARGUMENT_SAFE, false);
      continue;
    }
    const size_t sizetValue = strlen(pszValue);
    const bool blCdata = parg->ekind == ARGUMENT_SAFE ||
                         (parg->ekind == ARGUMENT_CHECK && HasMarkup(pszValue, sizetValue));
    p->WriteElement(sz, u32Tabs, pszName, sizetName, pszValue, sizetValue, blCdata);
  }
}

void COsXmlTask::AddPassThrough(const char* a_pszText, unsigned long a_ulLength, int a_iIndent) {
  IMPL_OR_RETURN();
  if (!a_pszText) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName is null...");
    p->m_blError = true;
    return;
  }
  if (!p->m_blStarted) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> out of order...");
    p->m_blError = true;
    return;
  }
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  // Never read past the text's terminator, whatever length is claimed.
  size_t sizetText = a_ulLength ? strnlen(a_pszText, a_ulLength) : strlen(a_pszText);
  if (a_iIndent > 0 && sizetText) {
    const unsigned int u32Tabs = a_iIndent > kMaxPassThroughTabs ? kMaxPassThroughTabs : (unsigned int)a_iIndent;
    const char* pLine = a_pszText;
    const char* pEnd = a_pszText + sizetText;
    while (pLine < pEnd) {
      const char* pLf = (const char*)memchr(pLine, '\n', (size_t)(pEnd - pLine));
      const char* pNext = pLf ? pLf + 1 : pEnd;
      const Piece piece = {pLine, (size_t)(pNext - pLine)};
      if (!p->Write(sz, u32Tabs, &piece, 1)) return;
      pLine = pNext;
    }
  } else {
    const char* pText = a_pszText;
    if (sizetText && *pText == '\n') {
      pText++;
      sizetText--;
    }
    const Piece piece = {pText, sizetText};
    if (!p->Write(sz, 0, &piece, 1)) return;
  }
  // The next line brings its own indentation.
  if (p->m_u64Length && sz[p->m_u64Length - 1] == '\t') sz[--p->m_u64Length] = 0;
}

bool COsXmlTask::AddOwnText(unsigned long a_ulFrom, unsigned long a_ulTo) {
  IMPL_OR_RETURN(false);
  if (!p->m_blStarted || !p->m_blInside || a_ulFrom > a_ulTo || a_ulTo > p->m_u64Length) return false;
  const size_t sizetCopy = a_ulTo - a_ulFrom;
  if (p->m_u64Length + sizetCopy >= p->m_u32Size) return false;
  char* sz = p->Buffer(__LINE__);
  if (!sz) return false;
  // The copy ends at or before the text's end, where it is written.
  memcpy(sz + p->m_u64Length, sz + a_ulFrom, sizetCopy);
  p->m_u64Length += sizetCopy;
  sz[p->m_u64Length] = 0;
  return true;
}

void COsXmlTask::StartNonTask(const char* a_pszName, unsigned int a_u32Depth) {
  IMPL_OR_RETURN();
  Clear();
  if (!a_pszName) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName is null...");
    p->m_blError = true;
    return;
  }
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  p->m_u32Depth = a_u32Depth;
  p->m_blStarted = true;
  p->m_blInside = a_u32Depth != 0;
  const Piece pieces[] = {{"<", 1}, {a_pszName, strlen(a_pszName)}, {">\n", 2}};
  p->Write(sz, a_u32Depth, pieces, 3);
}

void COsXmlTask::FinalizeNonTask(const char* a_pszName) {
  IMPL_OR_RETURN();
  if (!a_pszName) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName is null...");
    p->m_blError = true;
    return;
  }
  if (!p->m_blStarted || (p->m_blInside && p->m_u32Depth == 0)) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> out of order...");
    p->m_blError = true;
    return;
  }
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  // The terminator is part of the text: Size() bytes store it with its NUL.
  const Piece pieces[] = {{"</", 2}, {a_pszName, strlen(a_pszName)}, {">\n", 2}, {"", 1}};
  if (p->Write(sz, p->m_u32Depth, pieces, 4)) {
    p->m_blStarted = false;
    p->m_blInside = false;
    p->m_u32Depth = 0;
  }
}

void COsXmlTask::SetId(unsigned long a_u64TaskId) {
  IMPL_OR_RETURN();
  p->SetValue(p->m_u64IdPos, a_u64TaskId);
}

void COsXmlTask::SetReplyId(unsigned long a_u64ReplyId) {
  IMPL_OR_RETURN();
  p->SetValue(p->m_u64ReplyPos, a_u64ReplyId);
}

void COsXmlTask::SetBytes() {
  IMPL_OR_RETURN();
  if (p->m_u64BytesPos == 0) return;
  char* sz = p->BufferOrError(__LINE__);
  if (!sz) return;
  p->SetValue(p->m_u64BytesPos, (unsigned long)strnlen(sz, p->m_u32Size));
}

char* COsXmlTask::GetTaskBuffer() {
  IMPL_OR_RETURN(nullptr);
  char* sz = p->Buffer(__LINE__);
  if (sz && p->m_u64Stale) p->ZeroStale(sz);
  return sz;
}

EOSSTS COsXmlTask::SetTaskBuffer(const char* a_szTask) {
  IMPL_OR_RETURN(OS_STS_FAIL);
  if (!p->Buffer(__LINE__)) {
    OSLOG(OS_LOG_ASSERT, "GetXmlTaskBuffer failed...");
    p->m_blError = true;
    return OS_STS_FAIL;
  }
  Clear();
  char* sz = p->Buffer(__LINE__);
  if (!a_szTask || !sz) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName is null...");
    p->m_blError = true;
    return OS_STS_FAIL;
  }
  size_t sizetTask = strnlen(a_szTask, p->m_u32Size);
  if (sizetTask >= p->m_u32Size) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> overflow...");
    p->m_blError = true;
    return OS_STS_FAIL;
  }
  memcpy(sz, a_szTask, sizetTask + 1);
  p->m_u64Length = sizetTask;
  // Head values are looked for in the head (the first tag) only, so that an
  // attribute of the same name further in cannot be rewritten.
  const char* pHeadEnd = strchr(sz, '>');
  const size_t sizetHead = pHeadEnd ? (size_t)(pHeadEnd - sz) : sizetTask;
  auto find = [&](const char* a_szAttr) -> uint64_t {
    size_t n = strlen(a_szAttr);
    for (size_t i = 0; i + n <= sizetHead; i++) {
      if (!memcmp(sz + i, a_szAttr, n)) return i + n;
    }
    return 0;
  };
  p->m_u64IdPos = find("id='");
  p->m_u64ReplyPos = find("reply='");
  p->m_u64BytesPos = find("bytes='");
  return OS_STS_SUCCESS;
}

unsigned long COsXmlTask::Size() {
  IMPL_OR_RETURN(0);
  return (unsigned long)p->m_u64Length;
}

bool COsXmlTask::IsError(bool a_blClear) {
  IMPL_OR_RETURN(false);
  bool bl = p->m_blError;
  if (a_blClear) p->m_blError = false;
  return bl;
}

int COsXmlTask::GetTaskId(const char* a_szTask) {
  IMPL_OR_RETURN(0);
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is NULL...");
    return 0;
  }
  const char* s = a_szTask;
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
  if (strncmp(s, "<task", 5) != 0) {
    OSLOG(OS_LOG_ASSERT, "a_szTask does not start with: <task");
    return 0;
  }
  const char* pId = nullptr;
  for (const char* q = s + 5; *q && *q != '<' && *q != '>'; q++) {
    if (!strncmp(q, "id='", 4)) {
      pId = q + 4;
      break;
    }
  }
  if (!pId) return 0;
  int iDigits = 0;
  unsigned int uValue = 0;
  while (iDigits < kValueDigits && pId[iDigits] >= '0' && pId[iDigits] <= '9') {
    uValue = uValue * 10u + (unsigned int)(pId[iDigits] - '0');
    iDigits++;
  }
  if (iDigits != kValueDigits || pId[iDigits] != '\'') OSLOG(OS_LOG_ASSERT, "a_szTask does not have a valid id=");
  return (int)uValue;
}

const char* COsXmlTask::ReportStatusSuccess() { return kReplySuccess; }
const char* COsXmlTask::ReportStatusFail() { return kReplyFail; }
const char* COsXmlTask::ReportStatusBusy() { return kReplyBusy; }
const char* COsXmlTask::ReportStatusDisconnected() { return kReplyDisconnected; }
const char* COsXmlTask::ReportStatusNotavailable() { return kReplyNotavailable; }
const char* COsXmlTask::ReportStatusNotowner() { return kReplyNotowner; }

const char* COsXmlTask::FixReplyTaskAttributes(const char* a_szRequest, const char* a_szReply,
                                               COsXmlTask* a_posxmltask, int* a_pnCounter) {
  if (!a_szReply || !a_szReply[0]) {
    OSLOG(OS_LOG_ASSERT, "Lexicon call returned NULL");
    return kReplyFail;
  }
  if (!a_posxmltask || !a_pnCounter) return a_szReply;
  const char* pHeadEnd = strchr(a_szReply, '>');
  const char* pTaskEnd = strstr(a_szReply, "</task>");
  if (!pHeadEnd || !pTaskEnd) return a_szReply;
  unsigned long ulRequestId = 0;
  COsXml::GetTaskPropertyId(a_szRequest, &ulRequestId);

  COsSync::SpinLock(&s_lockReplyCounter);
  int nId = (int)((unsigned int)*a_pnCounter + 1u);
  *a_pnCounter = nId;
  a_posxmltask->StartTask(nId, ulRequestId, nullptr);
  COsSync::SpinUnlock(&s_lockReplyCounter);

  const char* pBody = pHeadEnd + 1;
  if (pBody[0] == '\r' && pBody[1] == '\n') {
    pBody += 2;
  } else if (pBody[0] == '\n') {
    pBody++;
  }
  // An empty body adds nothing (a length of 0 would mean the whole rest).
  if (pTaskEnd > pBody) a_posxmltask->AddPassThrough(pBody, (unsigned long)(pTaskEnd - pBody), 0);
  a_posxmltask->FinalizeTask(false);
  a_posxmltask->SetBytes();
  return a_posxmltask->GetTaskBuffer();
}

void COsXmlTask::FixDestroyReplyTaskAttributes(const char* a_szRequest, char* a_szReply, int* a_pnCounter) {
  if (!a_szReply || !a_pnCounter) {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> a_pszName or a_pszValue is null...");
    return;
  }
  // The 83 characters from the seventh on are overwritten: only a head of
  // exactly the envelope's layout may be rewritten.
  const size_t sizetReply = strnlen(a_szReply, kHeadLength);
  if (sizetReply < kHeadLength - 1 || strncmp(a_szReply, "<task bytes='", 13) != 0 ||
      strncmp(a_szReply + 33, "' id='", 6) != 0 || strncmp(a_szReply + 59, "' reply='", 9) != 0 ||
      a_szReply[88] != '\'') {
    OSLOG(OS_LOG_ASSERT, "xmltask>>> not a task head...");
    return;
  }
  unsigned long ulRequestId = 0;
  COsXml::GetTaskPropertyId(a_szRequest, &ulRequestId);
  int nId = NextReplyId(a_pnCounter);
  char szHead[256];
  COsString::SStrPrintf(szHead, sizeof szHead, "bytes='%020d' id='%020d' reply='%020lu'", (int)strlen(a_szReply), nId,
                        ulRequestId);
  memcpy(a_szReply + 6, szHead, 83);
}

#undef CANNED_REPLY
#undef IMPL_OR_RETURN
#undef ADD_NUMBER
