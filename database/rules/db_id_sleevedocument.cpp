// db_id_sleevedocument.cpp: the rules of SLEEVEDOCUMENT.
#include "db_id_sleevedocument.h"

#include "db_rules.h"
#include "db_rules_transport.h"
#include "os_coslog.h"

namespace {

// The sleeve falls back to a_iValue when it is offered, else to its
// stored default.
void FallBack(CSLEEVEDOCUMENT* a_p, int a_iValue, const char* a_szWhy) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szWhy);
  a_p->SetCurrentLong(a_p->HasCurrentItem(a_iValue) ? a_iValue : a_p->GetDefaultLong());
}

EOSSTS AfterInputDocument(CSLEEVEDOCUMENT* a_p, const DbModified& a_m) {
  // NONE needs no correction for any input document, so only a chosen sleeve is compared below.
  const int iSleeve = a_p->GetCurrentLongNoCallback();
  if (iSleeve == DB_ID_SLEEVEDOCUMENT_ENUM_NONE) return DB_STS_SUCCESS;
  // With a onesided-front document, a folded sleeve becomes onesided front, or the default when
  // that is not offered. The rear works the same way. Any other input document, such as twosided,
  // leaves the sleeve alone.
  if (a_m.iValue == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT && iSleeve != DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT)
    FallBack(a_p, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT, "Sleeve must be onesidedfront when InputDoc is onesidedfront");
  else if (a_m.iValue == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR && iSleeve != DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR)
    FallBack(a_p, DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR, "Sleeve must be onesidedrear when InputDoc is onesidedrear");
  return DB_STS_SUCCESS;
}

EOSSTS AfterColourOrToggle(CSLEEVEDOCUMENT*, const DbModified&) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // Both settings lead to the same check of the whole sleeve state, so neither the changed id nor
  // its value is passed on.
  if (pdatabase) pdatabase->ValidateSleeveDocument();
  return DB_STS_SUCCESS;
}

EOSSTS AfterPaperSource(CSLEEVEDOCUMENT* a_p, const DbModified& a_m) {
  // Only the access follows the paper source. The sleeve value is kept on the flatbed and is
  // writable again after a change to another source.
  a_p->SetAccess(a_m.iValue == DB_ID_PAPERSOURCE_ENUM_FLATBED ? DB_ACCESS_READWRITEDISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

// A folded sleeve gives way to an option that was switched on.
void NotFolded(CSLEEVEDOCUMENT* a_p, bool a_blOptionOn, const char* a_szWhy) {
  // Other sleeves can stay together with the option, so only FOLDED is replaced: by NONE, or by
  // the default when NONE is not offered.
  if (a_blOptionOn && a_p->GetCurrentLongNoCallback() == DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED)
    FallBack(a_p, DB_ID_SLEEVEDOCUMENT_ENUM_NONE, a_szWhy);
}

EOSSTS AfterSidesDifferent(CSLEEVEDOCUMENT* a_p, const DbModified& a_m) {
  NotFolded(a_p, a_m.iValue == DB_ID_SIDESDIFFERENT_ENUM_TRUE, "Sleeve cannot be 'FOLDED' when SidesDifferent is TRUE");
  return DB_STS_SUCCESS;
}

EOSSTS AfterMultiDocLocate(CSLEEVEDOCUMENT* a_p, const DbModified& a_m) {
  // The option must be readwrite as well as on: a value of ON behind a disabled access does not
  // unfold the sleeve.
  NotFolded(a_p,
            a_m.iValue == DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_ON && a_m.pdbdatum->GetAccess() == DB_ACCESS_READWRITE,
            "Sleeve cannot be 'FOLDED' when SLEEVE MUDL is TRUE");
  return DB_STS_SUCCESS;
}

EOSSTS AfterSplit(CSLEEVEDOCUMENT* a_p, const DbModified& a_m) {
  // Every count except NONE means that splitting is on, again only while the setting is readwrite.
  NotFolded(a_p,
            a_m.iValue != DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE && a_m.pdbdatum->GetAccess() == DB_ACCESS_READWRITE,
            "Sleeve cannot be 'FOLDED' when SplitDocument is On");
  return DB_STS_SUCCESS;
}

// Each id leads to one reaction, and colour content and patch toggling share theirs. A new entry
// also needs its id in the Follows list, or the assertion below fails.
constexpr DbReaction<CSLEEVEDOCUMENT> s_adbreactionsleevedocument[] = {
    {DB_ID_AUTOCOLORCONTENT, AfterColourOrToggle}, {DB_ID_TOGGLEPATCH, AfterColourOrToggle},
    {DB_ID_INPUTDOCUMENT, AfterInputDocument},     {DB_ID_PAPERSOURCE, AfterPaperSource},
    {DB_ID_SIDESDIFFERENT, AfterSidesDifferent},   {DB_ID_SLEEVEMULTIDOCLOCATE, AfterMultiDocLocate},
    {DB_ID_SPLITDOCUMENTCOUNT, AfterSplit},
};
static_assert(DbRuleReactsOn(s_adbreactionsleevedocument, CSLEEVEDOCUMENT::Follows::kaiIds),
              "the Follows list of CSLEEVEDOCUMENT is its reactions' ids");

}  // namespace

EOSSTS CSLEEVEDOCUMENT::FixCurrent() { return DbRuleReact(this, s_adbreactionsleevedocument); }

EOSSTS CSLEEVEDOCUMENT::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  // The count is taken after the model's list has been applied, since the filter can shorten it. A
  // single remaining value leaves nothing to choose.
  if (GetDefaultItemCount() < 2) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
