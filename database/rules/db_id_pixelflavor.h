// db_id_pixelflavor.h: PIXELFLAVOR, whether the pixels of each image bin
// are inverted (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CPIXELFLAVOR : public CDbEnum {
 public:
  ~CPIXELFLAVOR() override {}
  // Under group4 the polarity sent is the exclusive or of the value and
  // PIXELFLAVORCODES (vanilla inverts); a pair outside both lists writes
  // nothing. Under any other compression the value itself.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
