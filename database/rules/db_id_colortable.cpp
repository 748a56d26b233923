// db_id_colortable.cpp: the rules of COLORTABLE.
#include "db_id_colortable.h"

#include <cstring>

#include "db_colortables.h"
#include "db_deviceheaders.h"
#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "os_cosstring.h"

namespace {

DbColorTableHeader* Header() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase ? (DbColorTableHeader*)pdatabase->DeviceGetColorTableHeader() : nullptr;
}

EOSSTS ColorTableOnLanguage(CCOLORTABLE* a_p, const DbModified&) {
  LoadColorTables(a_p);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CCOLORTABLE> s_adbreactioncolortable[] = {{DB_ID_LANGUAGE, ColorTableOnLanguage}};
static_assert(DbRuleReactsOn(s_adbreactioncolortable, CCOLORTABLE::Follows::kaiIds),
              "the Follows list of CCOLORTABLE is its reactions' ids");

}  // namespace

void LoadColorTables(CCOLORTABLE* a_pcolortable) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  DbColorTableHeader* p = Header();
  if (!a_pcolortable || !pdatabase || !p || !pdatabase->IsIdSupported(DB_ID_COLORTABLE)) return;
  // The table ends at its first record from 1 on with an empty label, and
  // nothing reads past it: clearing the built-in records and the one after
  // them leaves every reader the same table, without writing the 42 KB of
  // the rest (a first pass took a page fault for each of its pages).
  static_assert(DB_COLORTABLE_BUILTINS < DB_COLORTABLE_HEADERS, "the record after the built-ins ends the table");
  memset(p, 0, sizeof(DbColorTableHeader) * (DB_COLORTABLE_BUILTINS + 1));
  for (int i = 0; i < DB_COLORTABLE_BUILTINS; i++) {
    const DbColorTableBuiltIn& b = g_adbcolortablebuiltin[i];
    p[i].i32Value = b.i32Value;
    p[i].i32Word = b.i32Word;
    COsString::SStrCpy(p[i].szName, sizeof p[i].szName, b.szName);
    DbCopyLabelCut(p[i].szLabel, sizeof p[i].szLabel,
                   b.szKey ? pdatabase->LabelGet(b.szKey, b.szFallback, -1) : b.szFallback);
  }
  DbRuleEcdoPointLookup();
}

EOSSTS CCOLORTABLE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  if (!pdatabase->ConfigEnumExists("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  LoadColorTables(this);
  const DbColorTableHeader* p = Header();
  if (!p) return DB_STS_SUCCESS;
  DeleteAllDefaultItems();
  for (int i = 1; i < DB_COLORTABLE_HEADERS && p[i].szLabel[0]; i++) AddDefaultItem(p[i].i32Value);
  SetDefaultLong(p[0].i32Word);
  FixDefaultReset();
  return CDbEnum::FixDefault();
}

EOSSTS CCOLORTABLE::FixCurrent() { return DbRuleReact(this, s_adbreactioncolortable); }
