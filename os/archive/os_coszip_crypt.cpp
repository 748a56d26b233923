// Traditional zip encryption, the CRC-32 it shares with the archive code, and
// the run-time derivation of diagnostic archive passwords.
#include <cctype>
#include <cstring>
#include <mutex>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_coscfg.h"
#include "os_coszip.h"
#include "os_coszip_impl.h"

// Runs the byte-wise zip stream cipher, keeps the running CRC-32 of entry data, and turns brand
// settings into archive passwords. The table must be filled before any password or data byte goes
// through the cipher, because the key update reads it; CrcUpdate goes through zlib and does not.
// CryptInitialize sets three keys for an entry, and every plain byte then changes them, so the
// chunks of an entry must pass in order without a new start between them. GetPassword unscrambles,
// decodes and mixes its input into one shared buffer.
void COsZipImpl::CrcTableFill() {
  for (uint32_t u = 0; u < 256; u++) {
    uint32_t c = u;
    // The polynomial is bit-reversed, so bits leave at the low end: entry 128 shifts down to 1 in
    // seven rounds and the eighth makes it 0xEDB88320.
    for (int k = 0; k < 8; k++) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    m_au32CrcTable[u] = c;
  }
}

unsigned COsZipImpl::CryptCrc32(unsigned a_uCrc, unsigned char a_u8Byte) {
  return m_au32CrcTable[(a_uCrc ^ a_u8Byte) & 0xFF] ^ (a_uCrc >> 8);
}

// The same CRC-32 as the table's, through zlib's word-at-a-time code (the
// register here is kept inverted, zlib's is not).
void COsZipImpl::CrcUpdate(const unsigned char* a_pu8, size_t a_sizet) {
  while (a_sizet > 0) {
    // zlib takes a 32-bit length, so longer data goes in pieces of at most 1 GiB.
    uInt uChunk = a_sizet > 0x40000000u ? 0x40000000u : (uInt)a_sizet;
    m_u32Crc = ~(uint32_t)crc32(~m_u32Crc, a_pu8, uChunk);
    a_pu8 += uChunk;
    a_sizet -= uChunk;
  }
}

// The order matters: key 1 takes the new low byte of key 0, and key 2 the new top byte of key 1.
// The byte is the plain one in both directions.
void COsZipImpl::CryptUpdateKeys(unsigned char a_u8Byte) {
  m_au32Keys[0] = CryptCrc32(m_au32Keys[0], a_u8Byte);
  m_au32Keys[1] = (m_au32Keys[1] + (m_au32Keys[0] & 0xFF)) * 134775813u + 1u;
  m_au32Keys[2] = CryptCrc32(m_au32Keys[2], (unsigned char)(m_au32Keys[1] >> 24));
}

// The start values belong to the zip format. A null or empty password leaves them as they are.
void COsZipImpl::CryptInitialize(const unsigned char* a_pu8Password) {
  m_au32Keys[0] = 305419896u;
  m_au32Keys[1] = 591751049u;
  m_au32Keys[2] = 878082192u;
  for (const unsigned char* p = a_pu8Password; p && *p; p++) CryptUpdateKeys(*p);
}

// Derives the next key byte from key 2 without changing it, so each call needs a key update after
// it. At the start value, 0x7890 | 2 is 0x7892; times 0x7893 that is 952740822, whose second byte
// is 0xAB.
unsigned char COsZipImpl::CryptDecryptByte() {
  unsigned t = (m_au32Keys[2] & 0xFFFF) | 2u;
  return (unsigned char)(((t * (t ^ 1u)) >> 8) & 0xFF);
}

unsigned char COsZipImpl::CryptEncryptByte(signed char a_i8Byte) {
  unsigned char u8Plain = (unsigned char)a_i8Byte;
  unsigned char u8 = (unsigned char)(CryptDecryptByte() ^ u8Plain);
  CryptUpdateKeys(u8Plain);
  return u8;
}

EOSSTS COsZipImpl::CryptEncrypt(unsigned char* a_pu8Dst, size_t a_sizetDst, const unsigned char* a_pu8Src,
                                size_t a_sizetSrc) {
  if (a_sizetDst < a_sizetSrc) {
    OSLOG(OS_LOG_ERROR, "buffer too small...%d %d", (int)a_sizetDst, (int)a_sizetSrc);
    return OS_STS_FAIL;
  }
  for (size_t i = 0; i < a_sizetSrc; i++) a_pu8Dst[i] = CryptEncryptByte((signed char)a_pu8Src[i]);
  return OS_STS_SUCCESS;
}

// a_blFirst must be true for the first chunk of an entry alone: it consumes the 12-byte header,
// which is not written out. Source and destination may be the same buffer, as each write lands at
// or before the byte just read.
EOSSTS COsZipImpl::CryptDecrypt(bool a_blFirst, unsigned a_uCrc, unsigned char* a_pu8Dst, size_t a_sizetDst,
                                const unsigned char* a_pu8Src, size_t a_sizetSrc) {
  size_t sizetSkip = a_blFirst ? 12 : 0;
  // The first test keeps the subtraction in the second from wrapping.
  if (a_sizetSrc < sizetSkip || a_sizetDst < a_sizetSrc - sizetSkip) {
    OSLOG(OS_LOG_ERROR, "buffer too small...%d %d", (int)a_sizetDst, (int)a_sizetSrc);
    return OS_STS_FAIL;
  }
  if (a_blFirst) {
    unsigned char u8 = 0;
    for (size_t i = 0; i < 12; i++) {
      u8 = (unsigned char)(a_pu8Src[i] ^ CryptDecryptByte());
      CryptUpdateKeys(u8);
    }
    // The last header byte must equal the top byte of a_uCrc. A wrong password can match it by
    // chance, so ExtractData still compares the CRC of the whole entry.
    if (u8 != (unsigned char)(a_uCrc >> 24)) {
      OSLOG(OS_LOG_ERROR, "password failed...");
      return OS_STS_ACCESSDENIED;
    }
  }
  for (size_t i = sizetSkip; i < a_sizetSrc; i++) {
    unsigned char u8 = (unsigned char)(a_pu8Src[i] ^ CryptDecryptByte());
    CryptUpdateKeys(u8);
    a_pu8Dst[i - sizetSkip] = u8;
  }
  return OS_STS_SUCCESS;
}

// ---- Archive passwords ----

namespace {

// Scrambled inputs (Base64 with pairs swapped, then the marker 'A'). They are
// process-wide settings whose defaults are these texts, so a deployment can
// replace them without a rebuild of the readers.
const char* const kaszDefaultInput[5] = {
    "QdGIBWJOxRMaSZ5kfWxMN3PViWhVdZGYA",  // maker's own brand, service
    "YWr2lTBVH3NQhawNmcBxUR1HVEtJcVllA",  // any other brand, service
    "WdVEqRxMQ2jkWZ1QTY0MUjzAA",          // first named brand, service
    "RXKZRV2w1aRtVEMVGcYkJdZtFGAOh3ZpA",  // second named brand, service
    "ZXhpHZMkUZ5RA",                      // trace
};
char s_aszInput[5][128];
// Kept apart from the text, so that null can bring the default back.
bool s_ablInputSet[5];
char s_szPassword[512];
const char kszTraceMix[] = "qvmtr";

const char* Input(int a_i) { return s_ablInputSet[a_i] ? s_aszInput[a_i] : kaszDefaultInput[a_i]; }

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 ('=' padding optional); -1 on a bad character or overflow.
int DecodeBase64(const char* a_sz, unsigned char* a_pu8, size_t a_sizet) {
  uint32_t u32Acc = 0;
  int iBits = 0;
  size_t n = 0;
  for (const char* p = a_sz; *p; p++) {
    if (*p == '=') break;
    int v = Base64Value(*p);
    if (v < 0) return -1;
    // Old bits may run off the top; only the low iBits count. "QUI=" gives 16, 20, 8: after 12
    // bits 1044 >> 4 is 65, after the next six the low byte of 66824 >> 2 is 66.
    u32Acc = (u32Acc << 6) | (uint32_t)v;
    iBits += 6;
    if (iBits >= 8) {
      iBits -= 8;
      // Leaves one byte unused, which GetPassword relies on for its closing zero.
      if (n + 1 >= a_sizet) return -1;
      a_pu8[n++] = (unsigned char)(u32Acc >> iBits);
    }
  }
  return (int)n;
}

}  // namespace

// The built-in inputs used by the reader for the brand named in an entry
// comment; index as SetBuiltInInput.
const char* OsZipBuiltInInput(int a_iIndex) { return (a_iIndex >= 0 && a_iIndex < 5) ? Input(a_iIndex) : ""; }

EOSSTS COsZip::SetBuiltInInput(int a_iIndex, const char* a_szInput) {
  if (a_iIndex < 0 || a_iIndex >= 5) return OS_STS_FAIL;
  s_ablInputSet[a_iIndex] = a_szInput != nullptr;
  s_aszInput[a_iIndex][0] = 0;
  if (a_szInput) snprintf(s_aszInput[a_iIndex], sizeof(s_aszInput[a_iIndex]), "%s", a_szInput);
  return OS_STS_SUCCESS;
}

EOSSTS COsZip::MakePassword(const char*, const char*, const char*) { return OS_STS_SUCCESS; }

// Copies the trimmed text of the first element whose opening tag has no attributes, cut to fit;
// the result is empty when either tag is missing.
static void XmlElement(const char* a_szXml, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = 0;
  char szOpen[64], szClose[64];
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szTag);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szTag);
  const char* p = strstr(a_szXml, szOpen);
  if (!p) return;
  p += strlen(szOpen);
  const char* e = strstr(p, szClose);
  if (!e) return;
  size_t n = (size_t)(e - p);
  while (n && isspace((unsigned char)*p)) p++, n--;
  while (n && isspace((unsigned char)p[n - 1])) n--;
  if (n >= a_sizetOut) n = a_sizetOut - 1;
  memcpy(a_szOut, p, n);
  a_szOut[n] = 0;
}

const char* COsZip::GetPassword(const char* a_szKind, const char* a_szCompany, const char* a_szInput) {
  // Cleared first, so every early return below hands back an empty text.
  s_szPassword[0] = 0;
  if (!a_szKind) return s_szPassword;
  bool blTrace = strcmp(a_szKind, "trace") == 0;
  if (!blTrace && strcmp(a_szKind, "service") != 0) return s_szPassword;
  char szCompany[128] = "", szInput[512] = "";
  // Company and input count only as a pair; if either is missing, both come from the brand
  // settings.
  if (a_szCompany && *a_szCompany && a_szInput && *a_szInput) {
    snprintf(szCompany, sizeof(szCompany), "%s", blTrace ? "zunar" : a_szCompany);
    snprintf(szInput, sizeof(szInput), "%s", a_szInput);
  } else {
    const char* szXml = g_poscfg ? g_poscfg->GetBrandXml(0) : nullptr;
    if (!szXml || !*szXml) return s_szPassword;
    if (blTrace) {
      snprintf(szCompany, sizeof(szCompany), "Zunar");
      XmlElement(szXml, "tlg", szInput, sizeof(szInput));
      if (!*szInput) snprintf(szInput, sizeof(szInput), "%s", Input(4));
    } else {
      XmlElement(szXml, "companynameshort", szCompany, sizeof(szCompany));
      if (!*szCompany) snprintf(szCompany, sizeof(szCompany), "Zunar");
      XmlElement(szXml, "slg", szInput, sizeof(szInput));
      if (!*szInput) snprintf(szInput, sizeof(szInput), "%s", Input(strcasecmp(szCompany, "zunar") == 0 ? 0 : 1));
    }
  }
  size_t n = strlen(szInput);
  // A valid input is whole pairs plus the marker, hence odd in length. Length 0 is even, so the
  // index never falls below the array.
  if (n % 2 == 0 || szInput[n - 1] != 'A') return s_szPassword;
  szInput[--n] = 0;
  // Undoes the pair swap: "BADCA" loses its marker and becomes "ABCD".
  for (size_t i = 0; i + 1 < n; i += 2) {
    char c = szInput[i];
    szInput[i] = szInput[i + 1];
    szInput[i + 1] = c;
  }
  unsigned char au8[512];
  int iLen = DecodeBase64(szInput, au8, sizeof(au8));
  if (iLen <= 0) return s_szPassword;
  // Lower case makes the password independent of how the company is capitalized.
  for (char* p = szCompany; *p; p++) *p = (char)tolower((unsigned char)*p);
  size_t sizetCompany = strlen(szCompany);
  for (int i = 0; i < iLen; i++) {
    if (blTrace) au8[i] ^= (unsigned char)kszTraceMix[i % 5];
    if (sizetCompany) au8[i] ^= (unsigned char)szCompany[i % sizetCompany];
    // A zero byte would cut the text short; keep the derived byte non-zero.
    if (!au8[i]) au8[i] = (unsigned char)(0x80 | i);
  }
  memcpy(s_szPassword, au8, (size_t)iLen);
  s_szPassword[iLen] = 0;
  return s_szPassword;
}
