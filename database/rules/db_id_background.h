// db_id_background.h: BACKGROUND, the backing behind the document in the
// feeder for each image bin, and BACKGROUNDPLATEN, the flatbed's backing
// (1 black, 2 white); and the rule both apply to the backings a model lists.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

// The rule over the listed backings: none leaves the setting inaccessible,
// one makes it read-only, and of several black is the default.
void FixBackingDefault(CDbEnum* a_pdbenum);

class CBACKGROUND : public CDbEnum {
 public:
  ~CBACKGROUND() override {}
  // Takes over a changed backing of any bin where the model keeps all
  // sides the same ("backgroundsidessame" true), else of its partner bin.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CBACKGROUND, DB_ID_BACKGROUND>;
  // The backings the model lists for the feeder ("backgroundrear" for the
  // rear bins), the backing rule, then the base rules.
  EOSSTS FixDefault() override;
  // A flatbed scan is sent the flatbed's backing (nothing without one);
  // any other scan the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CBACKGROUNDPLATEN : public CDbEnum {
 public:
  ~CBACKGROUNDPLATEN() override {}
  // Gone without a flatbed ("modeldirectoryflatbed"); else the backings
  // the model lists as "backgroundflatbed", the backing rule, then the
  // base rules.
  EOSSTS FixDefault() override;
};
