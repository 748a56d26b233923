// db_id_calibratekeepimage.cpp: the rules of CALIBRATEKEEPIMAGE.
#include "db_id_calibratekeepimage.h"

#include "db_rules.h"
#include "os_coslog.h"

EOSSTS CCALIBRATEKEEPIMAGE::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  // Without a supported calibration type there is nothing to follow, and value and access stay as
  // they were.
  if (!pdatabase || !pdatabase->IsIdSupported(DB_ID_CALIBRATIONTYPE)) return DB_STS_SUCCESS;
  const int iKind = pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATIONTYPE);
  switch (iKind) {
    case DB_ID_CALIBRATIONTYPE_ENUM_IMAGE:
    case DB_ID_CALIBRATIONTYPE_ENUM_MECHANICAL:
    case DB_ID_CALIBRATIONTYPE_ENUM_MAGNIFICATION:
      SetAccess(DB_ACCESS_READWRITE);
      break;
    case DB_ID_CALIBRATIONTYPE_ENUM_GETRAWIMAGE:
      // The raw image kind forces keeping on, and the disabled access then holds that value;
      // leaving for one of the first three kinds reopens the access but does not restore the
      // earlier value.
      SetCurrentLong(DB_ID_CALIBRATEKEEPIMAGE_ENUM_TRUE);
      SetAccess(DB_ACCESS_DISABLED);
      break;
    case DB_ID_CALIBRATIONTYPE_ENUM_UDDS:
    case DB_ID_CALIBRATIONTYPE_ENUM_MAGNIFICATIONTEST:
    case DB_ID_CALIBRATIONTYPE_ENUM_LCDCONTRAST:
    case DB_ID_CALIBRATIONTYPE_ENUM_IMAGENOTARGET:
    case DB_ID_CALIBRATIONTYPE_ENUM_PATCHREADER:
    case DB_ID_CALIBRATIONTYPE_ENUM_MICROPHONETEST:
    case DB_ID_CALIBRATIONTYPE_ENUM_TOUCHSCREEN:
      // These kinds force keeping off in the same way.
      SetCurrentLong(DB_ID_CALIBRATEKEEPIMAGE_ENUM_FALSE);
      SetAccess(DB_ACCESS_DISABLED);
      break;
    default:
      // An unlisted kind is only logged, with value and access untouched, so a new calibration
      // type needs its own case above.
      OSLOG(OS_LOG_ASSERT, "Unrecognized calibrationtype...%d", iKind);
      break;
  }
  return DB_STS_SUCCESS;
}

// Only a change of the calibration type reruns the rule.
EOSSTS CCALIBRATEKEEPIMAGE::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_CALIBRATIONTYPE ? FixAccess() : DB_STS_SUCCESS;
}
