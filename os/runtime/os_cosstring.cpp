// os_cosstring.cpp: bounded copies, appends, formatted writes, trimming,
// replacing, tokens, searches and measures. No operation writes past the
// size it is given; refusals are logged and otherwise silent.
#include "os_cosstring.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/select.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosmem.h"

// Text operations that check their arguments and the room available before they write. The narrow
// copy, append and formatted-write methods are thin wrappers: each hands a pair of log formats to
// a shared helper, which validates, measures with a bounded scan, then either logs and returns or
// writes. The wide methods run the same steps directly on wchar_t text. Searches, trimming and
// measuring work on the caller's buffers, and a tokenizer keeps its position in a pointer the
// caller owns. Shared process state enters through standard input, the C locale and g_posmem,
// which StrDuplicate allocates from.
COsString* g_posstring = nullptr;

namespace {

// Wide text shown in a narrow log line: ASCII kept, anything else as '?'.
void WideToLogText(const wchar_t* a_wszSrc, char* a_szDst, size_t a_sizetDst) {
  // The destination size must be at least 1, because the terminator is written even for a null
  // source, which gives an empty text.
  size_t ii = 0;
  // Stopping at ii + 1 < size keeps one place for the terminator. The > 0 test matters because
  // wchar_t is signed on some platforms, and a negative value would otherwise pass as ASCII.
  for (; a_wszSrc && a_wszSrc[ii] && ii + 1 < a_sizetDst; ii++)
    a_szDst[ii] = (a_wszSrc[ii] > 0 && a_wszSrc[ii] < 0x80) ? (char)a_wszSrc[ii] : '?';
  a_szDst[ii] = 0;
}

// The two refusal lines of an operation: the offending text, and the
// arguments when a pointer is null or a size is 0.
struct OsStrRefusal {
  // Takes one %s: the source text for copies and appends, the format text for formatted writes.
  const char* szRefused;
  // Its conversions must match, in number and order, the arguments that the helper receiving this
  // pair passes to the log.
  const char* szBadArgs;
};
const OsStrRefusal s_refusalCpy = {"SStrCpy failed...<%s>", "SStrCpy failed...%p %u %p"};
const OsStrRefusal s_refusalCat = {"SStrCat failed...<%s>", "SStrCat failed...%p %u %p"};
// Four conversions, since NcpyInto also reports the character count. This pair cannot be swapped
// with the three-argument ones.
const OsStrRefusal s_refusalNcpy = {"SStrNcpy failed...<%s>", "SStrNcpy failed...%p %u %p %u"};
// The size is printed with %p here, so NcatInto casts it to a pointer before logging. The format
// and that cast have to change together.
const OsStrRefusal s_refusalNcat = {"SStrNcat failed...<%s>", "SStrNcat failed...%p %p %p %u"};
const OsStrRefusal s_refusalPrintf = {"SStrPrintf failed...<%s>", "SStrPrintf failed...%p %u %p"};
const OsStrRefusal s_refusalMbsPrintf = {"SMbsPrintf failed...<%s>", "SMbsPrintf failed...%p %u %p"};
const OsStrRefusal s_refusalVprintf = {"SStrVprintf failed...<%s>", "SStrVprintf failed...%p %u %p"};

// Shared body of the narrow formatted writes.
int FormatInto(const OsStrRefusal& a_refusal, char* a_szDst, size_t a_sizetDst, const char* a_szFormat,
               va_list a_valist) __attribute__((format(printf, 4, 0)));
// Consumes a_valist, so a caller must not read arguments from it afterwards. Bad arguments leave
// the destination untouched, whereas a result that is too long leaves the cut text in place.
int FormatInto(const OsStrRefusal& a_refusal, char* a_szDst, size_t a_sizetDst, const char* a_szFormat,
               va_list a_valist) {
  if (!a_szDst || !a_sizetDst || !a_szFormat) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szBadArgs, (void*)a_szDst, (unsigned)a_sizetDst,
          (const void*)a_szFormat);
    return -1;
  }
  int iWritten = vsnprintf(a_szDst, a_sizetDst, a_szFormat, a_valist);
  // vsnprintf returns the length the full text would have had, so a value equal to the size
  // already means a cut. With size 8 and "%d" of 12345678 it returns 8, the buffer holds "1234567"
  // and the caller gets -1.
  if (iWritten < 0 || (size_t)iWritten >= a_sizetDst) {
    // Guarantees a terminated buffer after a negative result too, when the contents left by
    // vsnprintf cannot be relied on.
    a_szDst[a_sizetDst - 1] = 0;
    OSLOG(OS_LOG_ASSERT, a_refusal.szRefused, a_szFormat);
    return -1;
  }
  return iWritten;
}

// Measures first and writes last, which is what keeps the destination intact on a refusal.
void CopyInto(const OsStrRefusal& a_refusal, char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szBadArgs, (void*)a_szDst, (unsigned)a_sizetDst,
          (const void*)a_szSrc);
    return;
  }
  // The scan stops at the destination size, so an overlong source is not walked to its end. A
  // result equal to the size means there is no room for the terminator: "abcd" needs a size of 5.
  size_t sizetSrc = strnlen(a_szSrc, a_sizetDst);
  if (sizetSrc >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szRefused, a_szSrc);
    return;
  }
  // memmove allows source and destination to overlap, for example when a text is shifted within
  // its own buffer. The + 1 carries the terminator along.
  memmove(a_szDst, a_szSrc, sizetSrc + 1);
}

void CatInto(const OsStrRefusal& a_refusal, char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szBadArgs, (void*)a_szDst, (unsigned)a_sizetDst,
          (const void*)a_szSrc);
    return;
  }
  // A destination without a terminator inside its size has no room left.
  size_t sizetDst = strnlen(a_szDst, a_sizetDst);
  // Bounding the source by the full size is enough: a source that long cannot fit, whatever the
  // destination already holds.
  size_t sizetSrc = strnlen(a_szSrc, a_sizetDst);
  // Equality is refused because the terminator needs a place. With size 8, "abcd" plus "xyz" gives
  // 7 and fits; "abcd" plus "wxyz" gives 8 and does not.
  if (sizetDst + sizetSrc >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szRefused, a_szSrc);
    return;
  }
  // Overlap is possible here: when a text is appended to itself, the copied terminator lies where
  // the new characters start, and memmove still reads it before it is overwritten.
  memmove(a_szDst + sizetDst, a_szSrc, sizetSrc + 1);
}

void NcpyInto(const OsStrRefusal& a_refusal, char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount) {
  if (!a_szDst || !a_sizetDst || !a_szSrc || !a_sizetCount) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szBadArgs, (void*)a_szDst, (unsigned)a_sizetDst,
          (const void*)a_szSrc, (unsigned)a_sizetCount);
    return;
  }
  // A count below the size can never overrun, so the source is not measured in that case. With a
  // larger count the whole source and its terminator must fit: size 4 and count 4 accept "abc" but
  // refuse "abcd".
  if (a_sizetCount >= a_sizetDst && strnlen(a_szSrc, a_sizetDst) >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szRefused, a_szSrc);
    return;
  }
  // strncpy fills the rest of the range with zeros when the source is shorter. With size 8, count
  // 3 and "abcdef" it writes 'a', 'b', 'c' and leaves the fourth character as it was, so the
  // caller must supply the terminator.
  strncpy(a_szDst, a_szSrc, a_sizetCount < a_sizetDst ? a_sizetCount : a_sizetDst);
}

void NcatInto(const OsStrRefusal& a_refusal, char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szBadArgs, (void*)a_szDst, (void*)(uintptr_t)a_sizetDst,
          (const void*)a_szSrc, (unsigned)a_sizetCount);
    return;
  }
  size_t sizetDst = strnlen(a_szDst, a_sizetDst);
  // Looks at no more than count characters, so the source needs no terminator if it holds at least
  // that many.
  size_t sizetSrc = strnlen(a_szSrc, a_sizetCount < a_sizetDst ? a_sizetCount : a_sizetDst);
  // The first test catches a destination with no terminator inside its size. Otherwise the room is
  // size minus used: with size 8 and "abcde" in place it is 3, so two more characters fit beside
  // the terminator and three are refused.
  if (sizetDst >= a_sizetDst ||
      (a_sizetCount >= a_sizetDst - sizetDst && sizetSrc >= a_sizetDst - sizetDst)) {
    OSLOG(OS_LOG_ASSERT, a_refusal.szRefused, a_szSrc);
    return;
  }
  memcpy(a_szDst + sizetDst, a_szSrc, sizetSrc);
  // Written by hand because the source may continue past count and then has no terminator at this
  // position.
  a_szDst[sizetDst + sizetSrc] = 0;
}

// The cast is required: isspace is undefined for negative values other than EOF, and bytes of 0x80
// and above are negative where char is signed. What counts as white space follows the C locale.
inline bool IsWhite(char a_c) { return isspace((unsigned char)a_c) != 0; }

}  // namespace

// ---- Copy and append ---------------------------------------------------------

void COsString::SStrCpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  CopyInto(s_refusalCpy, a_szDst, a_sizetDst, a_szSrc);
}
// Shares the pair of SStrCpy, so a refusal from here appears in the log under the SStrCpy name.
// The other SMbs copies and appends do likewise.
void COsString::SMbsCpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  CopyInto(s_refusalCpy, a_szDst, a_sizetDst, a_szSrc);
}
void COsString::SStrCat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  CatInto(s_refusalCat, a_szDst, a_sizetDst, a_szSrc);
}
void COsString::SMbsCat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  CatInto(s_refusalCat, a_szDst, a_sizetDst, a_szSrc);
}
void COsString::SStrNcpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount) {
  NcpyInto(s_refusalNcpy, a_szDst, a_sizetDst, a_szSrc, a_sizetCount);
}
void COsString::SMbsNcpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount) {
  NcpyInto(s_refusalNcpy, a_szDst, a_sizetDst, a_szSrc, a_sizetCount);
}
void COsString::SStrNcat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount) {
  NcatInto(s_refusalNcat, a_szDst, a_sizetDst, a_szSrc, a_sizetCount);
}
void COsString::SMbsNcat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount) {
  NcatInto(s_refusalNcat, a_szDst, a_sizetDst, a_szSrc, a_sizetCount);
}

void COsString::SWcsCpy(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc) {
  if (!a_wszDst || !a_sizetDst || !a_wszSrc) {
    OSLOG(OS_LOG_ASSERT, "SWcsCpy failed...%p %u %p", (void*)a_wszDst, (unsigned)a_sizetDst, (const void*)a_wszSrc);
    return;
  }
  // Counts wide characters, as the size does. Passing a byte count such as sizeof of the array
  // would overstate the room.
  size_t sizetSrc = wcsnlen(a_wszSrc, a_sizetDst);
  if (sizetSrc >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "SWcsCpy failed...<%S>", a_wszSrc);
    return;
  }
  // wmemmove multiplies by the width of wchar_t itself, so the length stays in characters,
  // terminator included.
  wmemmove(a_wszDst, a_wszSrc, sizetSrc + 1);
}

void COsString::SWcsCat(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc) {
  if (!a_wszDst || !a_sizetDst || !a_wszSrc) {
    OSLOG(OS_LOG_ASSERT, "SWcsCat failed...%p %u %p", (void*)a_wszDst, (unsigned)a_sizetDst, (const void*)a_wszSrc);
    return;
  }
  size_t sizetDst = wcsnlen(a_wszDst, a_sizetDst);
  size_t sizetSrc = wcsnlen(a_wszSrc, a_sizetDst);
  // The same rule as in CatInto: a destination without a terminator measures as the full size and
  // is refused by this sum.
  if (sizetDst + sizetSrc >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "SWcsCat failed...<%S>", a_wszSrc);
    return;
  }
  wmemmove(a_wszDst + sizetDst, a_wszSrc, sizetSrc + 1);
}

void COsString::SWcsNcpy(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc, size_t a_sizetCount) {
  if (!a_wszDst || !a_sizetDst || !a_wszSrc || !a_sizetCount) {
    OSLOG(OS_LOG_ASSERT, "SWcsNcpy failed...%p %u %p %u", (void*)a_wszDst, (unsigned)a_sizetDst,
          (const void*)a_wszSrc, (unsigned)a_sizetCount);
    return;
  }
  if (a_sizetCount >= a_sizetDst && wcsnlen(a_wszSrc, a_sizetDst) >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "SWcsNcpy failed...<%S>", a_wszSrc);
    return;
  }
  // Keeps the strncpy rule: a source of count or more characters leaves no terminator behind,
  // while a shorter one is padded with zeros.
  wcsncpy(a_wszDst, a_wszSrc, a_sizetCount < a_sizetDst ? a_sizetCount : a_sizetDst);
}

void COsString::SWcsNcat(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc, size_t a_sizetCount) {
  if (!a_wszDst || !a_sizetDst || !a_wszSrc || !a_sizetCount) {
    OSLOG(OS_LOG_ASSERT, "SWcsNcat failed...%p %u %p %u", (void*)a_wszDst, (unsigned)a_sizetDst,
          (const void*)a_wszSrc, (unsigned)a_sizetCount);
    return;
  }
  size_t sizetDst = wcsnlen(a_wszDst, a_sizetDst);
  size_t sizetSrc = wcsnlen(a_wszSrc, a_sizetCount < a_sizetDst ? a_sizetCount : a_sizetDst);
  if (sizetDst >= a_sizetDst ||
      (a_sizetCount >= a_sizetDst - sizetDst && sizetSrc >= a_sizetDst - sizetDst)) {
    OSLOG(OS_LOG_ASSERT, "SWcsNcat failed...<%S>", a_wszSrc);
    return;
  }
  // Copies just the characters accepted above. The terminator follows separately, since count may
  // end the copy in the middle of the source.
  wmemcpy(a_wszDst + sizetDst, a_wszSrc, sizetSrc);
  a_wszDst[sizetDst + sizetSrc] = 0;
}

// ---- Formatted writes ------------------------------------------------------------

int COsString::SStrPrintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...) {
  va_list valist;
  va_start(valist, a_szFormat);
  int iResult = FormatInto(s_refusalPrintf, a_szDst, a_sizetDst, a_szFormat, valist);
  va_end(valist);
  return iResult;
}

int COsString::SMbsPrintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...) {
  va_list valist;
  va_start(valist, a_szFormat);
  int iResult = FormatInto(s_refusalMbsPrintf, a_szDst, a_sizetDst, a_szFormat, valist);
  va_end(valist);
  return iResult;
}

// The caller keeps ownership of the argument list and must call va_end on it, because nothing here
// does.
int COsString::SStrVprintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, va_list a_valist) {
  return FormatInto(s_refusalVprintf, a_szDst, a_sizetDst, a_szFormat, a_valist);
}

int COsString::SWcsPrintf(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszFormat, ...) {
  if (!a_wszDst || !a_sizetDst || !a_wszFormat) {
    OSLOG(OS_LOG_ASSERT, "SWcsPrintf failed...%p %u %p", (void*)a_wszDst, (unsigned)a_sizetDst,
          (const void*)a_wszFormat);
    return -1;
  }
  va_list valist;
  va_start(valist, a_wszFormat);
  int iWritten = vswprintf(a_wszDst, a_sizetDst, a_wszFormat, valist);
  va_end(valist);
  // Unlike vsnprintf, vswprintf reports a result that does not fit as a negative value, so the
  // length that would have been needed is not known.
  if (iWritten < 0 || (size_t)iWritten >= a_sizetDst) {
    a_wszDst[a_sizetDst - 1] = 0;
    // The wide format is turned into narrow text for the log line and cut to 255 characters; the
    // caller's buffer plays no part in this.
    char szFormat[256];
    WideToLogText(a_wszFormat, szFormat, sizeof(szFormat));
    OSLOG(OS_LOG_ASSERT, "SWcsPrintf failed...<%s>", szFormat);
    return -1;
  }
  return iWritten;
}

int COsString::SStrCatf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...) {
  if (!a_szDst || !a_sizetDst || !a_szFormat) {
    OSLOG(OS_LOG_ASSERT, "SStrCatf failed...%p %u %p", (void*)a_szDst, (unsigned)a_sizetDst,
          (const void*)a_szFormat);
    return -1;
  }
  size_t sizetUsed = strnlen(a_szDst, a_sizetDst);
  // Without a terminator there is no known place to continue from, and the room computed below
  // would be 0.
  if (sizetUsed >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "SStrCatf failed...<%s>", a_szFormat);
    return -1;
  }
  size_t sizetRoom = a_sizetDst - sizetUsed;
  va_list valist;
  va_start(valist, a_szFormat);
  int iWritten = vsnprintf(a_szDst + sizetUsed, sizetRoom, a_szFormat, valist);
  va_end(valist);
  // Compared with the remaining room, not the full size. With size 16 and 6 characters in place
  // the room is 10: a 9-character addition returns 15, a 10-character one is cut and returns -1.
  if (iWritten < 0 || (size_t)iWritten >= sizetRoom) {
    a_szDst[a_sizetDst - 1] = 0;
    OSLOG(OS_LOG_ASSERT, "SStrCatf failed...<%s>", a_szFormat);
    return -1;
  }
  // The sum is the offset of the new terminator, so a caller can chain calls and use the last
  // result as the length.
  return (int)(sizetUsed + (size_t)iWritten);
}

// ---- Trimming, replacing, tokens -----------------------------------------------

void COsString::SStrTrim(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) {
    OSLOG(OS_LOG_ASSERT, "SStrTrim failed...%p %u %p", (void*)a_szDst, (unsigned)a_sizetDst, (const void*)a_szSrc);
    return;
  }
  // Only the bounds are moved at first; nothing is written until the length is known to fit. For "
  // ab c \n" the start lands on 'a' and the end just after 'c', giving 4 characters that need a
  // size of 5. Text of white space alone gives an empty result.
  const char* szStart = a_szSrc;
  while (*szStart && IsWhite(*szStart)) szStart++;
  const char* szEnd = szStart + strlen(szStart);
  while (szEnd > szStart && IsWhite(szEnd[-1])) szEnd--;
  size_t sizetLen = (size_t)(szEnd - szStart);
  if (sizetLen >= a_sizetDst) {
    OSLOG(OS_LOG_ASSERT, "SStrTrim failed...<%s>", a_szSrc);
    return;
  }
  // When trimming in place the kept part slides towards the front over itself, which calls for
  // memmove.
  memmove(a_szDst, szStart, sizetLen);
  a_szDst[sizetLen] = 0;
}

EOSSTS COsString::SStrReplace(char* a_szText, size_t a_sizetText, const char* a_szFind, const char* a_szReplacement,
                              bool a_blAll) {
  if (!a_szText || !a_sizetText || !a_szFind || !a_szReplacement) {
    // A null text is logged as an empty one, so that %s never receives a null pointer.
    OSLOG(OS_LOG_ERROR, "null argument...%p %d %p %p <%s> <%s> <%s>", (void*)a_szText, (int)a_sizetText,
          (const void*)a_szFind, (const void*)a_szReplacement, (a_szText && a_sizetText) ? a_szText : "",
          a_szFind ? a_szFind : "", a_szReplacement ? a_szReplacement : "");
    return OS_STS_FAIL;
  }
  // An empty find text occurs nowhere: nothing to replace.
  size_t sizetFind = strlen(a_szFind);
  // This also protects the loop below: strstr finds an empty text at every position, so the search
  // would not advance past its own matches.
  if (!sizetFind) return OS_STS_EMPTY;
  size_t sizetText = strnlen(a_szText, a_sizetText);
  if (sizetText >= a_sizetText) {
    // The text has no terminator within its size, so the precision in %.*s keeps the log from
    // reading beyond the buffer.
    OSLOG(OS_LOG_ERROR, "buffer overflow...<%.*s> %d <%s> <%s>", (int)a_sizetText, a_szText, (int)a_sizetText,
          a_szFind, a_szReplacement);
    return OS_STS_FAIL;
  }
  char* szAt = strstr(a_szText, a_szFind);
  if (!szAt) return OS_STS_EMPTY;
  size_t sizetRepl = strlen(a_szReplacement);
  while (szAt) {
    // For "a-b" with "-" found at offset 1 this is 3 - 1 - 1 + 1 = 2: the 'b' and the terminator.
    size_t sizetTail = sizetText - (size_t)(szAt - a_szText) - sizetFind + 1;  // with terminator
    if (sizetRepl > sizetFind) {
      // Checked before each growing replacement, as sizetText changes on every pass. Turning "-"
      // into "--" in "a-b-c" with size 7 passes once (5 + 1 + 1 = 7), then fails (6 + 1 + 1 = 8)
      // and leaves "a--b-c".
      if (sizetText + (sizetRepl - sizetFind) + 1 > a_sizetText) {
        OSLOG(OS_LOG_ERROR, "buffer overflow...<%s> %d <%s> <%s>", a_szText, (int)a_sizetText, a_szFind,
              a_szReplacement);
        return OS_STS_FAIL;
      }
    }
    // The tail has to move before the replacement is written, or a longer replacement would
    // overwrite its first characters.
    if (sizetRepl != sizetFind) memmove(szAt + sizetRepl, szAt + sizetFind, sizetTail);
    // No terminator is copied, because the one that closes the text travelled with the tail.
    memcpy(szAt, a_szReplacement, sizetRepl);
    sizetText = sizetText + sizetRepl - sizetFind;
    if (!a_blAll) break;
    // Resuming behind the inserted text is what ends the loop when the replacement contains the
    // find text, as in "a" to "aa".
    szAt = strstr(szAt + sizetRepl, a_szFind);
  }
  return OS_STS_SUCCESS;
}

char* COsString::SStrTok(char* a_szText, const char* a_szDelimiters, char** a_pszState) {
  if (!a_szDelimiters || !a_pszState) {
    OSLOG(OS_LOG_ASSERT, "SStrTok failed...%p %p", (const void*)a_szDelimiters, (void*)a_pszState);
    return nullptr;
  }
  // Continuing without a state to continue from has nothing to give.
  if (!a_szText && !*a_pszState) return nullptr;
  // strtok_r writes terminators into the text and keeps a pointer into it, so the text must be
  // writable and stay alive until the last token has been used.
  return strtok_r(a_szText, a_szDelimiters, a_pszState);
}

wchar_t* COsString::SWcsTok(wchar_t* a_wszText, const wchar_t* a_wszDelimiters, wchar_t** a_pwszState) {
  // Unlike SStrTok, these refusals leave no log line.
  if (!a_wszDelimiters || !a_pwszState || (!a_wszText && !*a_pwszState)) return nullptr;
  return wcstok(a_wszText, a_wszDelimiters, a_pwszState);
}

// ---- Search and tests -----------------------------------------------------------

char* COsString::StrIstr(char* a_szText, const char* a_szPattern) {
  if (!a_szText || !a_szPattern) {
    OSLOG(OS_LOG_ASSERT, "StrIstr failed...%p %p", (void*)a_szText, (const void*)a_szPattern);
    return nullptr;
  }
  // Differs from strstr, which finds an empty pattern in any text.
  if (!*a_szPattern) return *a_szText ? nullptr : a_szText;
  size_t sizetPattern = strlen(a_szPattern);
  // Near the end the comparison stops at the text's terminator, so a pattern longer than what
  // remains is not read past it.
  for (char* sz = a_szText; *sz; sz++)
    if (!strncasecmp(sz, a_szPattern, sizetPattern)) return sz;
  return nullptr;
}

char* COsString::StrNstr(char* a_szText, const char* a_szPattern, size_t a_sizetCount, bool a_blIgnoreCase) {
  if (!a_szText || !a_szPattern) {
    OSLOG(OS_LOG_ASSERT, "StrNstr failed...%p %p", (void*)a_szText, (const void*)a_szPattern);
    return nullptr;
  }
  // An empty pattern matches an empty text alone, and then only with a non-zero count.
  if (!*a_szPattern) return (!*a_szText && a_sizetCount) ? a_szText : nullptr;
  size_t sizetPattern = strlen(a_szPattern);
  // The whole pattern must end within the count: "cd" in "abcdef" is found with count 4 (2 + 2)
  // but not with count 3.
  for (size_t ii = 0; a_szText[ii] && ii + sizetPattern <= a_sizetCount; ii++) {
    int iCmp = a_blIgnoreCase ? strncasecmp(a_szText + ii, a_szPattern, sizetPattern)
                              : strncmp(a_szText + ii, a_szPattern, sizetPattern);
    if (!iCmp) return a_szText + ii;
  }
  return nullptr;
}

// Runs in constant memory: instead of recursing it remembers the latest '*' and retries from
// there. Null arguments count as no match.
int COsString::StrWildCmp(const char* a_szPattern, const char* a_szText) {
  if (!a_szPattern || !a_szText) return 1;
  const char* szPat = a_szPattern;
  const char* szTxt = a_szText;
  const char* szPatMark = nullptr;
  const char* szTxtMark = nullptr;
  // Up to the first '*' there is nothing to fall back to, so one mismatch decides. A pattern that
  // ends early fails here too, since its terminator differs from the remaining character.
  while (*szTxt && *szPat != '*') {
    if (*szPat != '?' && *szPat != *szTxt) return 1;
    szPat++;
    szTxt++;
  }
  while (*szTxt) {
    if (*szPat == '*') {
      // A '*' that closes the pattern accepts whatever text is left.
      if (!*++szPat) return 0;
      // The marks hold the pattern after the '*' and the next text position to try. A later '*'
      // replaces them, since retrying the latest one is sufficient. This loop is entered at a '*',
      // so both are set before any fallback.
      szPatMark = szPat;
      szTxtMark = szTxt + 1;
    } else if (*szPat == *szTxt || *szPat == '?') {
      szPat++;
      szTxt++;
    } else {
      // Lets the '*' take one more character and starts over behind it. For "a*bc" and "abxbc" the
      // attempt at the first 'b' fails on 'x', the one at 'x' fails too, and the one at the second
      // 'b' matches.
      szPat = szPatMark;
      szTxt = szTxtMark++;
    }
  }
  while (*szPat == '*') szPat++;
  // Zero when the pattern is used up; otherwise the first unmatched pattern character, which
  // serves as the non-zero result.
  return (unsigned char)*szPat;
}

bool COsString::StrStartsWith(const char* a_szText, const char* a_szPrefix, bool a_blIgnoreCase) {
  if (!a_szText || !a_szPrefix) {
    OSLOG(OS_LOG_ASSERT, "StrStartsWith failed...%p %p", (const void*)a_szText, (const void*)a_szPrefix);
    return false;
  }
  size_t sizetPrefix = strlen(a_szPrefix);
  // An empty prefix passes this test and then compares zero characters, so it matches any text.
  if (sizetPrefix > strlen(a_szText)) return false;
  return !(a_blIgnoreCase ? strncasecmp(a_szText, a_szPrefix, sizetPrefix)
                          : strncmp(a_szText, a_szPrefix, sizetPrefix));
}

bool COsString::StrEndsWith(const char* a_szText, const char* a_szSuffix, bool a_blIgnoreCase) {
  if (!a_szText || !a_szSuffix) {
    OSLOG(OS_LOG_ASSERT, "StrEndsWith failed...%p %p", (const void*)a_szText, (const void*)a_szSuffix);
    return false;
  }
  size_t sizetSuffix = strlen(a_szSuffix);
  size_t sizetText = strlen(a_szText);
  if (sizetSuffix > sizetText) return false;
  // The length test above keeps this pointer inside the text. For "report.txt" and ".txt" it is
  // offset 10 - 4 = 6.
  const char* szTail = a_szText + sizetText - sizetSuffix;
  return !(a_blIgnoreCase ? strcasecmp(szTail, a_szSuffix) : strcmp(szTail, a_szSuffix));
}

char* COsString::StrFirstNonWhitespace(char* a_szSrc) {
  if (!a_szSrc) {
    OSLOG(OS_LOG_ASSERT, "a_szSrc is null...");
    return nullptr;
  }
  while (*a_szSrc && IsWhite(*a_szSrc)) a_szSrc++;
  return a_szSrc;
}

char* COsString::StrFirstWhitespace(char* a_szSrc) {
  if (!a_szSrc) {
    OSLOG(OS_LOG_ASSERT, "a_szSrc is null...");
    return nullptr;
  }
  while (*a_szSrc && !IsWhite(*a_szSrc)) a_szSrc++;
  return a_szSrc;
}

// ---- Measuring and reading ----------------------------------------------------------

long COsString::SStrLen(const char* a_szText, size_t a_sizetMax) {
  if (!a_szText) return -1;
  // The search is limited to a_sizetMax bytes, so the text may lack a terminator as long as that
  // many bytes are readable.
  const void* pvEnd = memchr(a_szText, 0, a_sizetMax);
  if (pvEnd) return (long)((const char*)pvEnd - a_szText);
  // Quote at most the characters we were allowed to read.
  char szHead[17];
  size_t sizetHead = a_sizetMax < 16 ? a_sizetMax : 16;
  memcpy(szHead, a_szText, sizetHead);
  szHead[sizetHead] = 0;
  OSLOG(OS_LOG_ASSERT, "SStrLen failed...<%16.16s>", szHead);
  return -1;
}

size_t COsString::SUtf8Len(const char* a_szText) {
  if (!a_szText || !*a_szText) return 0;
  // With a null destination mbstowcs just counts, without storing anything. In a UTF-8 locale a
  // two-byte character counts as one, so the result is no measure of the bytes needed.
  size_t sizetChars = mbstowcs(nullptr, a_szText, 0);
  if (sizetChars == (size_t)-1) {
    OSLOG(OS_LOG_ASSERT, "MultiByteToWideChar failed <%s>", a_szText);
    return 0;
  }
  return sizetChars;
}

char* COsString::SStrGet(char* a_szBuffer, size_t a_sizetBuffer) {
  if (!a_szBuffer || !a_sizetBuffer) {
    OSLOG(OS_LOG_ASSERT, "SStrGet failed...%p %u", (void*)a_szBuffer, (unsigned)a_sizetBuffer);
    return nullptr;
  }
  a_szBuffer[0] = 0;
  // A line longer than the buffer is returned in pieces, as the remaining characters stay in the
  // stream for the next call. With size 1 nothing is read and the result is an empty text.
  for (size_t ii = 0; ii + 1 < a_sizetBuffer; ii++) {
    int iChar = fgetc(stdin);
    // Characters read before the end of input remain in the buffer, terminated, although the
    // result is null.
    if (iChar == EOF) return nullptr;
    if (iChar == '\n' || iChar == '\r') break;
    a_szBuffer[ii] = (char)iChar;
    a_szBuffer[ii + 1] = 0;
  }
  return a_szBuffer;
}

bool COsString::SStrIsPendingStdin(const char* a_szChars, bool) {
  // A character already read into the stream's buffer (an earlier peek) is
  // pending without the descriptor showing anything.
  bool blBuffered = stdin->_IO_read_ptr < stdin->_IO_read_end;
  // Stands as the answer when data is already buffered, so that select is skipped; it could block
  // on an idle descriptor while a character waits in the stream.
  int iReady = 1;
  if (!blBuffered) {
    fd_set fdset;
    FD_ZERO(&fdset);
    FD_SET(STDIN_FILENO, &fdset);
    // The null timeout makes this wait until input is readable or a signal arrives.
    iReady = select(STDIN_FILENO + 1, &fdset, nullptr, nullptr, nullptr);
  }
  // Input that is ready is pending just as input found after a signal.
  bool blPending = (iReady > 0) || (iReady < 0 && errno == EINTR);
  if (!blPending) return false;
  if (!a_szChars || !*a_szChars) return true;
  int iChar = fgetc(stdin);
  // The descriptor also becomes readable at end of input, which shows only on reading.
  if (iChar == EOF) return false;
  // Puts the character back, so the check does not take it from the next reader.
  ungetc(iChar, stdin);
  return strchr(a_szChars, iChar) != nullptr;
}

// ---- Allocation ----------------------------------------------------------------------

char* COsString::StrDuplicate(const char* a_szText, const char* a_szFile, int a_iLine, int a_iExtra, int a_iCount) {
  if (!a_szText) return nullptr;
  // For "abc" with count 5 and 2 extra bytes, 8 bytes are requested, 3 are copied and the
  // terminator goes to index 5. Zero or negative counts use the text's length, and a negative
  // extra counts as none.
  size_t sizetLen = a_iCount > 0 ? (size_t)a_iCount : strlen(a_szText);
  size_t sizetExtra = a_iExtra > 0 ? (size_t)a_iExtra : 0;
  char* szCopy = nullptr;
  // Without g_posmem the pointer stays null and takes the same failure path as a failed
  // allocation.
  if (g_posmem)
    szCopy = (char*)g_posmem->Alloc(sizetLen + sizetExtra + 1, a_szFile, a_iLine, OS_LOG_MEM, true, nullptr);
  if (!szCopy) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return nullptr;
  }
  // Never read past the text's own terminator; the block is zero-filled.
  memcpy(szCopy, a_szText, strnlen(a_szText, sizetLen));
  szCopy[sizetLen] = 0;
  return szCopy;
}
