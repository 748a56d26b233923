// db_id_ecdocustom.h: ECDOCUSTOM, the custom colour dropout of each image
// bin: 2 none, then the dropouts the user taught the device (3 to 10),
// ordered by their texts.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CECDOCUSTOM : public CDbEnum {
 public:
  ~CECDOCUSTOM() override {}
  // The device's custom dropouts, sorted and numbered once per fill of its
  // table, labelled with their texts; access 0 when the device reported no
  // dropout.
  EOSSTS FixDefault() override;
  // Bitonal bins keep their access; colour bins readwrite only while gray.
  EOSSTS FixAccess() override;
  // Back to none when a dropout is chosen in the bin; a colour bin's access
  // follows its format.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CECDOCUSTOM, DB_ID_ECDO, DB_ID_IMAGEFORMAT>;
};

// Sorts the custom table by text (record 0 stays) and numbers records 1,
// 2, ... with 3, 4, ... once per fill; a record past the last value with a
// word (10) is left out with a log line. Nothing when ECDOCUSTOM is not
// supported.
void LoadEcdoCustom(CECDOCUSTOM* a_pecdocustom);
