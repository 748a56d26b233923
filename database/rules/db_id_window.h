// db_id_window.h: WINDOW, the window the user is working on (0 base, 1-10).
// The number of items in its list is the database's window count.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CWINDOW : public CDbEnum {
 public:
  ~CWINDOW() override {}
  // Follows a change of WINDOWBIN to the window of the new window bin.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CWINDOW, DB_ID_WINDOWBIN>;
  // Sets the window count from the current list (run before every other
  // FixDefault).
  EOSSTS FixDefault() override;
};
