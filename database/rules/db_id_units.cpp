// db_id_units.cpp: the rules of UNITS.
#include "db_id_units.h"

#include <strings.h>

#include "db_rules.h"
#include "os_coscfg.h"
#include "os_coslocale.h"

namespace {

// COsLocale::GetMeasurement's answer for a metric locale.
constexpr int kMeasurementMetric = 1;

}  // namespace

// Chooses the default unit from the configuration, then from the locale, and resets the setting
// afterwards. Any other ForceUnits text, such as "pixels", is passed over as if the entry were
// missing.
EOSSTS CUNITS::FixDefault() {
  // Without a configuration object sz is null and both comparisons are skipped; without a locale
  // object the result is inches.
  const char* sz = g_poscfg ? g_poscfg->Get("dsIdentity", "ForceUnits") : nullptr;
  int iUnits;
  if (sz && strcasecmp(sz, "inches") == 0)
    iUnits = DB_ID_UNITS_ENUM_INCHES;
  else if (sz && strcasecmp(sz, "centimeters") == 0)
    iUnits = DB_ID_UNITS_ENUM_CENTIMETERS;
  else
    iUnits = g_poslocale && g_poslocale->GetMeasurement() == kMeasurementMetric ? DB_ID_UNITS_ENUM_CENTIMETERS
                                                                                : DB_ID_UNITS_ENUM_INCHES;
  SetDefaultLong(iUnits);
  FixDefaultReset();
  return DB_STS_SUCCESS;
}
