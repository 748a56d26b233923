// os_cosxml_text.cpp: static helpers of COsXml that work on raw XML text
// (content extraction and replacement, list blocks, task head attributes,
// command tests), without the parser.
//
// Messages are logged under the source name of the XML class.
#include <climits>
#include <cstring>
#include <cwchar>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_cosxml_impl.h"

namespace {

constexpr size_t kCdataOpenLen = 9;
constexpr size_t kCdataCloseLen = 3;

// Reports a content that does not fit; without a log writer the assertion
// hook stands in for the message.
void ReportOverflow(const char* a_szTag, const char* a_szXml) {
  if (!g_poslog) {
    COsLog::Assert();
    return;
  }
  XMLLOG(OS_LOG_ASSERT, "data overflow: %s %s", a_szTag, a_szXml);
}

void ReportOverflowW(const wchar_t* a_wszTag, const wchar_t* a_wszXml) {
  if (!g_poslog) {
    COsLog::Assert();
    return;
  }
  XMLLOG(OS_LOG_ASSERT, "data overflow: %S %S", a_wszTag, a_wszXml);
}

// Puts the tags back around a content that starts the buffer; leaves the
// content bare when a tag does not fit (or without a size limit).
void WrapInTags(char* a_szContent, unsigned long a_ulSize, const char* a_szStartTag, const char* a_szEndTag) {
  // A size of 0 means the caller gave no limit, so there is nothing to check the added tags
  // against and the content stays as it is.
  if (a_ulSize == 0) return;
  char szStart[128];
  size_t sizetStart = strlen(a_szStartTag);
  if (sizetStart >= sizeof szStart) return;
  memcpy(szStart, a_szStartTag, sizetStart + 1);
  size_t sizetContent = strlen(a_szContent);
  if (sizetStart + sizetContent >= a_ulSize) return;
  // The regions overlap, hence memmove. The extra character carries the terminator along, which
  // the append of the end tag relies on.
  memmove(a_szContent + sizetStart, a_szContent, sizetContent + 1);
  memcpy(a_szContent, szStart, sizetStart);
  COsString::SStrCat(a_szContent, a_ulSize, a_szEndTag);
}

// Strips a CDATA wrapper: the nine opening characters and the three before
// the end (taken to be "]]>").
void StripCdata(const char** a_pszBegin, const char** a_pszEnd) {
  // The length test comes first so that an opening running past the content does not count. For
  // "<![CDATA[]]>" the begin moves 9 characters on, 3 remain, and the end moves back onto the
  // begin, giving an empty range. With fewer than 3 left the range is made empty too, so the end
  // never falls before the begin.
  if ((size_t)(*a_pszEnd - *a_pszBegin) >= kCdataOpenLen && !strncmp(*a_pszBegin, kXmlCdataOpen, kCdataOpenLen)) {
    *a_pszBegin += kCdataOpenLen;
    *a_pszEnd = (size_t)(*a_pszEnd - *a_pszBegin) >= kCdataCloseLen ? *a_pszEnd - kCdataCloseLen : *a_pszBegin;
  }
}

void StripCdataW(const wchar_t** a_pwszBegin, const wchar_t** a_pwszEnd) {
  if ((size_t)(*a_pwszEnd - *a_pwszBegin) >= kCdataOpenLen && !wcsncmp(*a_pwszBegin, L"<![CDATA[", kCdataOpenLen)) {
    *a_pwszBegin += kCdataOpenLen;
    *a_pwszEnd = (size_t)(*a_pwszEnd - *a_pwszBegin) >= kCdataCloseLen ? *a_pwszEnd - kCdataCloseLen : *a_pwszBegin;
  }
}

// First occurrence of a_szFind in [a_szFrom, a_szLimit), or null.
const char* FindBefore(const char* a_szFrom, const char* a_szLimit, const char* a_szFind) {
  // The search itself runs to the text's terminator, so the text must be terminated even though a
  // limit is given. Testing only the first match is enough: if it crosses the limit, a later one
  // does as well.
  const char* p = strstr(a_szFrom, a_szFind);
  if (!p || p + strlen(a_szFind) > a_szLimit) return nullptr;
  return p;
}

// Reads a task head attribute: text starting with "<task ", the attribute
// (a whole name, after a blank) within the first 256 characters, then its
// decimal digits. A value too large for 64 bits is not read.
bool GetTaskProperty(const char* a_szXml, unsigned long* a_pulValue, const char* a_szAttribute,
                     const char* a_szNullMessage, bool a_blNeedClosingQuote) {
  if (!a_szXml) {
    XMLLOG(OS_LOG_ASSERT, "a_szXml is null");
    return false;
  }
  if (!a_pulValue) {
    XMLLOG(OS_LOG_ASSERT, "%s", a_szNullMessage);
    return false;
  }
  if (strncmp(a_szXml, "<task ", 6) != 0) {
    XMLLOG(OS_LOG_ASSERT, "not an XML task");
    return false;
  }
  // The cap bounds the search for the name and its opening quote. The digits after them may lie
  // beyond it.
  size_t sizetHead = strnlen(a_szXml, 256);
  size_t sizetAttr = strlen(a_szAttribute);
  const char* pFound = nullptr;
  // "<task " ends with a blank, so a name found from there on has one before it.
  for (size_t i = 5; i + sizetAttr <= sizetHead; i++) {
    // The blank in front keeps "id='" from matching inside a longer name such as "taskid='".
    // strchr would also accept a NUL, but i - 1 is below the measured length, so none is met here.
    if (strchr(" \t\r\n", a_szXml[i - 1]) && !memcmp(a_szXml + i, a_szAttribute, sizetAttr)) {
      pFound = a_szXml + i;
      break;
    }
  }
  // A missing attribute is not logged, and the caller's value stays untouched, whereas an
  // overflowing number sets it to 0.
  if (!pFound) return false;
  const char* pDigits = pFound + sizetAttr;
  if (a_blNeedClosingQuote && !strchr(pDigits, '\'')) return false;
  unsigned long ulValue = 0;
  // Reading stops at the first character that is not a digit. With no digit at all the value is 0
  // and the call still succeeds.
  for (const char* p = pDigits; *p >= '0' && *p <= '9'; p++) {
    unsigned long ulDigit = (unsigned long)(*p - '0');
    // The test runs before the multiplication, since an unsigned overflow would wrap unnoticed.
    // With a 64-bit limit of 18446744073709551615, the value 1844674407370955161 may still take a
    // 5 but not a 6.
    if (ulValue > (ULONG_MAX - ulDigit) / 10) {
      XMLLOG(OS_LOG_ERROR, "task attribute %s does not fit 64 bits", a_szAttribute);
      *a_pulValue = 0;
      return false;
    }
    ulValue = ulValue * 10 + ulDigit;
  }
  *a_pulValue = ulValue;
  return true;
}

bool ContainsWithin(const char* a_szXml, const char* a_szText, int a_iCount) {
  if (!a_szXml || !a_szText) return false;
  // A negative count searches the whole text; any other count is handed to StrNstr as the limit.
  if (a_iCount < 0) return strstr(a_szXml, a_szText) != nullptr;
  return COsString::StrNstr((char*)a_szXml, a_szText, (size_t)a_iCount, false) != nullptr;
}

}  // namespace

// ---- Content ----------------------------------------------------------------

bool COsXml::GetContent(const char* a_szXml, const char* a_szStartTag, const char* a_szEndTag, char* a_szContent,
                        unsigned long a_ulSize, bool a_blStripCdata, bool a_blKeepTags) {
  if (!a_szContent) return false;
  // The caller may pass the XML buffer itself as the destination. This changes two rules below:
  // CDATA is stripped whatever the flag says, and empty content counts as a failure.
  const bool blInPlace = a_szContent == a_szXml;
  if (!a_szXml || !a_szStartTag || !a_szEndTag || !a_szStartTag[0] || !a_szEndTag[0]) {
    a_szContent[0] = 0;
    return false;
  }
  const char* pStart = strstr(a_szXml, a_szStartTag);
  const char* pBegin = pStart ? pStart + strlen(a_szStartTag) : nullptr;
  // The first end tag after the start tag closes the content, so with nested elements of the same
  // name the result ends at the inner one.
  const char* pEnd = pBegin ? strstr(pBegin, a_szEndTag) : nullptr;
  if (!pEnd) {
    a_szContent[0] = 0;
    return false;
  }
  if (a_blStripCdata || blInPlace) StripCdata(&pBegin, &pEnd);
  size_t sizetContent = (size_t)(pEnd - pBegin);
  // Equality is refused because the terminator needs a place: "hello" needs a size of 6. With a
  // size of 0 nothing is checked, and the caller must provide enough room.
  if (a_ulSize != 0 && sizetContent >= a_ulSize) {
    // The report has to come before the buffer is emptied, because in place that buffer is also
    // the XML text being logged.
    ReportOverflow(a_szStartTag, a_szXml);
    a_szContent[0] = 0;
    return false;
  }
  if (blInPlace && sizetContent == 0) {
    a_szContent[0] = 0;
    return false;
  }
  // In place the source and destination overlap, so memcpy would not do.
  memmove(a_szContent, pBegin, sizetContent);
  a_szContent[sizetContent] = 0;
  if (a_blKeepTags) WrapInTags(a_szContent, a_ulSize, a_szStartTag, a_szEndTag);
  return true;
}

// Unlike the narrow version, this one returns true with empty content when an argument or a tag is
// missing. False means a null destination or an overflow, so callers must look at the content to
// learn whether something was found. The size counts wide characters, not bytes.
bool COsXml::GetContent(const wchar_t* a_wszXml, const wchar_t* a_wszStartTag, const wchar_t* a_wszEndTag,
                        wchar_t* a_wszContent, unsigned long a_ulSize, bool a_blStripCdata) {
  if (!a_wszContent) return false;
  const bool blInPlace = a_wszContent == a_wszXml;
  if (!a_wszXml || !a_wszStartTag || !a_wszEndTag || !a_wszStartTag[0] || !a_wszEndTag[0]) {
    a_wszContent[0] = 0;
    return true;
  }
  const wchar_t* pStart = wcsstr(a_wszXml, a_wszStartTag);
  const wchar_t* pBegin = pStart ? pStart + wcslen(a_wszStartTag) : nullptr;
  const wchar_t* pEnd = pBegin ? wcsstr(pBegin, a_wszEndTag) : nullptr;
  if (!pEnd) {
    a_wszContent[0] = 0;
    return true;
  }
  if (a_blStripCdata || blInPlace) StripCdataW(&pBegin, &pEnd);
  size_t sizetContent = (size_t)(pEnd - pBegin);
  if (a_ulSize != 0 && sizetContent >= a_ulSize) {
    ReportOverflowW(a_wszStartTag, a_wszXml);
    a_wszContent[0] = 0;
    return false;
  }
  wmemmove(a_wszContent, pBegin, sizetContent);
  a_wszContent[sizetContent] = 0;
  return true;
}

bool COsXml::ReplaceContent(char* a_szXml, unsigned long a_ulSize, const char* a_szStartTag, const char* a_szEndTag,
                            const char* a_szNewContent) {
  if (!a_szXml || !a_szStartTag || !a_szEndTag || !a_szStartTag[0] || !a_szEndTag[0] || !a_szNewContent) {
    return false;
  }
  // The first start tag, the first end tag after it: the same element that
  // GetContent reads. The content is replaced in place, whatever its length.
  char* pStart = strstr(a_szXml, a_szStartTag);
  if (!pStart) return false;
  char* pBegin = pStart + strlen(a_szStartTag);
  char* pEnd = strstr(pBegin, a_szEndTag);
  if (!pEnd) return false;
  size_t sizetOld = (size_t)(pEnd - pBegin);
  size_t sizetNew = strlen(a_szNewContent);
  size_t sizetText = strlen(a_szXml);
  // The old content is part of the text, so the subtraction cannot go below zero. Replacing "xy"
  // in "<a>xy</a>" with "hello" gives 9 - 2 + 5 = 12 characters, which needs a buffer of 13. A
  // size of 0 is refused here, not taken as unlimited.
  size_t sizetResult = sizetText - sizetOld + sizetNew;
  if (sizetResult + 1 > a_ulSize) {
    XMLLOG(OS_LOG_ERROR, "buffer overflow...<%s> %d <%s> <%s>", a_szXml, (int)a_ulSize, a_szStartTag, a_szNewContent);
    return false;
  }
  // The tail, with its terminator, moves first; writing a longer new content before that would
  // overwrite the end tag.
  memmove(pBegin + sizetNew, pEnd, strlen(pEnd) + 1);
  memmove(pBegin, a_szNewContent, sizetNew);
  return true;
}

// On success the result points into a_szXml and is not terminated, so it is valid only as long as
// that text stays unchanged. On failure the outputs are not written. Tags are passed as bare names
// and matched as "<name>", so an element with attributes is not found.
EOSSTS COsXml::FindBlock(const char** a_pszStart, unsigned long* a_pulLength, const char* a_szXml,
                         const char* a_szListTag, const char* a_szItemTag, const char* a_szKeyTag,
                         const char* a_szKeyValue, const char* a_szRequiredTag) {
  if (!a_pszStart || !a_pulLength || !a_szXml || !a_szListTag || !a_szItemTag) return OS_STS_BADARG;
  // An end tag adds three characters and a terminator to its name, which leaves room for names of
  // up to 60 characters.
  char szListStart[64], szListEnd[64], szItemStart[64], szItemEnd[64], szKeyStart[64], szKeyEnd[64];
  char szReqStart[64], szReqEnd[64];
  if (COsString::SStrPrintf(szListStart, sizeof szListStart, "<%s>", a_szListTag) < 0 ||
      COsString::SStrPrintf(szListEnd, sizeof szListEnd, "</%s>", a_szListTag) < 0 ||
      COsString::SStrPrintf(szItemStart, sizeof szItemStart, "<%s>", a_szItemTag) < 0 ||
      COsString::SStrPrintf(szItemEnd, sizeof szItemEnd, "</%s>", a_szItemTag) < 0) {
    return OS_STS_FAIL;
  }
  if (a_szKeyTag && (COsString::SStrPrintf(szKeyStart, sizeof szKeyStart, "<%s>", a_szKeyTag) < 0 ||
                     COsString::SStrPrintf(szKeyEnd, sizeof szKeyEnd, "</%s>", a_szKeyTag) < 0)) {
    return OS_STS_FAIL;
  }
  if (a_szRequiredTag && (COsString::SStrPrintf(szReqStart, sizeof szReqStart, "<%s>", a_szRequiredTag) < 0 ||
                          COsString::SStrPrintf(szReqEnd, sizeof szReqEnd, "</%s>", a_szRequiredTag) < 0)) {
    return OS_STS_FAIL;
  }

  const char* pList = strstr(a_szXml, szListStart);
  // Only the first list of that name is searched.
  const char* pListEnd = pList ? strstr(pList + strlen(szListStart), szListEnd) : nullptr;
  if (!pList || !pListEnd) {
    if (OSLOGDEBUG()) XMLLOG(OS_LOG_DEBUG, "List tag not found: %s", a_szListTag);
    return OS_STS_FAIL;
  }
  const size_t sizetKeyValue = a_szKeyValue ? strlen(a_szKeyValue) : 0;
  const char* pSearch = pList + strlen(szListStart);
  for (;;) {
    const char* pItem = FindBefore(pSearch, pListEnd, szItemStart);
    if (!pItem) break;
    const char* pItemEndTag = strstr(pItem + strlen(szItemStart), szItemEnd);
    // An unclosed item ends the search with OS_STS_FAIL, which keeps broken text apart from a list
    // without a match (OS_STS_NOTFOUND).
    if (!pItemEndTag) {
      if (OSLOGDEBUG()) XMLLOG(OS_LOG_DEBUG, "No matching end tag found: %s", szItemEnd);
      return OS_STS_FAIL;
    }
    const char* pItemEnd = pItemEndTag + strlen(szItemEnd);
    bool blMatch = true;
    if (a_szKeyTag) {
      // Bounding the search by the item's end keeps a key of the following item from being
      // credited to this one.
      const char* pKey = FindBefore(pItem, pItemEnd, szKeyStart);
      const char* pKeyEnd = pKey ? FindBefore(pKey + strlen(szKeyStart), pItemEnd, szKeyEnd) : nullptr;
      blMatch = false;
      if (pKeyEnd) {
        const char* pValue = pKey + strlen(szKeyStart);
        StripCdata(&pValue, &pKeyEnd);
        // Lengths are compared first, so "12" does not match "123". A null key value matches an
        // empty key element.
        blMatch = (size_t)(pKeyEnd - pValue) == sizetKeyValue && !memcmp(pValue, a_szKeyValue ? a_szKeyValue : "",
                                                                         sizetKeyValue);
      }
    }
    if (blMatch && a_szRequiredTag) {
      const char* pReq = FindBefore(pItem, pItemEnd, szReqStart);
      // The required element only has to be present and closed; its content is not compared.
      blMatch = pReq && FindBefore(pReq + strlen(szReqStart), pItemEnd, szReqEnd);
    }
    if (blMatch) {
      // The block is widened to the blanks before it and one line break after it, so that cutting
      // it out leaves no empty line behind.
      const char* pFrom = pItem;
      while (pFrom > a_szXml && (pFrom[-1] == ' ' || pFrom[-1] == '\t')) pFrom--;
      const char* pTo = pItemEnd;
      while (*pTo == ' ' || *pTo == '\t') pTo++;
      // A CR LF pair is taken as one line break, so no lone LF remains.
      if (pTo[0] == '\r' && pTo[1] == '\n') {
        pTo += 2;
      } else if (*pTo == '\r' || *pTo == '\n') {
        pTo++;
      }
      *a_pszStart = pFrom;
      *a_pulLength = (unsigned long)(pTo - pFrom);
      if (OSLOGDEBUG()) XMLLOG(OS_LOG_DEBUG, "Found a match");
      return OS_STS_SUCCESS;
    }
    // The search resumes behind the whole item, so items nested inside a rejected one are not
    // tested.
    pSearch = pItemEnd;
  }
  if (OSLOGDEBUG()) XMLLOG(OS_LOG_DEBUG, "No match found");
  return OS_STS_NOTFOUND;
}

// ---- Task head attributes and command tests ---------------------------------

bool COsXml::GetTaskPropertyBytes(const char* a_szXml, unsigned long* a_pu64Bytes) {
  // Of the three attributes, only this one also requires an apostrophe somewhere after the opening
  // quote.
  return GetTaskProperty(a_szXml, a_pu64Bytes, "bytes='", "a_pu64Bytes is null", true);
}

bool COsXml::GetTaskPropertyId(const char* a_szXml, unsigned long* a_pu64Id) {
  return GetTaskProperty(a_szXml, a_pu64Id, "id='", "a_pu64Id is null", false);
}

bool COsXml::GetTaskPropertyReply(const char* a_szXml, unsigned long* a_pu64Reply) {
  return GetTaskProperty(a_szXml, a_pu64Reply, "reply='", "a_pu64Reply is null", false);
}

bool COsXml::CheckForCommand(const char* a_szXml, const char* a_szTag, int a_iCount) {
  return ContainsWithin(a_szXml, a_szTag, a_iCount);
}

bool COsXml::CheckForCommandAndArgument(const char* a_szXml, const char* a_szCommandTag, const char* a_szArgumentText,
                                        int a_iCount) {
  // The two texts are searched independently, each from the start and with the same count, so
  // their order and nesting do not matter.
  return ContainsWithin(a_szXml, a_szArgumentText, a_iCount) && ContainsWithin(a_szXml, a_szCommandTag, a_iCount);
}
