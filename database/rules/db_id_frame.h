// db_id_frame.h: FRAMEHEIGHT, FRAMEWIDTH, FRAMEXOFFSET and FRAMEYOFFSET, the
// frame of each image bin and window (1/1200 inch). The four classes are one
// family: model limits, the frame of the page size presets, the cropping
// mode, the sheet height in use, and the frame clipped to the sheet when it
// is sent. Only the window-0 objects run rules; they write the copies.
#pragma once

#include "db_cdbrange.h"

class CFRAMEHEIGHT : public CDbRange {
 public:
  ~CFRAMEHEIGHT() override {}
  // Readwrite when SUPPORTEDSIZES offers "none" and the bin's cropping mode
  // allows a cropping box, else readwritedisabled.
  EOSSTS FixAccess() override;
  // Follows the sheet height, the presets, the cropping mode and, in long
  // paper, the same setting of another bin; keeps the skewed frame inside
  // the sheet height.
  EOSSTS FixCurrent() override;
  // Range from the model's sheet; default the frame of the locale's preset;
  // copied into the windows in use.
  EOSSTS FixDefault() override;
  // The full sheet in a preview with fixed cropping, else the frame of the
  // window being written clipped to the sheet.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CFRAMEWIDTH : public CDbRange {
 public:
  ~CFRAMEWIDTH() override {}
  // As CFRAMEHEIGHT.
  EOSSTS FixAccess() override;
  // As CFRAMEHEIGHT, without the sheet-height limit.
  EOSSTS FixCurrent() override;
  EOSSTS FixDefault() override;
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CFRAMEXOFFSET : public CDbRange {
 public:
  ~CFRAMEXOFFSET() override {}
  // DB_STS_REFUSED when the frame of that window and bin with this offset,
  // turned by its skew, leaves the physical page or falls below the
  // minimum size; else the range's own check.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
  // As CFRAMEWIDTH.
  EOSSTS FixAccess() override;
  EOSSTS FixCurrent() override;
  EOSSTS FixDefault() override;
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CFRAMEYOFFSET : public CDbRange {
 public:
  ~CFRAMEYOFFSET() override {}
  // As CFRAMEXOFFSET.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
  // As CFRAMEHEIGHT, and readwritedisabled in long paper.
  EOSSTS FixAccess() override;
  // As CFRAMEHEIGHT; 0 in every bin when the offset of a long-paper bin is
  // stored.
  EOSSTS FixCurrent() override;
  EOSSTS FixDefault() override;
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
