// db_id_printonimagefront.h: PRINTONIMAGEFRONT and PRINTONIMAGEREAR, the
// switches that print onto the front or rear image (1 false, 2 true). They
// differ only in their id and side.
#pragma once

#include "db_cdbenum.h"

class CPRINTONIMAGEFRONT : public CDbEnum {
 public:
  ~CPRINTONIMAGEFRONT() override {}
  // Readwrite while the input document scans this side, else readwrite-
  // disabled (also without an input document); nothing at access 0.
  EOSSTS FixAccess() override;
  // The access again after the input document changed; a new indexing
  // format switches printing on or off (not while loading).
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "printonimage"; no base rules.
  EOSSTS FixDefault() override;
};

class CPRINTONIMAGEREAR : public CPRINTONIMAGEFRONT {
 public:
  ~CPRINTONIMAGEREAR() override {}
};
