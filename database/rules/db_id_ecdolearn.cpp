// db_id_ecdolearn.cpp: the rules of ECDOCUSTOMCLEARDATA and ECDOCUSTOMLEARN.
#include "db_id_ecdolearn.h"

#include <cstdint>

#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "db_rules_image.h"

namespace {

// The dropouts' gate, then the model's custom dropouts.
bool LearningOffered(CDbDatum* a_p) { return DbRuleEcdoGate(a_p) && DbRuleFeatureGate(a_p, "ecdocustom"); }

}  // namespace

// Offers the two settings for learning a custom dropout and sends them only while one is being
// learned. Both pass the same two gates before their base rules run; a refusal at either gate
// leaves those rules out.
EOSSTS CECDOCUSTOMCLEARDATA::FixDefault() {
  if (!LearningOffered(this)) return DB_STS_SUCCESS;
  return CDbEnum::FixDefault();
}

EOSSTS CECDOCUSTOMCLEARDATA::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // Outside learning nothing is written, and that counts as success.
  return DbRuleLearningDropout() ? CDbEnum::MakeXml(a_lValue, a_edbdevicedata) : DB_STS_SUCCESS;
}

EOSSTS CECDOCUSTOMLEARN::FixDefault() {
  if (!LearningOffered(this)) return DB_STS_SUCCESS;
  return CDbString::FixDefault();
}

EOSSTS CECDOCUSTOMLEARN::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (!DbRuleLearningDropout()) return DB_STS_SUCCESS;
  // For this string setting a_lValue carries the address of the text, not a number, so it is cast
  // back to a pointer.
  return DbRuleOwnElement(this, "ecdocustomlearn", (const char*)(intptr_t)a_lValue, a_edbdevicedata);
}
