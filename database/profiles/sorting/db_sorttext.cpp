// db_sorttext.cpp: the growing text of the sort manager and the raw-text helpers.
#include "db_sorttext.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbsortstring.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

// Builds strings in a heap block that grows as text is appended, and supplies helpers that cut,
// copy, unescape and compact raw XML text. Appends make room through Reserve, which keeps the
// length below the block size and a terminator behind the text. A failed allocation sets
// m_blFailed for good: later appends add nothing and Take returns null, so a caller may chain
// appends and test only the last result. Take hands the block to the caller and leaves the object
// empty; a block not taken is freed here. The helpers that return char* give the caller a block to
// free with OSMEMFREE.
SortText::~SortText() { OSMEMFREE(m_sz); }

bool SortText::Reserve(size_t a_sizetMore) {
  if (m_blFailed) return false;
  if (m_sizetLength + a_sizetMore + 1 <= m_sizetSize) return true;
  // Most texts are one report element or one feature's plain form, a few
  // hundred characters: a first block of 256, then twice the last, or at
  // once the room asked for when that is more (an expected length is then
  // one block of about its size, not the next power of two).
  const size_t sizetNeeded = m_sizetLength + a_sizetMore + 1;
  size_t sizetNew = m_sizetSize ? 2 * m_sizetSize : 256;
  // With 250 characters in a block of 256 and 400 more to come, 651 are needed; doubling gives
  // only 512, so the new block gets 651.
  if (sizetNew < sizetNeeded) sizetNew = sizetNeeded;
  char* sz = (char*)OSMEMALLOC(sizetNew, "SortText");
  // The old block is still held here, so a failure leaves the earlier text intact until the
  // destructor frees it.
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    m_blFailed = true;
    return false;
  }
  if (m_sz) memcpy(sz, m_sz, m_sizetLength);
  sz[m_sizetLength] = '\0';
  OSMEMFREE(m_sz);
  m_sz = sz;
  m_sizetSize = sizetNew;
  return true;
}

bool SortText::Append(const char* a_szText) {
  return Append(a_szText ? a_szText : "", a_szText ? strlen(a_szText) : 0);
}

// a_szText must not point into this object's own block, because Reserve may free that block before
// the copy.
bool SortText::Append(const char* a_szText, size_t a_sizet) {
  if (!Reserve(a_sizet)) return false;
  memcpy(m_sz + m_sizetLength, a_szText, a_sizet);
  m_sizetLength += a_sizet;
  m_sz[m_sizetLength] = '\0';
  return true;
}

bool SortText::Appendf(const char* a_szFormat, ...) {
  if (m_blFailed) return false;
  va_list va;
  va_start(va, a_szFormat);
  va_list vaCopy;
  va_copy(vaCopy, va);
  // Formatted in place when it fits (the usual case), else once more after growing.
  const size_t sizetRoom = m_sz ? m_sizetSize - m_sizetLength : 0;
  // Without a block the room is 0, and vsnprintf writes nothing but still returns the length
  // needed.
  const int i = vsnprintf(m_sz ? m_sz + m_sizetLength : nullptr, sizetRoom, a_szFormat, va);
  va_end(va);
  bool bl = i >= 0;
  // A result equal to the room is already cut short, as the terminator needs a place too: room 6
  // holds 5 characters. The terminator is put back first, so a failed Reserve leaves the old text
  // without a partial tail.
  if (bl && (size_t)i >= sizetRoom) {
    if (m_sz) m_sz[m_sizetLength] = '\0';
    bl = Reserve((size_t)i);
    // The first call has used up va, so the second pass needs the copy made before it.
    if (bl) vsnprintf(m_sz + m_sizetLength, (size_t)i + 1, a_szFormat, vaCopy);
  }
  if (bl) m_sizetLength += (size_t)i;
  va_end(vaCopy);
  return bl;
}

bool SortText::AppendNumber(int a_i) {
  // The longest int, -2147483648, has 11 characters. to_chars writes no terminator, hence the one
  // place held back from its range.
  char sz[16];
  const std::to_chars_result result = std::to_chars(sz, sz + sizeof sz - 1, a_i);
  *result.ptr = '\0';
  return Append(sz);
}

// Takes ownership of a_szBlock in each case: it becomes this text's block when there is none yet,
// or is copied and freed, even if the append fails. It must therefore come from the OSMEMALLOC
// family.
bool SortText::AppendFree(char* a_szBlock) {
  if (a_szBlock && !m_sz && !m_blFailed) {
    // A reply of one report, a block of one element: no second copy.
    m_sz = a_szBlock;
    m_sizetLength = strlen(a_szBlock);
    m_sizetSize = m_sizetLength + 1;
    return true;
  }
  const bool bl = Append(a_szBlock);
  OSMEMFREE(a_szBlock);
  return bl;
}

bool SortText::AppendEscaped(const char* a_szText) {
  const char* p = a_szText ? a_szText : "";
  for (;;) {
    // The run up to the next character to escape goes in one piece.
    const size_t sizetRun = strcspn(p, "&<>");
    // The 5 is the length of "&amp;", the longest replacement, so the Append below needs no second
    // growth. "a<b" goes out as "a", "&lt;" and "b".
    if (!Reserve(sizetRun + 5)) return false;
    memcpy(m_sz + m_sizetLength, p, sizetRun);
    m_sizetLength += sizetRun;
    m_sz[m_sizetLength] = '\0';
    p += sizetRun;
    if (!*p) return true;
    if (!Append(*p == '&' ? "&amp;" : *p == '<' ? "&lt;" : "&gt;")) return false;
    p++;
  }
}

// Writes only the inside of a CDATA section; the caller supplies its opening and closing marks.
// "a]]>b" becomes "a]]]]><![CDATA[>b", which a parser reads back as the same text split over two
// sections.
bool SortText::AppendCdataSafe(const char* a_szText) {
  const char* p = a_szText ? a_szText : "";
  for (const char* q = strstr(p, "]]>"); q; q = strstr(p, "]]>")) {
    // "]]" ends this section, ">" opens the next one.
    if (!Reserve((size_t)(q - p) + 16)) return false;
    memcpy(m_sz + m_sizetLength, p, (size_t)(q - p));
    m_sizetLength += (size_t)(q - p);
    m_sz[m_sizetLength] = '\0';
    if (!Append("]]]]><![CDATA[>")) return false;
    p = q + 3;
  }
  return Append(p);
}

char* SortText::Take() {
  if (m_blFailed) return nullptr;
  // An object nothing was appended to yields an empty string, so null means a memory failure.
  if (!m_sz && !Reserve(0)) return nullptr;
  char* sz = m_sz;
  m_sz = nullptr;
  m_sizetLength = m_sizetSize = 0;
  return sz;
}

// The result points into a_szText and is not terminated, so it lives only as long as that text. It
// ends at the first a_szEnd after the first a_szBegin; on false the outputs are left unset.
bool SortFindContent(const char* a_szText, const char* a_szBegin, const char* a_szEnd, const char** a_pszStart,
                     size_t* a_psizetLength) {
  const char* szBegin = a_szText ? strstr(a_szText, a_szBegin) : nullptr;
  if (!szBegin) return false;
  szBegin += strlen(a_szBegin);
  const char* szEnd = strstr(szBegin, a_szEnd);
  if (!szEnd) return false;
  *a_pszStart = szBegin;
  *a_psizetLength = (size_t)(szEnd - szBegin);
  return true;
}

bool SortFindContentCdata(const char* a_szText, const char* a_szBegin, const char* a_szEnd, const char** a_pszStart,
                          size_t* a_psizetLength) {
  if (!SortFindContent(a_szText, a_szBegin, a_szEnd, a_pszStart, a_psizetLength)) return false;
  static const char s_szOpen[] = "<![CDATA[";
  static const char s_szClose[] = "]]>";
  const size_t sizetOpen = sizeof s_szOpen - 1, sizetClose = sizeof s_szClose - 1;
  const char* sz = *a_pszStart;
  const size_t sizet = *a_psizetLength;
  // The length test keeps the two marks from overlapping and the second comparison inside the
  // content. "<![CDATA[x]]>" has 13 characters, at least 9 + 3, and leaves a length of 1. Space
  // around the marks keeps them from being stripped.
  if (sizet >= sizetOpen + sizetClose && !strncmp(sz, s_szOpen, sizetOpen) &&
      !strncmp(sz + sizet - sizetClose, s_szClose, sizetClose)) {
    *a_pszStart = sz + sizetOpen;
    *a_psizetLength = sizet - sizetOpen - sizetClose;
  }
  return true;
}

char* SortCopy(const char* a_szText, size_t a_sizetLength) {
  char* sz = (char*)OSMEMALLOC(a_sizetLength + 2, "SortText");
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return nullptr;
  }
  memcpy(sz, a_szText, a_sizetLength);
  sz[a_sizetLength] = sz[a_sizetLength + 1] = '\0';
  return sz;
}

// Missing content counts as empty, so null means only that the copy could not be allocated.
char* SortUnescapeContent(const OsXmlCallback* a_p) { return SortUnescape(a_p && a_p->szContent ? a_p->szContent : ""); }

char* SortUnescape(const char* a_szText) {
  static const struct {
    const char* szEntity;
    char c;
  } s_aentity[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  char* sz = SortCopy(a_szText ? a_szText : "", a_szText ? strlen(a_szText) : 0);
  if (!sz) return nullptr;
  // Output can share the block with input because an entity shrinks to one character, so pOut
  // never passes p. One pass decodes one level: "&amp;lt;" becomes "&lt;", not "<". Other entities
  // stay as they are.
  char* pOut = sz;
  for (const char* p = sz; *p;) {
    bool blEntity = false;
    for (const auto& entity : s_aentity) {
      const size_t sizet = strlen(entity.szEntity);
      if (!strncmp(p, entity.szEntity, sizet)) {
        *pOut++ = entity.c;
        p += sizet;
        blEntity = true;
        break;
      }
    }
    if (!blEntity) *pOut++ = *p++;
  }
  *pOut = '\0';
  return sz;
}

static bool IsLayoutSpace(char a_c) { return a_c == ' ' || a_c == '\t' || a_c == '\r' || a_c == '\n'; }

// Removes layout between tags but keeps space next to real content: "<a> <b> x </b>" becomes
// "<a><b> x </b>". An element holding only space becomes empty.
char* SortCompact(const char* a_szText) {
  char* sz = SortCopy(a_szText ? a_szText : "", a_szText ? strlen(a_szText) : 0);
  if (!sz) return nullptr;
  char* pOut = sz;
  bool blAfterTag = true;  // the start counts as outside any content
  for (const char* p = sz; *p; p++) {
    if (blAfterTag && IsLayoutSpace(*p)) {
      // Dropped when the run of space reaches a '<' or the end.
      const char* q = p;
      while (IsLayoutSpace(*q)) q++;
      if (*q == '<' || !*q) {
        // The loop's own p++ then lands on the '<' or the terminator.
        p = q - 1;
        continue;
      }
    }
    blAfterTag = *p == '>';
    *pOut++ = *p;
  }
  *pOut = '\0';
  return sz;
}

bool SortAppendAccessItem(SortText* a_ptext, const char* a_szId, EDBACCESS a_eChange, EDBACCESS a_eDelete,
                          EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown) {
  SortText& text = *a_ptext;
  text.Append("\t\t<sortmgrid>");
  text.AppendEscaped(a_szId);
  text.Append("</sortmgrid>\n\t\t<sortmgraccessitem>\n");
  text.Appendf("\t\t\t<sortmgraccesschange>%s</sortmgraccesschange>\n", CDatabase::GetAccessTag(a_eChange));
  text.Appendf("\t\t\t<sortmgraccessdelete>%s</sortmgraccessdelete>\n", CDatabase::GetAccessTag(a_eDelete));
  text.Appendf("\t\t\t<sortmgraccessmoveup>%s</sortmgraccessmoveup>\n", CDatabase::GetAccessTag(a_eMoveUp));
  text.Appendf("\t\t\t<sortmgraccessmovedown>%s</sortmgraccessmovedown>\n", CDatabase::GetAccessTag(a_eMoveDown));
  // This last result also covers a memory failure in the lines above, since m_blFailed stays set.
  return text.Append("\t\t</sortmgraccessitem>\n");
}

bool SortAppendAccessList(SortText* a_ptext, const char* a_szTabs, const char* a_szSelected, EDBACCESS a_eList,
                          EDBACCESS a_eAdd, EDBACCESS a_eMove) {
  SortText& text = *a_ptext;
  text.Appendf("%s<sortmgraccessitemlist>\n%s\t<sortmgridselected>", a_szTabs, a_szTabs);
  text.AppendEscaped(a_szSelected ? a_szSelected : "");
  text.Append("</sortmgridselected>\n");
  text.Appendf("%s\t<sortmgraccesslist>%s</sortmgraccesslist>\n", a_szTabs, CDatabase::GetAccessTag(a_eList));
  text.Appendf("%s\t<sortmgraccessadd>%s</sortmgraccessadd>\n", a_szTabs, CDatabase::GetAccessTag(a_eAdd));
  text.Appendf("%s\t<sortmgraccessmove>%s</sortmgraccessmove>\n", a_szTabs, CDatabase::GetAccessTag(a_eMove));
  return text.Appendf("%s</sortmgraccessitemlist>\n", a_szTabs);
}

const char* SortTextOf(const CDbSortString* a_p) {
  const char* sz = a_p ? a_p->GetCurrentString() : nullptr;
  return sz ? sz : "";
}

const char* SortTextOrNull(const CDbSortString* a_p) {
  const char* sz = a_p ? a_p->GetCurrentString() : nullptr;
  return sz ? sz : "null";
}

// A missing string equals "", while a_sz itself must not be null.
bool SortTextIs(const CDbSortString* a_p, const char* a_sz) { return !strcmp(SortTextOf(a_p), a_sz); }

// A null a_p is taken as an allocation that failed earlier. A failing status of SetCurrentString
// goes to the log, and the caller gets DB_STS_FAIL instead.
EOSSTS SortSetText(CDbSortString* a_p, const char* a_szValue, const char* a_szSetter) {
  if (!a_p) {
    OSLOG(OS_LOG_ASSERT, "%s() - OsMemAlloc failed...", a_szSetter);
    return DB_STS_NOMEMORY;
  }
  const EOSSTS eossts = a_p->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "%s() - SetCurrentString() failed...<%d>", a_szSetter, (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}
