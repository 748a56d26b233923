// os_cosstring_convert.cpp: numbers, hexadecimal, pointers, GUIDs, versions
// and the SHA-256 digest to and from text.
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_decimal.h"

// This class's lines carry the class's source name, whichever of its files
// writes them.
#define OSLOGSTRING(flag, ...) OSLOGAT("os_cosstring", __LINE__, flag, __VA_ARGS__)

// ---- Hexadecimal ----------------------------------------------------------------------

#define OSHEX_ROW_NONE 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255
// Turns numbers, pointers, GUIDs and version texts into characters and back, and hashes bytes into
// a hex digest, writing into buffers the caller supplies. The hex readers and the GUID parser
// share this table, in which 255 marks a byte that is no hex digit. Number writing funnels through
// NumberInto, while versions pass through four integer fields on the way from one text form to the
// other. The digest runs Init, Update and Final over a context on the stack, so no changeable
// state is kept between calls.
const unsigned char COsString::s_szHex[256] = {
    OSHEX_ROW_NONE,                                                                      // 0x00
    OSHEX_ROW_NONE,                                                                      // 0x10
    OSHEX_ROW_NONE,                                                                      // 0x20
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 255, 255, 255, 255, 255,                          // 0x30
    255, 10, 11, 12, 13, 14, 15, 255, 255, 255, 255, 255, 255, 255, 255, 255,            // 0x40
    OSHEX_ROW_NONE,                                                                      // 0x50
    255, 10, 11, 12, 13, 14, 15, 255, 255, 255, 255, 255, 255, 255, 255, 255,            // 0x60
    OSHEX_ROW_NONE,                                                                      // 0x70
    OSHEX_ROW_NONE, OSHEX_ROW_NONE, OSHEX_ROW_NONE, OSHEX_ROW_NONE,                      // 0x80-0xBF
    OSHEX_ROW_NONE, OSHEX_ROW_NONE, OSHEX_ROW_NONE, OSHEX_ROW_NONE,                      // 0xC0-0xFF
};
#undef OSHEX_ROW_NONE

namespace {

// Reads hex digits after an optional 0x prefix; a negative a_iDigits reads
// without limit. Older digits are shifted out of the result's width.
uint64_t ReadHex(const char* a_szText, int a_iDigits) {
  // A null text reads as 0, which the caller cannot tell from "0" or from a text with no digits.
  if (!a_szText) return 0;
  const unsigned char* puch = (const unsigned char*)a_szText;
  // The prefix does not count against a_iDigits: "0x1234" with a limit of 2 gives 0x12.
  if (puch[0] == '0' && (puch[1] == 'x' || puch[1] == 'X')) puch += 2;
  uint64_t u64Value = 0;
  // The terminator's table entry is 255 too, so the loop never runs past the end of a text shorter
  // than the limit. "1Fg" gives 1, then 0x1F, and stops at the g.
  for (int ii = 0; (a_iDigits < 0 || ii < a_iDigits) && COsString::s_szHex[*puch] != 255; ii++, puch++)
    u64Value = (u64Value << 4) | COsString::s_szHex[*puch];
  return u64Value;
}

}  // namespace

// The cast keeps the low 32 bits, so "123456789" gives 0x23456789 and reports no overflow.
uint32_t COsString::StrToFastHex(const char* a_szText) { return (uint32_t)ReadHex(a_szText, -1); }
uint64_t COsString::StrToFastHex64(const char* a_szText) { return ReadHex(a_szText, -1); }
uintptr_t COsString::StrToFastHexIntPtr(const char* a_szText) { return (uintptr_t)ReadHex(a_szText, -1); }
// A negative a_iDigits reads every digit; beyond eight digits only the last eight count.
uint32_t COsString::StrToHex(const char* a_szText, int a_iDigits) { return (uint32_t)ReadHex(a_szText, a_iDigits); }
uintptr_t COsString::StrToHexIntPtr(const char* a_szText, int a_iDigits) {
  return (uintptr_t)ReadHex(a_szText, a_iDigits);
}

// ---- Number writers ----------------------------------------------------------------------

namespace {

// The decimal text of a_i64Value into a buffer that holds it whole ("%lld"
// without a format string: reports write many numbers).
void DecimalInto(int64_t a_i64Value, char* a_szBuffer) {
  char ach[24];
  // The digits are laid down so that they end where ach ends, and p is the first character. The
  // length is therefore the distance from p to the end: 3 for "-42".
  const char* p = OsDecimalBefore(ach + sizeof ach, OsDecimalMagnitude(a_i64Value), a_i64Value < 0);
  const size_t sizet = (size_t)(ach + sizeof ach - p);
  memcpy(a_szBuffer, p, sizet);
  a_szBuffer[sizet] = 0;
}

// Room for the longest decimal text and its terminator.
constexpr size_t kDecimalRoom = 21;

// Common body of the number writers. a_szBadArgs is a log format that must take a pointer and an
// unsigned, in that order, and a_bl64 selects the width the value is read at. Null comes back only
// for a missing or zero-sized buffer.
char* NumberInto(const char* a_szBadArgs, int64_t a_i64Value, bool a_bl64, char* a_szBuffer, size_t a_sizetBuffer,
                 int a_iBase) {
  if (!a_szBuffer || !a_sizetBuffer) {
    OSLOGSTRING(OS_LOG_ASSERT, a_szBadArgs, (void*)a_szBuffer, (unsigned)a_sizetBuffer);
    return nullptr;
  }
  // The longest text, "-9223372036854775808", has 20 characters, so 21 bytes hold any value and
  // DecimalInto needs no bounds check. Smaller buffers must take the snprintf path below.
  if (a_iBase == 10 && a_sizetBuffer >= kDecimalRoom) {
    DecimalInto(a_bl64 ? a_i64Value : (int64_t)(int)a_i64Value, a_szBuffer);
  } else if (a_iBase == 10) {
    // snprintf cuts to the buffer and terminates: 12345 in 4 bytes leaves "123", with no sign of
    // the cut in the result.
    if (a_bl64)
      snprintf(a_szBuffer, a_sizetBuffer, "%lld", (long long)a_i64Value);
    else
      snprintf(a_szBuffer, a_sizetBuffer, "%d", (int)a_i64Value);
  } else if (a_iBase == 16) {
    // The width matters for negative values: -1 becomes "ffffffff" as an int but sixteen f's as 64
    // bits. Without the narrowing cast the sign extension would show.
    if (a_bl64)
      snprintf(a_szBuffer, a_sizetBuffer, "%llx", (unsigned long long)a_i64Value);
    else
      snprintf(a_szBuffer, a_sizetBuffer, "%x", (unsigned)(int)a_i64Value);
  } else {
    // The buffer's old text is quoted only as far as its size allows.
    OSLOGSTRING(OS_LOG_ASSERT, "SStrFromNum failed (must be 10 or 16)...<%.*s>",
          (int)strnlen(a_szBuffer, a_sizetBuffer), a_szBuffer);
    // An unsupported base still returns the buffer, so a caller that tests only for null will take
    // "@@@" as the number.
    snprintf(a_szBuffer, a_sizetBuffer, "@@@");
  }
  return a_szBuffer;
}

}  // namespace

char* COsString::SStrFromNum(int a_iValue, char* a_szBuffer, size_t a_sizetBuffer, int a_iBase) {
  return NumberInto("SStrFromNum failed...%p %u", a_iValue, false, a_szBuffer, a_sizetBuffer, a_iBase);
}
char* COsString::SMbsFromNum(int a_iValue, char* a_szBuffer, size_t a_sizetBuffer, int a_iBase) {
  return NumberInto("SStrFromNum failed...%p %u", a_iValue, false, a_szBuffer, a_sizetBuffer, a_iBase);
}
char* COsString::SStrFromNum64(int64_t a_i64Value, char* a_szBuffer, size_t a_sizetBuffer, int a_iBase) {
  return NumberInto("SStrFromNum64 failed...%p %u", a_i64Value, true, a_szBuffer, a_sizetBuffer, a_iBase);
}

// Returns the number of characters written, which is 16, or 0 on failure.
int COsString::PtrToStr(char* a_szBuffer, int a_iSize, const void* a_pvValue) {
  if (!a_szBuffer || a_iSize <= 0) {
    OSLOGSTRING(OS_LOG_ASSERT, "PtrToStr failed...%p %u", (void*)a_szBuffer, (unsigned)a_iSize);
    return 0;
  }
  // Sixteen digits and the terminator need 17 bytes. A smaller buffer is emptied, since a cut
  // pointer would read as a different address.
  if (a_iSize <= 16) {
    OSLOGSTRING(OS_LOG_ASSERT, "a_lValueSizeInBytes too small...");
    a_szBuffer[0] = 0;
    return 0;
  }
  // Zero-padded to a fixed width: 0x1f becomes "000000000000001f".
  snprintf(a_szBuffer, (size_t)a_iSize, "%016llx", (unsigned long long)(uintptr_t)a_pvValue);
  return 16;
}

// True for an empty text as well, so callers that need at least one digit must check the length
// themselves. Signs and spaces fail.
bool COsString::IsNum(const char* a_szText) {
  if (!a_szText) return false;
  for (; *a_szText; a_szText++)
    if (*a_szText < '0' || *a_szText > '9') return false;
  return true;
}

// Reads leading space, one optional sign and then digits, and ignores whatever follows: "12ab"
// gives 12. A null text or one without digits counts as 0, which must still lie in the range.
bool COsString::StrToNumInRange(const char* a_szText, long long a_llMin, long long a_llMax, long long* a_pllValue) {
  long long ll = 0;
  bool blInRange = true;
  if (a_szText) {
    const char* p = a_szText;
    while (isspace((unsigned char)*p)) p++;
    const bool blNegative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    // Counted as a negative magnitude, which holds LLONG_MIN too.
    for (; *p >= '0' && *p <= '9'; p++) {
      const int iDigit = *p - '0';
      // Tests before multiplying, because signed overflow is undefined. Division rounds toward
      // zero, which gives the exact limit: with ll at -922337203685477580 a next digit 8 is
      // accepted and reaches LLONG_MIN, while 9 is refused.
      if (ll < (LLONG_MIN + iDigit) / 10) {
        blInRange = false;
        break;
      }
      ll = ll * 10 - iDigit;
    }
    if (blInRange && !blNegative) {
      // LLONG_MIN has no positive counterpart, so "9223372036854775808" without a minus is out of
      // range; negating it would overflow.
      if (ll == LLONG_MIN)
        blInRange = false;
      else
        ll = -ll;
    }
  }
  if (blInRange && (ll < a_llMin || ll > a_llMax)) blInRange = false;
  // A refused number stores 0, so only the return value tells it from a real zero.
  if (a_pllValue) *a_pllValue = blInRange ? ll : 0;
  return blInRange;
}

// ---- GUIDs --------------------------------------------------------------------------------------

bool COsString::StrFromGuid(char* a_szBuffer, size_t a_sizetBuffer, const GUID* a_pguid, bool a_blBraces) {
  if (!a_szBuffer || !a_sizetBuffer || !a_pguid) {
    OSLOGSTRING(OS_LOG_ASSERT, "null argument...");
    return false;
  }
  const unsigned char* puch = a_pguid->Data4;
  // The text takes 36 characters, or 38 with braces, plus the terminator. Data1 is masked to 32
  // bits so that it prints as exactly eight digits even where its type is wider.
  return SStrPrintf(a_szBuffer, a_sizetBuffer, "%s%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x%s",
                    a_blBraces ? "{" : "", (unsigned)(a_pguid->Data1 & 0xFFFFFFFFu), a_pguid->Data2, a_pguid->Data3,
                    puch[0], puch[1], puch[2], puch[3], puch[4], puch[5], puch[6], puch[7],
                    a_blBraces ? "}" : "") > 0;
}

bool COsString::StrToGuid(GUID* a_pguid, const char* a_szText, bool a_blBraces) {
  if (!a_pguid || !a_szText) {
    OSLOGSTRING(OS_LOG_ASSERT, "null argument...");
    return false;
  }
  // Cleared before the text is checked, so a refused text leaves an all-zero GUID and not the
  // caller's old one.
  memset(a_pguid, 0, sizeof(*a_pguid));
  // Looking at 40 characters is enough to tell the accepted lengths 36 and 38 from anything
  // longer, without walking a long text.
  size_t sizetText = strnlen(a_szText, 40);
  const int iShift = a_blBraces ? 1 : 0;
  if (a_blBraces) {
    if (sizetText != 38 || a_szText[0] != '{' || a_szText[37] != '}' || a_szText[9] != '-' || a_szText[14] != '-' ||
        a_szText[19] != '-' || a_szText[24] != '-') {
      OSLOGSTRING(OS_LOG_DEBUG, "invalid guid, not 38 characters...<%s>", a_szText);
      return false;
    }
  } else if (sizetText != 36 || a_szText[8] != '-' || a_szText[13] != '-' || a_szText[18] != '-' ||
             a_szText[23] != '-') {
    OSLOGSTRING(OS_LOG_DEBUG, "invalid guid, not 36 characters...<%s>", a_szText);
    return false;
  }
  // iInner is the position without the brace. With braces, ii 9 is iInner 8, the first hyphen,
  // already checked above.
  for (int ii = iShift; ii < 36 + iShift; ii++) {
    int iInner = ii - iShift;
    if (iInner == 8 || iInner == 13 || iInner == 18 || iInner == 23) continue;
    // This check has to come before the fields are read: ReadHex stops quietly at a bad character
    // and would take "12G4" as 0x12.
    if (s_szHex[(unsigned char)a_szText[ii]] == 255) {
      OSLOGSTRING(OS_LOG_DEBUG, "invalid guid at %d...<%s>", ii, a_szText);
      return false;
    }
  }
  const char* sz = a_szText + iShift;
  // Offsets count from the first digit: the groups start at 0, 9, 14, 19 and 24. Since every
  // character was found to be a hex digit, ReadHex cannot meet an "0x" prefix to skip.
  a_pguid->Data1 = (unsigned long)ReadHex(sz, 8);
  a_pguid->Data2 = (unsigned short)ReadHex(sz + 9, 4);
  a_pguid->Data3 = (unsigned short)ReadHex(sz + 14, 4);
  a_pguid->Data4[0] = (unsigned char)ReadHex(sz + 19, 2);
  a_pguid->Data4[1] = (unsigned char)ReadHex(sz + 21, 2);
  for (int ii = 0; ii < 6; ii++) a_pguid->Data4[2 + ii] = (unsigned char)ReadHex(sz + 24 + 2 * ii, 2);
  return true;
}

namespace {

// Bytes from the kernel's random source (no child, no file); false when it
// fails.
bool GuidRandomBytes(unsigned char* a_puch, size_t a_sizet) {
  size_t sizetDone = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues from what has arrived.
  while (sizetDone < a_sizet) {
    const ssize_t ssizet = getrandom(a_puch + sizetDone, a_sizet - sizetDone, 0);
    if (ssizet < 0) {
      // A signal interrupted the call before any byte came; that is no failure, so it is tried
      // again.
      if (errno == EINTR) continue;
      OSLOGSTRING(OS_LOG_ERROR, "getrandom failed...<%d>", errno);
      return false;
    }
    sizetDone += (size_t)ssizet;
  }
  return true;
}

}  // namespace

bool COsString::StrCreateGuid(char* a_szBuffer, size_t a_sizetBuffer, GUID* a_pguid, bool a_blBraces) {
  // A random UUID (RFC 4122 version 4): 122 random bits, the version in the
  // high nibble of the seventh byte, the variant in the two high bits of the
  // ninth.
  unsigned char auch[16];
  // On failure neither output has been touched.
  if (!GuidRandomBytes(auch, sizeof(auch))) return false;
  // This byte becomes the high half of Data3, so the third group of the text starts with 4: 0xAB
  // turns into 0x4B. The next line makes the fourth group start with 8, 9, a or b.
  auch[6] = (unsigned char)((auch[6] & 0x0F) | 0x40);
  auch[8] = (unsigned char)((auch[8] & 0x3F) | 0x80);
  // Zeroed whole: the structure's padding goes wherever the GUID is copied.
  GUID guid;
  memset(&guid, 0, sizeof(guid));
  // The bytes are joined high byte first, so the printed GUID shows them in array order.
  guid.Data1 = (unsigned long)auch[0] << 24 | (unsigned long)auch[1] << 16 | (unsigned long)auch[2] << 8 | auch[3];
  guid.Data2 = (unsigned short)(auch[4] << 8 | auch[5]);
  guid.Data3 = (unsigned short)(auch[6] << 8 | auch[7]);
  memcpy(guid.Data4, auch + 8, sizeof(guid.Data4));
  if (a_pguid) *a_pguid = guid;
  // Both outputs are optional. The result stays true when the text does not fit, so a caller that
  // wants the text must offer 37 bytes, or 39 with braces.
  if (a_szBuffer && a_sizetBuffer) {
    char szText[40];
    StrFromGuid(szText, sizeof(szText), &guid, a_blBraces);
    SStrCpy(a_szBuffer, a_sizetBuffer, szText);  // too small: refused and logged, buffer unchanged
  }
  return true;
}

// ---- Versions -----------------------------------------------------------------------------------

EOSSTS COsString::StrConvertVersionToFields(const char* a_szVersion, int* a_piMajor, int* a_piMinor, int* a_piBuild,
                                            int* a_piRevision) {
  if (!a_piMajor || !a_piMinor || !a_piBuild || !a_piRevision) {
    OSLOGSTRING(OS_LOG_ERROR, "invalid argument");
    return OS_STS_FAIL;
  }
  *a_piMajor = *a_piMinor = *a_piBuild = *a_piRevision = 0;
  if (!a_szVersion) {
    OSLOGSTRING(OS_LOG_ERROR, "invalid argument");
    return OS_STS_FAIL;
  }
  int* apiField[4] = {a_piMajor, a_piMinor, a_piBuild, a_piRevision};
  size_t sizetLen = strlen(a_szVersion);
  // The compact form has two digits per field: "01020304" gives 1, 2, 3, 4. Digits of any other
  // length fall through and become the major number alone.
  if (sizetLen == 8 && IsNum(a_szVersion)) {
    for (int ii = 0; ii < 4; ii++)
      *apiField[ii] = (a_szVersion[2 * ii] - '0') * 10 + (a_szVersion[2 * ii + 1] - '0');
    return OS_STS_SUCCESS;
  }
  // An empty version is accepted and leaves all four fields 0.
  if (!sizetLen) return OS_STS_SUCCESS;
  int iDots = 0;
  for (const char* sz = a_szVersion; *sz; sz++) {
    if (*sz == '.') {
      iDots++;
    } else if (*sz < '0' || *sz > '9') {
      OSLOGSTRING(OS_LOG_DEBUG, "Non-numeric version...<%s>", a_szVersion);
      return OS_STS_BADARG;
    }
  }
  if (iDots > 3) {
    OSLOGSTRING(OS_LOG_DEBUG, "More than 4 version fields...<%s>", a_szVersion);
    return OS_STS_BADARG;
  }
  // Each field is the number at the start or after the next '.'; huge
  // numbers are held at the int range.
  const char* sz = a_szVersion;
  for (int ii = 0; ii < 4 && sz; ii++) {
    // strtol stops at the next dot, and an empty field reads as 0: "1..3" gives 1, 0, 3, 0. Only
    // digits and dots get here, so the value is never negative.
    long lValue = strtol(sz, nullptr, 10);
    *apiField[ii] = lValue > INT_MAX ? INT_MAX : (int)lValue;
    sz = strchr(sz, '.');
    if (sz) sz++;
  }
  return OS_STS_SUCCESS;
}

int COsString::StrConvertVersionFromFields(char* a_szBuffer, size_t a_sizetBuffer, bool a_blDotted, int a_iMajor,
                                           int a_iMinor, int a_iBuild, int a_iRevision) {
  // Two digits are a minimum, not a limit: a field of 100 or more makes the text longer than eight
  // characters, and StrConvertVersionToFields would no longer split it into fields.
  if (!a_blDotted)
    return SStrPrintf(a_szBuffer, a_sizetBuffer, "%02d%02d%02d%02d", a_iMajor, a_iMinor, a_iBuild, a_iRevision);
  if (a_iRevision)
    return SStrPrintf(a_szBuffer, a_sizetBuffer, "%d.%d.%d.%d", a_iMajor, a_iMinor, a_iBuild, a_iRevision);
  if (a_iBuild) return SStrPrintf(a_szBuffer, a_sizetBuffer, "%d.%d.%d", a_iMajor, a_iMinor, a_iBuild);
  return SStrPrintf(a_szBuffer, a_sizetBuffer, "%d.%d", a_iMajor, a_iMinor);
}

void COsString::StrConvertVersion(char* a_szBuffer, size_t a_sizetBuffer, bool a_blDotted, const char* a_szVersion) {
  int aiField[4] = {0, 0, 0, 0};
  if (StrConvertVersionToFields(a_szVersion, &aiField[0], &aiField[1], &aiField[2], &aiField[3]) != OS_STS_SUCCESS) {
    // A dotted request passes a text it cannot parse through as it stands; the compact form has no
    // way to carry it and becomes "00000000".
    if (a_blDotted) {
      SStrCpy(a_szBuffer, a_sizetBuffer, a_szVersion);
      return;
    }
    OSLOGSTRING(OS_LOG_ERROR, "version not supported, use v0...<%s>", a_szVersion ? a_szVersion : "");
    aiField[0] = aiField[1] = aiField[2] = aiField[3] = 0;
  }
  // A good version is rewritten even when its form already matches, so "1.02.0" comes out dotted
  // as "1.2".
  StrConvertVersionFromFields(a_szBuffer, a_sizetBuffer, a_blDotted, aiField[0], aiField[1], aiField[2], aiField[3]);
}

// ---- SHA-256 (FIPS 180-4) ------------------------------------------------------------------------

namespace {

// Entry ii is added in round ii, so both the values and their order are fixed.
const uint32_t s_au32Sha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Running state of one digest: Sha256Init first, Sha256Update as often as needed, Sha256Final
// once. Final overwrites the block and the state, so another digest needs a new Init.
struct Sha256 {
  uint32_t au32State[8];
  uint8_t au8Block[64];
  // Bytes waiting in au8Block, 0 to 63 between calls.
  uint32_t u32Used;
  // Counts the bits of whole blocks only; Sha256Final adds the waiting bytes.
  uint64_t u64Bits;
};

// a_iBits must be 1 to 31, since a shift by 32 is undefined; the callers here use 2 to 25.
inline uint32_t Ror(uint32_t a_u32, int a_iBits) { return (a_u32 >> a_iBits) | (a_u32 << (32 - a_iBits)); }

void Sha256Transform(Sha256* a_psha, const uint8_t* a_pu8Block) {
  uint32_t au32W[64];
  // Words are assembled high byte first by shifting, which makes the result independent of the
  // machine's byte order: 61 62 63 80 becomes 0x61626380.
  for (int ii = 0; ii < 16; ii++)
    au32W[ii] = ((uint32_t)a_pu8Block[4 * ii] << 24) | ((uint32_t)a_pu8Block[4 * ii + 1] << 16) |
                ((uint32_t)a_pu8Block[4 * ii + 2] << 8) | (uint32_t)a_pu8Block[4 * ii + 3];
  // Each new word draws on those 2, 7, 15 and 16 places back, hence the start at 16. The sums wrap
  // at 32 bits, as the algorithm requires.
  for (int ii = 16; ii < 64; ii++) {
    uint32_t u32S0 = Ror(au32W[ii - 15], 7) ^ Ror(au32W[ii - 15], 18) ^ (au32W[ii - 15] >> 3);
    uint32_t u32S1 = Ror(au32W[ii - 2], 17) ^ Ror(au32W[ii - 2], 19) ^ (au32W[ii - 2] >> 10);
    au32W[ii] = au32W[ii - 16] + u32S0 + au32W[ii - 7] + u32S1;
  }
  uint32_t a = a_psha->au32State[0], b = a_psha->au32State[1], c = a_psha->au32State[2], d = a_psha->au32State[3];
  uint32_t e = a_psha->au32State[4], f = a_psha->au32State[5], g = a_psha->au32State[6], h = a_psha->au32State[7];
  for (int ii = 0; ii < 64; ii++) {
    uint32_t u32T1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + ((e & f) ^ (~e & g)) + s_au32Sha256K[ii] + au32W[ii];
    uint32_t u32T2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Both sums are taken from the old letters before they move. The shift runs from h down to a,
    // so each letter receives its neighbour's old value; the other direction would copy a into all
    // of them.
    h = g;
    g = f;
    f = e;
    e = d + u32T1;
    d = c;
    c = b;
    b = a;
    a = u32T1 + u32T2;
  }
  // The result is added to the previous state, not stored over it, which makes each block depend
  // on all blocks before it.
  a_psha->au32State[0] += a;
  a_psha->au32State[1] += b;
  a_psha->au32State[2] += c;
  a_psha->au32State[3] += d;
  a_psha->au32State[4] += e;
  a_psha->au32State[5] += f;
  a_psha->au32State[6] += g;
  a_psha->au32State[7] += h;
}

void Sha256Init(Sha256* a_psha) {
  static const uint32_t s_au32Init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  memcpy(a_psha->au32State, s_au32Init, sizeof(s_au32Init));
  a_psha->u32Used = 0;
  a_psha->u64Bits = 0;
}

// Works through a block as soon as it is full, so fewer than 64 bytes wait on return: 100 bytes on
// a new context leave 36 waiting and u64Bits at 512. With length 0 the data pointer is not read.
void Sha256Update(Sha256* a_psha, const uint8_t* a_pu8Data, uint64_t a_u64Length) {
  for (uint64_t ii = 0; ii < a_u64Length; ii++) {
    a_psha->au8Block[a_psha->u32Used++] = a_pu8Data[ii];
    if (a_psha->u32Used == 64) {
      Sha256Transform(a_psha, a_psha->au8Block);
      a_psha->u64Bits += 512;
      a_psha->u32Used = 0;
    }
  }
}

void Sha256Final(Sha256* a_psha, uint8_t a_au8Digest[32]) {
  // Taken before padding, because the length covers the message only.
  uint64_t u64Bits = a_psha->u64Bits + (uint64_t)a_psha->u32Used * 8;
  uint32_t u32At = a_psha->u32Used;
  a_psha->au8Block[u32At++] = 0x80;
  // The length needs the last eight bytes of a block. A 55-byte message fills 56 with its 0x80 and
  // fits in one block; with 56 bytes it reaches 57, so this block is zero-filled and a second one
  // carries the length.
  if (u32At > 56) {
    while (u32At < 64) a_psha->au8Block[u32At++] = 0;
    Sha256Transform(a_psha, a_psha->au8Block);
    u32At = 0;
  }
  while (u32At < 56) a_psha->au8Block[u32At++] = 0;
  // The length goes in high byte first and fills the block to exactly 64.
  for (int ii = 7; ii >= 0; ii--) a_psha->au8Block[u32At++] = (uint8_t)(u64Bits >> (8 * ii));
  Sha256Transform(a_psha, a_psha->au8Block);
  for (int ii = 0; ii < 8; ii++)
    for (int jj = 0; jj < 4; jj++) a_au8Digest[4 * ii + jj] = (uint8_t)(a_psha->au32State[ii] >> (24 - 8 * jj));
}

}  // namespace

EOSSTS COsString::EncryptSHA256(char* a_szBuffer, size_t a_sizetBuffer, const void* a_pvData, uint64_t a_u64Length) {
  // The digest text is 64 digits and a terminator, so 65 bytes are the least. Null data is allowed
  // with length 0, which gives the digest of an empty message.
  if (!a_szBuffer || a_sizetBuffer <= 64 || (!a_pvData && a_u64Length)) {
    OSLOGSTRING(OS_LOG_ASSERT, "Bad argument...");
    return OS_STS_NOMEMORY;
  }
  Sha256 sha;
  Sha256Init(&sha);
  Sha256Update(&sha, (const uint8_t*)a_pvData, a_u64Length);
  uint8_t au8Digest[32];
  Sha256Final(&sha, au8Digest);
  static const char s_szDigits[] = "0123456789ABCDEF";
  // High half first, in uppercase, unlike the lowercase GUID and number writers; comparisons with
  // other hex text must allow for that.
  for (int ii = 0; ii < 32; ii++) {
    a_szBuffer[2 * ii] = s_szDigits[au8Digest[ii] >> 4];
    a_szBuffer[2 * ii + 1] = s_szDigits[au8Digest[ii] & 0x0F];
  }
  a_szBuffer[64] = 0;
  return OS_STS_SUCCESS;
}

// ---- Not available on this platform ---------------------------------------------------------------

EOSSTS COsString::Encrypt(unsigned char**, unsigned long*, const char*, const char*, int) {
  // The output parameters are left untouched, so a caller must not read them after this result.
  OSLOGSTRING(OS_LOG_ASSERT, "Not implemented...");
  return OS_STS_FAIL;
}

EOSSTS COsString::Decrypt(char**, unsigned long*, const unsigned char*, unsigned long, const char*, int) {
  OSLOGSTRING(OS_LOG_ASSERT, "Not implemented...");
  return OS_STS_FAIL;
}

// Leaves the buffer as it is; the same holds for the reverse conversion below.
void COsString::StrConvertCToPascal(char*, size_t) {}
void COsString::StrConvertPascalToC(char*, size_t) {}

#undef OSLOGSTRING
