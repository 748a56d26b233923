// db_rules_ecdo.h: what the colour-dropout settings' rules share: the
// device's two dropout tables as the database keeps them, the dropouts'
// feature gate, the gray test of a colour bin and the log line of a bin
// that holds no camera setting.
#pragma once

#include "db_cdatabase.h"
#include "db_cdbenum.h"
#include "db_deviceheaders.h"

// The device's dropout table (DB_ECDO_HEADERS records) or, with
// a_blCustom, its custom table (DB_ECDOCUSTOM_HEADERS); null without a
// database.
DbEcdoHeader* DbRuleEcdoTable(bool a_blCustom);
// The records a table holds: the number of records from record 0 on
// before the first one whose value is 0 or whose name is empty.
int DbRuleEcdoCount(bool a_blCustom);
// The record of the table that has the value a_iValue (values 0 and below
// never match); null when none has it.
const DbEcdoHeader* DbRuleEcdoRecord(bool a_blCustom, int a_iValue);
// True when the record of the dropout table with the value a_iValue has
// the kind a_szAlgorithm.
bool DbRuleEcdoKind(int a_iValue, const char* a_szAlgorithm);
// True when some record of the dropout table has the kind a_szAlgorithm.
bool DbRuleEcdoAnyKind(const char* a_szAlgorithm);
// Feature gate of the dropouts: access 0 unless the device reported at
// least one dropout (the model's number "gotecdovalues" is 1).
bool DbRuleEcdoGate(CDbDatum* a_pdbdatum);
// True when IMAGEFORMAT of the window and bin is accessible and gray_8.
bool DbRuleGray(int a_iWindow, int a_iBin);
// Logs "Unrecognized edbbin...%d" for an object outside the camera bins.
void DbRuleLogBin(int a_iBin);
// The values a numbered table is given: the values record 0 and on hold,
// in order, into the default list of the enumeration (emptied first).
void DbRuleEcdoDefaultList(CDbEnum* a_pdbenum, bool a_blCustom);
// Points the lookup words and labels of ECDO, and the labels of ECDOCUSTOM
// and COLORTABLE, at the device's tables.
void DbRuleEcdoPointLookup();
