// scanpanel_frame.h: cutting the driver's byte stream into task texts and
// reading their elements (header only: the UI stand-in, its tests and its
// fuzz target share it).
//
// The stream carries task texts back to back, with no separator. Each task
// starts "<task" and holds the attribute bytes='N', N decimal digits (at
// most 20) followed by "'": the task's whole length in bytes, counted from
// its first byte. The stand-in is stricter than the driver's own reader, so
// that a fault of the driver's writer shows: a frame must start with
// "<task", its length must cover the start tag and stay within FRAME_MAX,
// and it must end with "</task>" (blanks after it allowed).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace scanpanel {

enum : size_t {
  FRAME_MAX = 393216,  // the largest task the driver can send
  FRAME_DIGITS_MAX = 20,
};

enum EFRAME {
  FRAME_MORE = 0,  // no complete task yet: read more
  FRAME_TASK = 1,  // *a_psizetFrame bytes from the start are one task
  FRAME_BAD = 2,   // the stream cannot be framed (*a_pszWhy says why)
};

// The first occurrence of a_szNeedle in [a_pch, a_pch + a_sizet), or null.
inline const char* FrameSearch(const char* a_pch, size_t a_sizet, const char* a_szNeedle) {
  const size_t sizetNeedle = strlen(a_szNeedle);
  if (!a_pch || sizetNeedle == 0 || a_sizet < sizetNeedle) return nullptr;
  for (size_t i = 0; i + sizetNeedle <= a_sizet; i++)
    if (a_pch[i] == a_szNeedle[0] && memcmp(a_pch + i, a_szNeedle, sizetNeedle) == 0) return a_pch + i;
  return nullptr;
}

// Whether a complete task starts at a_pch (a_sizet bytes available).
inline EFRAME FrameFind(const char* a_pch, size_t a_sizet, size_t* a_psizetFrame, const char** a_pszWhy) {
  *a_psizetFrame = 0;
  *a_pszWhy = "";
  if (!a_pch || a_sizet == 0) return FRAME_MORE;
  static const char s_szStart[] = "<task";
  const size_t sizetStart = sizeof(s_szStart) - 1;
  if (memcmp(a_pch, s_szStart, a_sizet < sizetStart ? a_sizet : sizetStart) != 0) {
    *a_pszWhy = "does not start with <task";
    return FRAME_BAD;
  }
  const char* pchBytes = FrameSearch(a_pch, a_sizet, "bytes='");
  if (!pchBytes) {
    if (a_sizet < FRAME_MAX) return FRAME_MORE;
    *a_pszWhy = "no bytes attribute";
    return FRAME_BAD;
  }
  const char* pch = pchBytes + 7;
  const char* pchEnd = a_pch + a_sizet;
  size_t sizetDigits = 0;
  size_t sizetValue = 0;
  bool blTooLarge = false;
  for (; pch < pchEnd && *pch >= '0' && *pch <= '9'; pch++) {
    if (++sizetDigits > FRAME_DIGITS_MAX) {
      *a_pszWhy = "bytes has too many digits";
      return FRAME_BAD;
    }
    if (!blTooLarge) sizetValue = sizetValue * 10 + (size_t)(*pch - '0');
    if (sizetValue > FRAME_MAX) blTooLarge = true;
  }
  if (pch == pchEnd) return FRAME_MORE;
  if (sizetDigits == 0 || *pch != '\'') {
    *a_pszWhy = "bytes is not a number";
    return FRAME_BAD;
  }
  if (blTooLarge) {
    *a_pszWhy = "bytes too large";
    return FRAME_BAD;
  }
  // The start tag ends at the first '>' after the attribute; the length must reach past it.
  const size_t sizetQuote = (size_t)(pch - a_pch);
  if (sizetValue <= sizetQuote + 1) {
    *a_pszWhy = "bytes shorter than the start tag";
    return FRAME_BAD;
  }
  if (a_sizet < sizetValue) return FRAME_MORE;
  if (!memchr(pch, '>', sizetValue - sizetQuote)) {
    *a_pszWhy = "bytes shorter than the start tag";
    return FRAME_BAD;
  }
  size_t sizetLast = sizetValue;
  while (sizetLast > 0 && strchr(" \t\r\n", a_pch[sizetLast - 1]) && a_pch[sizetLast - 1]) sizetLast--;
  if (sizetLast < 7 || memcmp(a_pch + sizetLast - 7, "</task>", 7) != 0) {
    *a_pszWhy = "does not end with </task>";
    return FRAME_BAD;
  }
  *a_psizetFrame = sizetValue;
  return FRAME_TASK;
}

// The number in the first a_szName='digits' of the task's start tag; 0 when
// absent.
inline unsigned long long FrameAttribute(const char* a_pch, size_t a_sizet, const char* a_szName) {
  const char* pchTagEnd = (const char*)memchr(a_pch, '>', a_sizet);
  const size_t sizetTag = pchTagEnd ? (size_t)(pchTagEnd - a_pch) : a_sizet;
  char szKey[40];
  const size_t sizetName = strlen(a_szName);
  if (sizetName + 4 > sizeof(szKey)) return 0;
  szKey[0] = ' ';
  memcpy(szKey + 1, a_szName, sizetName);
  memcpy(szKey + 1 + sizetName, "='", 3);
  const char* pch = FrameSearch(a_pch, sizetTag, szKey);
  if (!pch) return 0;
  pch += sizetName + 3;
  unsigned long long u64 = 0;
  for (int i = 0; i < (int)FRAME_DIGITS_MAX && pch < a_pch + sizetTag && *pch >= '0' && *pch <= '9'; i++, pch++)
    u64 = u64 * 10 + (unsigned long long)(*pch - '0');
  return u64;
}

// One element found by ElementNext: its name and the text between its start
// and end tags (empty for <name/>).
struct Element {
  std::string strName;
  const char* pchBody;
  size_t sizetBody;
};

// Skips a CDATA section, comment or declaration starting at a_pch ("<!" or
// "<?"); the position after it, or a_pchEnd.
inline const char* ElementSkipMarkup(const char* a_pch, const char* a_pchEnd) {
  const char* szClose = ">";
  if ((size_t)(a_pchEnd - a_pch) >= 9 && memcmp(a_pch, "<![CDATA[", 9) == 0)
    szClose = "]]>";
  else if ((size_t)(a_pchEnd - a_pch) >= 4 && memcmp(a_pch, "<!--", 4) == 0)
    szClose = "-->";
  const char* pch = FrameSearch(a_pch + 2, (size_t)(a_pchEnd - a_pch) - 2, szClose);
  return pch ? pch + strlen(szClose) : a_pchEnd;
}

// The next element at or after *a_ppch, before a_pchEnd: text, end tags,
// CDATA, comments and declarations between elements are passed over. Moves
// *a_ppch past the element. False when there is none (or it is not closed).
inline bool ElementNext(const char** a_ppch, const char* a_pchEnd, Element* a_pelement) {
  const char* pch = *a_ppch;
  while (pch < a_pchEnd) {
    const char* pchOpen = (const char*)memchr(pch, '<', (size_t)(a_pchEnd - pch));
    if (!pchOpen || pchOpen + 1 >= a_pchEnd) return false;
    if (pchOpen[1] == '!' || pchOpen[1] == '?') {
      pch = ElementSkipMarkup(pchOpen, a_pchEnd);
      continue;
    }
    const char* pchName = pchOpen + 1;
    const char* pchNameEnd = pchName;
    while (pchNameEnd < a_pchEnd && !strchr(" \t\r\n/>", *pchNameEnd) && *pchNameEnd) pchNameEnd++;
    const char* pchTagEnd = (const char*)memchr(pchOpen, '>', (size_t)(a_pchEnd - pchOpen));
    if (!pchTagEnd) return false;
    if (pchOpen[1] == '/' || pchNameEnd == pchName) {
      pch = pchTagEnd + 1;
      continue;
    }
    a_pelement->strName.assign(pchName, (size_t)(pchNameEnd - pchName));
    if (pchTagEnd[-1] == '/') {
      a_pelement->pchBody = pchTagEnd;
      a_pelement->sizetBody = 0;
      *a_ppch = pchTagEnd + 1;
      return true;
    }
    // The matching end tag: same-named elements inside nest.
    const std::string strOpen = "<" + a_pelement->strName;
    const std::string strClose = "</" + a_pelement->strName + ">";
    int iDepth = 1;
    const char* pchScan = pchTagEnd + 1;
    while (pchScan < a_pchEnd) {
      const char* pchLt = (const char*)memchr(pchScan, '<', (size_t)(a_pchEnd - pchScan));
      if (!pchLt) return false;
      const size_t sizetLeft = (size_t)(a_pchEnd - pchLt);
      if (sizetLeft >= 2 && pchLt[1] == '!') {
        pchScan = ElementSkipMarkup(pchLt, a_pchEnd);
        continue;
      }
      if (sizetLeft >= strClose.size() && memcmp(pchLt, strClose.data(), strClose.size()) == 0) {
        if (--iDepth == 0) {
          a_pelement->pchBody = pchTagEnd + 1;
          a_pelement->sizetBody = (size_t)(pchLt - (pchTagEnd + 1));
          *a_ppch = pchLt + strClose.size();
          return true;
        }
        pchScan = pchLt + strClose.size();
        continue;
      }
      if (sizetLeft > strOpen.size() && memcmp(pchLt, strOpen.data(), strOpen.size()) == 0 &&
          strchr(" \t\r\n>", pchLt[strOpen.size()]) && pchLt[strOpen.size()])
        iDepth++;
      pchScan = pchLt + 1;
    }
    return false;
  }
  return false;
}

// The text of an element body: CDATA sections unwrapped, the five entities
// decoded, markup of child elements kept as it is.
inline std::string ElementText(const char* a_pch, size_t a_sizet) {
  static const struct {
    const char* szEntity;
    char ch;
  } s_aentity[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string str;
  const char* pch = a_pch;
  const char* pchEnd = a_pch + a_sizet;
  while (pch < pchEnd) {
    const size_t sizetLeft = (size_t)(pchEnd - pch);
    if (*pch == '<' && sizetLeft >= 9 && memcmp(pch, "<![CDATA[", 9) == 0) {
      const char* pchClose = FrameSearch(pch + 9, sizetLeft - 9, "]]>");
      const char* pchStop = pchClose ? pchClose : pchEnd;
      str.append(pch + 9, (size_t)(pchStop - (pch + 9)));
      pch = pchClose ? pchClose + 3 : pchEnd;
      continue;
    }
    bool blEntity = false;
    if (*pch == '&') {
      for (const auto& entity : s_aentity) {
        const size_t sizetEntity = strlen(entity.szEntity);
        if (sizetLeft >= sizetEntity && memcmp(pch, entity.szEntity, sizetEntity) == 0) {
          str.push_back(entity.ch);
          pch += sizetEntity;
          blEntity = true;
          break;
        }
      }
    }
    if (!blEntity) str.push_back(*pch++);
  }
  return str;
}

}  // namespace scanpanel
