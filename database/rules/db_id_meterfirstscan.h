// db_id_meterfirstscan.h: METERFIRSTSCAN, when the scanner made its first
// scan, shown per the device FIRMWARE selects; and the access rule every
// meter shares.
#pragma once

#include "db_cdbstring.h"

class CMETERFIRSTSCAN : public CDbString {
 public:
  ~CMETERFIRSTSCAN() override {}
  // Readwrite or hidden as the selected device's meter list says.
  EOSSTS FixAccess() override;
  // The access again after FIRMWARE changed.
  EOSSTS FixCurrent() override;
};

// The meter access: CDatabase::SetAccessMeters with the meter's lexicon and
// whether it counts a part of the feeder (hidden on the flatbed without a
// meter list). DB_STS_SUCCESS.
EOSSTS DbRuleMeterAccess(CDbDatum* a_pdbdatum);
// The meter access again when the running pass's modified setting is FIRMWARE.
EOSSTS DbRuleMeterReact(CDbDatum* a_pdbdatum);
