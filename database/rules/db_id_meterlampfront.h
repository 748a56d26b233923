// db_id_meterlampfront.h: the meters of the scanner's parts (front and rear
// lamp, pages, power-on time, rear exit, transport, tray), shown per the
// device FIRMWARE selects. They differ only in their id (the rear lamp
// also needs a duplex model).
#pragma once

#include "db_cdbrange.h"

class CMETERLAMPFRONT : public CDbRange {
 public:
  ~CMETERLAMPFRONT() override {}
  // Readwrite or hidden as the selected device's meter list says (without
  // one: the meters of the feeder's parts hidden on the flatbed).
  EOSSTS FixAccess() override;
  // The access again after FIRMWARE changed.
  EOSSTS FixCurrent() override;
};

class CMETERLAMPREAR : public CMETERLAMPFRONT {
 public:
  ~CMETERLAMPREAR() override {}
  // Access 0 without the model's "duplex"; no base rules.
  EOSSTS FixDefault() override;
};

#define DB_METER_CLASS(NAME)                       \
  class C##NAME : public CMETERLAMPFRONT {         \
   public:                                         \
    ~C##NAME() override {}                         \
  };
DB_METER_CLASS(METERPAGECOUNT)
DB_METER_CLASS(METERPOWER)
DB_METER_CLASS(METERREAREXIT)
DB_METER_CLASS(METERTRANSPORT)
DB_METER_CLASS(METERTRAY)
#undef DB_METER_CLASS
