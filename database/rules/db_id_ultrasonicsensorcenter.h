// db_id_ultrasonicsensorcenter.h: the five ultrasonic multifeed sensors
// across the paper path, each off, on or ignoring a zone (1 false, 2 true,
// 3 ignorezone): ULTRASONICSENSORCENTER, ULTRASONICSENSORLEFT,
// ULTRASONICSENSORLEFTCENTER, ULTRASONICSENSORRIGHT and
// ULTRASONICSENSORRIGHTCENTER. They differ only in their id.
#pragma once

#include "db_cdbenum.h"

class CULTRASONICSENSORCENTER : public CDbEnum {
 public:
  ~CULTRASONICSENSORCENTER() override {}
  // Readwrite while the sensitivity is there and not none, else disabled.
  EOSSTS FixAccess() override;
  // The access again after the sensitivity changed.
  EOSSTS FixCurrent() override;
  // Access 0 without ultrasonic detection; no base rules.
  EOSSTS FixDefault() override;
  // The list check; switching off is refused (DB_STS_REFUSED) unless
  // another sensor stays on or ignores a zone.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};

class CULTRASONICSENSORLEFT : public CULTRASONICSENSORCENTER {
 public:
  ~CULTRASONICSENSORLEFT() override {}
};
class CULTRASONICSENSORLEFTCENTER : public CULTRASONICSENSORCENTER {
 public:
  ~CULTRASONICSENSORLEFTCENTER() override {}
};
class CULTRASONICSENSORRIGHT : public CULTRASONICSENSORCENTER {
 public:
  ~CULTRASONICSENSORRIGHT() override {}
};
class CULTRASONICSENSORRIGHTCENTER : public CULTRASONICSENSORCENTER {
 public:
  ~CULTRASONICSENSORRIGHTCENTER() override {}
};
