// os_decimal.h: a whole number's decimal text written from the end of a
// buffer, as "%lld" and "%llu" write it, without reading a format string
// (replies and reports write many numbers).
#pragma once

#include <cstdint>

// The magnitude of a signed value, the most negative one's too.
inline uint64_t OsDecimalMagnitude(int64_t a_i64Value) {
  return a_i64Value < 0 ? 0ull - (uint64_t)a_i64Value : (uint64_t)a_i64Value;
}

// Writes the digits of a_u64Magnitude, after a '-' when a_blNegative, so
// that they end just before a_pEnd (20 characters of room before it are
// always enough); answers the text's first character.
inline char* OsDecimalBefore(char* a_pEnd, uint64_t a_u64Magnitude, bool a_blNegative) {
  // Two digits per division.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = a_pEnd;
  while (a_u64Magnitude >= 100) {
    const char* pPair = kPairs + 2 * (a_u64Magnitude % 100);
    a_u64Magnitude /= 100;
    *--p = pPair[1];
    *--p = pPair[0];
  }
  if (a_u64Magnitude >= 10) {
    *--p = kPairs[2 * a_u64Magnitude + 1];
    *--p = kPairs[2 * a_u64Magnitude];
  } else {
    *--p = (char)('0' + a_u64Magnitude);
  }
  if (a_blNegative) *--p = '-';
  return p;
}
