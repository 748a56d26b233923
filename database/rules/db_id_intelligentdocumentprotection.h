// db_id_intelligentdocumentprotection.h: INTELLIGENTDOCUMENTPROTECTION, how
// strongly the feeder guards documents against damage (none to maximum).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CINTELLIGENTDOCUMENTPROTECTION : public CDbEnum {
 public:
  ~CINTELLIGENTDOCUMENTPROTECTION() override {}
  // Readwrite while the list is not empty and the paper source is not the
  // flatbed, else hidden; a setting the model lacks stays gone.
  EOSSTS FixAccess() override;
  // Follows the paper source (FixAccess).
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CINTELLIGENTDOCUMENTPROTECTION, DB_ID_PAPERSOURCE>;
  // The levels the model lists: gone with none, readonly with one.
  EOSSTS FixDefault() override;
};
