// db_id_previewupdate.cpp: the rules of PREVIEWUPDATE.
#include "db_id_previewupdate.h"

#include "db_rules.h"

EOSSTS CPREVIEWUPDATE::FixDefault() {
  DbRuleFeatureGate(this, "preview");
  return CDbEnum::FixDefault();
}
