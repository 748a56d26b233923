// db_id_jpegquality.cpp: the rules of JPEGQUALITY.
#include "db_id_jpegquality.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

// Ties the access of each bin's JPEG quality to the compression of the same bin. A COMPRESSION
// change arrives through FixCurrent and the reaction table, and other bins ignore it; FixAccess
// then works the access out anew.
EOSSTS JpegQualityOnCompression(CJPEGQUALITY* a_p, const DbModified& a_m) {
  return a_m.iBin == a_p->GetBin() ? a_p->FixAccess() : DB_STS_SUCCESS;
}

constexpr DbReaction<CJPEGQUALITY> s_adbreactionjpegquality[] = {{DB_ID_COMPRESSION, JpegQualityOnCompression}};
static_assert(DbRuleReactsOn(s_adbreactionjpegquality, CJPEGQUALITY::Follows::kaiIds),
              "the Follows list of CJPEGQUALITY is its reactions' ids");

}  // namespace

EOSSTS CJPEGQUALITY::FixAccess() {
  // Asked first, so a model that may not compress is disabled whatever its COMPRESSION value says.
  if (!DbRuleCompressionAllowed()) {
    SetAccess(DB_ACCESS_DISABLED);
    return DB_STS_SUCCESS;
  }
  return DbRuleDependentAccess(this, DB_ID_COMPRESSION, GetBin(), DB_ID_COMPRESSION_ENUM_JPEG, DB_ACCESS_DISABLED,
                               DB_ACCESS_DISABLED);
}

EOSSTS CJPEGQUALITY::FixCurrent() {
  return DbRuleLoading() ? DB_STS_SUCCESS : DbRuleReact(this, s_adbreactionjpegquality);
}
