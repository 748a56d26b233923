// db_id_stampgraphicfilename.h: STAMPGRAPHICFILENAME, the graphic file the
// digital stamp carries: values built at run time from the stamp graphic
// files (0 none, 2 and up the files, each named by its full path).
#pragma once

#include "db_cdbenum.h"

class CSTAMPGRAPHICFILENAME : public CDbEnum {
 public:
  ~CSTAMPGRAPHICFILENAME() override {}
  // Readwrite while STAMPGRAPHIC is on, else disabled.
  EOSSTS FixAccess() override;
  // A changed STAMPGRAPHIC sets the access; a change of this setting
  // rebuilds the list while it is readwrite and the files changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key, else the list from the files.
  EOSSTS FixDefault() override;
};
