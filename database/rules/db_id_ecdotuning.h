// db_id_ecdotuning.h: the fine-tuning of a chosen colour dropout:
// ECDOAGGRESSIVENESS (multiple-colour dropouts), ECDOINCLUDENONDROPPED and
// ECDOTREATASCOLOR (form-data dropouts).
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"

class CECDOAGGRESSIVENESS : public CDbRange {
 public:
  ~CECDOAGGRESSIVENESS() override {}
  // Access 0 when the device reported no dropout; else hidden-writable
  // while the bin's dropout is none, writable for a multiple-colour
  // dropout, disabled for another one on a model that has a multiple-colour
  // one, hidden-writable otherwise (colour bins: only while gray, else
  // hidden-writable).
  EOSSTS FixAccess() override;
  // Access again when the bin's dropout, custom dropout, format or window
  // bin changes.
  EOSSTS FixCurrent() override;
  // Sent only while writable.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CECDOINCLUDENONDROPPED : public CDbEnum {
 public:
  ~CECDOINCLUDENONDROPPED() override {}
  // Access 0 without the feeder's "ecdoincludenondropped"; then the base
  // rules.
  EOSSTS FixDefault() override;
  // Hidden-writable while the bin's dropout is none, else writable (colour
  // bins: only while gray); disabled when ECDO or this setting is not
  // supported.
  EOSSTS FixAccess() override;
  // As ECDOAGGRESSIVENESS.
  EOSSTS FixCurrent() override;
  // Sent only while writable; false in a preview.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CECDOTREATASCOLOR : public CDbEnum {
 public:
  ~CECDOTREATASCOLOR() override {}
  // Access 0 unless the device reported dropouts and the model learns
  // custom ones; then the base rules.
  EOSSTS FixDefault() override;
  // Writable while the current dropout is of the "normalformdata" kind,
  // else disabled.
  EOSSTS FixAccess() override;
  // Access again on any change.
  EOSSTS FixCurrent() override;
  // Sent only while writable.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
