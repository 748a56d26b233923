// db_id_stampside.cpp: the rules of STAMPSIDE.
#include "db_id_stampside.h"

#include "db_rules.h"
#include "db_rules_stamp.h"
#include "os_coslog.h"

namespace {

// The side each one-sided input document asks for.
const struct {
  int iDocument;
  int iSide;
  const char* szLog;
} s_aside[] = {
    {DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT, DB_ID_STAMPSIDE_ENUM_FRONT,
     "StampSide must be 'front' when InputDoc is 'onesidedfront'"},
    {DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, DB_ID_STAMPSIDE_ENUM_REAR,
     "StampSide must be 'rear' when InputDoc is 'onesidedrear'"},
};

// Looks up the new input document value in the table; a value without a row leaves the side as it
// is.
EOSSTS StampSideOnInputDocument(CSTAMPSIDE* a_p, const DbModified& a_m) {
  for (const auto& s : s_aside) {
    if (s.iDocument != a_m.iValue) continue;
    // A side that already fits is not set again and nothing is logged.
    if (a_p->GetCurrentLong() == s.iSide) return DB_STS_SUCCESS;
    OSLOG(OS_LOG_DEBUG, "%s", s.szLog);
    // The side is set only if the current list has it: for a front document and a list without
    // front, the default value is taken instead.
    a_p->SetCurrentLong(a_p->HasCurrentItem(s.iSide) ? s.iSide : a_p->GetDefaultLong());
  }
  return DB_STS_SUCCESS;
}

// Ties the input document to its handler. A further reaction needs its id in Follows as well, or
// the assertion below stops the build.
constexpr DbReaction<CSTAMPSIDE> s_adbreactionstampside[] = {{DB_ID_INPUTDOCUMENT, StampSideOnInputDocument}};
static_assert(DbRuleReactsOn(s_adbreactionstampside, CSTAMPSIDE::Follows::kaiIds),
              "the Follows list of CSTAMPSIDE is its reactions' ids");

}  // namespace

EOSSTS CSTAMPSIDE::FixCurrent() { return DbRuleReact(this, s_adbreactionstampside); }

EOSSTS CSTAMPSIDE::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}
