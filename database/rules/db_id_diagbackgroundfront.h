// db_id_diagbackgroundfront.h: the diagnostic settings, each driving one
// part of the machine during a diagnostic run (backgrounds, clean mode,
// fan, elevator, clutch, flatbed, lamps, image test, camera lock, rear
// exit, transport motor, tray). They differ only in their id.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CDIAGBACKGROUNDFRONT : public CDbEnum {
 public:
  ~CDIAGBACKGROUNDFRONT() override {}
  // The access again after FIRMWARE changed.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CDIAGBACKGROUNDFRONT, DB_ID_FIRMWARE>;
  // Readwrite when the selected device's "diagnostictype" lists the
  // setting's lexicon, else hidden. No base rules.
  EOSSTS FixDefault() override;
};

#define DB_DIAGNOSTIC_CLASS(NAME)                  \
  class C##NAME : public CDIAGBACKGROUNDFRONT {    \
   public:                                         \
    ~C##NAME() override {}                         \
  };
DB_DIAGNOSTIC_CLASS(DIAGBACKGROUNDREAR)
DB_DIAGNOSTIC_CLASS(DIAGCLEANMODE)
DB_DIAGNOSTIC_CLASS(DIAGCOOLINGFAN)
DB_DIAGNOSTIC_CLASS(DIAGELEVATOR)
DB_DIAGNOSTIC_CLASS(DIAGFEEDERCLUTCH)
DB_DIAGNOSTIC_CLASS(DIAGFLATBED)
DB_DIAGNOSTIC_CLASS(DIAGFRONTLAMPS)
DB_DIAGNOSTIC_CLASS(DIAGIMAGETEST)
DB_DIAGNOSTIC_CLASS(DIAGLOCKCAMERA)
DB_DIAGNOSTIC_CLASS(DIAGREAREXIT)
DB_DIAGNOSTIC_CLASS(DIAGREARLAMPS)
DB_DIAGNOSTIC_CLASS(DIAGTRANSPORTMOTOR)
DB_DIAGNOSTIC_CLASS(DIAGTRAY)
#undef DB_DIAGNOSTIC_CLASS
