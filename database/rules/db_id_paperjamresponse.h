// db_id_paperjamresponse.h: PAPERJAMRESPONSE, what the feeder does on a
// paper jam (stop the feeder or end the job).
#pragma once

#include "db_cdbenum.h"

class CPAPERJAMRESPONSE : public CDbEnum {
 public:
  ~CPAPERJAMRESPONSE() override {}
  // Readwrite with the model's "paperjamresponse", else disabled.
  EOSSTS FixAccess() override;
  // The model's "paperjamresponse" in its order, then the base rules;
  // access 0 without it.
  EOSSTS FixDefault() override;
};

// Rebuilds the lists of the jam response in the order of the model's
// "paperjamresponse" (words without a value skipped); the current value
// stays when it is still an item, else the first item. DB_STS_SUCCESS, or
// DB_STS_FAIL without a database or lookup record.
EOSSTS BuildListFromDbConfig(CPAPERJAMRESPONSE* a_ppaperjamresponse);
