// db_id_barcode.h: barcode reading, by the scanner ("barcodetype") or by
// the image processing ("tapir_barcodetype"): BARCODEENABLE, BARCODETYPE,
// BARCODECOUNT, BARCODEENHANCEMENT, BARCODESEARCHAREA and
// BARCODESEARCHMODE, kept in step between the colour modes of a side.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"

// True when the scanner or the image processing (on a flatbed model, on
// both sides of the model) reads some barcode type.
bool DbRuleBarcodeReader();

class CBARCODEENABLE : public CDbEnum {
 public:
  ~CBARCODEENABLE() override {}
  // Access 0 without a reader, and in the rear bins without "duplex";
  // off by default in every window.
  EOSSTS FixDefault() override;
  // Takes over the partner bin's change.
  EOSSTS FixCurrent() override;
};

class CBARCODETYPE : public CDbEnum {
 public:
  ~CBARCODETYPE() override {}
  // A selection list of the scanner's types, else the image processing's
  // (then writable-but-disabled); access 0 when there is none.
  EOSSTS FixDefault() override;
  // While reading is on: writable with the scanner's list, else
  // writable-but-disabled; disabled while off.
  EOSSTS FixAccess() override;
  // Access on BARCODEENABLE; the partner bin's choice copied; the bitonal
  // front's choice copied to the other bins of a two-sided job whose sides
  // are alike.
  EOSSTS FixCurrent() override;
};

class CBARCODECOUNT : public CDbRange {
 public:
  ~CBARCODECOUNT() override {}
  // The model's range ("barcodecount"); access 0 without it.
  EOSSTS FixDefault() override;
  // Writable while reading is on, else disabled.
  EOSSTS FixAccess() override;
  // The partner's count taken over; access on BARCODEENABLE of this side.
  EOSSTS FixCurrent() override;
};

class CBARCODEENHANCEMENT : public CDbEnum {
 public:
  ~CBARCODEENHANCEMENT() override {}
  // Writable with the model's "barcodeenhancement", else access 0.
  EOSSTS FixDefault() override;
};

class CBARCODESEARCHAREA : public CDbEnum {
 public:
  ~CBARCODESEARCHAREA() override {}
  // The model's areas; access 0 without them.
  EOSSTS FixDefault() override;
  // Writable while reading is on, else disabled.
  EOSSTS FixAccess() override;
  // Access on BARCODEENABLE; the partner's area taken over.
  EOSSTS FixCurrent() override;
};

class CBARCODESEARCHMODE : public CDbEnum {
 public:
  ~CBARCODESEARCHMODE() override {}
  // The scanner's modes, else the image processing's (then
  // writable-but-disabled); access 0 when there is none.
  EOSSTS FixDefault() override;
  // As BARCODETYPE.
  EOSSTS FixAccess() override;
  // Access on BARCODEENABLE; the partner's mode taken over.
  EOSSTS FixCurrent() override;
};
