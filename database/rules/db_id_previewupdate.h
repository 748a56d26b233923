// db_id_previewupdate.h: PREVIEWUPDATE, whether a preview is updated as
// settings change.
#pragma once

#include "db_cdbenum.h"

class CPREVIEWUPDATE : public CDbEnum {
 public:
  ~CPREVIEWUPDATE() override {}
  // Gone (access 0) without the model's "preview"; then the application
  // rules as for every enumeration.
  EOSSTS FixDefault() override;
};
