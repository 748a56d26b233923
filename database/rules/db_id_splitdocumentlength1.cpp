// db_id_splitdocumentlength1.cpp: the rules of SPLITDOCUMENTLENGTH1 and
// SPLITDOCUMENTLENGTH2.
#include "db_id_splitdocumentlength1.h"

#include "db_rules.h"
#include "db_rules_transport.h"

namespace {

// Tells apart the two settings that share these methods, as the derived class overrides none of
// them.
bool First(const CDbDatum* a_p) { return a_p->GetId() == DB_ID_SPLITDOCUMENTLENGTH1; }

// Has the database fit the range to the physical height; without a database the range is left as
// it is.
void HeightLimit(CDbDatum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, false);
}

}  // namespace

EOSSTS CSPLITDOCUMENTLENGTH1::FixAccess() {
  // The second length tests the mode before the count, so with no split and a mode other than
  // between it is hidden, not disabled.
  if (!First(this) && DbRuleFoundValue(DB_ID_SPLITDOCUMENTLENGTHMODE, 0) != DB_ID_SPLITDOCUMENTLENGTHMODE_ENUM_BETWEEN) {
    SetAccess(DB_ACCESS_HIDDEN);
    return DB_STS_SUCCESS;
  }
  const bool blSplit = DbRuleFoundValue(DB_ID_SPLITDOCUMENTCOUNT, DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE) !=
                       DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE;
  SetAccess(blSplit ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CSPLITDOCUMENTLENGTH1::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  const bool blFirst = First(this);
  // A change of the mode matters to the second length only; for the first it matches no branch and
  // nothing happens.
  if (m.iId == DB_ID_SPLITDOCUMENTCOUNT || (!blFirst && m.iId == DB_ID_SPLITDOCUMENTLENGTHMODE)) return FixAccess();
  // A length's own change also passes the height limit. A change of the other length hands over
  // its new value, with blFirst telling which of the pair has to follow.
  if (m.iId == DB_ID_PHYSICALHEIGHTADJUST || m.iId == GetId())
    HeightLimit(this);
  else if (m.iId == (blFirst ? DB_ID_SPLITDOCUMENTLENGTH2 : DB_ID_SPLITDOCUMENTLENGTH1))
    DbRuleLengthFollow(this, m.iValue, blFirst);
  return DB_STS_SUCCESS;
}

EOSSTS CSPLITDOCUMENTLENGTH1::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !pdatabase->ConfigEnumGetFirst("splitdocumentcount", DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  // One range serves both lengths, and either of its ends is enough: a
  // missing end keeps the built-in one.
  const bool blMin = pdatabase->ConfigExists("splitdocumentlength_rangemin", DB_CONFIGTARGET_COMMON);
  const bool blMax = pdatabase->ConfigExists("splitdocumentlength_rangemax", DB_CONFIGTARGET_COMMON);
  // With neither end configured this returns before the height limit, which then runs only from
  // FixCurrent.
  if (!blMin && !blMax) return DB_STS_SUCCESS;
  const int iMin = blMin ? (int)pdatabase->ConfigRangeGetMin("splitdocumentlength", DB_CONFIGTARGET_COMMON)
                         : GetDefaultMin();
  const int iMax = blMax ? (int)pdatabase->ConfigRangeGetMax("splitdocumentlength", DB_CONFIGTARGET_COMMON)
                         : GetDefaultMax();
  // The default is the lower end: a configured maximum of 800 over a built-in 100 to 1000 gives
  // 100 to 800 with default 100. A crossed pair, such as a configured minimum of 500 over a
  // built-in maximum of 400, is not set. The height limit follows in both cases.
  if (iMin <= iMax && SetDefault(iMin, iMin, iMax, GetDefaultStep()) == DB_STS_SUCCESS) FixDefaultReset();
  HeightLimit(this);
  return DB_STS_SUCCESS;
}
