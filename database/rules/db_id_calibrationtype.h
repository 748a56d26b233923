// db_id_calibrationtype.h: CALIBRATIONTYPE, the kind of calibration to run,
// from the kinds the selected device lists.
#pragma once

#include "db_cdbenum.h"

class CCALIBRATIONTYPE : public CDbEnum {
 public:
  ~CCALIBRATIONTYPE() override {}
  // Readwrite while the list holds kinds, else hidden; hidden (the single
  // "image" of a device without kinds) and access 0 are kept.
  EOSSTS FixAccess() override;
  // After FIRMWARE changed: the list of the device it selects, the stored
  // default when it is a kind, and the keep-image access again.
  EOSSTS FixCurrent() override;
  // The list of the flatbed's own library when the model has one, else of
  // the scanner; then the base rules.
  EOSSTS FixDefault() override;
};

// Adds, in the order of the model's "calibrationtype" enumeration for the
// target, each listed kind that is a default item as a current item (it only
// adds). DB_STS_SUCCESS, or DB_STS_FAIL without a database or lookup record.
EOSSTS BuildListFromDbConfig(CCALIBRATIONTYPE* a_pcalibrationtype, EDBCONFIGTARGET a_edbconfigtarget);
