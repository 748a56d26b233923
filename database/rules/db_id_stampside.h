// db_id_stampside.h: STAMPSIDE, the sides the digital stamp goes on
// (1 bothsides, 2 front, 3 rear).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CSTAMPSIDE : public CDbEnum {
 public:
  ~CSTAMPSIDE() override {}
  // A one-sided input document moves the stamp to its side (the default
  // value when the list lacks it).
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CSTAMPSIDE, DB_ID_INPUTDOCUMENT>;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
};
