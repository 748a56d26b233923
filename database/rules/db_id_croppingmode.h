// db_id_croppingmode.h: CROPPINGMODE, how the scanner finds the image on
// the page, one value per image bin (1 automatic, 2 fixed, 3 relative,
// 4 aggressive, 5 longpaper, 7 none, 8 photo, 9 photoinroi).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CCROPPINGMODE : public CDbEnum {
 public:
  ~CCROPPINGMODE() override {}
  // Long paper is entered and left in every bin at once; a count, the
  // flatbed or patch toggling ends it (fixed); an automatic edge fill of
  // this bin moves it to automatic. A value the list lacks is never taken.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCROPPINGMODE, DB_ID_CROPPINGMODE, DB_ID_IMAGEEDGEFILL, DB_ID_PAGECOUNT, DB_ID_XFERCOUNT,
                            DB_ID_PAPERSOURCE, DB_ID_TOGGLEPATCH>;
  // The built-in list less the modes the model does not list; the default
  // stays an item of the list.
  EOSSTS FixDefault() override;
  // In a preview the mode the preview uses is sent.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
