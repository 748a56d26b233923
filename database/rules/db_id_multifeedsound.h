// db_id_multifeedsound.h: MULTIFEEDSOUND, the sound file the driver plays on
// a multifeed: chosen by a bare name in the user's "sounds" folder or by an
// absolute path, and kept as the full path of its copy in that folder.
#pragma once

#include "db_cdbstring.h"

class CMULTIFEEDSOUND : public CDbString {
 public:
  ~CMULTIFEEDSOUND() override {}
  // Readwrite while multifeed detection and the sound switch are on and
  // the source is not the flatbed, else disabled.
  EOSSTS FixAccess() override;
  // A stored file is copied into the user's "sounds" folder and the text
  // becomes the copy's path (empty when the file is not usable or the copy
  // failed); the access after the switches or the paper source changed.
  EOSSTS FixCurrent() override;
  // The built-in file's name in the user's "sounds" folder, copied there
  // from the current profile's "sounds" folder when missing. No base rules.
  EOSSTS FixDefault() override;
  // Modifiable, then a bare name (in the user's "sounds" folder) or an
  // absolute path naming a regular, non-empty file: DB_STS_SUCCESS; null
  // DB_STS_BADARG; anything else DB_STS_REFUSED.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};
