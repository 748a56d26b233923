// db_sorttext.h: the growing text of the sort manager and its features
// (SortText) and the raw-text helpers they share. A text grows as it is
// written; once one append could not get memory it stays failed, and Take
// then yields null, so a partial configuration is never handed on.
#pragma once

#include <cstddef>

class SortText {
 public:
  SortText() = default;
  ~SortText();
  SortText(const SortText&) = delete;
  SortText& operator=(const SortText&) = delete;

  // Appends (formats and appends) the text; false once memory failed.
  bool Append(const char* a_szText);
  bool Appendf(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
  // Appends the block and frees it (a null block appends nothing).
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

// The content between the first a_szBegin and the next a_szEnd after it:
// its start and length; false when a tag is missing.
bool SortFindContent(const char* a_szText, const char* a_szBegin, const char* a_szEnd, const char** a_pszStart,
                     size_t* a_psizetLength);
// The same with a CDATA wrapper around the whole content removed.
bool SortFindContentCdata(const char* a_szText, const char* a_szBegin, const char* a_szEnd, const char** a_pszStart,
                          size_t* a_psizetLength);
// A text copied with &amp;, &lt; and &gt; read back; a new g_posmem block or null.
char* SortUnescape(const char* a_szText);
// A copy without the white space that only lays out the elements (around
// the text and between a '>' and the next '<'): two forms of one
// configuration compare equal. A new g_posmem block or null.
char* SortCompact(const char* a_szText);
// A g_posmem copy of a_sizetLength characters, or null.
char* SortCopy(const char* a_szText, size_t a_sizetLength);
