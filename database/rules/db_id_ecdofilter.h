// db_id_ecdofilter.h: the dropout filter's settings: FILTERBACKGROUND,
// FILTERPROCESSING and FILTERTHRESHOLD, used by the adaptive bitonal
// conversions.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"

class CFILTERBACKGROUND : public CDbRange {
 public:
  ~CFILTERBACKGROUND() override {}
  // Writable under the halftone methods atp, fixed and the adaptive ones,
  // else disabled.
  EOSSTS FixAccess() override;
  // On a change of the bin's halftones or format or of any filter
  // background: bitonal bins writable, colour bins writable while gray.
  EOSSTS FixCurrent() override;
};

class CFILTERPROCESSING : public CDbEnum {
 public:
  ~CFILTERPROCESSING() override {}
  // As FILTERBACKGROUND without fixed thresholding.
  EOSSTS FixAccess() override;
  // The two bitonal bins keep one value.
  EOSSTS FixCurrent() override;
};

class CFILTERTHRESHOLD : public CDbRange {
 public:
  ~CFILTERTHRESHOLD() override {}
  // As FILTERBACKGROUND.
  EOSSTS FixAccess() override;
};
