// db_rules_barcode.h: what the barcode settings' rules share: whether
// reading is on in a window and bin, and the take-over of a change made in
// the partner bin.
#pragma once

#include "db_cdatabase.h"

// True when the model's feeder lists the enumeration a_szKey.
bool DbRuleFeederList(const char* a_szKey);
// True when BARCODEENABLE of the window and bin is accessible and on.
bool DbRuleBarcodeOn(int a_iWindow, int a_iBin);
// When the modified object is the same setting in the partner bin (the
// other colour mode of the side) and window, stores its value here.
// DB_STS_SUCCESS.
EOSSTS DbRuleBarcodeTakeOver(CDbDatum* a_pdbdatum);
