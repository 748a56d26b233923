// db_rules_transport.h: what the transport settings (dual stacking, sleeve
// and split document, time-outs, counts) share: reading a controlling
// setting, the modified id among a few, and a pair of lengths kept ordered.
#pragma once

#include <initializer_list>

#include "db_cdbrange.h"

struct DbModified;

// The current value of the accessible object CDatabase::Find yields for
// a_iId, a_iMissing when there is none.
int DbRuleFoundValue(int a_iId, int a_iMissing);
// The accessible object CDatabase::Find yields for a_iId, else null.
CDbDatum* DbRuleFound(int a_iId);
// True when the running pass's modified setting is one of the ids; its
// record in *a_pdbmodified (zeroed outside a pass).
bool DbRuleModifiedIn(std::initializer_list<int> a_list, DbModified* a_pdbmodified);

// Keeps a first and a second length ordered (first not above second) after
// the other one moved to a_iOther: the first length follows a second that
// went below it, the second a first that went above it, each only while the
// new value lies inside its own current range. a_blFirst: a_pdbrange is the
// first length.
void DbRuleLengthFollow(CDbRange* a_pdbrange, int a_iOther, bool a_blFirst);

// True when the object CDatabase::Find yields for a_iId is writable
// (access 4) and not at a_iOff: an option that is switched on and in use.
bool DbRuleOptionActive(int a_iId, int a_iOff);
// True when that object is writable (access 4) and at a_iValue.
bool DbRuleWritableAt(int a_iId, int a_iValue);

// The access of the feeder time-out settings: readwrite while
// ADFTIMEOUTENABLED is true, else disabled. DB_STS_SUCCESS.
EOSSTS DbRuleTimeoutAccess(CDbDatum* a_pdbdatum);

// The access of the two counts: readwrite unless the paper source object
// a_pdbdatumSource is the flatbed; there readwrite for a count of 0 or 1 or
// with ForceRepeatPlaten, else a_edbaccessOff. DB_STS_SUCCESS.
EOSSTS DbRuleCountAccess(CDbDatum* a_pdbdatum, CDbDatum* a_pdbdatumSource, EDBACCESS a_edbaccessOff);
// The reactions of the two counts: long-paper cropping, batch counting or
// the other count (a_iOther) above 0 zero the count; a new paper source
// runs its FixAccess.
EOSSTS DbRuleCountReact(CDbRange* a_pdbrange, int a_iOther);
