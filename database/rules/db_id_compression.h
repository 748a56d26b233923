// db_id_compression.h: COMPRESSION, the compression of each image bin
// (1 none, 6 group4, 7 jpeg and the other codings of the lexicon).
#pragma once

#include "db_cdbenum.h"

class CCOMPRESSION : public CDbEnum {
 public:
  ~CCOMPRESSION() override {}
  // 0 when equal, and for group4 against jpeg (the same choice in a
  // bitonal and a colour bin); nonzero otherwise.
  int Compare(long a_lA, long a_lB) override;
  // group4 copied into a colour bin stores jpeg, jpeg copied into a
  // bitonal bin stores group4; other values as they are.
  int Copy(long a_lValue) override;
  // Only none on a model that may not compress; then the base rules.
  EOSSTS FixDefault() override;
  // A preview is sent none.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
