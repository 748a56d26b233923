// db_id_sleevedocument.h: SLEEVEDOCUMENT, the carrier sleeve the document
// passes the feeder in (none, folded, two-sided, one-sided front or rear).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CSLEEVEDOCUMENT : public CDbEnum {
 public:
  ~CSLEEVEDOCUMENT() override {}
  // Keeps the sleeve consistent with the input document, sides different,
  // multi-document locate and split document (each correction logged),
  // lets colour detection and patch toggling revalidate a folded sleeve,
  // and makes it readwritedisabled on the flatbed.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CSLEEVEDOCUMENT, DB_ID_AUTOCOLORCONTENT, DB_ID_TOGGLEPATCH, DB_ID_INPUTDOCUMENT,
                            DB_ID_PAPERSOURCE, DB_ID_SIDESDIFFERENT, DB_ID_SLEEVEMULTIDOCLOCATE,
                            DB_ID_SPLITDOCUMENTCOUNT>;
  // The model's "sleevedocument" list; access 0 with fewer than two values.
  // No base rules.
  EOSSTS FixDefault() override;
};
