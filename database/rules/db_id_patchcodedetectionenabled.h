// db_id_patchcodedetectionenabled.h: PATCHCODEDETECTIONENABLED, whether
// patch codes are recognised.
#pragma once

#include "db_cdbenum.h"
#include "db_rules_ia.h"

class CPATCHCODEDETECTIONENABLED : public CDbIaRules<CDbEnum> {
 public:
  ~CPATCHCODEDETECTIONENABLED() override {}
  // Access 0 without image-address rules; ForcePatchCodeDetectionEnabled
  // starts it at 1 (default and value); then the image-address rules.
  EOSSTS FixDefault() override;
};
