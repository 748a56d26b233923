// os_coslocale_convert.cpp: text conversions between UTF-8, 16-bit units,
// wchar_t and the C library's multibyte encoding.
#include <cstdlib>
#include <cstring>

#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_utf8.h"

// This class's lines carry the class's source name, whichever of its files
// writes them.
#define OSLOGLOCALE(flag, ...) OSLOGAT("os_coslocale", __LINE__, flag, __VA_ARGS__)

namespace {

constexpr size_t kAllUnits = (size_t)-1;

// Bytes that one character value needs in UTF-8, 0 for an illegal value.
int Utf8BytesFor(long a_lValue, bool a_blUnicode2) {
  // The tests run in ascending order, so each one relies on the smaller values having already
  // returned. For example 0x41 needs 1 byte, 0xE9 needs 2 and 0x20AC needs 3.
  if (a_lValue <= 0x7F) return 1;
  if (a_lValue <= 0x7FF) return 2;
  // Surrogate values have to be caught before the 0xFFFF test, which would otherwise give them
  // three bytes. The halves of a surrogate pair are not combined into one character, so 16-bit
  // text stops converting at the first of them.
  if (a_lValue >= 0xD800 && a_lValue <= 0xDFFF) return 0;
  if (a_lValue <= 0xFFFF) return 3;
  if (a_blUnicode2) return 0;
  if (a_lValue <= 0x1FFFFF) return 4;
  if (a_lValue <= 0x3FFFFFF) return 5;
  if (a_lValue <= 0x7FFFFFF) return 6;
  return 0;
}

// Fills the bytes from last to first, taking six bits each time, and puts what is left into the
// lead byte. 0x20AC in 3 bytes gives 0xAC, then 0x82, then 0xE0 | 2 = 0xE2. a_iBytes must be the
// non-zero result of Utf8BytesFor for the same value, since it indexes the lead table. No room
// check is made and no terminator is written; the callers see to both.
void Utf8Encode(long a_lValue, int a_iBytes, char* a_szOut) {
  static const unsigned char s_auchLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  if (a_iBytes == 1) {
    a_szOut[0] = (char)a_lValue;
    return;
  }
  unsigned long ulValue = (unsigned long)a_lValue;
  for (int ii = a_iBytes - 1; ii > 0; ii--) {
    a_szOut[ii] = (char)(0x80 | (ulValue & 0x3F));
    ulValue >>= 6;
  }
  a_szOut[0] = (char)(s_auchLead[a_iBytes] | ulValue);
}

// Decodes the UTF-8 text into a_ptDst (elements of T); a_blUnicode2 limits
// to 16-bit units (lead bytes from 0xE0 read as three-byte characters).
template <class T>
int DecodeUtf8(T* a_ptDst, size_t a_sizetDst, const char* a_szSrc, bool a_blUnicode2) {
  if (!a_ptDst || !a_sizetDst || !a_szSrc) return 0;
  // Nothing below writes a terminator. The text ends because of this fill and because the overflow
  // test leaves at least one element unused.
  memset(a_ptDst, 0, a_sizetDst * sizeof(T));
  const unsigned char* puch = (const unsigned char*)a_szSrc;
  size_t sizetAt = 0;
  size_t sizetOut = 0;
  static const unsigned char s_auchLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  while (puch[sizetAt]) {
    int iBytes = OsUtf8SequenceLength(puch[sizetAt]);
    if (a_blUnicode2 && iBytes > 3) iBytes = 3;
    if (!iBytes) {
      OSLOGLOCALE(OS_LOG_ERROR, "Illegal character...");
      // From here on an early stop reports the source position, not the number of elements
      // written; the two differ as soon as a multi-byte character has been decoded.
      return (int)sizetAt;
    }
    // The room test counts the character's UTF-8 bytes, although it will fill one element. A
    // single three-byte character therefore needs a destination of 4 elements: with 3, 0 + 3 >= 3
    // stops it. For well-formed text, strlen + 1 elements are enough.
    if (sizetOut + (size_t)iBytes >= a_sizetDst) {
      OSLOGLOCALE(OS_LOG_ERROR, "Buffer overflow...");
      return (int)sizetAt;
    }
    // The mask strips the length marker from the lead byte, then each following byte adds six
    // bits. E2 82 AC goes 0x2, 0x82, 0x20AC.
    unsigned long ulValue = puch[sizetAt] & s_auchLeadMask[iBytes];
    for (int ii = 1; ii < iBytes; ii++) {
      // A sequence cut short by the end of the text is never read past it.
      if (!puch[sizetAt + ii]) {
        OSLOGLOCALE(OS_LOG_ERROR, "Illegal character...");
        return (int)sizetAt;
      }
      ulValue = (ulValue << 6) | (puch[sizetAt + ii] & 0x3F);
    }
    // Three bytes carry 4 + 6 + 6 bits, so a value decoded under the 16-bit limit already fits its
    // element.
    a_ptDst[sizetOut++] = a_blUnicode2 ? (T)(ulValue & 0xFFFF) : (T)ulValue;
    sizetAt += (size_t)iBytes;
  }
  return (int)sizetOut;
}

// Adds up Utf8BytesFor over the units, with the terminator left out: "A" followed by 0x20AC gives
// 1 + 3 = 4. A zero first unit gives 0 even with an explicit count, while later zero units inside
// such a count add one byte each.
template <class T>
size_t Utf8Length(const T* a_ptSrc, size_t a_sizetCount, bool a_blUnicode2) {
  if (!a_ptSrc || !a_sizetCount || !a_ptSrc[0]) return 0;
  size_t sizetCount = a_sizetCount;
  if (sizetCount == kAllUnits)
    for (sizetCount = 0; a_ptSrc[sizetCount]; sizetCount++) {
    }
  size_t sizetBytes = 0;
  for (size_t ii = 0; ii < sizetCount; ii++) {
    int iBytes = Utf8BytesFor((long)a_ptSrc[ii], a_blUnicode2);
    if (!iBytes) {
      OSLOGLOCALE(OS_LOG_ERROR, "Illegal character...");
      return sizetBytes;
    }
    sizetBytes += (size_t)iBytes;
  }
  return sizetBytes;
}

}  // namespace

int COsLocale::CopyUnicode2FromUtf8(unsigned short* a_pu16Dst, size_t a_sizetDst, const char* a_szSrc) {
  return DecodeUtf8(a_pu16Dst, a_sizetDst, a_szSrc, true);
}

int COsLocale::CopyUnicodeFromUtf8(wchar_t* a_wszDst, size_t a_sizetDst, const char* a_szSrc) {
  return DecodeUtf8(a_wszDst, a_sizetDst, a_szSrc, false);
}

size_t COsLocale::GetUtf8LengthFromUnicode2(const unsigned short* a_pu16Src, size_t a_sizetCount) {
  return Utf8Length(a_pu16Src, a_sizetCount, true);
}

size_t COsLocale::GetUtf8LengthFromUnicode(const wchar_t* a_wszSrc, size_t a_sizetCount) {
  return Utf8Length(a_wszSrc, a_sizetCount, false);
}

int COsLocale::CopyUtf8FromUnicode2(char* a_szDst, size_t a_sizetDst, const unsigned short* a_pu16Src,
                                    size_t a_sizetCount) {
  if (!a_szDst || !a_sizetDst) return (int)GetUtf8LengthFromUnicode2(a_pu16Src, a_sizetCount);
  memset(a_szDst, 0, a_sizetDst);
  if (!a_pu16Src) return 0;
  size_t sizetCount = a_sizetCount;
  if (sizetCount == kAllUnits) {
    // Up to and including the terminating zero unit.
    for (sizetCount = 0; a_pu16Src[sizetCount]; sizetCount++) {
    }
    // The terminator goes through the room test like any other unit, so a complete conversion
    // needs the UTF-8 length plus 2. For "A" and 0x20AC (4 bytes) a 5-byte destination holds the
    // terminated text, but the call logs an overflow and returns 2; with 6 bytes it returns 3.
    sizetCount++;
  }
  size_t sizetOut = 0;
  for (size_t ii = 0; ii < sizetCount; ii++) {
    int iBytes = Utf8BytesFor((long)a_pu16Src[ii], true);
    if (!iBytes) {
      OSLOGLOCALE(OS_LOG_ERROR, "Illegal character...");
      return (int)ii;
    }
    if (sizetOut + (size_t)iBytes >= a_sizetDst) {
      OSLOGLOCALE(OS_LOG_ERROR, "Buffer overflow...");
      return (int)ii;
    }
    Utf8Encode((long)a_pu16Src[ii], iBytes, a_szDst + sizetOut);
    sizetOut += (size_t)iBytes;
  }
  return (int)sizetCount;
}

int COsLocale::CopyUtf8FromUnicode(char* a_szDst, size_t a_sizetDst, const wchar_t* a_wszSrc, size_t a_sizetCount) {
  if (!a_szDst || !a_sizetDst) return (int)GetUtf8LengthFromUnicode(a_wszSrc, a_sizetCount);
  memset(a_szDst, 0, a_sizetDst);
  if (!a_wszSrc) return 0;
  size_t sizetCount = a_sizetCount;
  // Unlike the 16-bit form, the terminator is not counted here, so the UTF-8 length plus 1 is
  // enough room.
  if (sizetCount == kAllUnits) sizetCount = wcslen(a_wszSrc);
  size_t sizetOut = 0;
  for (size_t ii = 0; ii < sizetCount; ii++) {
    long lValue = (long)a_wszSrc[ii];
    int iBytes = Utf8BytesFor(lValue, false);
    if (!iBytes) {
      OSLOGLOCALE(OS_LOG_ERROR, "Illegal character...");
      // An illegal value keeps the byte count reached so far, whereas an overflow below returns 0
      // even though the characters that did fit stay in the destination.
      return (int)sizetOut;
    }
    if (sizetOut + (size_t)iBytes >= a_sizetDst) {
      OSLOGLOCALE(OS_LOG_ERROR, "Buffer overflow...");
      return 0;
    }
    Utf8Encode(lValue, iBytes, a_szDst + sizetOut);
    sizetOut += (size_t)iBytes;
  }
  return (int)sizetOut;
}

int COsLocale::CopyUnicodeFromMultibyte(wchar_t* a_wszDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_wszDst || !a_sizetDst || !a_szSrc) return 0;
  memset(a_wszDst, 0, a_sizetDst * sizeof(wchar_t));
  // mbstowcs writes no terminator when it fills its limit, so the last element is held back and
  // stays zero from the fill. Text that is too long is cut without an error: "abcdef" into 4
  // elements stores "abc" and returns 4. The source encoding is that of the C library's current
  // locale.
  size_t sizetChars = mbstowcs(a_wszDst, a_szSrc, a_sizetDst - 1);
  if (sizetChars == (size_t)-1) {
    a_wszDst[a_sizetDst - 1] = 0;
    OSLOGLOCALE(OS_LOG_ERROR, "mbstowcs failed <%s>", a_szSrc);
    return 0;
  }
  return (int)sizetChars + 1;
}

int COsLocale::CopyUnicodeFromString(wchar_t* a_wszDst, size_t a_sizetDst, const char* a_szSrc) {
  // An empty source is handled here because the multibyte form would return 1 for it (no
  // characters, plus 1). A null source falls through and gives 0 with the destination untouched.
  if (a_szSrc && !*a_szSrc) {
    if (a_wszDst && a_sizetDst) a_wszDst[0] = 0;
    return 0;
  }
  return CopyUnicodeFromMultibyte(a_wszDst, a_sizetDst, a_szSrc);
}

int COsLocale::CopyMultibyteFromUnicode(char* a_szDst, size_t a_sizetDst, const wchar_t* a_wszSrc) {
  if (!a_szDst || !a_sizetDst || !a_wszSrc) return 0;
  memset(a_szDst, 0, a_sizetDst);
  // The limit is in bytes, and wcstombs does not store part of a character, so a cut result can be
  // shorter than the limit.
  size_t sizetBytes = wcstombs(a_szDst, a_wszSrc, a_sizetDst - 1);
  if (sizetBytes == (size_t)-1) {
    a_szDst[a_sizetDst - 1] = 0;
    OSLOGLOCALE(OS_LOG_ERROR, "wcstombs failed <%S>", a_wszSrc);
    return 0;
  }
  return (int)sizetBytes + 1;
}

int COsLocale::CopyStringFromUnicode(char* a_szDst, size_t a_sizetDst, const wchar_t* a_wszSrc) {
  if (a_wszSrc && !*a_wszSrc) {
    if (a_szDst && a_sizetDst) a_szDst[0] = 0;
    return 0;
  }
  return CopyMultibyteFromUnicode(a_szDst, a_sizetDst, a_wszSrc);
}

namespace {

// Common body of the four copies that need no conversion. a_blEmptyIsZero decides what an empty
// source returns: 0 when set, otherwise 1 by way of the normal copy.
int PlainCopy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, bool a_blEmptyIsZero) {
  if (!a_szDst || !a_sizetDst || !a_szSrc) return 0;
  if (a_blEmptyIsZero && !*a_szSrc) {
    a_szDst[0] = 0;
    return 0;
  }
  COsString::SStrCpy(a_szDst, a_sizetDst, a_szSrc);
  // The length is measured in the destination, so when the source did not fit, the result
  // describes the text that was there before. The bound keeps the scan inside the buffer.
  return (int)strnlen(a_szDst, a_sizetDst) + 1;
}

}  // namespace

int COsLocale::CopyStringFromUtf8(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  return PlainCopy(a_szDst, a_sizetDst, a_szSrc, true);
}
int COsLocale::CopyUtf8FromString(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  return PlainCopy(a_szDst, a_sizetDst, a_szSrc, true);
}
int COsLocale::CopyStringFromMultibyte(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  return PlainCopy(a_szDst, a_sizetDst, a_szSrc, false);
}
int COsLocale::CopyMultibyteFromString(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  return PlainCopy(a_szDst, a_sizetDst, a_szSrc, false);
}

#undef OSLOGLOCALE
