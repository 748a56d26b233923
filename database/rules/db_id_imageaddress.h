// db_id_imageaddress.h: IMAGEADDRESS, the starting image address.
#pragma once

#include "db_cdbstring.h"
#include "db_rules_ia.h"

class CIMAGEADDRESS : public CDbIaRules<CDbString> {
 public:
  ~CIMAGEADDRESS() override {}
  // Nothing with image-address rules, else access 0.
  EOSSTS FixAccess() override;
  // The image-address rules' check (every text without them).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};
