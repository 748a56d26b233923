// db_id_windowbin.h: WINDOWBIN, the image of one window the user is working
// on (window * 4 + kind; kind 0 bitonal front, 1 bitonal rear, 2 colour
// front, 3 colour rear), and the window-bin helpers.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CWINDOWBIN : public CDbEnum {
 public:
  ~CWINDOWBIN() override {}
  // Follows the input document, the sleeve document and WINDOW; a change
  // of its own compares the list with the profile container's.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CWINDOWBIN, DB_ID_INPUTDOCUMENT, DB_ID_SLEEVEDOCUMENT, DB_ID_WINDOW, DB_ID_WINDOWBIN>;
  // The window bins the model can produce; makes the profile container:
  // DB_STS_FAIL when it cannot be made.
  EOSSTS FixDefault() override;
};

// True for the front window bins (even values 0-42).
bool IsFront(int a_iWindowBin);
// The same window and image kind on the other side; -1 outside 0-43.
int GetOppositeSide(int a_iWindowBin);
