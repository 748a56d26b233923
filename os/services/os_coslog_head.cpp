// os_coslog_head.cpp: the head of a log line (sequence, time, source, line,
// errno, thread, state and level), written field by field as the format
// "%05ld %02d%02d%02d%03d[%03d] %-32.32s %5d %5d T%04llu S%d V%c " writes it:
// every written line has one, and a format string costs more than the rest
// of the line.
#include <algorithm>
#include <cstring>

#include "os_coslog_impl.h"
#include "os_decimal.h"

namespace {

// The longest head: 20 characters for each number, 32 for the source, the
// fixed characters in between and the 8 a padding store may write ahead.
constexpr size_t kHeadMost = 10 * 21 + 32 + 16 + 8;

// The number of decimal digits of a_u64.
int DigitCount(uint64_t a_u64) {
  int i = 1;
  for (; a_u64 >= 10; a_u64 /= 10) i++;
  return i;
}

// Appends a number of a_u64Magnitude (negative when a_blNegative) taking at
// least a_iWidth (at most 8) characters: blanks before it, or zeros after
// its sign (a_blZeros). Eight padding characters are stored at once and
// written over by what follows.
char* PutNumber(char* a_q, uint64_t a_u64Magnitude, bool a_blNegative, int a_iWidth, bool a_blZeros) {
  const int iDigits = DigitCount(a_u64Magnitude);
  const int iPad = std::max(0, a_iWidth - iDigits - (a_blNegative ? 1 : 0));
  if (a_blNegative && a_blZeros) *a_q++ = '-';
  memcpy(a_q, a_blZeros ? "00000000" : "        ", 8);
  a_q += iPad;
  if (a_blNegative && !a_blZeros) *a_q++ = '-';
  OsDecimalBefore(a_q + iDigits, a_u64Magnitude, false);
  return a_q + iDigits;
}

char* PutSigned(char* a_q, long long a_llValue, int a_iWidth, bool a_blZeros) {
  return PutNumber(a_q, OsDecimalMagnitude(a_llValue), a_llValue < 0, a_iWidth, a_blZeros);
}

// The source name cut to 32 characters and filled up to 32 with blanks.
char* PutSource(char* a_q, const char* a_szSource) {
  memcpy(a_q, "                                ", 32);
  for (int i = 0; i < 32 && a_szSource[i]; i++) a_q[i] = a_szSource[i];
  return a_q + 32;
}

}  // namespace

int COsLogImpl::FormatHead(OsLogSlot* a_poslogslot, char* a_szHead, size_t a_sizetHead, long a_lSequence,
                           bool a_blExtended) {
  const OsLogSlot& s = *a_poslogslot;
  const OsTimeRecord& t = s.ostimerecord;
  char szHead[kHeadMost];
  char* q = PutSigned(szHead, a_lSequence, 5, true);
  *q++ = ' ';
  q = PutSigned(q, t.u16Hour, 2, true);
  q = PutSigned(q, t.u16Minute, 2, true);
  q = PutSigned(q, t.u16Second, 2, true);
  q = PutSigned(q, t.u16Millisecond, 3, true);
  if (a_blExtended) q = PutSigned(q, (int)(s.u64TimeExtra % 1000), 3, true);
  *q++ = ' ';
  q = PutSource(q, s.szSource);
  *q++ = ' ';
  q = PutSigned(q, s.iLine, 5, false);
  *q++ = ' ';
  q = PutSigned(q, s.iErrno, 5, false);
  q = (char*)memcpy(q, " T", 2) + 2;
  q = PutNumber(q, s.u64ThreadId.load(), false, 4, true);
  q = (char*)memcpy(q, " S", 2) + 2;
  q = PutSigned(q, GetDsState(), 0, false);
  q = (char*)memcpy(q, " V", 2) + 2;
  *q++ = s.chLevel;
  *q++ = ' ';
  // As a print into a_sizetHead bytes: cut and terminated, the whole length answered.
  const size_t sizetHead = (size_t)(q - szHead);
  if (a_sizetHead > 0) {
    const size_t sizetCopy = std::min(sizetHead, a_sizetHead - 1);
    memcpy(a_szHead, szHead, sizetCopy);
    a_szHead[sizetCopy] = 0;
  }
  return (int)sizetHead;
}
