// db_id_togglepatch.cpp: the rules of TOGGLEPATCH.
#include "db_id_togglepatch.h"

#include "db_rules.h"

namespace {

// Sets the patch mode to none when another setting changes to a value that rules it out.
// FixCurrent passes the change to the reaction table, whose row for the modified id calls a
// handler; the handler works out a condition and leaves the store to Off. The handlers never bring
// the earlier mode back once the condition ends.
constexpr int TOGGLEPATCH_NONE = DB_ID_TOGGLEPATCH_ENUM_NONE;

// The current value is compared first, so a setting already at none is not stored again.
void Off(CTOGGLEPATCH* a_p, bool a_blOff) {
  if (a_blOff && a_p->GetCurrentLong() != TOGGLEPATCH_NONE) a_p->SetCurrentLong(TOGGLEPATCH_NONE);
}

bool Writable(const DbModified& a_m) { return a_m.pdbdatum && a_m.pdbdatum->GetAccess() == DB_ACCESS_READWRITE; }

EOSSTS OnAutoColor(CTOGGLEPATCH* a_p, const DbModified& a_m) {
  Off(a_p, a_m.iValue != DB_ID_AUTOCOLORCONTENT_ENUM_NONE);
  return DB_STS_SUCCESS;
}

EOSSTS TogglePatchOnCropping(CTOGGLEPATCH* a_p, const DbModified& a_m) {
  Off(a_p, a_m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER);
  return DB_STS_SUCCESS;
}

// Multi-document location and the folded sleeve: value 2 while writable.
EOSSTS OnWritableOn(CTOGGLEPATCH* a_p, const DbModified& a_m) {
  Off(a_p, a_m.iValue == 2 && Writable(a_m));
  return DB_STS_SUCCESS;
}

EOSSTS TogglePatchOnPaperSource(CTOGGLEPATCH* a_p, const DbModified& a_m) {
  Off(a_p, a_m.iValue == DB_ID_PAPERSOURCE_ENUM_FLATBED);
  return DB_STS_SUCCESS;
}

EOSSTS OnSplit(CTOGGLEPATCH* a_p, const DbModified& a_m) {
  Off(a_p, a_m.iValue != DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE && Writable(a_m));
  return DB_STS_SUCCESS;
}

// DbRuleReact stops at the first row with the modified id, so a second row for the same id would
// never run.
const DbReaction<CTOGGLEPATCH> s_adbreactiontogglepatch[] = {
    {DB_ID_AUTOCOLORCONTENT, OnAutoColor},       {DB_ID_CROPPINGMODE, TogglePatchOnCropping},
    {DB_ID_FLATBEDMULTIDOCLOCATE, OnWritableOn}, {DB_ID_SLEEVEDOCUMENT, OnWritableOn},
    {DB_ID_SLEEVEMULTIDOCLOCATE, OnWritableOn},  {DB_ID_PAPERSOURCE, TogglePatchOnPaperSource},
    {DB_ID_SPLITDOCUMENTCOUNT, OnSplit},
};

}  // namespace

EOSSTS CTOGGLEPATCH::FixCurrent() {
  DbRuleReact(this, s_adbreactiontogglepatch);
  return CDbEnum::FixCurrent();
}

EOSSTS CTOGGLEPATCH::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  // The access depends on what the filter above has left in the default list, so the filter has to
  // run first.
  SetAccess(GetDefaultItemCount() > 0 ? DB_ACCESS_READWRITE : DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

EOSSTS CTOGGLEPATCH::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return CDbEnum::MakeXml(DbRulePreviewValue(this, a_lValue, false), a_edbdevicedata);
}
