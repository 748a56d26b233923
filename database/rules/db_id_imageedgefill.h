// db_id_imageedgefill.h: IMAGEEDGEFILL, the fill painted along the image
// edges of a bin (1 none, 2 white, 3 black, 4 automatic, 5 automatic with
// tear); it gates the whole edge family.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CIMAGEEDGEFILL : public CDbEnum {
 public:
  ~CIMAGEEDGEFILL() override {}
  // An automatic fill drops to none when deskew or the cropping mode of its
  // bin changes away from automatic cropping with deskew on.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEEDGEFILL, DB_ID_AUTOMATICDESKEW, DB_ID_CROPPINGMODE>;
  // The edge gate, then the base rules.
  EOSSTS FixDefault() override;
};
