// db_id_stampcount.h: STAMPCOUNT, the digital stamp's counter (the "S" of
// the stamp template).
#pragma once

#include "db_cdbrange.h"

class CSTAMPCOUNT : public CDbRange {
 public:
  ~CSTAMPCOUNT() override {}
  // Access 0 without the model's "stampcount" key; else readwrite while
  // digital stamping is on and readwritedisabled otherwise.
  EOSSTS FixAccess() override;
  // A change of the count, the stamp switches or the index digits checks
  // the count again (0 when refused), then the access.
  EOSSTS FixCurrent() override;
  // While the stamp text is on the count must fit the index digits
  // (E_EXCEEDSMAXIMUMDIGITS) and the stamp lines (E_EXCEEDSMAXIMUM): 4 else;
  // then the range check.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
