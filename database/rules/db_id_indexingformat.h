// db_id_indexingformat.h: INDEXINGFORMAT, how scans are indexed (none,
// single page, multiple page, Bates stamp, image address).
#pragma once

#include "db_cdbenum.h"

class CINDEXINGFORMAT : public CDbEnum {
 public:
  ~CINDEXINGFORMAT() override {}
  // Turns to "imageaddress" when an image-address setting really changed,
  // or (from "none") when the print string names an address field; a
  // counter letter in it while "none" is refused (1, logged). Nothing while
  // loading or already "imageaddress".
  EOSSTS FixCurrent() override;
  // The image-address rules' default (access 0 without them).
  EOSSTS FixDefault() override;
};
