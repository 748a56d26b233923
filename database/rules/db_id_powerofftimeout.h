// db_id_powerofftimeout.h: POWEROFFTIMEOUT, the scanner's power-off
// time-out, sent as the low-power time-out when the flatbed is in use.
#pragma once

#include "db_cdbrange.h"

class CPOWEROFFTIMEOUT : public CDbRange {
 public:
  ~CPOWEROFFTIMEOUT() override {}
  // Disabled while its switch is supported and off, else readwrite.
  EOSSTS FixAccess() override;
  // The access again after the switch changed.
  EOSSTS FixCurrent() override;
  // On a scan from the flatbed without ENERGYSTAR: "lowpowermodetimeout"
  // with the value and "powerofftimeout" 0; else "powerofftimeout".
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
