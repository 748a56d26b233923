// db_id_patchtype.h: PATCHTYPE10 to PATCHTYPE15, the action of each patch
// type (1 none, 2 multifeedoffonesheet, 3 multifeedoffbetween, 4 endjob).
// The six differ only in their id; an action is held by one type at most.
#pragma once

#include "db_cdbenum.h"

class CPATCHTYPE10 : public CDbEnum {
 public:
  ~CPATCHTYPE10() override {}
  // Readwrite on a model with "patchtypeaction", else disabled.
  EOSSTS FixAccess() override;
  // Another patch type taking this one's action (other than none) leaves
  // this one none: the last one set wins.
  EOSSTS FixCurrent() override;
  // The actions the model's "patchtypeaction" lists, in value order, then
  // the base rules; gone without the enumeration or with an empty list.
  EOSSTS FixDefault() override;
};

class CPATCHTYPE11 : public CPATCHTYPE10 {
 public:
  ~CPATCHTYPE11() override {}
};
class CPATCHTYPE12 : public CPATCHTYPE10 {
 public:
  ~CPATCHTYPE12() override {}
};
class CPATCHTYPE13 : public CPATCHTYPE10 {
 public:
  ~CPATCHTYPE13() override {}
};
class CPATCHTYPE14 : public CPATCHTYPE10 {
 public:
  ~CPATCHTYPE14() override {}
};
class CPATCHTYPE15 : public CPATCHTYPE10 {
 public:
  ~CPATCHTYPE15() override {}
};
