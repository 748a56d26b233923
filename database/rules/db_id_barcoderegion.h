// db_id_barcoderegion.h: the region a barcode is searched in while the
// search area is partialdocument: BARCODESEARCHREGIONOFFSETX, ...OFFSETY,
// ...WIDTH and ...HEIGHT, in page units, kept inside the page.
#pragma once

#include "db_cdbrange.h"

class CBARCODESEARCHREGIONOFFSETX : public CDbRange {
 public:
  ~CBARCODESEARCHREGIONOFFSETX() override {}
  // From the minimum to the larger sheet side less the width's minimum;
  // access 0 without a scanner reader or its search areas.
  EOSSTS FixDefault() override;
  // Writable while reading is on with a partial search area, else disabled.
  EOSSTS FixAccess() override;
  // Access on BARCODEENABLE and BARCODESEARCHAREA; the partner's value
  // taken over.
  EOSSTS FixCurrent() override;
};

class CBARCODESEARCHREGIONOFFSETY : public CDbRange {
 public:
  ~CBARCODESEARCHREGIONOFFSETY() override {}
  // From the minimum to the sheet height less the height's minimum.
  EOSSTS FixDefault() override;
  // As the x offset.
  EOSSTS FixAccess() override;
  // As the x offset.
  EOSSTS FixCurrent() override;
};

class CBARCODESEARCHREGIONWIDTH : public CDbRange {
 public:
  ~CBARCODESEARCHREGIONWIDTH() override {}
  // The whole page width by default, up to the larger sheet side.
  EOSSTS FixDefault() override;
  // As the x offset.
  EOSSTS FixAccess() override;
  // Access as the x offset; a change of the width or x offset (this bin or
  // the partner's) or of the page height keeps the region inside the page.
  EOSSTS FixCurrent() override;
};

class CBARCODESEARCHREGIONHEIGHT : public CDbRange {
 public:
  ~CBARCODESEARCHREGIONHEIGHT() override {}
  // The page height by default, up to the sheet height.
  EOSSTS FixDefault() override;
  // As the x offset.
  EOSSTS FixAccess() override;
  // As the width, with the height and the y offset: a region past the page
  // is shortened, to no less than the minimum (the offset then moves up,
  // never below 0).
  EOSSTS FixCurrent() override;
};
