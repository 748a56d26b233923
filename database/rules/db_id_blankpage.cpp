// db_id_blankpage.cpp: the rules of BLANKPAGEMODE, BLANKPAGESIZE and
// BLANKPAGECONTENT.
#include "db_id_blankpage.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

constexpr int SIZE = DB_ID_BLANKPAGEMODE_ENUM_SIZE;
constexpr int CONTENT = DB_ID_BLANKPAGEMODE_ENUM_CONTENT;

// The bin's mode in a window.
int Mode(int a_iWindow, int a_iBin) { return DbRuleValue(DbRuleInWindow(a_iWindow, DB_ID_BLANKPAGEMODE, a_iBin), 0); }

// The id of the running pass's change when it lies in a_iBin, else 0.
int IdChangedInBin(int a_iBin) {
  // The 0 covers both no change and a change in another bin, so callers can compare the result
  // with an id directly.
  DbModified m;
  return DbRuleModified(&m) && m.iBin == a_iBin ? m.iId : 0;
}

}  // namespace

// Only the value written is replaced: 1 goes out as 2, while 2 and 3 pass unchanged. The stored
// mode stays at size, which BLANKPAGESIZE needs for its access.
EOSSTS CBLANKPAGEMODE::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return CDbEnum::MakeXml(a_lValue == SIZE ? (long)DB_ID_BLANKPAGEMODE_ENUM_NONE : a_lValue, a_edbdevicedata);
}

// The mode is read from window 0, whichever window this object belongs to.
EOSSTS CBLANKPAGESIZE::FixAccess() {
  SetAccess(Mode(0, GetBin()) == SIZE ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CBLANKPAGESIZE::FixCurrent() {
  return IdChangedInBin(GetBin()) == DB_ID_BLANKPAGEMODE ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CBLANKPAGECONTENT::FixAccess() {
  SetAccess(Mode(0, GetBin()) == CONTENT ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CBLANKPAGECONTENT::FixCurrent() {
  const int iId = IdChangedInBin(GetBin());
  if (iId == DB_ID_BLANKPAGEMODE) return FixAccess();
  // A size change disables the content value directly, without asking the mode.
  if (iId == DB_ID_BLANKPAGESIZE) SetAccess(DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

// The mode comes from the window being written, not window 0; under another mode nothing is
// written and success is returned.
EOSSTS CBLANKPAGECONTENT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return Mode(DbRuleMakeXmlWindow(), GetBin()) == CONTENT ? CDbRange::MakeXml(a_lValue, a_edbdevicedata)
                                                          : DB_STS_SUCCESS;
}
