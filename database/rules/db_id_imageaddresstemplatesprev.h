// db_id_imageaddresstemplatesprev.h: IMAGEADDRESSTEMPLATES_PREV, the
// address template chosen before the current one.
#pragma once

#include "db_cdbenum.h"

class CIMAGEADDRESSTEMPLATES_PREV : public CDbEnum {
 public:
  ~CIMAGEADDRESSTEMPLATES_PREV() override {}
  // The image-address rules' reaction (nothing without them).
  EOSSTS FixCurrent() override;
};
