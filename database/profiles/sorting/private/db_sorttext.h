// db_sorttext.h: the growing text of the sort manager and its features
// (SortText) and the raw-text helpers they share. A text grows as it is
// written; once one append could not get memory it stays failed, and Take
// then yields null, so a partial configuration is never handed on.
#pragma once

#include <cstddef>

#include "db_types.h"

class SortText {
 public:
  SortText() = default;
  ~SortText();
  SortText(const SortText&) = delete;
  SortText& operator=(const SortText&) = delete;

  // Appends (formats and appends) the text; false once memory failed.
  bool Append(const char* a_szText);
  // Appends the first a_sizet characters of the text (none of them NUL).
  bool Append(const char* a_szText, size_t a_sizet);
  bool Appendf(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
  // Room for a_sizet more characters at once (a long text then grows once,
  // not by doubling): false once memory failed.
  bool Expect(size_t a_sizet) { return Reserve(a_sizet); }
  // Appends the number in decimal.
  bool AppendNumber(int a_i);
  // Appends the block and frees it (a null block appends nothing); an
  // empty text takes the block itself over instead of copying it.
  bool AppendFree(char* a_szBlock);
  // Appends the text with &, < and > escaped.
  bool AppendEscaped(const char* a_szText);
  // Appends the text for a CDATA section, "]]>" split across two sections.
  bool AppendCdataSafe(const char* a_szText);
  bool Failed() const { return m_blFailed; }
  const char* Get() const { return m_sz ? m_sz : ""; }
  size_t Length() const { return m_sizetLength; }
  // The text as a g_posmem block the caller frees (an empty text too), or
  // null when an append failed or no block can be had ("OsMemAlloc failed...").
  char* Take();

 private:
  bool Reserve(size_t a_sizetMore);
  char* m_sz = nullptr;
  size_t m_sizetLength = 0;
  size_t m_sizetSize = 0;
  bool m_blFailed = false;
};

class CDbSortString;
struct OsXmlCallback;

// A holder's text: "" (SortTextOf) or "null" (SortTextOrNull) without one.
const char* SortTextOf(const CDbSortString* a_p);
const char* SortTextOrNull(const CDbSortString* a_p);
// Whether the holder's text is exactly a_sz.
bool SortTextIs(const CDbSortString* a_p, const char* a_sz);
// Stores a text in a holder: 0; 2 without one, 1 refused (both logged as
// the setter a_szSetter's assertions).
EOSSTS SortSetText(CDbSortString* a_p, const char* a_szValue, const char* a_szSetter);

// The report's id and access words of a rule or group at two tabs.
bool SortAppendAccessItem(SortText* a_ptext, const char* a_szId, EDBACCESS a_eChange, EDBACCESS a_eDelete,
                          EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown);
// The report's access words of a list, its block at a_szTabs.
bool SortAppendAccessList(SortText* a_ptext, const char* a_szTabs, const char* a_szSelected, EDBACCESS a_eList,
                          EDBACCESS a_eAdd, EDBACCESS a_eMove);

// The content between the first a_szBegin and the next a_szEnd after it:
// its start and length; false when a tag is missing.
bool SortFindContent(const char* a_szText, const char* a_szBegin, const char* a_szEnd, const char** a_pszStart,
                     size_t* a_psizetLength);
// The same with a CDATA wrapper around the whole content removed.
bool SortFindContentCdata(const char* a_szText, const char* a_szBegin, const char* a_szEnd, const char** a_pszStart,
                          size_t* a_psizetLength);
// A text copied with &amp;, &lt; and &gt; read back; a new g_posmem block or null.
char* SortUnescape(const char* a_szText);
// A handler's content read back the same way (an absent content as "").
char* SortUnescapeContent(const OsXmlCallback* a_p);
// A copy without the white space that only lays out the elements (around
// the text and between a '>' and the next '<'): two forms of one
// configuration compare equal. A new g_posmem block or null.
char* SortCompact(const char* a_szText);
// A g_posmem copy of a_sizetLength characters, or null.
char* SortCopy(const char* a_szText, size_t a_sizetLength);
