// db_cdatabase_values.cpp: reading and changing values, access levels,
// remember/restore, callbacks, and the passes over every setting.
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_cdatabase_state.h"
#include "db_cdbdatum.h"
#include "db_cdbdatum_state.h"
#include "db_cdbprofilelist.h"
#include "db_cdbsnapshot.h"
#include "db_container.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// The long setters test this before they validate or store; other containers are refused with
// DB_STS_WRONGCONTAINER.
bool IsLongContainer(const CDbDatum* a_p) {
  return a_p->GetContainerType() == DB_CONTAINERTYPE_RANGE || a_p->GetContainerType() == DB_CONTAINERTYPE_ENUM;
}

// Brings a refused value of the two time-out settings into the current range.
int Snap(CDatabase* a_pdatabase, CDbDatum* a_p, int a_iValue) {
  // With a range of 5 to 240, a value of 300 becomes 240 and a value of 2 becomes 5.
  const int iMin = a_pdatabase->RangeGetCurrentMin(a_p);
  const int iMax = a_pdatabase->RangeGetCurrentMax(a_p);
  if (a_iValue > iMax) {
    OSLOG(OS_LOG_ERROR, "SetCurrentLong - '%s' - Snapped Range value down to Maximum: %ld...", a_p->GetName(),
          (long)iMax);
    return iMax;
  }
  if (a_iValue < iMin) {
    OSLOG(OS_LOG_ERROR, "SetCurrentLong - '%s' - Snapped Range value up to Minimum: %ld...", a_p->GetName(),
          (long)iMin);
    return iMin;
  }
  // A value inside the limits comes back as it was, even though validation refused it.
  return a_iValue;
}

// The lists (bit n for list n of CDatabase::FixCurrentFollows) whose
// classes act on the change of the pass starting now: those that name the
// changed object's setting; all of them without a changed object. During
// the pass the changed object stays, or goes (a restore or the colour
// dropout's reload clears it), and then these classes do nothing at all.
uint64_t ActingFollowers(const uint64_t* a_pu64Followers) {
  // Depends on FixCurrentAll having marked the changed object beforehand; asked earlier, this
  // would see no change and select every list.
  const CDbDatum* p = DbTableModified();
  const int iId = p ? (int)p->GetId() : -1;
  // The mask has one bit per list, so 8 (bit 3) lets only list 3 act. Without a changed object, or
  // with an id outside the table, all 64 bits are set and no list is left out.
  return iId >= 0 && iId < DB_IDS ? a_pu64Followers[iId] : ~uint64_t{0};
}

}  // namespace

// The normal way to change a long value: refuse a wrong container, skip a store that changes
// nothing, validate, store, then let the other settings react. The value goes into a_p itself,
// while the limits come from its window-0 object.
EOSSTS CDatabase::SetCurrentLong(CDbDatum* a_p, int a_iValue, bool a_blForce) {
  if (!a_p) {
    OSLOG(OS_LOG_ASSERT, "Bad a_hdbdatum...");
    return OS_STS_FAIL;
  }
  if (!IsLongContainer(a_p)) {
    OSLOG(OS_LOG_ASSERT, "Bad container...");
    return DB_STS_WRONGCONTAINER;
  }
  // A window copy carries no container, so the list or range must be taken from window 0.
  CDbDatum* p0 = DbWindow0(a_p);
  const int iCurrent = a_p->GetCurrentLong();
  CDbEnum* pdbenum = DbAsEnum(p0);
  // An unchanged value normally ends here, without validation and without a pass. Force, the
  // always-sets switch and selection lists go on, so choosing the same entry of a selection list
  // again still takes effect.
  if (a_iValue == iCurrent && !a_blForce && !GetForceSetAlwaysSets() && !(pdbenum && pdbenum->IsSelectionList())) {
    if (OSLOGDEBUG())
      OSLOG(OS_LOG_DEBUG, ">>> CDatabase::SetCurrentLong(%s)...%d (no change, skipping)", a_p->GetName(), a_iValue);
    return OS_STS_SUCCESS;
  }
  if (OSLOGDEBUG()) OSLOG(OS_LOG_INFO, ">>> CDatabase::SetCurrentLong(%s)...%d %d", a_p->GetName(), a_iValue, a_blForce);
  EOSSTS eossts = DbValidateLong(p0, a_p->GetWindow(), a_iValue);
  if (eossts != OS_STS_SUCCESS) {
    const bool blSnaps = a_p->GetId() == DB_ID_ENERGYSTAR || a_p->GetId() == DB_ID_POWEROFFTIMEOUT;
    // The snap changes only what may be changed: a read-only time-out keeps its value.
    if (!DbAsRange(p0) || !blSnaps || eossts == DB_STS_NOTMODIFIABLE) return eossts;
    // The refusal stays in eossts and is returned at the end. For these two settings a status
    // other than success can therefore mean that a snapped value was stored.
    a_iValue = Snap(this, p0, a_iValue);
  }
  a_p->SetCurrentLong(a_iValue);
  // A forced store runs only the setting's own fix, and the other settings do not react; a normal
  // store runs the full pass.
  if (a_blForce) DbFixCurrent(p0);
  else FixCurrentAll(a_p);
  return eossts;
}

EOSSTS CDatabase::SetCurrentLongFromId(int a_iId, int a_iValue, bool a_blForce) {
  // An id that Find cannot resolve arrives as null, which SetCurrentLong answers with OS_STS_FAIL.
  return SetCurrentLong(Find(a_iId), a_iValue, a_blForce);
}

EOSSTS CDatabase::SetCurrentLongFromIdBin(int a_iId, int a_iBin, int a_iValue) {
  return SetCurrentLong(FindInBin(a_iBin, a_iId), a_iValue, false);
}

// Differs from SetCurrentLong in letting a read-only setting change: DB_STS_NOTMODIFIABLE does not
// stop the store but is still returned. Each other refusal leaves the value alone.
EOSSTS CDatabase::SetCurrentLongIgnoreAccess(CDbDatum* a_p, int a_iValue) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return OS_STS_FAIL;
  }
  if (!IsLongContainer(a_p)) {
    OSLOG(OS_LOG_ERROR, "Bad container...");
    return DB_STS_WRONGCONTAINER;
  }
  // In the FORCEDRIVER and FORCEUI states even an unchanged value is stored and followed by a
  // pass.
  if (a_p->GetCurrentLong() == a_iValue && !TestDbState(DB_STATE_FORCEDRIVER) && !TestDbState(DB_STATE_FORCEUI))
    return OS_STS_SUCCESS;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_INFO, ">>> CDatabase::SetCurrentLongIgnoreAccess(%s)", a_p->GetName());
  EOSSTS eossts = DbValidateLong(DbWindow0(a_p), a_p->GetWindow(), a_iValue);
  if (eossts != OS_STS_SUCCESS && eossts != DB_STS_NOTMODIFIABLE) return eossts;
  a_p->SetCurrentLong(a_iValue);
  FixCurrentAll(a_p);
  return eossts;
}

// Treats a read-only setting like SetCurrentLongIgnoreAccess but has no shortcut for an unchanged
// value, so each accepted call stores and runs the pass. DB_STS_NOTMODIFIABLE as the result means
// that the value was stored all the same.
EOSSTS CDatabase::ForceCurrentLong(CDbDatum* a_p, int a_iValue) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Invalid HDBDATUM...");
    return OS_STS_FAIL;
  }
  if (!IsLongContainer(a_p)) {
    OSLOG(OS_LOG_ERROR, "Bad container...");
    return DB_STS_WRONGCONTAINER;
  }
  if (OSLOGDEBUG()) OSLOG(OS_LOG_INFO, ">>> CDatabase::ForceCurrentLong(%s)", a_p->GetName());
  EOSSTS eossts = DbValidateLong(DbWindow0(a_p), a_p->GetWindow(), a_iValue);
  if (eossts != OS_STS_SUCCESS && eossts != DB_STS_NOTMODIFIABLE) return eossts;
  a_p->SetCurrentLong(a_iValue);
  FixCurrentAll(a_p);
  return eossts;
}

EOSSTS CDatabase::ForceCurrentLongFromId(int a_iId, int a_iValue) { return ForceCurrentLong(Find(a_iId), a_iValue); }

EOSSTS CDatabase::ResetCurrent(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Invalid hdbdatum...");
    return OS_STS_FAIL;
  }
  if (OSLOGDEBUG()) OSLOG(OS_LOG_INFO, ">>> CDatabase::ResetCurrent(%s)", a_p->GetName());
  // A window copy carries no container: it goes back to its window-0 default.
  if (a_p->GetWindow() > 0) {
    CDbDatum* p0 = DbWindow0(a_p);
    if (!p0 || !IsLongContainer(a_p)) {
      OSLOG(OS_LOG_ERROR, "Bad container...");
      return DB_STS_WRONGCONTAINER;
    }
    // The copy gets only the default value; the window-0 object keeps its current one.
    a_p->SetCurrentLong(p0->GetDefaultLong());
  } else if (DbReset(a_p) == DB_STS_WRONGCONTAINER) {
    OSLOG(OS_LOG_ERROR, "Bad container...");
    return DB_STS_WRONGCONTAINER;
  }
  // Runs for both branches, so the other settings react to a reset as they do to a store.
  FixCurrentAll(a_p);
  return OS_STS_SUCCESS;
}

EOSSTS CDatabase::ResetCurrentFromId(int a_iId) {
  OSLOG(OS_LOG_INFO, ">>> CDatabase::ResetCurrentFromId()");
  CDbDatum* p = Find(a_iId);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Unsupported id...%d", a_iId);
    return OS_STS_FAIL;
  }
  return ResetCurrent(p);
}

// Tells whether a value would be accepted, without storing it or starting a pass.
EOSSTS CDatabase::ValidateLongFromId(int a_iId, int a_iValue) {
  CDbDatum* p = Find(a_iId);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Unsupported id...%d", a_iId);
    return OS_STS_FAIL;
  }
  if (!IsLongContainer(p)) {
    OSLOG(OS_LOG_ERROR, "Bad container...");
    return DB_STS_WRONGCONTAINER;
  }
  // The value already in place passes without validation, matching the shortcut in SetCurrentLong.
  if (p->GetCurrentLong() == a_iValue) return OS_STS_SUCCESS;
  return DbValidateLong(DbWindow0(p), p->GetWindow(), a_iValue);
}

EOSSTS CDatabase::SetProfilesLong(CDbDatum* a_p, int a_iValue) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return OS_STS_FAIL;
  }
  // Writes the profile value only. The current value is not touched here and no pass follows.
  a_p->SetProfileLong(a_iValue);
  return OS_STS_SUCCESS;
}

// ---- Readers -------------------------------------------------------------------------

#define READ_OR(p, level)                     \
  if (!(p)) {                                 \
    OSLOG(level, "Bad a_hdbdatum...");        \
    return 0;                                 \
  }                                           \
  if ((p)->GetDataType() != DB_DATATYPE_LONG) OSLOG(OS_LOG_ERROR, "%d is not a DB_DATATYPE_LONG...", (p)->GetId())

int CDatabase::GetCurrentLong(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ASSERT, "Bad a_hdbdatum...");
    return 0;
  }
  // Unlike the readers below, this one does not check the data type.
  return a_p->GetCurrentLong();
}
// READ_OR refuses null with 0, but an object of another data type is only logged and then read all
// the same.
int CDatabase::GetCurrentLongNoCallback(CDbDatum* a_p) { READ_OR(a_p, OS_LOG_ERROR); return a_p->GetCurrentLongNoCallback(); }
int CDatabase::GetDefaultLong(CDbDatum* a_p) {
  READ_OR(a_p, OS_LOG_ERROR);
  CDbDatum* p0 = DbWindow0(a_p);
  // Taken from window 0, the same source that ResetCurrent uses for a window copy. The object's
  // own default serves only when there is no window-0 object.
  return p0 ? p0->GetDefaultLong() : a_p->GetDefaultLong();
}
int CDatabase::GetRestoreLong(CDbDatum* a_p) { READ_OR(a_p, OS_LOG_ERROR); return a_p->GetRestoreLong(); }
int CDatabase::GetPreviousLong(CDbDatum* a_p) { READ_OR(a_p, OS_LOG_ERROR); return a_p->GetPreviousLong(); }
int CDatabase::GetProfileLong(CDbDatum* a_p) { READ_OR(a_p, OS_LOG_ERROR); return a_p->GetProfileLong(); }
int CDatabase::GetCurrentLongFromId(int a_iId) { return GetCurrentLong(Find(a_iId)); }
int CDatabase::GetDefaultLongFromId(int a_iId) { return GetDefaultLong(Find(a_iId)); }
int CDatabase::GetRestoreLongFromId(int a_iId) { return GetRestoreLong(Find(a_iId)); }
int CDatabase::GetCurrentLongFromIdBin(int a_iId, int a_iBin) { return GetCurrentLong(FindInBin(a_iBin, a_iId)); }

// Compares current values and needs equal data types; a null object matches nothing.
int CDatabase::IsValueMatch(CDbDatum* a_pA, CDbDatum* a_pB) {
  if (!a_pA || !a_pB || a_pA->GetDataType() != a_pB->GetDataType()) return 0;
  if (a_pA->GetDataType() == DB_DATATYPE_LONG) return a_pA->GetCurrentLong() == a_pB->GetCurrentLong();
  if (a_pA->GetDataType() == DB_DATATYPE_STRING) {
    const char* szA = a_pA->GetCurrentString();
    const char* szB = a_pB->GetCurrentString();
    // A missing text matches nothing, not even another missing text.
    return szA && szB && strcmp(szA, szB) == 0;
  }
  OSLOG(OS_LOG_ERROR, "Unrecognized datatype...%d", (int)a_pA->GetDataType());
  // Two objects of the same unknown type count as equal, with a log line as the only sign.
  return 1;
}

// Asks the camera bins 2 to 5 of the current window in rising order, so the lowest modified bin is
// the one returned. The machine bin is not asked.
CDbDatum* CDatabase::IsAnyWasModified(int a_iId) {
  for (int b = 2; b <= 5; b++) {
    CDbDatum* p = FindInBin(b, a_iId);
    if (p && p->WasModified()) return p;
  }
  return nullptr;
}

// ---- Access ---------------------------------------------------------------------------

int CDatabase::GetAccess(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return 0;
  }
  return a_p->GetAccess();
}

EOSSTS CDatabase::SetAccess(CDbDatum* a_p, EDBACCESS a_edbaccess) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return DB_STS_BADARG;
  }
  // Sets the level of this one object; no FixAccessAll follows from here.
  a_p->SetAccess(a_edbaccess);
  return OS_STS_SUCCESS;
}

EOSSTS CDatabase::SetAccessFromId(int a_iId, EDBACCESS a_edbaccess) {
  if (!DbIsSettingId(a_iId)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid...%d", a_iId);
    return OS_STS_FAIL;
  }
  int iWindow = GetWindow();
  if (!DbIsWindow(iWindow)) iWindow = 0;
  // Find cannot be used here: it hides an object whose access is 0, and such an object could then
  // never be given access again. The search order is that of Find, the machine bin first.
  CDbDatum* p = CDbDatum::DbDatumFind(iWindow, a_iId, DB_BIN_MACHINE);
  const int iBin = GetBinFromWindowBin(GetWindowBin());
  if (!p && DbIsBin(iBin)) p = CDbDatum::DbDatumFind(iWindow, a_iId, iBin);
  if (!p) {
    if (g_poslog && g_poslog->GetDebugFind()) OSLOG(OS_LOG_FIND, "edbid not found...%d camera:%d", a_iId, iBin);
    return OS_STS_FAIL;
  }
  return SetAccess(p, a_edbaccess);
}

// ---- Remember and restore ----------------------------------------------------------------

void CDatabase::Remember(CDbDatum* a_p) {
  if (a_p) a_p->Remember();
}

void CDatabase::RememberAll() {
  // The profile selection first, so that a cancel returns to it.
  if (m_p && m_p->pdbprofilelist) m_p->pdbprofilelist->Remember();
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) p->Remember();
}

void CDatabase::RestoreAll() {
  // The remembered profile first (its answer is not needed: the values follow).
  if (m_p && m_p->pdbprofilelist) m_p->pdbprofilelist->Restore();
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) {
    const DbLookup2* pdblookup2 = p->GetLookup();
    if (!pdblookup2 || !pdblookup2->u32Id) continue;
    // Settings of these two groups keep their present values, although RememberAll remembered them
    // too.
    if (pdblookup2->u32TwainGroup == DB_GROUPMASK_METERS || pdblookup2->u32TwainGroup == DB_GROUPMASK_DEVICESTATE)
      continue;
    p->Restore();
  }
  // Runs once, after the last value is back, so the access rules do not work on a half-restored
  // set.
  FixAccessAll();
}

void CDatabase::TakeSnapshot() {
  if (!m_p) return;
  // Created on first use and kept for later snapshots. If the allocation fails, no snapshot is
  // taken and RestoreSnapshot later answers false.
  if (!m_p->pdbsnapshot) m_p->pdbsnapshot = OSMEMNEW(CDbSnapshot);
  if (m_p->pdbsnapshot) m_p->pdbsnapshot->Take();
}

void CDatabase::DropSnapshot() {
  // Empties the snapshot but keeps the object for the next TakeSnapshot.
  if (m_p && m_p->pdbsnapshot) m_p->pdbsnapshot->Clear();
}

// False means that no value was put back, so the caller has to restore in another way.
bool CDatabase::RestoreSnapshot() {
  if (!m_p || !m_p->pdbsnapshot || !m_p->pdbsnapshot->IsTaken()) return false;
  // Another profile chosen meanwhile: only its replay gives its state.
  if (m_p->pdbprofilelist && !m_p->pdbprofilelist->IsRemembered()) {
    // Cleared so that a later call cannot bring back the values of a profile that is no longer the
    // chosen one.
    m_p->pdbsnapshot->Clear();
    return false;
  }
  m_p->pdbsnapshot->Restore();
  // What a setting's set callback was told last must be its value again.
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) {
    if (!p->HasSetCallback()) continue;
    const uint32_t u32Group = p->GetTwainGroup();
    // Spares the same two groups as RestoreAll.
    if (u32Group != DB_GROUPMASK_METERS && u32Group != DB_GROUPMASK_DEVICESTATE) p->Restore();
  }
  FixAccessAll();
  return true;
}

// Attaches a callback to one object. A setting that the device lacks is skipped with success, so
// callers can register without asking first; the other arguments are not checked in that case.
EOSSTS CDatabase::RegisterCallback(EDBCALLBACK a_edbcallback, int a_iId, int a_iBin, PFNDBCALLBACK a_pfn,
                                   void* a_pvContext) {
  if (!IsIdSupported(a_iId)) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Skipping RegisterCallback, %d not supported...", a_iId);
    return OS_STS_SUCCESS;
  }
  // Bins 3 and 5 are the rear cameras, and a device without duplex has none, so this too is a skip
  // and not an error.
  if ((a_iBin == 3 || a_iBin == 5) && !ConfigExists("duplex", DB_CONFIGTARGET_COMMON)) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Skipping RegisterCallback, %d asked for a rear on a simplex device", a_iId);
    return OS_STS_SUCCESS;
  }
  if (a_edbcallback < 1 || a_edbcallback > DB_CALLBACKS) {
    OSLOG(OS_LOG_ERROR, "bad a_edbcallback...%d", (int)a_edbcallback);
    return DB_STS_BADARG;
  }
  if (a_iBin != 0) {
    CDbDatum* p = FindInBin(a_iBin, a_iId);
    if (!p) {
      OSLOG(OS_LOG_ERROR, "bad a_edbbin or a_edbid...%d %d", a_iBin, a_iId);
      return DB_STS_BADARG;
    }
    if (p->GetAccess() == 0) {
      OSLOG(OS_LOG_ERROR, "bad access a_edbbin or a_edbid...%d %d", a_iBin, a_iId);
      return DB_STS_BADARG;
    }
    return p->RegisterCallback(a_edbcallback, a_pfn, a_pvContext);
  }
  // Bin 0 leaves the choice open: the first bin from 1 to 5 whose object has access gets the
  // callback, and no further bin does.
  for (int b = 1; b <= 5; b++) {
    // The slot itself: FindInBin also answers null for an object without access.
    CDbDatum* p = CDbDatum::DbDatumFind(0, a_iId, b);
    if (!p) {
      OSLOG(OS_LOG_ERROR, "bad a_edbbin or a_edbid...%d %d", a_iBin, a_iId);
      return DB_STS_BADARG;
    }
    if (p->GetAccess() != 0) return p->RegisterCallback(a_edbcallback, a_pfn, a_pvContext);
  }
  return OS_STS_SUCCESS;
}

// ---- Lists, ranges, texts ------------------------------------------------------------------

int CDatabase::EnumGetCurrentItemCount(CDbDatum* a_p) {
  // Lists belong to the window-0 object, so a window copy is answered from there.
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->GetCurrentItemCount() : 0;
}
int CDatabase::EnumGetCurrentItem(CDbDatum* a_p, int a_iIndex) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  // DB_ENUM_NOITEM marks a missing list, where EnumGetItem answers 0, which a caller cannot tell
  // from an item of value 0.
  return p ? p->GetCurrentItem(a_iIndex) : DB_ENUM_NOITEM;
}
int CDatabase::EnumGetDefaultItemCount(CDbDatum* a_p) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->GetDefaultItemCount() : 0;
}
int CDatabase::EnumGetDefaultItem(CDbDatum* a_p, int a_iIndex) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->GetDefaultItem(a_iIndex) : DB_ENUM_NOITEM;
}
const int* CDatabase::EnumGetItems(CDbDatum* a_p, bool a_blDefault, int* a_piCount) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  *a_piCount = 0;
  // The count was set to 0 above, so a null list never comes with an old count. The count pointer
  // itself must not be null.
  return p ? p->GetItems(a_blDefault, a_piCount) : nullptr;
}
int CDatabase::EnumHasCurrentItem(CDbDatum* a_p, int a_iValue) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->HasCurrentItem(a_iValue) : 0;
}
EOSSTS CDatabase::EnumAddItem(CDbDatum* a_p, int a_iValue) {
  if (!a_p) return OS_STS_FAIL;
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  // Changes the list alone; no FixCurrentAll pass is started from here.
  return p ? p->AddCurrentItem(a_iValue) : DB_STS_WRONGCONTAINER;
}
EOSSTS CDatabase::EnumSetItems(CDbDatum* a_p, const int* a_piItems, int a_iCount) {
  if (!a_p) return OS_STS_FAIL;
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->SetCurrentItems(a_piItems, a_iCount) : DB_STS_WRONGCONTAINER;
}
EOSSTS CDatabase::EnumDeleteItem(CDbDatum* a_p, int a_iValue) {
  if (!a_p) return OS_STS_FAIL;
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->DeleteCurrentItem(a_iValue) : DB_STS_WRONGCONTAINER;
}
EOSSTS CDatabase::EnumDeleteAllItems(CDbDatum* a_p) {
  if (!a_p) return OS_STS_FAIL;
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  if (!p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is not an enumeration...");
    return DB_STS_WRONGCONTAINER;
  }
  return p->DeleteAllCurrentItems();
}
EOSSTS CDatabase::EnumAddDefaultItem(CDbDatum* a_p, int a_iValue) {
  // Default lists are edited on the object passed in, without the step to window 0 that the
  // current-list methods take. Pass the window-0 object, since a copy carries no container.
  CDbEnum* p = DbAsEnum(a_p);
  return p ? p->AddDefaultItem(a_iValue) : DB_STS_WRONGCONTAINER;
}

// The window-0 list of a datum for the readers that name the setting when
// they refuse: null (logged at a_iLevel) for no datum, no list or no access.
static CDbEnum* CheckedEnum(CDbDatum* a_p, int a_iLevel) {
  if (!a_p) {
    OSLOG(a_iLevel, "a_hdbdatum is NULL...");
    return nullptr;
  }
  // The container and its access are checked on window 0, while the log lines name the object that
  // the caller passed.
  CDbDatum* p0 = DbWindow0(a_p);
  CDbEnum* p = DbAsEnum(p0);
  if (!p) {
    OSLOG(a_iLevel, "%s isn't a CENUM...", a_p->GetName());
    return nullptr;
  }
  if (p->GetAccess() == 0) {
    OSLOG(a_iLevel, "%s isn't in this database...", a_p->GetName());
    return nullptr;
  }
  return p;
}

int CDatabase::EnumGetItemCount(CDbDatum* a_p) {
  // Unlike EnumGetCurrentItemCount for the same object, this logs the reason for a refusal and
  // gives 0 for a list without access.
  CDbEnum* p = CheckedEnum(a_p, OS_LOG_ERROR);
  return p ? p->GetCurrentItemCount() : 0;
}
int CDatabase::EnumGetItem(CDbDatum* a_p, int a_iIndex) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p ? p->GetCurrentItem(a_iIndex) : 0;
}
int CDatabase::EnumGetCurrentItemCount(int a_iId) {
  CDbDatum* p = Find(a_iId);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Unsupported id...%d", a_iId);
    return 0;
  }
  return EnumGetItemCount(p);
}
int CDatabase::EnumHasDefaultItem(CDbDatum* a_p, int a_iValue) {
  CDbEnum* p = CheckedEnum(a_p, OS_LOG_ASSERT);
  return p ? p->HasDefaultItem(a_iValue) : 0;
}
EOSSTS CDatabase::EnumDeleteDefaultItem(CDbDatum* a_p, int a_iValue) {
  CDbEnum* p = DbAsEnum(a_p);
  return p ? p->DeleteDefaultItem(a_iValue) : DB_STS_WRONGCONTAINER;
}
EOSSTS CDatabase::EnumDeleteAllDefaultItems(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL...");
    return DB_STS_BADARG;
  }
  CDbEnum* p = DbAsEnum(a_p);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is not an enumeration...");
    return DB_STS_WRONGCONTAINER;
  }
  p->DeleteAllDefaultItems();
  return OS_STS_SUCCESS;
}
int CDatabase::EnumIsSelectionList(CDbDatum* a_p) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  return p && p->IsSelectionList() ? 1 : 0;
}
int CDatabase::EnumMatchAcrossBins(CDbDatum* a_p) {
  CDbEnum* p = DbAsEnum(DbWindow0(a_p));
  // A setting without a list counts as matching, so it does not make a comparison across bins
  // fail.
  return p ? p->MatchAcrossBins() : 1;
}

static CDbRange* RangeOf(CDbDatum* a_p, bool a_blWindow0) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL...");
    return nullptr;
  }
  // The readers pass true and so work on window copies too. The two setters pass false and act on
  // the given object itself, which must then hold the range.
  CDbRange* p = DbAsRange(a_blWindow0 ? DbWindow0(a_p) : a_p);
  if (!p) OSLOG(OS_LOG_ERROR, "a_hdbdatum not a range...%d", (int)a_p->GetId());
  return p;
}

int CDatabase::RangeGetCurrentMin(CDbDatum* a_p) { CDbRange* p = RangeOf(a_p, true); return p ? p->GetMin() : 0; }
int CDatabase::RangeGetCurrentMax(CDbDatum* a_p) { CDbRange* p = RangeOf(a_p, true); return p ? p->GetMax() : 0; }
int CDatabase::RangeGetCurrentStep(CDbDatum* a_p) { CDbRange* p = RangeOf(a_p, true); return p ? p->GetStep() : 0; }

int CDatabase::RangeGetDefaultMin(CDbDatum* a_p) { CDbRange* p = RangeOf(a_p, true); return p ? p->GetDefaultMin() : 0; }
int CDatabase::RangeGetDefaultMax(CDbDatum* a_p) { CDbRange* p = RangeOf(a_p, true); return p ? p->GetDefaultMax() : 0; }
int CDatabase::RangeGetDefaultStep(CDbDatum* a_p) { CDbRange* p = RangeOf(a_p, true); return p ? p->GetDefaultStep() : 0; }
int CDatabase::RangeMatchAcrossBins(CDbDatum* a_p) {
  CDbRange* p = DbAsRange(DbWindow0(a_p));
  return p ? p->MatchAcrossBins() : 1;
}

EOSSTS CDatabase::RangeSetCurrent(CDbDatum* a_p, int a_iValue, int a_iMin, int a_iMax, int a_iStep) {
  CDbRange* p = RangeOf(a_p, false);
  if (!p) return DB_STS_BADARG;
  EOSSTS eossts = p->SetCurrent(a_iValue, a_iMin, a_iMax, a_iStep);
  // The pass runs only when the new range was accepted; a refused one leaves the other settings
  // alone. RangeSetDefault starts no pass in either case.
  if (eossts == OS_STS_SUCCESS) FixCurrentAll(p);
  return eossts;
}

EOSSTS CDatabase::RangeSetDefault(CDbDatum* a_p, int a_iValue, int a_iMin, int a_iMax, int a_iStep) {
  CDbRange* p = RangeOf(a_p, false);
  return p ? p->SetDefault(a_iValue, a_iMin, a_iMax, a_iStep) : DB_STS_BADARG;
}

const char* CDatabase::GetCurrentString(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return nullptr;
  }
  return a_p->GetCurrentString();
}

const char* CDatabase::GetDefaultString(CDbDatum* a_p) { return a_p ? a_p->GetDefaultString() : nullptr; }

const char* CDatabase::GetProfilesString(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return nullptr;
  }
  return a_p->GetProfilesString();
}

EOSSTS CDatabase::UpdateProfilesString(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return OS_STS_FAIL;
  }
  a_p->UpdateProfilesString();
  return OS_STS_SUCCESS;
}

// The common path of the two text stores; a_blForce stores also when the
// setting may not be changed.
static EOSSTS StoreString(CDatabase* a_pdatabase, CDbDatum* a_p, const char* a_szText, bool a_blForce) {
  CDbString* p = DbAsString(a_p);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return a_p ? DB_STS_WRONGCONTAINER : OS_STS_FAIL;
  }
  // The check works on a copy: a setting may cut the text it keeps.
  std::string strText = a_szText ? a_szText : "";
  // Validation may shorten the text in place, which is why it gets the buffer of the private copy.
  // Null text has nothing to cut and takes the plain check.
  EOSSTS eossts = a_szText ? p->ValidateCut((EDBID_WINDOW)p->GetWindow(), &strText[0])
                           : p->Validate((EDBID_WINDOW)p->GetWindow(), nullptr);
  // From here on the text is the cut one and points into strText, so the store must happen before
  // this function returns.
  if (a_szText) a_szText = strText.c_str();
  if (eossts == DB_STS_NOTMODIFIABLE && !a_blForce) {
    const char* szCurrent = p->GetCurrentStringNoCallback();
    if (a_szText && szCurrent && strcmp(a_szText, szCurrent) != 0 && OSLOGDEBUG())
      OSLOG(OS_LOG_DEBUG, "Proposed string value ('%s') denied. Using original value ('%s')...", a_szText, szCurrent);
    // A read-only text keeps its value, and the caller learns it was not stored.
    return DB_STS_NOTMODIFIABLE;
  }
  // A forced store gets past a read-only setting but not past another refusal, such as a text that
  // fails validation.
  if (eossts != OS_STS_SUCCESS && eossts != DB_STS_NOTMODIFIABLE) return eossts;
  // The qualified name picks the base class's store even where a derived class overrides it, as
  // the text was validated above. The status is now that of the store, so a forced store on a
  // read-only text can return success, unlike ForceCurrentLong.
  eossts = p->CDbDatum::SetCurrentString(a_szText);
  if (eossts == OS_STS_SUCCESS) a_pdatabase->FixCurrentAll(p);
  return eossts;
}

EOSSTS CDatabase::SetCurrentString(CDbDatum* a_p, const char* a_szText) { return StoreString(this, a_p, a_szText, false); }
EOSSTS CDatabase::ForceCurrentString(CDbDatum* a_p, const char* a_szText) { return StoreString(this, a_p, a_szText, true); }

// The common path of the two text stores by id: the datum's own store
// (no Validate), then every setting reacts.
static EOSSTS StoreStringFromId(CDatabase* a_pdatabase, int a_iId, const char* a_szText, bool a_blForce) {
  CDbDatum* p = a_pdatabase->Find(a_iId);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Unsupported id...%d", a_iId);
    return OS_STS_FAIL;
  }
  // Here the virtual or own store of the object decides about refusals, and its status goes
  // straight to the caller.
  EOSSTS eossts = a_blForce ? p->ForceCurrentString(a_szText) : p->SetCurrentString(a_szText);
  if (eossts == OS_STS_SUCCESS) a_pdatabase->FixCurrentAll(p);
  return eossts;
}

EOSSTS CDatabase::SetCurrentStringFromId(int a_iId, const char* a_szText) {
  return StoreStringFromId(this, a_iId, a_szText, false);
}
EOSSTS CDatabase::ForceCurrentStringFromId(int a_iId, const char* a_szText) {
  return StoreStringFromId(this, a_iId, a_szText, true);
}

// ---- Passes ------------------------------------------------------------------------------------

void CDatabase::FixCurrentAll(CDbDatum* a_pdbdatumChanged) {
  // A rule that stores a value during the pass comes back here through SetCurrentLong. The flag
  // ends that inner call at once, so passes do not nest, and the outer pass goes on with its own
  // changed object.
  if (CDbDatum::TestDbState(DB_STATE_FIXING)) return;
  CDbDatum::SetDbState(DB_STATE_FIXING);
  // Must come before ActingFollowers, which reads this mark to choose the lists.
  if (a_pdbdatumChanged) a_pdbdatumChanged->SetModified();
  // The walk of DbDatumFindFirst/Next (window 0, ids 1 to DB_ID_MAX, bins 1-5, access
  // not 0), less the objects whose FixCurrent is their container's, which
  // does nothing, and the bins a setting's scope leaves empty: a profile
  // replay runs one pass per setting.
  int iSlots = 0;
  const int16_t* pi16Slot = FixCurrentSlots(&iSlots);
  const uint64_t* pu64Followers = nullptr;
  // Runs parallel to pi16Slot: entry i names the list that slot entry i follows, and a negative
  // entry follows none.
  const int8_t* pi8Follows = FixCurrentFollows(&pu64Followers);
  // A class that follows a few settings is not asked after another one's
  // change: its FixCurrent would do nothing.
  const uint64_t u64Acting = ActingFollowers(pu64Followers);
  CDbDatum* const* apSlots = CDbDatum::Window0Slots();
  // Without a slot table the loop is skipped, but the mark and the flag below are still cleared.
  if (!apSlots) iSlots = 0;
  for (int i = 0; i < iSlots; i++) {
    const int iFollows = pi8Follows[i];
    // With iFollows 3 the object is fixed only if bit 3 of the mask is set; a negative iFollows is
    // never skipped.
    if (iFollows >= 0 && !(u64Acting >> iFollows & 1u)) continue;
    // Read at its turn: a rule may fill or empty a slot during the pass.
    CDbDatum* p = apSlots[pi16Slot[i]];
    if (p && p->GetOwnAccess() != DB_ACCESS_UNDEFINED && DbFixCurrent(p) == DB_STS_WRONGCONTAINER)
      OSLOG(OS_LOG_ERROR, "Unrecognized container type...");
  }
  // Both must be undone on the way out. A return added between the set and this point would leave
  // the FIXING flag up and turn each later pass into a no-op.
  CDbDatum::ClearModified();
  CDbDatum::ClearDbState(DB_STATE_FIXING);
}

void CDatabase::FixAccessAll() {
  // Visits each object of the walk, without the follower filter and without the FIXING flag of
  // FixCurrentAll.
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p))
    if (DbFixAccess(p) == DB_STS_WRONGCONTAINER) OSLOG(OS_LOG_ERROR, "Unrecognized container type...");
}

void CDatabase::FixDefaultReset(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return;
  }
  DbFixDefaultReset(a_p);
}

// Looks through bins 1 to 5 of window 0, so unlike Find the answer does not depend on the current
// window or window bin. One bin with access is enough.
int CDatabase::IsIdSupported(int a_iId) {
  if (!DbIsSettingId(a_iId)) return 0;
  for (int b = 1; b <= 5; b++) {
    CDbDatum* p = CDbDatum::Slot(0, a_iId, b);
    if (p && p->GetAccess() != 0) return 1;
  }
  return 0;
}

const char* CDatabase::GetCurrentStringFromId(int a_iId) {
  CDbDatum* p = Find(a_iId);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Unsupported id...%d", a_iId);
    return nullptr;
  }
  return p->GetCurrentString();
}

const char* CDatabase::GetCurrentStringNoCallback(int a_iId) {
  CDbDatum* p = Find(a_iId);
  // Unlike GetCurrentStringFromId, an unknown id gives null without the error line.
  return p ? p->GetCurrentStringNoCallback() : nullptr;
}

int CDatabase::StringGetMaxLength(int a_iId) {
  CDbDatum* p = Find(a_iId);
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Unsupported id...%d", a_iId);
    return 0;
  }
  if (p->GetContainerType() != DB_CONTAINERTYPE_STRING) {
    OSLOG(OS_LOG_ERROR, "a_edbid not a string...%d", a_iId);
    return 0;
  }
  // A setting without a text container is answered with 0 above, the same as an unknown id.
  return (int)p->GetSizetMaxString();
}

int CDatabase::StringGetMaxLength(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is null...");
    return 0;
  }
  if (a_p->GetContainerType() != DB_CONTAINERTYPE_STRING) {
    OSLOG(OS_LOG_ERROR, "%s isn't a CSTRING...", a_p->GetName());
    return 0;
  }
  if (a_p->GetAccess() == 0) {
    OSLOG(OS_LOG_ERROR, "%s isn't in this database...", a_p->GetName());
    return 0;
  }
  return (int)a_p->GetSizetMaxString();
}

// Counts how often a_c occurs, ending at the terminator or after a_iLength characters, whichever
// comes first. For "a,b,c", a comma and length 3 the result is 1. Null text gives 0.
int CDatabase::StringContains(const char* a_szText, int a_iLength, char a_c) {
  int iCount = 0;
  for (int i = 0; a_szText && i < a_iLength && a_szText[i]; i++)
    if (a_szText[i] == a_c) iCount++;
  return iCount;
}

void CDatabase::CompareProfileContainer(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return;
  }
  CDbEnum* pdbenum = DbAsEnum(a_p);
  CDbEnum* pProfile = pdbenum ? pdbenum->GetProfileContainer() : nullptr;
  // Without a profile list, or outside the PROFILES group, the notification is neither set nor
  // reset.
  if (!pProfile || !(a_p->GetTwainGroup() & DB_GROUPMASK_PROFILES)) return;
  for (int i = 0; i < pdbenum->GetCurrentItemCount(); i++) {
    // Items are compared place by place, so the same items in another order count as a difference.
    // The first one sets the notification and ends the walk; only a walk without differences
    // resets it.
    if (pdbenum->GetCurrentItem(i) != pProfile->GetCurrentItem(i)) {
      NotifySet(DB_NOTIFY_PROFILES, a_p);
      return;
    }
  }
  NotifyReset(DB_NOTIFY_PROFILES, a_p);
}

int CDatabase::IsSameList(const long* a_plA, long a_lA, const long* a_plB, long a_lB) {
  // Equal lengths are needed below, where one index runs over both lists.
  if (a_lA != a_lB) return 0;
  auto Contains = [](const long* a_pl, long a_l, long a_lValue) {
    for (long i = 0; i < a_l; i++)
      if (a_pl[i] == a_lValue) return true;
    return false;
  };
  // Order does not matter, but both directions are checked: {1, 1} against {1, 2} passes the first
  // test, and only the second finds that 2 is missing. How often a value occurs is not compared.
  // Two empty lists are the same.
  for (long i = 0; i < a_lA; i++)
    if (!Contains(a_plB, a_lB, a_plA[i]) || !Contains(a_plA, a_lA, a_plB[i])) return 0;
  return 1;
}

#undef READ_OR
