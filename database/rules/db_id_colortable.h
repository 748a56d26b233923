// db_id_colortable.h: COLORTABLE, the tone preset of each image bin: 3
// pictures, 4 text, 5 text with pictures, labelled in the user's language.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CCOLORTABLE : public CDbEnum {
 public:
  ~CCOLORTABLE() override {}
  // Access 0 on a model without rgb_24; else the colour tables of the
  // header table (3, 4, 5) with its default (5).
  EOSSTS FixDefault() override;
  // The labels follow a change of LANGUAGE.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCOLORTABLE, DB_ID_LANGUAGE>;
};

// Rewrites the colour-table header table (when COLORTABLE is supported)
// and labels the COLORTABLE values with its labels.
void LoadColorTables(CCOLORTABLE* a_pcolortable);
