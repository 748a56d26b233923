// db_id_halftones.h: HALFTONES, how each image bin is turned bitonal
// (1 none, 2 atp, 3 fixed, 4-21 screens and dithers, 22 chromathr,
// 23 errordiffusion, 24-26 adaptive thresholding); and the test of its
// adaptive methods that the filter settings' access follows.
#pragma once

#include "db_cdbenum.h"

// True when HALFTONES of window 0 in the bin is one of the adaptive methods
// (atp, fixed and 24-26; without fixed when a_blWithFixed is false).
bool HalftonesAdaptive(int a_iBin, bool a_blWithFixed);
// Access 4 (readwrite) while the bin's halftone method is adaptive, with
// fixed thresholding counted, else 1 (disabled). DB_STS_SUCCESS.
EOSSTS FixAccessByHalftones(CDbDatum* a_pdbdatum);
// The reaction of such a setting: FixAccessByHalftones when HALFTONES of
// its bin changes. DB_STS_SUCCESS.
EOSSTS FixCurrentByHalftones(CDbDatum* a_pdbdatum);

class CHALFTONES : public CDbEnum {
 public:
  ~CHALFTONES() override {}
  // The built-in list less adaptive thresholding with quality check
  // (unless the application rules list it and its action holds "support")
  // and less basic adaptive thresholding (unless the model has it); then
  // the base rules.
  EOSSTS FixDefault() override;
};
