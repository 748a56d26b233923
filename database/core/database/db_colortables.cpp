// db_colortables.cpp: the built-in colour tables and the label copy.
#include "db_colortables.h"

#include <cstring>

const DbColorTableBuiltIn g_adbcolortablebuiltin[DB_COLORTABLE_BUILTINS] = {
    {0, 5, "(unknown)", nullptr, "(unknown)"},
    {3, 0, "Pictures", "colortable_picture", "picture"},
    {4, 0, "Text", "colortable_text", "text"},
    {5, 1, "Text with Pictures", "colortable_textwithpicture", "text with picture"},
};

const DbColorTableBuiltIn* DbColorTableBuiltInOf(int a_iValue) {
  for (int i = 1; i < DB_COLORTABLE_BUILTINS; i++)
    if (g_adbcolortablebuiltin[i].i32Value == a_iValue) return &g_adbcolortablebuiltin[i];
  return nullptr;
}

void DbCopyLabelCut(char* a_szField, size_t a_sizetField, const char* a_szText) {
  if (!a_szField || a_sizetField == 0) return;
  size_t sizet = a_szText ? strlen(a_szText) : 0;
  if (sizet >= a_sizetField) {
    sizet = a_sizetField - 1;
    // Back to the first byte of the character the cut would split.
    while (sizet > 0 && ((unsigned char)a_szText[sizet] & 0xC0) == 0x80) sizet--;
  }
  if (sizet) memcpy(a_szField, a_szText, sizet);
  a_szField[sizet] = 0;
}
