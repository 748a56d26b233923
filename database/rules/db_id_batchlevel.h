// db_id_batchlevel.h: BATCHLEVEL, BATCHSTARTFUNCTION and LEVELTOFOLLOW1 to
// LEVELTOFOLLOW3, the image-address levels of batches and their following,
// checked by the image-address rules. The level-to-follow settings take
// the base default (access 0 without image-address rules).
#pragma once

#include "db_cdbenum.h"
#include "db_rules_ia.h"

class CBATCHLEVEL : public CDbIaRules<CDbEnum> {
 public:
  ~CBATCHLEVEL() override {}
  // The image-address rules' check (every value without them).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
class CBATCHSTARTFUNCTION : public CBATCHLEVEL {
 public:
  ~CBATCHSTARTFUNCTION() override {}
};

class CLEVELTOFOLLOW1 : public CBATCHLEVEL {
 public:
  ~CLEVELTOFOLLOW1() override {}
  // The base FixAccess.
  EOSSTS FixAccess() override;
  // The base default with image-address rules, else access 0.
  EOSSTS FixDefault() override;
};
class CLEVELTOFOLLOW2 : public CLEVELTOFOLLOW1 {
 public:
  ~CLEVELTOFOLLOW2() override {}
};
class CLEVELTOFOLLOW3 : public CLEVELTOFOLLOW1 {
 public:
  ~CLEVELTOFOLLOW3() override {}
};
