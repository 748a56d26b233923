// os_cosstring.h: bounded text and text conversions (COsString).
//
// Every member is static and reentrant; g_posstring is an empty object that
// services start creates and nothing needs. A destination is always passed
// with its size in characters, terminator included. A copy or append that
// would not fit is refused and leaves the destination unchanged; a formatted
// write that would not fit keeps the text cut to size - 1 characters and
// returns -1. Refusals are logged (source "os_cosstring", level 64 unless
// stated) and never thrown. The SMbs forms are the same operations under the
// multibyte name; the SWcs forms work on wchar_t text, sizes in wide chars.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "os_def.h"

// A GUID: a 32-bit value in an unsigned long, two 16-bit groups and 8 bytes.
// Text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (36), or 38 with braces.
struct GUID {
  unsigned long Data1;
  unsigned short Data2;
  unsigned short Data3;
  unsigned char Data4[8];
};

class COsString {
 public:
  COsString() = default;
  ~COsString() = default;

  // ---- Copy and append (refused when the result and terminator do not fit;
  //      the destination then keeps its content) ----------------------------
  // Copies a_szSrc with its terminator.
  static void SStrCpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  static void SMbsCpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // Appends a_szSrc to the text in a_szDst.
  static void SStrCat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  static void SMbsCat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // strncpy with count n, never past the size: no terminator is added when
  // the source has n or more characters. Accepted when n < size or the whole
  // source fits; n of 0 is refused.
  static void SStrNcpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount);
  static void SMbsNcpy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount);
  // Appends at most n characters and a terminator (n of 0 appends nothing).
  static void SStrNcat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount);
  static void SMbsNcat(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetCount);
  // Wide forms of the four above (SWcsNcat refuses n of 0).
  static void SWcsCpy(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc);
  static void SWcsCat(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc);
  static void SWcsNcpy(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc, size_t a_sizetCount);
  static void SWcsNcat(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszSrc, size_t a_sizetCount);

  // ---- Formatted writes: characters written (no terminator) or -1 ---------
  static int SStrPrintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...)
      __attribute__((format(printf, 3, 4)));
  static int SMbsPrintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...)
      __attribute__((format(printf, 3, 4)));
  static int SStrVprintf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, va_list a_valist)
      __attribute__((format(printf, 3, 0)));
  static int SWcsPrintf(wchar_t* a_wszDst, size_t a_sizetDst, const wchar_t* a_wszFormat, ...);
  // Formats after the text already in a_szDst; returns the new total length,
  // or -1 (also, without writing, when the text already fills the size).
  static int SStrCatf(char* a_szDst, size_t a_sizetDst, const char* a_szFormat, ...)
      __attribute__((format(printf, 3, 4)));

  // ---- Trimming, replacing, tokens ----------------------------------------
  // Copies a_szSrc without leading/trailing white space; a_szSrc may be
  // a_szDst. Refused (destination unchanged) when the result does not fit.
  static void SStrTrim(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // Replaces the first (or every, a_blAll) occurrence of a_szFind in place.
  // OS_STS_SUCCESS after one replacement or more, OS_STS_EMPTY when a_szFind
  // does not occur (or is empty), OS_STS_FAIL on a null argument, zero size
  // or overflow (replacements already made stay). Replaced text is never
  // searched again.
  static EOSSTS SStrReplace(char* a_szText, size_t a_sizetText, const char* a_szFind,
                            const char* a_szReplacement, bool a_blAll);
  // strtok_r; a_szText null continues. Null delimiters or state: null.
  static char* SStrTok(char* a_szText, const char* a_szDelimiters, char** a_pszState);
  // wcstok without checks.
  static wchar_t* SWcsTok(wchar_t* a_wszText, const wchar_t* a_wszDelimiters, wchar_t** a_pwszState);

  // ---- Search and tests (texts are never modified) ------------------------
  // Case-insensitive strstr; an empty pattern matches only an empty text.
  static char* StrIstr(char* a_szText, const char* a_szPattern);
  // First occurrence lying wholly within the first n characters.
  static char* StrNstr(char* a_szText, const char* a_szPattern, size_t a_sizetCount, bool a_blIgnoreCase);
  // Wildcard match ('*' any run, '?' one character), case-sensitive: 0 when
  // the whole text matches, non-zero otherwise.
  static int StrWildCmp(const char* a_szPattern, const char* a_szText);
  // Affix tests; false for a null argument or an affix longer than the text.
  static bool StrStartsWith(const char* a_szText, const char* a_szPrefix, bool a_blIgnoreCase);
  static bool StrEndsWith(const char* a_szText, const char* a_szSuffix, bool a_blIgnoreCase);
  // Position of the first non-white (white) character, or of the terminator.
  static char* StrFirstNonWhitespace(char* a_szSrc);
  static char* StrFirstWhitespace(char* a_szSrc);

  // ---- Measuring and reading ----------------------------------------------
  // Length when a terminator occurs within the first a_sizetMax characters,
  // else -1 (also for a null text, silently).
  static long SStrLen(const char* a_szText, size_t a_sizetMax);
  // Characters of a multibyte text in the current C locale; 0 when empty or
  // when the text does not decode.
  static size_t SUtf8Len(const char* a_szText);
  // Reads one line from standard input (blocks); the line end is dropped.
  // Returns a_szBuffer, or null when input ends first or on bad arguments.
  static char* SStrGet(char* a_szBuffer, size_t a_sizetBuffer);
  // Waits for standard input (blocks); true only when the wait was
  // interrupted by a signal and the pending character is one of a_szChars
  // (or a_szChars is null/empty).
  static bool SStrIsPendingStdin(const char* a_szChars, bool a_blWait);

  // ---- Allocation -----------------------------------------------------------
  // A new g_posmem block (recorded at file/line) holding a copy of a_szText
  // (a_iCount bytes when non-zero, else its length) plus a_iExtra spare bytes
  // and a terminator. Free with COsMem::Free. Null for a null text, without
  // g_posmem, or when the allocation fails.
  static char* StrDuplicate(const char* a_szText, const char* a_szFile, int a_iLine, int a_iExtra = 0,
                            int a_iCount = 0);

  // ==== Conversions ==========================================================
  // Digit value of each byte ("0"-"9", "A"-"F", "a"-"f"), 255 for others.
  static const unsigned char s_szHex[256];

  // Hexadecimal readers: skip "0x"/"0X", read digits up to the first
  // non-digit; extra digits push out the earliest ones; no digits gives 0.
  // The text must not be null.
  static uint32_t StrToFastHex(const char* a_szText);
  static uint64_t StrToFastHex64(const char* a_szText);
  static uintptr_t StrToFastHexIntPtr(const char* a_szText);
  // As above but at most a_iDigits digits (prefix not counted); 0 reads
  // nothing, a negative count sets no limit.
  static uint32_t StrToHex(const char* a_szText, int a_iDigits);
  static uintptr_t StrToHexIntPtr(const char* a_szText, int a_iDigits);

  // Writes a_iValue in base 10 ("%d") or 16 ("%x") and returns the buffer;
  // another base writes "@@@". Null buffer or size 0: null. The buffer must
  // hold the longest text (12 bytes; 21 for the 64-bit form).
  static char* SStrFromNum(int a_iValue, char* a_szBuffer, size_t a_sizetBuffer, int a_iBase);
  static char* SMbsFromNum(int a_iValue, char* a_szBuffer, size_t a_sizetBuffer, int a_iBase);
  static char* SStrFromNum64(int64_t a_i64Value, char* a_szBuffer, size_t a_sizetBuffer, int a_iBase);
  // The pointer as exactly 16 lower-case hex digits: 16, or 0 when the size
  // is 16 or less (buffer emptied) or the buffer is null.
  static int PtrToStr(char* a_szBuffer, int a_iSize, const void* a_pvValue);

  // True when every character is a decimal digit (also for ""); not null.
  static bool IsNum(const char* a_szText);

  // Reads a decimal number the way atoi does (leading white space, a sign,
  // the digits up to the first other character; a text without digits reads
  // as 0) into *a_pllValue. False, with *a_pllValue 0, when the number lies
  // outside a_llMin..a_llMax; a null text reads as 0.
  static bool StrToNumInRange(const char* a_szText, long long a_llMin, long long a_llMax, long long* a_pllValue);

  // GUID texts (lower-case). StrFromGuid: false on null arguments or when
  // the text does not fit. StrToGuid: clears the GUID, then false for a text
  // of the wrong shape. StrCreateGuid: a new random GUID (RFC 4122 version 4,
  // from getrandom; no child); buffer and GUID may each be null, a buffer too
  // small is left unchanged; false only when the random source fails.
  static bool StrFromGuid(char* a_szBuffer, size_t a_sizetBuffer, const GUID* a_pguid, bool a_blBraces);
  static bool StrToGuid(GUID* a_pguid, const char* a_szText, bool a_blBraces);
  static bool StrCreateGuid(char* a_szBuffer, size_t a_sizetBuffer, GUID* a_pguid, bool a_blBraces);

  // Versions: dotted "1.2.3.4" or compact "01020304".
  // OS_STS_SUCCESS; OS_STS_FAIL for a null pointer; OS_STS_BADARG for a text
  // that is not a version (fields stay 0).
  static EOSSTS StrConvertVersionToFields(const char* a_szVersion, int* a_piMajor, int* a_piMinor,
                                          int* a_piBuild, int* a_piRevision);
  // Result of the formatted write: characters written or -1.
  static int StrConvertVersionFromFields(char* a_szBuffer, size_t a_sizetBuffer, bool a_blDotted, int a_iMajor,
                                         int a_iMinor, int a_iBuild, int a_iRevision);
  // Rewrites a version text in the dotted or compact form.
  static void StrConvertVersion(char* a_szBuffer, size_t a_sizetBuffer, bool a_blDotted, const char* a_szVersion);

  // SHA-256 of the data as 64 upper-case hex digits: OS_STS_SUCCESS, or
  // OS_STS_NOMEMORY when the size is 64 or less (buffer untouched). Data
  // may be null only with a length of 0.
  static EOSSTS EncryptSHA256(char* a_szBuffer, size_t a_sizetBuffer, const void* a_pvData, uint64_t a_u64Length);
  // Not available on this platform: log and return OS_STS_FAIL.
  static EOSSTS Encrypt(unsigned char** a_ppuchOut, unsigned long* a_pulOut, const char* a_szText,
                        const char* a_szText2, int a_iFlags);
  static EOSSTS Decrypt(char** a_ppszOut, unsigned long* a_pulOut, const unsigned char* a_puchData,
                        unsigned long a_ulData, const char* a_szText, int a_iFlags);
  // Do nothing on this platform.
  static void StrConvertCToPascal(char* a_szText, size_t a_sizetText);
  static void StrConvertPascalToC(char* a_szText, size_t a_sizetText);
};
