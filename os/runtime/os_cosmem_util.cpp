// os_cosmem_util.cpp: byte utilities of the memory manager that keep no
// state: base64, percent-encoding, checksums, pattern search, byte-pair
// swap, bit fields and the reversible text scrambling.
#include "os_cosmem.h"

#include <cstdarg>
#include <cstring>

#include "os_cosstring.h"

// This class's lines carry the class's source name, whichever of its files
// writes them.
#define OSLOGMEM(flag, ...) OSLOGAT("os_cosmem", __LINE__, flag, __VA_ARGS__)

namespace {

// The position of a character is its six-bit value. The two alphabets differ in the last two
// places, 62 and 63.
const char s_szBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char s_szBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char s_szHexUpper[] = "0123456789ABCDEF";

// Both marks lie above 63, so they cannot be mistaken for the value of a character.
constexpr unsigned char kB64Bad = 0xFF;
constexpr unsigned char kB64Pad = 0xFE;

// Value of each byte for the decoder: both alphabets at once, the padding,
// every other byte illegal.
struct Base64Table {
  unsigned char au8[256];
  Base64Table() {
    memset(au8, kB64Bad, sizeof(au8));
    // The first 62 entries are written twice with equal values. The decoder therefore takes '+'
    // and '-' both as 62, and '/' and '_' both as 63, without being told which alphabet was used.
    for (int ii = 0; ii < 64; ii++) {
      au8[(unsigned char)s_szBase64[ii]] = (unsigned char)ii;
      au8[(unsigned char)s_szBase64Url[ii]] = (unsigned char)ii;
    }
    au8[(unsigned char)'='] = kB64Pad;
  }
};
// Filled by a constructor at program start, so static constructors in other files must not decode
// Base64: the table may still be all zeros then.
const Base64Table s_base64table;

// Value of a hexadecimal digit of either case, or -1.
int HexValue(unsigned char a_uch) {
  if (a_uch >= '0' && a_uch <= '9') return a_uch - '0';
  if (a_uch >= 'A' && a_uch <= 'F') return a_uch - 'A' + 10;
  if (a_uch >= 'a' && a_uch <= 'f') return a_uch - 'a' + 10;
  return -1;
}

// Keeps ASCII letters and digits, independent of the locale. Everything else is escaped, including
// '-', '_', '.' and '~'.
bool UriKeeps(unsigned char a_uch) {
  return (a_uch >= '0' && a_uch <= '9') || (a_uch >= 'A' && a_uch <= 'Z') || (a_uch >= 'a' && a_uch <= 'z');
}

// A bit field lies wholly inside a buffer of that many bytes (no overflow
// for any value).
bool FieldFits(uint64_t a_u64Bytes, uint64_t a_u64Bit, uint64_t a_u64Bits) {
  // For such a buffer the number of bits does not fit in 64 bits, so any field whose end does not
  // wrap lies inside it.
  if (a_u64Bytes > UINT64_MAX / 8) return a_u64Bit <= UINT64_MAX - a_u64Bits;
  uint64_t u64Total = a_u64Bytes * 8;
  // Comparing by subtraction avoids the sum of start and length, which could wrap. The first test
  // keeps the difference from going below zero. With 2 bytes and start 12, 4 bits fit (12 <= 12)
  // and 5 do not (12 > 11).
  return a_u64Bits <= u64Total && a_u64Bit <= u64Total - a_u64Bits;
}

// Bit 0 is the highest bit of the first byte. Bit 10 is thus in byte 1 under the mask 0x20.
inline bool GetBit(const unsigned char* a_pu8, uint64_t a_u64Bit) {
  return (a_pu8[a_u64Bit / 8] & (0x80u >> (a_u64Bit % 8))) != 0;
}

inline void PutBit(unsigned char* a_pu8, uint64_t a_u64Bit, bool a_blValue) {
  unsigned char u8Mask = (unsigned char)(0x80u >> (a_u64Bit % 8));
  a_pu8[a_u64Bit / 8] = (unsigned char)(a_blValue ? (a_pu8[a_u64Bit / 8] | u8Mask) : (a_pu8[a_u64Bit / 8] & ~u8Mask));
}

// Logs a finished line as the whole message: the line is data, never a
// format.
void LogPlainLine(int a_iLine, const char* a_szText, ...) {
  if (!g_poslog) return;
  va_list valist;
  va_start(valist, a_szText);
  g_poslog->MessageV("os_cosmem", a_iLine, OS_LOG_ERROR, a_szText, valist);
  va_end(valist);
}

// Appends one character to a display line while it has room.
void LineAppend(char* a_szLine, size_t a_sizetLine, char a_ch) {
  size_t sizetLen = strnlen(a_szLine, a_sizetLine);
  // One place is kept for the terminator; a character that no longer fits is dropped.
  if (sizetLen + 1 >= a_sizetLine) return;
  char sz[2] = {a_ch, 0};
  COsString::SStrCat(a_szLine, a_sizetLine, sz);
}

}  // namespace

// ---- Base64 --------------------------------------------------------------------------

EOSSTS COsMem::ConvertToBase64(char* a_szDst, int a_iDst, int* a_piDst, const void* a_pvSrc, int a_iSrc,
                               bool a_blUrlSafe) {
  // The text takes four characters for each started group of three bytes plus a terminator: 10
  // bytes need a buffer of 17. a_piDst is required, and a_pvSrc must not be null even for an empty
  // input.
  if (!a_szDst || a_iDst <= 0 || !a_piDst || !a_pvSrc) {
    OSLOGMEM(OS_LOG_ERROR, "bad argument...");
    return OS_STS_FAIL;
  }
  // Clearing the whole buffer also supplies the terminator, so the loop writes none. After an
  // overflow the groups already written stay in the buffer, while the reported length stays 0.
  memset(a_szDst, 0, (size_t)a_iDst);
  *a_piDst = 0;
  if (a_iSrc <= 0) return OS_STS_SUCCESS;
  const char* szAlphabet = a_blUrlSafe ? s_szBase64Url : s_szBase64;
  const unsigned char* pu8Src = (const unsigned char*)a_pvSrc;
  int iOut = 0;
  for (int iIn = 0; iIn < a_iSrc; iIn += 3) {
    // Room for the group's four characters and the terminator.
    if ((long long)iOut + 4 >= (long long)a_iDst) {
      OSLOGMEM(OS_LOG_ERROR, "destination overflow...%d %d", a_iDst, a_iSrc);
      return OS_STS_FAIL;
    }
    int iLeft = a_iSrc - iIn;
    // Three bytes are gathered into 24 bits and cut into four six-bit indexes. "Ma" gives
    // 0x4D6100, so the indexes are 19, 22 and 4, and with one '=' for the missing byte the text is
    // "TWE=".
    uint32_t u32 = (uint32_t)pu8Src[iIn] << 16;
    if (iLeft > 1) u32 |= (uint32_t)pu8Src[iIn + 1] << 8;
    if (iLeft > 2) u32 |= pu8Src[iIn + 2];
    a_szDst[iOut] = szAlphabet[(u32 >> 18) & 0x3F];
    a_szDst[iOut + 1] = szAlphabet[(u32 >> 12) & 0x3F];
    a_szDst[iOut + 2] = iLeft > 1 ? szAlphabet[(u32 >> 6) & 0x3F] : '=';
    a_szDst[iOut + 3] = iLeft > 2 ? szAlphabet[u32 & 0x3F] : '=';
    iOut += 4;
  }
  *a_piDst = iOut;
  return OS_STS_SUCCESS;
}

EOSSTS COsMem::ConvertFromBase64(void* a_pvDst, int a_iDst, int* a_piDst, const char* a_szSrc, int a_iSrc) {
  if (!a_pvDst || a_iDst <= 0 || !a_piDst || !a_szSrc) {
    OSLOGMEM(OS_LOG_ERROR, "bad argument...%p %d %p %p", a_pvDst, a_iDst, (void*)a_piDst, (const void*)a_szSrc);
    return OS_STS_FAIL;
  }
  // Input must come in whole groups with its padding. Line breaks and spaces are not skipped; the
  // table marks them as illegal.
  if (a_iSrc % 4) {
    OSLOGMEM(OS_LOG_ERROR, "a_iSrc is not a multiple of 3...%d", a_iSrc);
    return OS_STS_FAIL;
  }
  memset(a_pvDst, 0, (size_t)a_iDst);
  *a_piDst = 0;
  if (a_iSrc <= 0) return OS_STS_SUCCESS;
  unsigned char* pu8Dst = (unsigned char*)a_pvDst;
  int iOut = 0;
  uint32_t u32Bits = 0;
  for (int iIn = 0; iIn < a_iSrc; iIn++) {
    unsigned char uch = (unsigned char)a_szSrc[iIn];
    unsigned char u8Value = s_base64table.au8[uch];
    // The first '=' ends the decoding wherever it stands, and what follows is not checked.
    if (u8Value == kB64Pad) {
      // The data ends here; a byte left incomplete is not written.
      *a_piDst = iOut;
      return OS_STS_SUCCESS;
    }
    if (u8Value == kB64Bad) {
      OSLOGMEM(OS_LOG_ERROR, "illegal character...Base64-%d", (int)uch);
      return OS_STS_FAIL;
    }
    u32Bits = (u32Bits << 6) | u8Value;
    // The second, third and fourth character of a group each complete a byte.
    int iPlace = iIn % 4;
    if (iPlace) {
      // Checked per byte, so a buffer of exactly the decoded size is enough. No terminator is
      // added when the output fills it.
      if (iOut >= a_iDst) {
        OSLOGMEM(OS_LOG_ERROR, "destination overflow...%d %d", a_iDst, a_iSrc);
        return OS_STS_FAIL;
      }
      // The shift is 4, 2 or 0 for places 1, 2 and 3, and the bits below it wait for the next
      // character. In "TWE=", 19 and 22 make 1238, which gives 77 ('M') and leaves 6; with 4 that
      // makes 388, which gives 97 ('a').
      pu8Dst[iOut++] = (unsigned char)(u32Bits >> (6 - 2 * iPlace));
      u32Bits &= (1u << (6 - 2 * iPlace)) - 1;
    }
  }
  *a_piDst = iOut;
  return OS_STS_SUCCESS;
}

// ---- Percent-encoding -------------------------------------------------------------------

EOSSTS COsMem::ConvertToUri(char* a_szDst, int a_iDst, int* a_piDst, const void* a_pvSrc, int a_iSrc) {
  const int iSrc = a_iSrc > 0 ? a_iSrc : 0;
  // Asks at once for the worst case, three characters per byte and the terminator, so the loop
  // needs no checks. Ten bytes need 31 even if all are letters. The 64-bit product cannot overflow
  // for a large length.
  if (!a_szDst || a_iDst <= 0 || (long long)a_iDst < 3LL * iSrc + 1) {
    OSLOGMEM(OS_LOG_ERROR, "destination is too small...%d %d", a_iDst, a_iSrc);
    return OS_STS_NOMEMORY;
  }
  // A null source is accepted when the length is zero or negative; the result is then an empty
  // string.
  if (!a_pvSrc && iSrc) {
    OSLOGMEM(OS_LOG_ERROR, "bad argument...");
    return OS_STS_NOMEMORY;
  }
  memset(a_szDst, 0, (size_t)a_iDst);
  if (a_piDst) *a_piDst = 0;
  const unsigned char* pu8Src = (const unsigned char*)a_pvSrc;
  int iOut = 0;
  for (int iIn = 0; iIn < iSrc; iIn++) {
    unsigned char uch = pu8Src[iIn];
    if (UriKeeps(uch)) {
      a_szDst[iOut++] = (char)uch;
    } else {
      // The high half of the byte comes first: '/' (0x2F) becomes "%2F".
      a_szDst[iOut++] = '%';
      a_szDst[iOut++] = s_szHexUpper[uch >> 4];
      a_szDst[iOut++] = s_szHexUpper[uch & 0x0F];
    }
  }
  if (a_piDst) *a_piDst = iOut;
  return OS_STS_SUCCESS;
}

EOSSTS COsMem::ConvertFromUri(void* a_pvDst, int a_iDst, int* a_piDst, const char* a_szSrc, int a_iSrc) {
  const int iSrc = a_iSrc > 0 ? a_iSrc : 0;
  // Decoding never lengthens the data, so room for the input length is enough. Input without
  // escapes that fills the buffer exactly leaves no terminator, so callers should go by *a_piDst.
  if (!a_pvDst || a_iDst <= 0 || iSrc > a_iDst) {
    OSLOGMEM(OS_LOG_ERROR, "destination is too small...%d %d", a_iDst, a_iSrc);
    return OS_STS_NOMEMORY;
  }
  if (!a_szSrc && iSrc) {
    OSLOGMEM(OS_LOG_ERROR, "bad argument...");
    return OS_STS_NOMEMORY;
  }
  memset(a_pvDst, 0, (size_t)a_iDst);
  if (a_piDst) *a_piDst = 0;
  unsigned char* pu8Dst = (unsigned char*)a_pvDst;
  const unsigned char* pu8Src = (const unsigned char*)a_szSrc;
  int iOut = 0;
  for (int iIn = 0; iIn < iSrc;) {
    int iHigh = -1;
    int iLow = -1;
    // Both digits must lie inside the input. A '%' cut off at the end, or followed by something
    // other than two hexadecimal digits, is copied as it stands, so "100%" is unchanged.
    if (pu8Src[iIn] == '%' && iIn + 2 < iSrc) {
      iHigh = HexValue(pu8Src[iIn + 1]);
      iLow = HexValue(pu8Src[iIn + 2]);
    }
    if (iHigh >= 0 && iLow >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter 'A'. A '+' is not turned into a space.
      pu8Dst[iOut++] = (unsigned char)(iHigh * 16 + iLow);
      iIn += 3;
    } else {
      pu8Dst[iOut++] = pu8Src[iIn++];
    }
  }
  if (a_piDst) *a_piDst = iOut;
  return OS_STS_SUCCESS;
}

// ---- Checksums, search, swap ---------------------------------------------------------------

int COsMem::ChecksumInternet(const void* a_pvData, int a_iBytes) {
  if (!a_pvData || a_iBytes < 1) return 0;
  const unsigned char* pu8 = (const unsigned char*)a_pvData;
  uint32_t u32Sum = 0;
  int ii = 0;
  for (; ii + 1 < a_iBytes; ii += 2) {
    uint16_t u16;
    // memcpy reads the word at any alignment and in the machine's byte order.
    memcpy(&u16, pu8 + ii, sizeof(u16));
    u32Sum += u16;
  }
  if (ii < a_iBytes) u32Sum += pu8[ii];
  // Two folds are needed because the first can itself carry: 0x1FFFF becomes 0x10000, and the
  // second fold makes it 1. The result is then the complement, 0xFFFE.
  u32Sum = (u32Sum >> 16) + (u32Sum & 0xFFFF);
  u32Sum = (u32Sum >> 16) + (u32Sum & 0xFFFF);
  return (int)(~u32Sum & 0xFFFF);
}

int COsMem::Checksum32(const void* a_pvBytes, uint64_t a_u64Bytes, int* a_piSum) {
  // *a_piSum goes in and comes out, so data can be summed in pieces by passing the same variable
  // on, starting from 0. A null a_pvBytes adds nothing and still returns the folded sum.
  if (!a_piSum) return 0;
  // The running sum wraps as a 32-bit value instead of overflowing.
  uint32_t u32Sum = (uint32_t)*a_piSum;
  if (a_pvBytes) {
    const unsigned char* pu8 = (const unsigned char*)a_pvBytes;
    for (uint64_t ii = 0; ii < a_u64Bytes; ii++) u32Sum += pu8[ii];
  }
  int32_t iSum = (int32_t)u32Sum;
  *a_piSum = iSum;
  // Adds the upper half to the lower one, so a sum of 0x12345 returns 0x2346. The unfolded sum is
  // what the next call continues from.
  int32_t iFold = (iSum >> 16) + (iSum & 0xFFFF);
  return (iFold >> 16) + (iFold & 0xFFFF);
}

long COsMem::Find(const void* a_pvData, long a_lStart, long a_lEnd, const void* a_pvPattern, long a_lPattern) {
  // The range runs from a_lStart up to but not including a_lEnd. The result is an offset from
  // a_pvData, not from a_lStart.
  if (!a_pvData || !a_pvPattern || a_lStart < 0 || a_lStart >= a_lEnd || a_lPattern < 1 ||
      a_lPattern > a_lEnd - a_lStart)
    return -1;
  const unsigned char* pu8Data = (const unsigned char*)a_pvData;
  const unsigned char* pu8Pattern = (const unsigned char*)a_pvPattern;
  // memchr is given just the places where a whole pattern still fits: with end 10 and pattern
  // length 3, these are 0 to 7. After a mismatch the search goes on one byte further, so "aab" is
  // found at 1 in "aaab".
  for (long lAt = a_lStart; lAt + a_lPattern <= a_lEnd; lAt++) {
    // Jump to the next place where the first byte stands.
    const void* pvFirst = memchr(pu8Data + lAt, pu8Pattern[0], (size_t)(a_lEnd - a_lPattern - lAt + 1));
    if (!pvFirst) return -1;
    lAt = (long)((const unsigned char*)pvFirst - pu8Data);
    if (!memcmp(pu8Data + lAt, pu8Pattern, (size_t)a_lPattern)) return lAt;
  }
  return -1;
}

void COsMem::Swab(void* a_pvDst, const void* a_pvSrc, int a_iBytes) {
  if (!a_pvDst || !a_pvSrc || a_iBytes <= 0) return;
  unsigned char* pu8Dst = (unsigned char*)a_pvDst;
  const unsigned char* pu8Src = (const unsigned char*)a_pvSrc;
  // With an odd count the last byte is neither swapped nor copied. The first byte of each pair is
  // saved before writing, so source and destination may be the same buffer.
  for (int ii = 0; ii + 1 < a_iBytes; ii += 2) {
    unsigned char u8First = pu8Src[ii];
    pu8Dst[ii] = pu8Src[ii + 1];
    pu8Dst[ii + 1] = u8First;
  }
}

// ---- Bit fields ------------------------------------------------------------------------------

EOSSTS COsMem::CpyBits(void* a_pvDst, uint64_t a_u64DstBytes, uint64_t a_u64DstBit, const void* a_pvSrc,
                       uint64_t a_u64SrcBytes, uint64_t a_u64SrcBit, uint64_t a_u64Bits) {
  if (!a_pvDst || !a_pvSrc || !a_u64DstBytes || !a_u64SrcBytes || !a_u64Bits ||
      !FieldFits(a_u64DstBytes, a_u64DstBit, a_u64Bits) || !FieldFits(a_u64SrcBytes, a_u64SrcBit, a_u64Bits)) {
    OSLOGMEM(OS_LOG_ASSERT, "OsMemCpyBits failed...%p %d %d %p %d %d %d", a_pvDst, (int)a_u64DstBytes,
             (int)a_u64DstBit, a_pvSrc, (int)a_u64SrcBytes, (int)a_u64SrcBit, (int)a_u64Bits);
    return OS_STS_FAIL;
  }
  unsigned char* pu8Dst = (unsigned char*)a_pvDst;
  const unsigned char* pu8Src = (const unsigned char*)a_pvSrc;
  // When both starts and the length are whole bytes the field is copied at once. memcpy requires
  // that the two areas do not overlap.
  if (!(a_u64DstBit % 8) && !(a_u64SrcBit % 8) && !(a_u64Bits % 8)) {
    memcpy(pu8Dst + a_u64DstBit / 8, pu8Src + a_u64SrcBit / 8, (size_t)(a_u64Bits / 8));
    return OS_STS_SUCCESS;
  }
  // Writing bit by bit leaves the destination bits on either side of the field as they were.
  for (uint64_t ii = 0; ii < a_u64Bits; ii++) PutBit(pu8Dst, a_u64DstBit + ii, GetBit(pu8Src, a_u64SrcBit + ii));
  return OS_STS_SUCCESS;
}

EOSSTS COsMem::SetBits(void* a_pvBuffer, uint64_t a_u64Bytes, uint64_t a_u64Bit, uint64_t a_u64Bits, bool a_blValue) {
  if (!a_pvBuffer || !a_u64Bytes || !a_u64Bits || !FieldFits(a_u64Bytes, a_u64Bit, a_u64Bits)) {
    OSLOGMEM(OS_LOG_ASSERT, "OsMemCpyBits failed...%p %d %d %d %d", a_pvBuffer, (int)a_u64Bytes, (int)a_u64Bit,
             (int)a_u64Bits, a_blValue ? 1 : 0);
    return OS_STS_FAIL;
  }
  unsigned char* pu8 = (unsigned char*)a_pvBuffer;
  // Same shortcut as in CpyBits; other fields go through PutBit so that neighbouring bits in the
  // first and last byte survive.
  if (!(a_u64Bit % 8) && !(a_u64Bits % 8)) {
    memset(pu8 + a_u64Bit / 8, a_blValue ? 0xFF : 0x00, (size_t)(a_u64Bits / 8));
    return OS_STS_SUCCESS;
  }
  for (uint64_t ii = 0; ii < a_u64Bits; ii++) PutBit(pu8, a_u64Bit + ii, a_blValue);
  return OS_STS_SUCCESS;
}

EOSSTS COsMem::DisplayBits(const void* a_pvBuffer, uint64_t a_u64Bytes, uint64_t a_u64Bit, uint64_t a_u64Bits,
                           bool a_blRuler) {
  if (!a_pvBuffer || !a_u64Bytes || !FieldFits(a_u64Bytes, a_u64Bit, a_u64Bits)) {
    OSLOGMEM(OS_LOG_ASSERT, "OsMemCpyBits failed...%p %d %d %d", a_pvBuffer, (int)a_u64Bytes, (int)a_u64Bit,
             (int)a_u64Bits);
    return OS_STS_FAIL;
  }
  const unsigned char* pu8 = (const unsigned char*)a_pvBuffer;
  uint64_t u64Bits = a_u64Bits;
  // A length of 0 means all bits from a_u64Bit to the end. FieldFits has already made sure that
  // the start is not past the end, so the subtraction cannot wrap.
  if (!u64Bits) u64Bits = (a_u64Bytes > UINT64_MAX / 8 ? UINT64_MAX : a_u64Bytes * 8) - a_u64Bit;

  // Line kinds: 0 hundreds, 1 tens, 2 units, 3 tildes, 4 data.
  int aiKinds[5];
  int iKinds = 0;
  if (a_blRuler) {
    // Ruler lines appear as the field's length calls for them: 12 bits get tens, units, tildes and
    // data. The numbers count from the start of the field, not of the buffer.
    if (u64Bits >= 100) aiKinds[iKinds++] = 0;
    if (u64Bits >= 10) aiKinds[iKinds++] = 1;
    aiKinds[iKinds++] = 2;
    aiKinds[iKinds++] = 3;
  }
  aiKinds[iKinds++] = 4;

  char szLine[1024];
  for (int iKind = 0; iKind < iKinds; iKind++) {
    COsString::SStrCpy(szLine, sizeof(szLine), "dspbits>>> ");
    for (uint64_t ii = 0; ii < u64Bits; ii++) {
      // A field too long for one line shows its beginning.
      if (strnlen(szLine, sizeof(szLine)) + 1 >= sizeof(szLine)) break;
      char ch = '?';
      switch (aiKinds[iKind]) {
        case 0: ch = (char)('0' + (ii / 100) % 10); break;
        case 1: ch = (char)('0' + (ii / 10) % 10); break;
        case 2: ch = (char)('0' + ii % 10); break;
        case 3: ch = '~'; break;
        default: ch = GetBit(pu8, a_u64Bit + ii) ? '1' : '0'; break;
      }
      LineAppend(szLine, sizeof(szLine), ch);
      // The gap after each eight places is put into every kind of line, so ruler and data stay in
      // columns.
      if ((ii + 1) % 8 == 0) LineAppend(szLine, sizeof(szLine), ' ');
    }
    LogPlainLine(__LINE__, szLine);
  }
  return OS_STS_SUCCESS;
}

// ---- Text scrambling ---------------------------------------------------------------------

void COsMem::HashString(char* a_szText) {
  // Works in place, and the text grows: the buffer must hold the length plus three bytes, and one
  // more for texts of up to 52 bytes. The input must end with two zeros, since a single zero
  // counts as part of the text.
  if (!a_szText) return;
  unsigned char* pu8 = (unsigned char*)a_szText;
  // The text ends at the first zero that a second zero follows.
  size_t sizetLen = 0;
  while (pu8[sizetLen] || pu8[sizetLen + 1]) sizetLen++;
  bool abUsed[256] = {false};
  for (size_t ii = 0; ii < sizetLen; ii++) abUsed[pu8[ii]] = true;
  // Looks for the smallest value from 1 to 255 that the text does not contain. A byte XORed with a
  // key it differs from cannot become 0, so the scrambled text has no zero before its end.
  int iKey = 1;
  while (iKey < 256 && abUsed[iKey]) iKey++;
  // When all 255 values occur there is no such key, and the text stays unchanged.
  if (iKey >= 256) return;
  const unsigned char u8Key = (unsigned char)iKey;
  // Runs from the end to the start because each byte moves up one place; the other direction would
  // overwrite bytes not yet read. "AB" takes key 1 and becomes 01 40 43 01 00, where the closing
  // 01 is the terminator XORed with the key.
  for (size_t ii = sizetLen; ii > 0; ii--) pu8[ii] = (unsigned char)(pu8[ii - 1] ^ u8Key);
  pu8[0] = u8Key;
  pu8[sizetLen + 1] = u8Key;
  pu8[sizetLen + 2] = 0;
  if (sizetLen <= 52) pu8[sizetLen + 3] = 0;
}

void COsMem::UnhashString(char* a_szText) {
  if (!a_szText) return;
  unsigned char* pu8 = (unsigned char*)a_szText;
  // Expects what HashString wrote, with the key in the first byte.
  const unsigned char u8Key = pu8[0];
  size_t ii = 1;
  // Moves each byte down one place while undoing the XOR. For 01 40 43 01 00 this restores "AB"
  // and its terminator, and the loop stops at the final zero with ii at 4.
  for (; pu8[ii]; ii++) pu8[ii - 1] = (unsigned char)(pu8[ii] ^ u8Key);
  // pu8[ii - 2] is the terminator restored from the closing key; the two
  // bytes after it (the old closing key and zero) become zeros.
  pu8[ii - 1] = 0;
  pu8[ii] = 0;
}

#undef OSLOGMEM
