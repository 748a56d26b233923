// db_id_xresolution.h: XRESOLUTION, the horizontal resolution of each
// image bin (2 75_dpi to 13 1200_dpi in the built-in list).
#pragma once

#include "db_cdbenum.h"

class CXRESOLUTION : public CDbEnum {
 public:
  ~CXRESOLUTION() override {}
  // A preview at normal quality (or without a quality setting) is sent
  // 150 dpi, or 200 dpi while a custom dropout is being learned; every
  // other scan the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
