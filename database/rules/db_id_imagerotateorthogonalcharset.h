// db_id_imagerotateorthogonalcharset.h: IMAGEROTATEORTHOGONALCHARSET, the
// scripts (a selection list) whose text decides an automatic rotation.
// Arabic may be offered but is never preselected.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CIMAGEROTATEORTHOGONALCHARSET : public CDbEnum {
 public:
  ~CIMAGEROTATEORTHOGONALCHARSET() override {}
  // An empty default list makes the setting inaccessible; else every
  // offered script but arabic is selected.
  EOSSTS Reset() override;
  // Readwrite while ORTHOGONALROTATE of its bin is automatic, else disabled.
  EOSSTS FixAccess() override;
  // Keeps the selection of both image kinds of a side, and of all bins on
  // a two-sided job whose sides are not different; keeps loaded values.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEROTATEORTHOGONALCHARSET, DB_ID_IMAGEROTATEORTHOGONALCHARSET, DB_ID_INPUTDOCUMENT,
                            DB_ID_SIDESDIFFERENT, DB_ID_ORTHOGONALROTATE>;
  // The scripts the model offers for the feeder; none makes it inaccessible.
  EOSSTS FixDefault() override;
};
