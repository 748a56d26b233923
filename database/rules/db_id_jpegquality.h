// db_id_jpegquality.h: JPEGQUALITY, the JPEG quality of each image bin.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CJPEGQUALITY : public CDbEnum {
 public:
  ~CJPEGQUALITY() override {}
  // Readwrite while the bin compresses as jpeg on a model that may
  // compress, else disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's compression; a load keeps the loaded values.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CJPEGQUALITY, DB_ID_COMPRESSION>;
};
