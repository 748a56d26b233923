// db_id_togglepatch.h: TOGGLEPATCH, whether a patch sheet switches the
// colour mode of the following images (1 none, 2 bothsides, 3 frontside,
// 4 sameside, 5 detectonly).
#pragma once

#include "db_cdbenum.h"

class CTOGGLEPATCH : public CDbEnum {
 public:
  ~CTOGGLEPATCH() override {}
  // Switched off (none) by colour detection, long paper, the flatbed, a
  // writable multi-document location, sleeve or split count turned on.
  EOSSTS FixCurrent() override;
  // The modes the model lists; gone with none, else readwrite. No base
  // rules.
  EOSSTS FixDefault() override;
  // A preview is sent none.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
