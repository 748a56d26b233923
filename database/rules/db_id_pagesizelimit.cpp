// db_id_pagesizelimit.cpp: the rules of PAGESIZELIMIT.
#include "db_id_pagesizelimit.h"

#include "db_rules.h"
#include "db_rules_multifeed.h"
#include "os_coslog.h"

namespace {

// The settings whose change may make an image area taller.
const int s_aiHeight[] = {DB_ID_AUTOCOLORCONTENT, DB_ID_CAMERAENABLE,     DB_ID_CROPPINGMODE,   DB_ID_FRAMEHEIGHT,
                          DB_ID_FRAMEYOFFSET,     DB_ID_INPUTDOCUMENT,    DB_ID_SLEEVEDOCUMENT, DB_ID_SUPPORTEDSIZES,
                          DB_ID_TOGGLEPATCH,      DB_ID_WINDOWSIZE};

// The length is at least the tallest image area a_iHeight, within its
// maximum: a taller area shrinks the range to the maximum and leaves the
// value there (logged), never above it.
void FollowHeight(CPAGESIZELIMIT* a_p, int a_iHeight) {
  // A negative height leaves range and value alone, while 0 is handled below as a real answer that
  // lifts the raised minimum.
  if (a_iHeight < 0) return;
  const int iMax = a_p->GetMax(), iStep = a_p->GetStep(), iValue = a_p->GetCurrentLong();
  if (a_iHeight == 0) {
    // With no image area to respect, the minimum returns to its default and the value stays. The
    // comparison skips the write when nothing would change.
    if (a_p->GetMin() != a_p->GetDefaultMin()) a_p->SetCurrent(iValue, a_p->GetDefaultMin(), iMax, iStep);
    return;
  }
  if (a_iHeight == a_p->GetMin()) return;
  if (a_iHeight > iMax) {
    // Minimum, maximum and value all become the maximum, so no other length can be chosen until a
    // smaller height arrives and reopens the range.
    a_p->SetCurrent(iMax, iMax, iMax, iStep);
    OSLOG(OS_LOG_INFO, "multifeed length kept at its maximum %d below the image height %d", iMax, a_iHeight);
    return;
  }
  // The minimum follows the height both ways, but the value only moves up. With a maximum of 14000
  // and a value of 11000, a height of 12000 gives minimum and value 12000; a later height of 9000
  // lowers the minimum to 9000 and the value stays 12000.
  a_p->SetCurrent(iValue > a_iHeight ? iValue : a_iHeight, a_iHeight, iMax, iStep);
}

}  // namespace

EOSSTS CPAGESIZELIMIT::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  // Without a database the detection counts as off.
  const bool blOn = pdatabase && pdatabase->GetCurrentLongFromId(DB_ID_MULTIFEEDLENGTHENABLED) ==
                                     DB_ID_MULTIFEEDLENGTHENABLED_ENUM_TRUE;
  return DbRuleMultifeedAccess(this, blOn && !DbRuleMultifeedFlatbed());
}

EOSSTS CPAGESIZELIMIT::FixCurrent() {
  DbModified m;
  CDatabase* pdatabase = GetDatabase();
  if (!DbRuleModified(&m) || !pdatabase) return DB_STS_SUCCESS;
  // Tested before the loading check, so the physical height is applied during a load too, while
  // the reactions below wait until loading is over.
  if (m.iId == DB_ID_PHYSICALHEIGHTADJUST) {
    pdatabase->FixRangeFromPhysicalHeightAdjust(this, false);
    return DB_STS_SUCCESS;
  }
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  for (int iId : s_aiHeight)
    if (m.iId == iId) {
      FollowHeight(this, pdatabase->GetHeightMax(m.pdbdatum));
      return DB_STS_SUCCESS;
    }
  if (m.iId == DB_ID_MULTIFEEDLENGTHENABLED || m.iId == DB_ID_PAPERSOURCE) return FixAccess();
  if (m.iId == DB_ID_PAGESIZELIMIT) pdatabase->FixRangeFromPhysicalHeightAdjust(this, true);
  return DB_STS_SUCCESS;
}

EOSSTS CPAGESIZELIMIT::FixDefault() {
  if (!DbRuleFeatureGate(this, "multifeedlength_rangemax")) return DB_STS_SUCCESS;
  DbRuleRangeDefault(this, "multifeedlength", DB_CONFIGTARGET_COMMON, DB_RULERANGE_VALUE, GetDefaultLong(), false);
  // Runs after the model's range is set, because the narrowing works on that range.
  if (GetDatabase()) GetDatabase()->FixRangeFromPhysicalHeightAdjust(this, false);
  return DB_STS_SUCCESS;
}
