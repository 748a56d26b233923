// db_id_flatbedmultidoclocate.h: FLATBEDMULTIDOCLOCATE, whether the flatbed
// locates several documents on the glass (1 off, 2 on).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CFLATBEDMULTIDOCLOCATE : public CDbEnum {
 public:
  ~CFLATBEDMULTIDOCLOCATE() override {}
  // Off and disabled while the feeder is the paper source or image merge or
  // patch toggling is in use (each when readwrite); else readwrite.
  EOSSTS FixAccess() override;
  // Decides the access again when a setting it depends on changes.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CFLATBEDMULTIDOCLOCATE, DB_ID_AUTOCOLORCONTENT, DB_ID_IMAGEMERGE, DB_ID_INPUTDOCUMENT,
                            DB_ID_PAPERSOURCE, DB_ID_SIDESDIFFERENT, DB_ID_SLEEVEDOCUMENT, DB_ID_TOGGLEPATCH>;
  // Readwrite when the model has "flatbedmultidoclocate", else gone.
  EOSSTS FixDefault() override;
};
