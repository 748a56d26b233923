// db_id_ecdo.h: ECDO, the colour dropout of each image bin: 2 none, then
// the dropouts the device reports (3 to 62), named and labelled by it.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CECDO : public CDbEnum {
 public:
  ~CECDO() override {}
  // 0 when equal, and for a multiple-colour dropout against none.
  int Compare(long a_lA, long a_lB) override;
  // A multiple-colour dropout copied into a colour bin stores none.
  int Copy(long a_lValue) override;
  // The device's dropouts, numbered once per fill of its table, with the
  // device's names as words and its texts as labels; access 0 when the
  // device reported none.
  EOSSTS FixDefault() override;
  // Bitonal bins readwrite; colour bins readwrite only while gray.
  EOSSTS FixAccess() override;
  // Back to none when a custom dropout is chosen in the bin; access on a
  // format or window-bin change; the table read again on a language change.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CECDO, DB_ID_ECDOCUSTOM, DB_ID_IMAGEFORMAT, DB_ID_WINDOWBIN, DB_ID_LANGUAGE>;
  // The device's name of the dropout (flatbed name on flatbed scans), the
  // learning name while a custom dropout is learned, or an override's;
  // nothing when no record has the value. Escaped.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

// Numbers the device's dropout table (records 1, 2, ... get 3, 4, ... up
// to 62 while they have a name) once per fill; nothing when ECDO is not
// supported.
void LoadEcdo(CECDO* a_pecdo);
