// Reading the <reportimage> description at the start of Create.
#include <cstdlib>
#include <cstring>

#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Copies the content of the first <a_szName> element found anywhere in the
// text, and before its first closing tag, into the zero-filled destination,
// cut to fit; a CDATA wrapper is dropped. OS_STS_FAIL (logged) when either
// tag is missing.
EOSSTS GetElement(const char* a_szText, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  char szOpen[64];
  char szClose[64];
  if (COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName) < 0 ||
      COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName) < 0)
    return OS_STS_FAIL;
  const char* szValue = strstr(a_szText, szOpen);
  const char* szEnd = szValue ? strstr(szValue + strlen(szOpen), szClose) : nullptr;
  if (!szEnd) {
    OSLOG(OS_LOG_ASSERT, "id not found...<%s> <%s>", a_szName, a_szText);
    return OS_STS_FAIL;
  }
  szValue += strlen(szOpen);
  size_t sizetValue = (size_t)(szEnd - szValue);
  if (!strncmp(szValue, "<![CDATA[", 9)) {
    szValue += 9;
    // "]]>" ends the wrapper; a wrapper shorter than that holds nothing.
    sizetValue = sizetValue >= 12 ? sizetValue - 12 : 0;
  }
  memset(a_szOut, 0, a_sizetOut);
  memcpy(a_szOut, szValue, sizetValue < a_sizetOut ? sizetValue : a_sizetOut - 1);
  return OS_STS_SUCCESS;
}

// Turns the five predefined entities back into their characters, in place,
// so a name that Open wrote escaped names the same file again.
void DecodeEntities(char* a_sz) {
  static const struct {
    const char* szEntity;
    char ch;
  } s_aentity[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  char* pchOut = a_sz;
  for (const char* pch = a_sz; *pch;) {
    size_t sizetTaken = 0;
    if (*pch == '&')
      for (const auto& entity : s_aentity)
        if (!strncmp(pch, entity.szEntity, strlen(entity.szEntity))) {
          *pchOut++ = entity.ch;
          sizetTaken = strlen(entity.szEntity);
          break;
        }
    if (!sizetTaken) {
      *pchOut++ = *pch;
      sizetTaken = 1;
    }
    pch += sizetTaken;
  }
  *pchOut = 0;
}

// A length in 1/1200 inch as pixels at the resolution, truncated; 0 when it
// is negative or beyond 32 bits.
uint32_t Pixels(int a_iUnits, uint32_t a_u32Resolution) {
  const double dPixels = (double)a_iUnits * (double)a_u32Resolution / 1200.0;
  return dPixels >= 0 && dPixels < 4294967296.0 ? (uint32_t)dPixels : 0;
}

// The name texts of the two enumerations the description sets.
struct NameValue {
  const char* szName;
  size_t sizetCompare;  // 0: the whole text
  int iValue;
};
const NameValue s_anvCompression[] = {
    {"none", 0, OS_IMAGECOMPRESSION_NONE},
    {"group4", 0, OS_IMAGECOMPRESSION_GROUP4},
    {"jpeg", 4, OS_IMAGECOMPRESSION_JPEG},  // any text beginning so
};
const NameValue s_anvFormat[] = {
    {"bw", 0, OS_IMAGEFORMAT_BITONAL}, {"gray_8", 0, OS_IMAGEFORMAT_GRAY}, {"rgb_24", 0, OS_IMAGEFORMAT_COLOR}};

template <size_t N>
int Lookup(const NameValue (&a_anv)[N], const char* a_szText) {
  for (const NameValue& nv : a_anv)
    if (nv.sizetCompare ? !strncmp(a_szText, nv.szName, nv.sizetCompare) : !strcmp(a_szText, nv.szName))
      return nv.iValue;
  return 0;
}

}  // namespace

EOSSTS COsImageImpl::ParseReportImage(const char* a_szReportImage) {
  // The profile name stays: an earlier description's profile holds for later
  // ones that name none.
  m_u32Width = m_u32Height = m_u32ImageSize = m_u32Resolution = 0;
  m_eosimageformat = OS_IMAGEFORMAT_UNSET;
  m_eosimagecompression = OS_IMAGECOMPRESSION_UNSET;
  memset(m_szSource, 0, sizeof(m_szSource));

  char szValue[64];
  if (GetElement(a_szReportImage, "compressionmode", szValue, sizeof(szValue)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Get compressionmode failed...");
    return OS_STS_FAIL;
  }
  m_eosimagecompression = (EOSIMAGECOMPRESSION)Lookup(s_anvCompression, szValue);
  if (GetElement(a_szReportImage, "imagefilename", m_szSource, sizeof(m_szSource)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Get imagefilename failed...");
    return OS_STS_FAIL;
  }
  DecodeEntities(m_szSource);
  if (GetElement(a_szReportImage, "imageformat", szValue, sizeof(szValue)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Get imageformat failed...");
    return OS_STS_FAIL;
  }
  m_eosimageformat = (EOSIMAGEFORMAT)Lookup(s_anvFormat, szValue);

  // The numbers, in this order.
  struct Number {
    const char* szName;
    const char* szFailed;
    int* piValue;
  };
  int iWidth = 0, iHeight = 0, iSize = 0, iResolution = 0;
  const Number anumber[] = {{"imagewidth", "Get imagewidth failed...", &iWidth},
                            {"imageheight", "Get imageheight failed...", &iHeight},
                            {"imagesize", "Get imagesize failed...", &iSize},
                            {"imageresolutionx", "Get imageresolutionx failed...", &iResolution}};
  for (const Number& number : anumber) {
    if (GetElement(a_szReportImage, number.szName, szValue, sizeof(szValue)) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "%s", number.szFailed);
      return OS_STS_FAIL;
    }
    *number.piValue = atoi(szValue);
  }
  if (strstr(a_szReportImage, "<iccprofilefilename>") &&
      GetElement(a_szReportImage, "iccprofilefilename", m_szIccProfile, sizeof(m_szIccProfile)) != OS_STS_SUCCESS)
    return OS_STS_FAIL;

  m_u32ImageSize = (uint32_t)iSize;
  m_u32Resolution = (uint32_t)iResolution;
  m_u32Width = Pixels(iWidth, m_u32Resolution);
  m_u32Height = Pixels(iHeight, m_u32Resolution);

  // Uncompressed rows: a length that fits neither the rows nor the rows
  // padded to 4 bytes is reported, and the image still taken as it is.
  if (m_eosimagecompression != OS_IMAGECOMPRESSION_NONE) return OS_STS_SUCCESS;
  uint64_t u64Row;
  switch (m_eosimageformat) {
    case OS_IMAGEFORMAT_BITONAL:
      u64Row = ((uint64_t)m_u32Width + 7) / 8;
      break;
    case OS_IMAGEFORMAT_GRAY:
      u64Row = m_u32Width;
      break;
    case OS_IMAGEFORMAT_COLOR:
      u64Row = (uint64_t)m_u32Width * 3;
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "unrecognized m_eosimageformat...%d", (int)m_eosimageformat);
      return OS_STS_FAIL;
  }
  if (m_u32Height) {
    const uint64_t u64Quotient = m_u32ImageSize / m_u32Height;
    if (u64Row != u64Quotient && u64Row != (u64Quotient + 3) / 4 * 4)
      OSLOG(OS_LOG_ERROR, "Error in report image...<%s>", a_szReportImage);
  }
  return OS_STS_SUCCESS;
}
