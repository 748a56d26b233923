// drv_cdbc_text.cpp: bounded heap texts of the database compiler, and the
// safe copy of source texts into outputs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv_cdbc_impl.h"

namespace dbc {

// a_sz must not point into the text itself, because realloc may move the buffer before the copy.
EOSSTS TextAppend(DbcText* a_pdbctext, const char* a_sz, size_t a_sizet) {
  // The bound leaves out the terminator: with a maximum of 10 and a length of 8, two more
  // characters fit and three do not.
  if (a_pdbctext->sizetLength + a_sizet > a_pdbctext->sizetMax) return OS_STS_NOMEMORY;
  size_t sizetNeed = a_pdbctext->sizetLength + a_sizet + 1;
  if (sizetNeed > a_pdbctext->sizetCapacity) {
    // Doubling keeps repeated appends cheap: length 4090 plus 10 needs 4101 bytes, so 4096 becomes
    // 8192.
    size_t sizetCapacity = a_pdbctext->sizetCapacity ? a_pdbctext->sizetCapacity : 4096;
    while (sizetCapacity < sizetNeed) sizetCapacity *= 2;
    char* psz = (char*)realloc(a_pdbctext->psz, sizetCapacity);
    // A failed realloc leaves the old block valid, and psz still owns it.
    if (!psz) return OS_STS_NOMEMORY;
    a_pdbctext->psz = psz;
    a_pdbctext->sizetCapacity = sizetCapacity;
  }
  // An empty append skips the copy but still yields a terminated buffer.
  if (a_sizet) memcpy(a_pdbctext->psz + a_pdbctext->sizetLength, a_sz, a_sizet);
  a_pdbctext->sizetLength += a_sizet;
  a_pdbctext->psz[a_pdbctext->sizetLength] = '\0';
  return OS_STS_SUCCESS;
}

EOSSTS TextAppend(DbcText* a_pdbctext, const char* a_sz) { return TextAppend(a_pdbctext, a_sz, strlen(a_sz)); }

EOSSTS TextAppendf(DbcText* a_pdbctext, const char* a_szFormat, ...) {
  char sz[256];
  va_list valist;
  va_start(valist, a_szFormat);
  int n = vsnprintf(sz, sizeof(sz), a_szFormat, valist);
  va_end(valist);
  // vsnprintf returns the full length wanted, so a result over 255 characters is refused rather
  // than appended cut short.
  if (n < 0 || (size_t)n >= sizeof(sz)) return OS_STS_NOMEMORY;
  return TextAppend(a_pdbctext, sz, (size_t)n);
}

EOSSTS TextAppendSafe(DbcText* a_pdbctext, const char* a_sz, bool a_blCdata) {
  if (!a_blCdata && !strpbrk(a_sz, "<>&")) return TextAppend(a_pdbctext, a_sz);
  // "]]>" would end the section early: close after "]]" and reopen before ">".
  EOSSTS eossts = TextAppend(a_pdbctext, "<![CDATA[");
  const char* psz = a_sz;
  // For a]]>b the first piece is a]] and the next starts at >b, so the same match is not found
  // again. A failure midway leaves the earlier pieces in the text.
  for (const char* pszEnd; eossts == OS_STS_SUCCESS && (pszEnd = strstr(psz, "]]>")) != nullptr; psz = pszEnd + 2) {
    eossts = TextAppend(a_pdbctext, psz, (size_t)(pszEnd + 2 - psz));
    if (eossts == OS_STS_SUCCESS) eossts = TextAppend(a_pdbctext, "]]><![CDATA[");
  }
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(a_pdbctext, psz);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(a_pdbctext, "]]>");
  return eossts;
}

// sizetMax is kept, so the text can be filled again under the same bound.
void TextFree(DbcText* a_pdbctext) {
  free(a_pdbctext->psz);
  a_pdbctext->psz = nullptr;
  a_pdbctext->sizetLength = 0;
  a_pdbctext->sizetCapacity = 0;
}

void Print(const char* a_szFormat, ...) {
  va_list valist;
  va_start(valist, a_szFormat);
  vfprintf(stdout, a_szFormat, valist);
  va_end(valist);
  fflush(stdout);
}

}  // namespace dbc
