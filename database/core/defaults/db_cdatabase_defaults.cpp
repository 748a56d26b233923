// db_cdatabase_defaults.cpp: the default pass that turns the factory state
// of every setting into the state of the connected model, the support
// queries the setting rules ask, and the image-address rules' home.
#include <climits>
#include <cstdio>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdatabase_state.h"
#include "db_cdbdatum.h"
#include "db_cdbia.h"
#include "db_container.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// An object of window 0 that the model has (access not 0), else null.
CDbDatum* Present(int a_iId, int a_iBin) {
  CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
  return p && p->GetAccess() != 0 ? p : nullptr;
}

int ClampToInt(uint64_t a_u64) { return a_u64 > (uint64_t)INT_MAX ? INT_MAX : (int)a_u64; }

}  // namespace

// The setting's own default rule, then its profile value follows the new
// current value (read as GetCurrentLong reads it).
static void FixDefaultOne(CDatabase* a_pdatabase, CDbDatum* a_p) {
  if (CDbEnum* pdbenum = DbAsEnum(a_p)) {
    pdbenum->FixDefault();
    a_p->SetProfileLong(a_p->GetCurrentLong());
  } else if (CDbRange* pdbrange = DbAsRange(a_p)) {
    pdbrange->FixDefault();
    a_p->SetProfileLong(a_p->GetCurrentLong());
  } else if (CDbString* pdbstring = DbAsString(a_p)) {
    pdbstring->FixDefault();
    a_pdatabase->UpdateProfilesString(a_p);
  } else {
    OSLOG(OS_LOG_ASSERT, "Unrecognized container type...");
  }
}

// The image-address rules exist while the model lists "none" under
// "indexingformat". A repeated pass keeps the rules it has (they hold no
// state); a model without image addressing frees them. When they cannot be
// made the pass goes on without them: their settings then become
// unsupported through their own default rules.
static CDbIa* MakeImageAddressRules(CDatabase* a_pdatabase, CDbIa* a_pdbia) {
  if (!a_pdatabase->ConfigEnumExists("indexingformat", "none", DB_CONFIGTARGET_COMMON)) {
    OSMEMDELETE(a_pdbia);
    return nullptr;
  }
  if (a_pdbia) return a_pdbia;
  CDbIa* p = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDbIa, a_pdatabase);
  if (p && !p->IsValid()) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    OSMEMDELETE(p);
  }
  return p;
}

// Bounds the sheet height's default by the configured sheet height: first
// lowered to the maximum, then raised to the minimum (the minimum wins).
static void FixSheetHeight(CDatabase* a_pdatabase) {
  CDbRange* p = DbAsRange(Present(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE));
  if (!p) return;
  const EDBCONFIGTARGET edbconfigtargetMin =
      (!a_pdatabase->ConfigExists("model", DB_CONFIGTARGET_ADF) && a_pdatabase->ConfigExists("model", DB_CONFIGTARGET_FLATBED))
          ? DB_CONFIGTARGET_FLATBED
          : DB_CONFIGTARGET_ADF;
  const int iMax = ClampToInt(a_pdatabase->ConfigRangeGetMax("sheetheight", DB_CONFIGTARGET_COMMON));
  const int iMin = ClampToInt(a_pdatabase->ConfigRangeGetMin("sheetheight", edbconfigtargetMin));
  int iDefault = p->GetDefaultLong();
  if (iDefault > iMax) iDefault = iMax;
  if (iDefault < iMin) iDefault = iMin;
  // A minimum above the maximum leaves the one value the minimum allows.
  a_pdatabase->RangeSetDefault(p, iDefault, iMin, iMin > iMax ? iMin : iMax, p->GetDefaultStep());
  a_pdatabase->FixDefaultReset(p);
}

static void DumpInDumpMode(CDatabase* a_pdatabase, const char* a_szName) {
  if (g_poslog && g_poslog->GetIsDump()) a_pdatabase->Dump(a_szName);
}

void CDatabase::FixDefaultAll() {
  if (!m_p || !m_p->blOwnsTable) return;
  OSLOG(OS_LOG_DEBUG, "db>>> fixdefaultall starting...");
  FixDefaultUsingModelDb();
  m_p->pdbia = MakeImageAddressRules(this, m_p->pdbia);
  FixSheetHeight(this);
  // WINDOW first: the other rules read the window it sets.
  if (CDbEnum* p = DbAsEnum(Present(DB_ID_WINDOW, DB_BIN_MACHINE))) FixDefaultOne(this, p);
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p))
    if (p->GetId() != DB_ID_WINDOW) FixDefaultOne(this, p);
  DumpInDumpMode(this, "QvmDbFactoryDefaults.txt");
  if (ProfileSetCurrent(nullptr) != OS_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "db>>> fixdefaultall had an error...");
  NotifyResetProfiles();
  FixAccessAll();
  DumpInDumpMode(this, "QvmDbInitial.txt");
  OSLOG(OS_LOG_DEBUG, "db>>> fixdefaultall completed...");
}

// ---- Support queries ----------------------------------------------------------------------------

int CDatabase::IsIdSupportedAndNotHidden(int a_iId) {
  if (!DbIsSettingId(a_iId)) return 0;
  for (int b = DB_BIN_MACHINE; b <= DB_BIN_COLOR_REAR; b++) {
    const CDbDatum* p = CDbDatum::Slot(0, a_iId, b);
    if (!p) continue;
    const EDBACCESS e = p->GetAccess();
    if (e != DB_ACCESS_UNDEFINED && e != DB_ACCESS_DISABLED && e != DB_ACCESS_HIDDEN) return 1;
  }
  return 0;
}

static int IsIdInBins(int a_iId, int a_iFront, int a_iRear) {
  if (!DbIsSettingId(a_iId)) return 0;
  return Present(a_iId, a_iFront) || Present(a_iId, a_iRear) ? 1 : 0;
}

int CDatabase::IsIdColor(int a_iId) { return IsIdInBins(a_iId, DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR); }
int CDatabase::IsIdBitonal(int a_iId) { return IsIdInBins(a_iId, DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR); }

int CDatabase::GetDefaultSupportedSizes() {
  return g_poslocale && g_poslocale->GetMeasurement() == 1 ? (int)DB_ID_SUPPORTEDSIZES_ENUM_A4
                                                            : (int)DB_ID_SUPPORTEDSIZES_ENUM_USLETTER;
}

// ---- Image address --------------------------------------------------------------------------------

CDbIa* CDatabase::GetDbIa() { return m_p ? m_p->pdbia : nullptr; }

void CDatabase::SetLastImageAddressError(const char* a_szKey) {
  if (!m_p) return;
  if (!a_szKey || !a_szKey[0]) {
    m_p->szLastImageAddressError[0] = '\0';
    return;
  }
  snprintf(m_p->szLastImageAddressError, sizeof m_p->szLastImageAddressError, "%s", LabelGet(a_szKey, "???", -1));
}

const char* CDatabase::GetLastImageAddressError() { return m_p ? m_p->szLastImageAddressError : ""; }
