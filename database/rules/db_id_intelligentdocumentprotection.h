// db_id_intelligentdocumentprotection.h: INTELLIGENTDOCUMENTPROTECTION, how
// strongly the feeder guards documents against damage (none to maximum).
#pragma once

#include "db_cdbenum.h"

class CINTELLIGENTDOCUMENTPROTECTION : public CDbEnum {
 public:
  ~CINTELLIGENTDOCUMENTPROTECTION() override {}
  // Readwrite while the list is not empty and the paper source is not the
  // flatbed, else hidden; a setting the model lacks stays gone.
  EOSSTS FixAccess() override;
  // Follows the paper source (FixAccess).
  EOSSTS FixCurrent() override;
  // The levels the model lists: gone with none, readonly with one.
  EOSSTS FixDefault() override;
};
