// db_id_imageskewangle.cpp: the rules of IMAGESKEWANGLE.
#include "db_id_imageskewangle.h"

#include "db_rules_edge.h"

namespace {

// Decides when the skew angle may be edited and when it falls back to 0. This function is the one
// access rule: FixAccess feeds it the bin's present cropping mode and the cropping reaction feeds
// it the newly set one, so both paths give the same answer. The reactions, dispatched from
// FixCurrent by DbRuleReact, zero the angle for long paper, a preset or a window size.
EDBACCESS SkewAngleAccessFor(int a_iCropping) {
  if (a_iCropping == DB_ID_CROPPINGMODE_ENUM_LONGPAPER || !CDatabase::IsCroppingBoxAllow(a_iCropping))
    return DB_ACCESS_READWRITEDISABLED;
  return DB_ACCESS_READWRITE;
}

void Straighten(CIMAGESKEWANGLE* a_p) { a_p->SetCurrentLong(0); }

EOSSTS SkewAngleOnCropping(CIMAGESKEWANGLE* a_p, const DbModified& a_m) {
  if (!DbRuleCroppingReaches(a_m, a_p->GetBin())) return DB_STS_SUCCESS;
  a_p->SetAccess(SkewAngleAccessFor(a_m.iValue));
  // The access alone would leave the stored angle as it was, so long paper also zeroes it; other
  // modes without a box only change the access and keep the number.
  if (a_m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER) Straighten(a_p);
  return DB_STS_SUCCESS;
}

// A skew entered under long paper does not stay.
EOSSTS SkewAngleOnItself(CIMAGESKEWANGLE* a_p, const DbModified& a_m) {
  if (a_m.iBin != a_p->GetBin()) return DB_STS_SUCCESS;
  if (DbRuleValue(DbRuleInWindow(a_m.iWindow, DB_ID_CROPPINGMODE, a_m.iBin), 0) == DB_ID_CROPPINGMODE_ENUM_LONGPAPER)
    Straighten(a_p);
  return DB_STS_SUCCESS;
}

// A chosen preset is straight.
EOSSTS OnPreset(CIMAGESKEWANGLE* a_p, const DbModified& a_m) {
  // No bin is compared here, unlike in the window size reaction, so a preset zeroes this angle
  // whichever bin the change came from.
  if (a_m.iValue != DB_ID_SUPPORTEDSIZES_ENUM_NONE) Straighten(a_p);
  return DB_STS_SUCCESS;
}

EOSSTS SkewAngleOnWindowSize(CIMAGESKEWANGLE* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin() && a_m.iValue != DB_ID_WINDOWSIZE_ENUM_NONE) Straighten(a_p);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGESKEWANGLE> s_adbreactionimageskewangle[] = {
    {DB_ID_CROPPINGMODE, SkewAngleOnCropping},
    {DB_ID_IMAGESKEWANGLE, SkewAngleOnItself},
    {DB_ID_SUPPORTEDSIZES, OnPreset},
    {DB_ID_WINDOWSIZE, SkewAngleOnWindowSize},
};
static_assert(DbRuleReactsOn(s_adbreactionimageskewangle, CIMAGESKEWANGLE::Follows::kaiIds),
              "the Follows list of CIMAGESKEWANGLE is its reactions' ids");

}  // namespace

EOSSTS CIMAGESKEWANGLE::FixAccess() {
  SetAccess(SkewAngleAccessFor(DbRuleCropping(GetBin())));
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGESKEWANGLE::FixCurrent() { return DbRuleReact(this, s_adbreactionimageskewangle); }
