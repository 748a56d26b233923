// db_id_blankpage.h: BLANKPAGEMODE, how blank images of each image bin are
// detected (1 size, 2 none, 3 content), and the two values that follow it:
// BLANKPAGESIZE and BLANKPAGECONTENT.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"

class CBLANKPAGEMODE : public CDbEnum {
 public:
  ~CBLANKPAGEMODE() override {}
  // Detection by size is the driver's own: the scanner is sent none.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CBLANKPAGESIZE : public CDbRange {
 public:
  ~CBLANKPAGESIZE() override {}
  // Readwrite under size, else readwritedisabled.
  EOSSTS FixAccess() override;
  // Follows the bin's mode.
  EOSSTS FixCurrent() override;
};

class CBLANKPAGECONTENT : public CDbRange {
 public:
  ~CBLANKPAGECONTENT() override {}
  // Readwrite under content, else disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's mode; a changed size of the bin disables it.
  EOSSTS FixCurrent() override;
  // Written only while the bin detects by content.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
