// db_rules_image.h: what the image settings' rules ask of the scan at hand
// and of the model beyond the shared patterns of db_rules.h: whether the
// model may compress, whether a preview or a custom colour-dropout learning
// scan is being set up (and the layout of that scan's saved record), and the
// partner bin of a side.
#pragma once

#include <cstddef>

#include "db_cdatabase.h"

// The database-wide state the device layer sets while a custom colour
// dropout is being learned.
constexpr EDBSTATE DB_STATE_ECDOLEARN = (EDBSTATE)12;

// A custom dropout's saved learning record: ten 32-bit fields, then the
// dropout's name.
constexpr size_t kEcdoCustomNameOffset = 40;
constexpr size_t kEcdoCustomSize = 1024;

// False when the model's "compressionallowed" holds "false" or the process
// configuration's ScanBridgeVersion is 1 or more.
bool DbRuleCompressionAllowed();
// True while PREVIEWMODE is accessible and 2 (true).
bool DbRuleInPreview();
// True while a custom colour dropout is being learned.
bool DbRuleLearningDropout();
// True while a custom colour dropout is being learned and the saved
// learning record names "(none)": the scan then needs full colour.
bool DbRuleLearningUnnamedDropout();
// The accessible object of a_iId in the bin's partner (the other colour
// mode of the same side), window 0; null when there is none.
CDbDatum* DbRulePartner(int a_iId, int a_iBin);
// The window whose device task MakeXml is building (0 outside one).
int DbRuleMakeXmlWindow();
// True for the bitonal bins 2 and 3.
inline bool DbRuleBitonalBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_BITONAL_REAR; }
// True for the colour bins 4 and 5.
inline bool DbRuleColourBin(int a_iBin) { return a_iBin == DB_BIN_COLOR_FRONT || a_iBin == DB_BIN_COLOR_REAR; }
