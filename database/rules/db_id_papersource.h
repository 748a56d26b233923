// db_id_papersource.h: PAPERSOURCE, where the paper comes from (the feeder,
// an elevator size, the flatbed, or a feeder with the flatbed behind it).
// The model's flatbed decides which values exist; the device is always sent
// a source it can feed from for the scan at hand.
#pragma once

#include "db_cdatabase.h"
#include "db_cdbenum.h"
#include "db_follows.h"

// The value the model configuration names as the paper source default
// ("papersourcedefaultflatbed" for a model with a flatbed, else
// "papersourcedefault"): -1 when it names none, names a word the setting
// does not know, or the setting has no lookup record.
int GetDefaultOverrideFromDbConfig(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum);

class CPAPERSOURCE : public CDbEnum {
 public:
  ~CPAPERSOURCE() override {}
  // Reacts to long-paper cropping, patch toggling and the front cameras by
  // leaving the flatbed (or the flatbed fallback) for a feeder value that
  // is a current item.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CPAPERSOURCE, DB_ID_CROPPINGMODE, DB_ID_TOGGLEPATCH, DB_ID_CAMERAENABLE>;
  // The model's values (flatbed twins added or removed), the configured or
  // built-in default; readwritedisabled with fewer than two values.
  EOSSTS FixDefault() override;
  // The flatbed when the coming scan needs it, else the feeder form of the
  // value (models with "modeldirectoryflatbed"; others get the value).
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
