// db_id_pixelflavorcodes.cpp: the rules of PIXELFLAVORCODES.
#include "db_id_pixelflavorcodes.h"

#include "db_rules.h"
#include "db_rules_image.h"
#include "os_coslog.h"

namespace {

// A change in another bin is ignored, because the access depends only on the compression of this
// object's bin.
EOSSTS FlavorCodesOnCompression(CPIXELFLAVORCODES* a_p, const DbModified& a_m) {
  return a_m.iBin == a_p->GetBin() ? a_p->FixAccess() : DB_STS_SUCCESS;
}

constexpr DbReaction<CPIXELFLAVORCODES> s_adbreactionpixelflavorcodes[] = {{DB_ID_COMPRESSION, FlavorCodesOnCompression}};
// Stops the build when the reaction table and the Follows list differ, so an id must be added to
// or removed from both together.
static_assert(DbRuleReactsOn(s_adbreactionpixelflavorcodes, CPIXELFLAVORCODES::Follows::kaiIds),
              "the Follows list of CPIXELFLAVORCODES is its reactions' ids");

}  // namespace

EOSSTS CPIXELFLAVORCODES::FixAccess() {
  const int iBin = GetBin();
  // Group 4 codes only bitonal images, so the convention has no use in a colour bin.
  if (DbRuleColourBin(iBin)) {
    SetAccess(DB_ACCESS_DISABLED);
  } else if (DbRuleBitonalBin(iBin)) {
    // A missing compression setting reads as 0 and ends in the logged branch, where the access is
    // not touched.
    const int iCompression = DbRuleValue(DbRulePresent(DB_ID_COMPRESSION, iBin), 0);
    if (iCompression == DB_ID_COMPRESSION_ENUM_NONE)
      SetAccess(DB_ACCESS_DISABLED);
    else if (iCompression == DB_ID_COMPRESSION_ENUM_GROUP4)
      SetAccess(DB_ACCESS_READWRITE);
    else
      OSLOG(OS_LOG_ASSERT, "bad compression...%d", iCompression);
  } else {
    OSLOG(OS_LOG_ASSERT, "Invalid bin...%d", iBin);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CPIXELFLAVORCODES::FixCurrent() { return DbRuleReact(this, s_adbreactionpixelflavorcodes); }
