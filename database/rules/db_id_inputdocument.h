// db_id_inputdocument.h: INPUTDOCUMENT, which sides of the sheet are
// scanned (1 twosided, 2 onesidedfront, 3 onesidedrear), derived from the
// cameras that are on.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CINPUTDOCUMENT : public CDbEnum {
 public:
  ~CINPUTDOCUMENT() override {}
  // Follows the cameras, the paper source (the flatbed scans one side) and
  // the sleeve document; sets the access of the two print-on-image settings.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CINPUTDOCUMENT, DB_ID_CAMERAENABLE, DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE,
                            DB_ID_SLEEVEDOCUMENT>;
  // Only onesidedfront without "duplex"; the default is the side value of
  // the window-0 cameras.
  EOSSTS FixDefault() override;
};

// The side value of the window-0 cameras: 1 front and rear in use, 3 only
// the rear, else 2.
int DbInputDocumentFromCameras();
