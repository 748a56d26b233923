// db_id_snaptosize.h: snap to size. SNAPTOSIZEENABLED switches it on;
// SNAPTOSIZE is a selection list: its current list the page sizes chosen,
// its default list the sizes the model offers (preset numbers of the page
// size presets). Both exist only on a model with the "snaptosize" key.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CSNAPTOSIZE : public CDbEnum {
 public:
  ~CSNAPTOSIZE() override {}
  // The default selection again (the locale's pair); access 0 when the
  // model offers no size.
  EOSSTS Reset() override;
  // Readwrite while SNAPTOSIZEENABLED is readwrite and true, else disabled.
  EOSSTS FixAccess() override;
  // An emptied selection gets the locale's pair back; follows the switch.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CSNAPTOSIZE, DB_ID_SNAPTOSIZE, DB_ID_SNAPTOSIZEENABLED>;
  // Gate, selection list, WINDOWSIZE's labels, the sizes the sheet holds,
  // the locale's pair selected.
  EOSSTS FixDefault() override;
  // Writes "snaptosizelist" with one "snaptosize" per chosen size while the
  // switch is on (empty while off); nothing when either setting is absent.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CSNAPTOSIZEENABLED : public CDbEnum {
 public:
  ~CSNAPTOSIZEENABLED() override {}
  // Access 0 without the model's "snaptosize" key.
  EOSSTS FixDefault() override;
};

// The locale's pair of sizes (metric: A3, A4; US: US ledger, US letter), in
// that order, those the default list holds, become the current list; any
// other measurement leaves it. DB_STS_SUCCESS.
EOSSTS SetCurrentListToDefaultValues(CDbDatum* a_pdbdatum);
// Log the current or default list at debug level (diagnostics).
void DebugCurrentList(CDbDatum* a_pdbdatum);
void DebugDefaultList(CDbDatum* a_pdbdatum);
