// db_rules.h: the patterns the setting classes are made of, each written
// once: feature gate, standard enumerated default, configured-list filter,
// configured range default, window copy, dependent access, reaction switch,
// load guard, rule refusal, preview substitution and own element. A setting
// class calls them from its overrides and keeps no state of its own.
//
// The rules run on the caller's thread under the driver's interface lock;
// nothing here locks or remembers anything between calls.
#pragma once

#include <cstddef>

#include "db_cdatabase.h"
#include "db_cdbdatum_state.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

// ---- The modified object -------------------------------------------------------------------------------------

// What a reaction reads of the object whose change runs through the pass.
// In a profile replay or after a store in windows 1-10 the object is a
// plain window copy: it is read through CDbDatum only and never cast to a
// setting class.
struct DbModified {
  CDbDatum* pdbdatum;  // null outside a pass
  int iId;
  int iBin;
  int iWindow;
  int iValue;  // its current long value (0 for a text setting)
};

// The modified object of the running pass: false, with a zeroed record,
// when there is none. Inline: every rule of every pass asks.
inline bool DbRuleModified(DbModified* a_pdbmodified) {
  if (!a_pdbmodified) return false;
  CDbDatum* p = DbTableModified();
  if (!p) {
    *a_pdbmodified = DbModified{};
    return false;
  }
  // Only CDbDatum's own members: the object may be a plain window copy.
  *a_pdbmodified = {p, p->GetId(), p->GetBin(), p->GetWindow(),
                    p->GetDataType() == DB_DATATYPE_LONG ? p->GetCurrentLongNoCallback() : 0};
  return true;
}

// ---- Reaction switch and load guard ----------------------------------------------------------------------------

// One reaction of a class: the id it reacts to and what it does.
template <class T>
struct DbReaction {
  int iId;
  EOSSTS (*pfn)(T* a_pThis, const DbModified& a_dbmodified);
};

// True while the built-in database or a profile is being loaded (EDBSTATE
// 3): FixCurrent then keeps the loaded values.
inline bool DbRuleLoading() { return DbTableTestState(DB_STATE_LOADING); }

// Runs the reaction that lists the modified object's id: its status, or
// DB_STS_SUCCESS when no pass runs or no row lists the id.
template <class T, size_t N>
EOSSTS DbRuleReact(T* a_pThis, const DbReaction<T> (&a_adbreaction)[N]) {
  // Most passes change nothing a class reacts to: the row is looked for
  // before the modified object is read whole.
  const CDbDatum* p = DbTableModified();
  if (!p) return DB_STS_SUCCESS;
  const int iId = p->GetId();
  for (const DbReaction<T>& r : a_adbreaction) {
    if (r.iId != iId) continue;
    DbModified dbmodified;
    DbRuleModified(&dbmodified);
    return r.pfn(a_pThis, dbmodified);
  }
  return DB_STS_SUCCESS;
}

// True when the ids of a_adbreaction's rows are exactly the ids of
// a_aiIds: the Follows list of a class whose FixCurrent is its reactions
// alone (db_follows.h) names every id a row reacts to and no other.
template <class T, size_t N, size_t M>
constexpr bool DbRuleReactsOn(const DbReaction<T> (&a_adbreaction)[N], const int (&a_aiIds)[M]) {
  for (const DbReaction<T>& r : a_adbreaction) {
    bool blListed = false;
    for (int iId : a_aiIds) blListed = blListed || iId == r.iId;
    if (!blListed) return false;
  }
  for (int iId : a_aiIds) {
    bool blReacts = false;
    for (const DbReaction<T>& r : a_adbreaction) blReacts = blReacts || r.iId == iId;
    if (!blReacts) return false;
  }
  return true;
}

// ---- Defaults --------------------------------------------------------------------------------------------------

// Feature gate: access 0 (notifications cleared) when the model
// configuration lacks the common key a_szKey. True when the setting stays.
bool DbRuleFeatureGate(CDbDatum* a_pdbdatum, const char* a_szKey);
// The same gate on a controlling setting: access 0 unless a_iId is supported.
bool DbRuleFeatureGateOnId(CDbDatum* a_pdbdatum, int a_iId);
// The same gate on the image-address rules (CDbIa).
bool DbRuleFeatureGateOnIa(CDbDatum* a_pdbdatum);

// Standard enumerated default: the values a_iFirst..a_iLast whose word the
// enumeration a_szKey lists (target a_edbconfigtarget) become the default
// and current lists, the current value kept when it is still an item, else
// the first item. A missing enumeration or an empty result makes the
// setting inaccessible, unless a_blKeepWhenMissing keeps the built-in list
// and access for a missing enumeration. True when the setting stays.
bool DbRuleEnumDefault(CDbEnum* a_pdbenum, int a_iFirst, int a_iLast, const char* a_szKey,
                       EDBCONFIGTARGET a_edbconfigtarget, bool a_blKeepWhenMissing);

// Configured-list filter: removes from the default list every value whose
// word the configured enumeration lacks; the enumeration is named after the
// setting's TWAIN lexicon (its lexicon when it has none), with "prefix_"
// when a_szPrefix is given. Then FixDefaultReset.
void DbRuleListFilter(CDbEnum* a_pdbenum, EDBCONFIGTARGET a_edbconfigtarget, const char* a_szPrefix);

// The default value a configured range default takes: the minimum, the
// maximum, or a_iValue bounded by them.
enum EDBRULERANGEDEFAULT : int { DB_RULERANGE_MIN = 0, DB_RULERANGE_MAX = 1, DB_RULERANGE_VALUE = 2 };

// Configured range default: minimum and maximum from the range a_szKey
// (target a_edbconfigtarget), the built-in step kept, the default as asked
// and always inside the range; then FixDefaultReset. A range whose minimum
// exceeds its maximum, or a missing range, leaves the built-in values
// (false). With a_blOptional the setting is first gated on
// "<lexicon>_rangemax". The caller ends with its base FixDefault.
bool DbRuleRangeDefault(CDbRange* a_pdbrange, const char* a_szKey, EDBCONFIGTARGET a_edbconfigtarget,
                        EDBRULERANGEDEFAULT a_edbrulerangedefault, int a_iValue, bool a_blOptional);

// ---- Windows ---------------------------------------------------------------------------------------------------

// The windows in use (window count, 1-11).
int DbRuleWindows();
// The object of (window, id, bin): the window's copy, or the window-0 object
// where the copy is missing; null without either.
CDbDatum* DbRuleInWindow(int a_iWindow, int a_iId, int a_iBin);
// The current long value of an object, a_iMissing for null.
int DbRuleValue(CDbDatum* a_pdbdatum, int a_iMissing);
// True when the object exists and has a nonzero access.
bool DbRuleAccessible(const CDbDatum* a_pdbdatum);
// The accessible window-0 object of (id, bin), else null.
CDbDatum* DbRulePresent(int a_iId, int a_iBin);

// Window copy: stores a_iValue into the copy of a_pdbdatum's bin in each
// window 1 to window count - 1 (the copies keep their own notifications).
void DbRuleWindowCopy(CDbDatum* a_pdbdatum, int a_iValue);
// The same with the window-0 object's current value (read with its get
// callback).
void DbRuleWindowCopyCurrent(CDbDatum* a_pdbdatum);

// ---- Access ----------------------------------------------------------------------------------------------------

// Dependent access: access 4 (readwrite) when the controller a_iId (found
// with FindInBin in a_iBin) holds a_iEnabling, else a_edbaccessOff; access
// a_edbaccessMissing when the controller is absent. DB_STS_SUCCESS.
EOSSTS DbRuleDependentAccess(CDbDatum* a_pdbdatum, int a_iId, int a_iBin, int a_iEnabling,
                             EDBACCESS a_edbaccessOff, EDBACCESS a_edbaccessMissing);

// ---- Validate --------------------------------------------------------------------------------------------------

// Rule refusal: logs the cause with the setting's name and answers
// a_eossts (DB_STS_CONFLICT, DB_STS_REFUSED, DB_STS_NOTMODIFIABLE or
// DB_STS_MALFORMED).
EOSSTS DbRuleRefuse(CDbDatum* a_pdbdatum, EOSSTS a_eossts, const char* a_szCause);

// ---- Device configuration --------------------------------------------------------------------------------------

// Preview substitution: the value MakeXml sends: 1 (the off value) while
// PREVIEWMODE is 2 (true), and with a_blAlsoNotReadWrite also while the
// setting's access is not 4; else a_lValue.
long DbRulePreviewValue(CDbDatum* a_pdbdatum, long a_lValue, bool a_blAlsoNotReadWrite);

// Own element: one element a_szName with the text a_szText in the task
// being built, under the device-data test of a_edbdevicedata; a text with
// markup goes as CDATA. DB_STS_SUCCESS.
EOSSTS DbRuleOwnElement(CDbDatum* a_pdbdatum, const char* a_szName, const char* a_szText,
                        EDBDEVICEDATA a_edbdevicedata);
