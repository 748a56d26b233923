// db_id_sidesdifferent.h: SIDESDIFFERENT, whether front and rear have
// settings of their own (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CSIDESDIFFERENT : public CDbEnum {
 public:
  ~CSIDESDIFFERENT() override {}
  // A folded sleeve makes the sides the same (false) and decides the image
  // merge access again; nothing while loading.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CSIDESDIFFERENT, DB_ID_SLEEVEDOCUMENT>;
};
