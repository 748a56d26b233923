// db_types.h: the types the settings database shares beyond the generated
// vocabulary (db_def.h): states, notification bits, callbacks, windows, and
// the lookup records every setting object points to.
#pragma once

#include <cstdint>

#include "db_def.h"
#include "db_idbounds.h"
#include "os_def.h"

class CDbDatum;
class CDatabase;

// Geometry of the process-wide setting table (DB_IDS, the ids, is
// db_idbounds.h's, generated from the catalogue).
constexpr int DB_WINDOWS = 11;
constexpr int DB_BINS = 6;
constexpr int DB_WINDOWBINS = 44;
constexpr int DB_FIRMWARES = 5;

// EDBID_WINDOW (a window of the table: 0 the base window, 1-10 the extra
// windows), EDBID_WINDOWBIN (one camera bin of one window: window * 4 +
// bin - 2, 0-43) and EDBID_FIRMWARE (device library 0-4) are the value
// types of the WINDOW, WINDOWBIN and FIRMWARE settings in db_def.h.

// Database-wide states, kept as bit (1 << state) of the table's state word.
enum EDBSTATE : int {
  DB_STATE_DEVICE = 1,       // the device layer sends or stores a device value
  DB_STATE_FIXING = 2,       // a fix pass runs: get callbacks are skipped
  DB_STATE_LOADING = 3,      // built-in database or profile applied
  DB_STATE_FORCEDRIVER = 4,  // driver get/set/setmany/reset commands
  DB_STATE_FORCEUI = 5,      // UI program commands
  DB_STATE_LAST = 16,
};

// States read by the scan-source decisions.
constexpr EDBSTATE DB_STATE_FLATBEDSCAN = (EDBSTATE)6;  // this scan goes to the flatbed
constexpr EDBSTATE DB_STATE_NOFLATBED = (EDBSTATE)9;    // this scan never uses the flatbed
constexpr EDBSTATE DB_STATE_PREVIEWSOURCE = (EDBSTATE)13;  // a preview rescan follows the scan source

// Change-notification lists, as bits.
enum EDBNOTIFY : int {
  DB_NOTIFY_VALUE = 1,
  DB_NOTIFY_ACCESS = 2,
  DB_NOTIFY_CONSTRAINT = 4,
  DB_NOTIFY_PROFILES = 8,
  DB_NOTIFY_SIDES = 16,
  DB_NOTIFY_IMAGES = 32,
  DB_NOTIFY_ALL = 255,
};

// Kinds of setting callbacks.
enum EDBCALLBACK : int {
  DB_CALLBACK_GETLONG = 1,
  DB_CALLBACK_GETSTRING = 2,
  DB_CALLBACK_SETLONG = 3,
  DB_CALLBACK_SETSTRING = 4,
  DB_CALLBACK_LOAD = 5,
};
constexpr int DB_CALLBACKS = 5;

typedef EOSSTS (*PFNDBCALLBACK)(void* a_pvDbCallbackInfo);

// What every callback receives.
struct DbCallbackInfo {
  CDbDatum* pdbdatum;
  CDatabase* pdatabase;
  void* pvContext;
};

enum EDBAPI : int { DB_API_NATIVE = 1 };
enum EDBLOADMETHOD : int { DB_LOADMETHOD_RESOURCE = 1 };

// Target of a model-configuration query.
enum EDBCONFIGTARGET : int {
  DB_CONFIGTARGET_DEFAULT = 0,
  DB_CONFIGTARGET_COMMON = 1,
  DB_CONFIGTARGET_ADF = 2,
  DB_CONFIGTARGET_FLATBED = 3,
  DB_CONFIGTARGET_ALSOCOMMON = 4,
};

enum EDBSCANSOURCE : int {
  DB_SCANSOURCE_DEFAULT = 1,
  DB_SCANSOURCE_FEEDER = 3,
  DB_SCANSOURCE_FLATBED = 4,
};

// One enumerated value of a lookup record.
struct DbLookup2Enum {
  const char* szName;     // "DB_ID_<NAME>_ENUM_<VALUE>"
  uint32_t u32Value;
  const char* szLexicon;  // never empty in the shipped entry
  const char* szLabel;    // set by the label table; null until then
};

// The lookup record of one setting.
struct DbLookup2 {
  const char* szName;  // "DB_ID_<NAME>"
  uint32_t u32Id;      // EDBID; 0 for a record without one
  const char* szLexicon;
  uint32_t u32TwainGroup;
  const char* szTwainLexicon;
  const char* szLabel;
  int32_t i32EnumCount;
  DbLookup2Enum* pdblookup2enum;
  uint8_t u8Dynamic;  // items built at run time from device data
};

// TWAIN groups whose difference from the active profile is noted.
constexpr uint32_t DB_GROUPMASK_PROFILES = 0x7021ffffu;
// Groups that RestoreAll leaves alone (meters, device state).
constexpr uint32_t DB_GROUPMASK_METERS = 0x40000u;
constexpr uint32_t DB_GROUPMASK_DEVICESTATE = 0x2000000u;

// The database's statuses. They travel in EOSSTS, as every status does, but
// a number means here what this list says, not what the OS layer's name of
// the same number says (4 is refused here, busy there): the database and its
// callers write and test them by these names only. The numbers are fixed:
// the setting rules, the device layer and saved test transcripts rely on them.
constexpr EOSSTS DB_STS_SUCCESS = (EOSSTS)0;
constexpr EOSSTS DB_STS_FAIL = (EOSSTS)1;             // missing setting or id, allocation failure, a step failed
constexpr EOSSTS DB_STS_NOMEMORY = (EOSSTS)2;         // a table could not be had (label loading)
constexpr EOSSTS DB_STS_REFUSED = (EOSSTS)4;          // value refused by list, range or length
constexpr EOSSTS DB_STS_WRONGCONTAINER = (EOSSTS)6;   // not the container type the operation needs
constexpr EOSSTS DB_STS_BADARG = (EOSSTS)13;          // wrong data type, null text, unknown kind, broken range rule
constexpr EOSSTS DB_STS_NOTMODIFIABLE = (EOSSTS)14;   // not modifiable, or nothing to do
constexpr EOSSTS DB_STS_OFFLINE = (EOSSTS)15;         // MakeXmlAll: the device answered that it is off line
// The refusals of a setting rule's Validate (the set command answers 4 and 13
// "badvalue", 14 "notavailable"): DB_STS_REFUSED for a value the model does
// not allow, DB_STS_NOTMODIFIABLE, and these two.
constexpr EOSSTS DB_STS_CONFLICT = (EOSSTS)13;        // the value conflicts with other settings
constexpr EOSSTS DB_STS_MALFORMED = (EOSSTS)1;        // a malformed text, or a feature the model lacks

// Checks of indexes that arrive from outside.
inline bool DbIsWindow(int a_i) { return a_i >= 0 && a_i < DB_WINDOWS; }
inline bool DbIsId(int a_i) { return a_i >= 0 && a_i < DB_IDS; }
inline bool DbIsSettingId(int a_i) { return a_i >= 1 && a_i <= DB_ID_MAX; }
inline bool DbIsBin(int a_i) { return a_i >= 0 && a_i < DB_BINS; }
inline bool DbIsCameraBin(int a_i) { return a_i >= 2 && a_i <= 5; }
