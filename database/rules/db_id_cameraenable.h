// db_id_cameraenable.h: CAMERAENABLE, whether the scanner produces each
// image (bitonal/colour, front/rear) of each window. The four window-0
// objects run the rules and write the copies of windows 1-10 themselves.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CCAMERAENABLE : public CDbEnum {
 public:
  ~CCAMERAENABLE() override {}
  // Always 0: camera enables never count as a difference between sides or images.
  int Compare(long a_lA, long a_lB) override;
  // The base refusal; then, for window 0 only, DB_STS_CONFLICT when no
  // camera would be left (except while loading) or, with a two-sided input
  // document and ForceAllowRearOnly not set, no front or no rear camera.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
  // Rear bins: disabled on the flatbed paper source, else readwrite.
  EOSSTS FixAccess() override;
  // Reacts to the paper source, the input document, the sleeve document and
  // automatic colour detection; the usage flags are worked out per call.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCAMERAENABLE, DB_ID_PAPERSOURCE, DB_ID_INPUTDOCUMENT, DB_ID_SLEEVEDOCUMENT,
                            DB_ID_AUTOCOLORCONTENT>;
  // The cameras the model offers (image formats, duplex); the copies of the
  // extra windows start false.
  EOSSTS FixDefault() override;
};
