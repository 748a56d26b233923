// db_id_printerwritesequencestring.h: PRINTERWRITESEQUENCESTRING, the print
// string: a row of code letters naming what the imprinter prints; one
// segment, or four segments (one per image-address level, the fourth for
// all levels) on a model with image addresses.
#pragma once

#include "db_cdbstring.h"

class CPRINTERWRITESEQUENCESTRING : public CDbString {
 public:
  ~CPRINTERWRITESEQUENCESTRING() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // A new indexing format rewrites the counter letters (not while loading)
  // and sets the access; a printing switch, the input document or the paper
  // source sets the access. A stored string of the other layout is
  // converted; then the image-address rules.
  EOSSTS FixCurrent() override;
  // The imprinter gate; a model taking 160 letters in four segments of 40
  // ("iawritesequence160") gets that maximum with image addresses and one
  // segment of 40 without them. No base rules.
  EOSSTS FixDefault() override;
  // Modifiable; without printing 1; then the lines it composes must be
  // valid and fit. A text over the maximum is checked as its first
  // maximum characters (the caller's text untouched). Accepts while loading
  // or, with SkipIAValidation, forced stores.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
  // As Validate, and a text over the maximum is cut in place to its first
  // maximum characters: a store keeps the cut text.
  EOSSTS ValidateCut(EDBID_WINDOW a_edbidwindow, char* a_szText) override;
  // "printerwritesequence1": the string; with image addresses the three
  // device sequences of 40 letters (segment four three times for all
  // levels), or nothing (logged) on a model without four segments of 40.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
