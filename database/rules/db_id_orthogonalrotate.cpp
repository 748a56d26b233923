// db_id_orthogonalrotate.cpp: the rules of ORTHOGONALROTATE.
#include "db_id_orthogonalrotate.h"

#include "db_rules.h"

EOSSTS CORTHOGONALROTATE::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // The value is exchanged before the base builds the element, so the stored setting is not
  // touched here.
  return CDbEnum::MakeXml(DbRulePreviewValue(this, a_lValue, false), a_edbdevicedata);
}
