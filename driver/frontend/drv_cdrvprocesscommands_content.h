// drv_cdrvprocesscommands_content.h: how the command handlers read the
// content of the element they were called for. Texts are copied whole or
// not at all; words are compared whole and with case.
#pragma once

#include <cstddef>
#include <cstring>

#include "os_cosxml.h"

// The element's content; "" when there is none.
inline const char* DrvContent(const OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback && a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
}

// True when the content is exactly a_szWord.
inline bool DrvContentIs(const OsXmlCallback* a_posxmlcallback, const char* a_szWord) {
  return strcmp(DrvContent(a_posxmlcallback), a_szWord) == 0;
}

// Copies the whole content into the field: false, the field unchanged, when
// it does not fit with its terminator.
inline bool DrvContentCopy(const OsXmlCallback* a_posxmlcallback, char* a_szField, size_t a_sizetField) {
  const char* sz = DrvContent(a_posxmlcallback);
  size_t sizet = strlen(sz);
  if (sizet >= a_sizetField) return false;
  memcpy(a_szField, sz, sizet + 1);
  return true;
}
