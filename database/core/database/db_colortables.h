// db_colortables.h: the colour tables the driver offers itself (pictures,
// text, text with pictures), written once as data: the header records
// LoadColorTables writes and the LABELS keys their labels come from; and
// the bounded copy of a label into its header field.
#pragma once

#include <cstddef>
#include <cstdint>

struct DbColorTableBuiltIn {
  int32_t i32Value;          // the COLORTABLE value (record 0: 0)
  int32_t i32Word;           // record 0: the default COLORTABLE value
  const char* szName;
  const char* szKey;         // LABELS key of the label; null: the fallback as it is
  const char* szFallback;
};

constexpr int DB_COLORTABLE_BUILTINS = 4;
// Record 0 (the table as a whole), then the tables offered.
extern const DbColorTableBuiltIn g_adbcolortablebuiltin[DB_COLORTABLE_BUILTINS];

// The built-in record of a_iValue from record 1 on; null when none has it.
const DbColorTableBuiltIn* DbColorTableBuiltInOf(int a_iValue);

// Copies a_szText into a field of a_sizetField bytes (NUL included): whole
// when it fits, else cut after the last whole UTF-8 character that fits,
// never emptied for want of room (an empty label would end the list).
void DbCopyLabelCut(char* a_szField, size_t a_sizetField, const char* a_szText);
