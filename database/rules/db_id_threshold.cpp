// db_id_threshold.cpp: the rules of THRESHOLD.
#include "db_id_threshold.h"

#include <cstdlib>

#include "db_id_halftones.h"
#include "db_rules.h"
#include "db_rules_image.h"
#include "os_coscfg.h"

namespace {

// Decides for each image bin whether its threshold can be edited, from the kind of bin, its
// halftone method and a configuration switch, and decides again when the halftone method of the
// same bin is modified.
bool ApplicationGatelink() {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_GATELINK) : nullptr;
  // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal; text that does not start with a
  // number counts as off.
  return sz && strtol(sz, nullptr, 0) != 0;
}

}  // namespace

EOSSTS CTHRESHOLD::FixAccess() {
  if (!DbRuleBitonalBin(GetBin())) {
    SetAccess(DB_ACCESS_DISABLED);
    return DB_STS_SUCCESS;
  }
  const int iMethod = DbRuleValue(DbRulePresent(DB_ID_HALFTONES, GetBin()), 0);
  if (iMethod == DB_ID_HALFTONES_ENUM_ATP || iMethod == DB_ID_HALFTONES_ENUM_FIXED)
    SetAccess(DB_ACCESS_READWRITE);
  else if (!ApplicationGatelink())
    SetAccess(DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CTHRESHOLD::FixCurrent() {
  DbModified m;
  if (DbRuleModified(&m) && m.iId == DB_ID_HALFTONES && m.iBin == GetBin()) FixAccess();
  return DB_STS_SUCCESS;
}
