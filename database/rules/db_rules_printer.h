// db_rules_printer.h: the patterns the imprinter settings share: the model's
// printing keys, the imprinter gate, the printer access rule and the
// printer reaction switch, and reading the settings they look at.
#pragma once

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"

#include <initializer_list>

// True when the model configuration has the common key a_szKey.
bool DbRulePrinterHas(const char* a_szKey);
// Imprinter gate: access 0 when the model has neither "printer" nor
// "printonimage". True when the setting stays.
bool DbRulePrinterGate(CDbDatum* a_pdbdatum);
// Gate on one key: access 0 without it. True when the setting stays.
bool DbRulePrinterGateOn(CDbDatum* a_pdbdatum, const char* a_szKey);

// The printer access rule (CDatabase::FixAccessPrinterDatum with no change).
EOSSTS DbRulePrinterAccess(CDbDatum* a_pdbdatum);
// The printer reaction switch: a changed indexing format goes through
// CDatabase::FixAccessPrinterDatum; input document, paper source, printer
// enabled, printer test and print-on-image front and rear re-run the
// printer access rule; nothing else.
EOSSTS DbRulePrinterReact(CDbDatum* a_pdbdatum);

// The current value of a machine setting, a_iMissing when it has no
// accessible object.
int DbRulePrinterValue(int a_iId, int a_iMissing);
// True when the paper source is the flatbed.
bool DbRulePrinterFlatbed();
// True when the running pass's modified setting is one of the ids; its
// record in *a_pdbmodified.
bool DbRulePrinterModifiedIn(std::initializer_list<int> a_list, struct DbModified* a_pdbmodified);

// ---- The print string and its fields -------------------------------------------------------------------------

// True when SkipIAValidation is a nonzero number while a forced store runs
// (EDBSTATE 4 or 5): the print-string checks then accept.
bool DbRulePrintSkip();
// True when the model prints ("printer" or "printonimage"); else logs
// "Printing is not supported".
bool DbRulePrintingSupported();
// Composes the print string's lines from the current settings, a_iId
// standing in with a_lValue (a long setting) or a_szText (a text setting:
// the print string, a message): the status of
// CDatabase::ConstructPrinterStrings (DB_STS_REFUSED when a line would be
// invalid or too long).
EOSSTS DbRulePrintStringCheck(int a_iId, long a_lValue, const char* a_szText);
// The first steps of a field's check against the print string: true, with
// the answer in *a_peossts, when they decide (accepted with SkipIAValidation
// on a forced store or while loading; 1 without printing).
bool DbRulePrintFieldDecided(EOSSTS* a_peossts);
// The index check of a counter value: too many digits for
// PRINTERINDEXDIGITS while printing is on is refused (4,
// "E_EXCEEDSMAXIMUMDIGITS", a_szLog logged); DB_STS_SUCCESS lets the range
// decide.
EOSSTS DbRulePrintIndexCheck(int a_iValue, const char* a_szLog);
// The standard enumerated default of the imprinter lists: values 1 to
// a_iLast of the model's enumeration a_szKey (the access kept even when the
// list comes out empty), access 0 without it. True when the setting stays.
bool DbRulePrintEnumDefault(CDbEnum* a_pdbenum, int a_iLast, const char* a_szKey);
