// db_id_language.h: LANGUAGE, the language of the driver's texts: "auto"
// or one of the locale's languages, numbered as the locale numbers them.
#pragma once

#include "db_cdbenum.h"

class CLANGUAGE : public CDbEnum {
 public:
  ~CLANGUAGE() override {}
  // Once per process: the built-in languages are registered with the
  // locale (its table reset first) and the list becomes the languages the
  // locale reports registered, its order. A later database of the process
  // keeps its built-in list.
  EOSSTS FixDefault() override;
  // The list first (as FixDefault), then the enumeration's check.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
  // On its own change, and on the first pass of the process, the locale
  // takes the language ("auto" becomes the language the locale chose) and
  // the labels are reloaded (after the first pass only when the locale's
  // language moved).
  EOSSTS FixCurrent() override;
  // The element "language" with the locale's current language code, not the
  // value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
