// db_id_stampgraphicalignment.h: STAMPGRAPHICALIGNMENT, where the stamp
// graphic sits beside the text (1 leftoftext, 2 rightoftext).
#pragma once

#include "db_cdbenum.h"

class CSTAMPGRAPHICALIGNMENT : public CDbEnum {
 public:
  ~CSTAMPGRAPHICALIGNMENT() override {}
  // Readwrite while STAMPGRAPHIC is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when STAMPGRAPHIC changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
};
