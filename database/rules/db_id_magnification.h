// db_id_magnification.h: MAGNIFICATIONFRONTX, MAGNIFICATIONFRONTY,
// MAGNIFICATIONREARX and MAGNIFICATIONREARY, the magnification of each side
// and direction that belongs to the scanner's calibration. X and Y of one
// side differ only in their id; the rear ones add the duplex gate and are
// disabled on the flatbed.
#pragma once

#include "db_cdbrange.h"
#include "db_follows.h"

class CMAGNIFICATIONFRONTX : public CDbRange {
 public:
  ~CMAGNIFICATIONFRONTX() override {}
  // Hidden where the side's calibration types are listed without
  // "magnification", else readwrite.
  EOSSTS FixAccess() override;
  // Follows the firmware the driver addresses.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CMAGNIFICATIONFRONTX, DB_ID_FIRMWARE>;
};

class CMAGNIFICATIONFRONTY : public CMAGNIFICATIONFRONTX {
 public:
  ~CMAGNIFICATIONFRONTY() override {}
};

class CMAGNIFICATIONREARX : public CMAGNIFICATIONFRONTX {
 public:
  ~CMAGNIFICATIONREARX() override {}
  // As the front, and disabled (unless hidden) while the flatbed is addressed.
  EOSSTS FixAccess() override;
  // Gone without "duplex"; no base rules.
  EOSSTS FixDefault() override;
};

class CMAGNIFICATIONREARY : public CMAGNIFICATIONREARX {
 public:
  ~CMAGNIFICATIONREARY() override {}
};
