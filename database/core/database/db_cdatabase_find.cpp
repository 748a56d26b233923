// db_cdatabase_find.cpp: finding setting objects, windows and window bins,
// side mappings, tags and object facts.
#include <cstring>
#include <strings.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbdatum_state.h"
#include "db_container.h"
#include "os_coslog.h"

namespace {

// A null pointer and an object whose access is 0 count alike as a miss. Finders that filter
// through this test hand out only present objects with a non-zero access level.
inline bool Accessible(const CDbDatum* a_p) { return a_p && DbTableAccess(a_p) != 0; }

// Answers null in every case, so a finder can end with a plain return of this call. The miss is
// logged only when the log object exists and its find debugging is on. The number in a_iBin can be
// a window bin instead of a bin; a_szWhat tells the two apart in the log.
CDbDatum* NotFound(int a_iId, int a_iBin, const char* a_szWhat) {
  if (g_poslog && g_poslog->GetDebugFind()) OSLOG(OS_LOG_FIND, "edbid not found...%d %s:%d", a_iId, a_szWhat, a_iBin);
  return nullptr;
}

// The current window, bounded to the table.
int SafeWindow(CDatabase* a_pdatabase) {
  int i = a_pdatabase->GetWindow();
  // A stored window outside the table is read as window 0 instead of failing the lookup.
  return DbIsWindow(i) ? i : 0;
}

}  // namespace

// Looks in the current window, first in the machine bin and then in the bin that the current
// window bin stands for. An accessible machine object therefore hides a camera object of the same
// id. With window bin 5 the second try is bin 5 % 4 + 2 = 3, while the window still comes from
// GetWindow and not from the window bin.
CDbDatum* CDatabase::Find(int a_iId) {
  if (!DbIsSettingId(a_iId)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid...%d", a_iId);
    return nullptr;
  }
  const int iWindow = SafeWindow(this);
  CDbDatum* p = DbTableFind(iWindow, a_iId, DB_BIN_MACHINE);
  if (Accessible(p)) return p;
  const int iBin = GetBinFromWindowBin(GetWindowBin());
  p = DbIsBin(iBin) ? DbTableFind(iWindow, a_iId, iBin) : nullptr;
  if (Accessible(p)) return p;
  return NotFound(a_iId, iBin, "camera");
}

// Searches the current window and the named bin only. There is no fallback to the machine bin, so
// a machine-wide setting asked for in a camera bin is a miss. Bin 0, where FindFromName reads its
// templates, is refused.
CDbDatum* CDatabase::FindInBin(int a_iBin, int a_iId) {
  if (a_iBin < 1 || a_iBin > 5) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbbin...%d %d", a_iBin, a_iId);
    return nullptr;
  }
  if (!DbIsSettingId(a_iId)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid...%d", a_iId);
    return nullptr;
  }
  CDbDatum* p = DbTableFind(SafeWindow(this), a_iId, a_iBin);
  return Accessible(p) ? p : NotFound(a_iId, a_iBin, "camera");
}

// Works like Find, except that the caller names the camera bin. The machine object still wins, so
// the answer's own bin can differ from a_iBin.
CDbDatum* CDatabase::FindMachineOrBin(int a_iBin, int a_iId) {
  if (!DbIsCameraBin(a_iBin)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbbin...%d %d", a_iBin, a_iId);
    return nullptr;
  }
  if (!DbIsSettingId(a_iId)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid...%d", a_iId);
    return nullptr;
  }
  const int iWindow = SafeWindow(this);
  CDbDatum* p = DbTableFind(iWindow, a_iId, DB_BIN_MACHINE);
  if (Accessible(p)) return p;
  p = DbTableFind(iWindow, a_iId, a_iBin);
  return Accessible(p) ? p : NotFound(a_iId, a_iBin, "camera");
}

// The three argument checks of the window-bin finders.
static bool WindowBinArgumentsOk(int a_iWindow, int a_iBin, int a_iId) {
  if (!DbIsWindow(a_iWindow)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbidwindow...%d %d %d", a_iWindow, a_iBin, a_iId);
    return false;
  }
  if (a_iBin < 1 || a_iBin > 5) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbbin...%d %d %d", a_iWindow, a_iBin, a_iId);
    return false;
  }
  if (!DbIsSettingId(a_iId)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid...%d %d %d", a_iWindow, a_iBin, a_iId);
    return false;
  }
  return true;
}

// Takes the window from the window bin itself, not from the current window. It tries the camera
// bin before the machine bin, the reverse of Find, so the more specific object wins here.
CDbDatum* CDatabase::FindInWindowBin(EDBID_WINDOWBIN a_edbidwindowbin, int a_iId) {
  int iWindow = -1, iBin = -1;
  if (!DecomposeWindowBin(a_edbidwindowbin, &iWindow, &iBin)) {
    OSLOG(OS_LOG_ERROR, "bad a_edbidwindowbin...%d", (int)a_edbidwindowbin);
    return nullptr;
  }
  if (!WindowBinArgumentsOk(iWindow, iBin, a_iId)) return nullptr;
  CDbDatum* p = DbTableFind(iWindow, a_iId, iBin);
  if (Accessible(p)) return p;
  p = DbTableFind(iWindow, a_iId, DB_BIN_MACHINE);
  if (Accessible(p)) return p;
  return NotFound(a_iId, a_edbidwindowbin, "windowbin");
}

// Gives back the answer of DbDatumFindQuick as it comes: no machine-bin fallback and no access
// test is added here.
CDbDatum* CDatabase::FindInWindowBin(EDBID_WINDOW a_edbidwindow, int a_iBin, int a_iId) {
  if (!WindowBinArgumentsOk(a_edbidwindow, a_iBin, a_iId)) return nullptr;
  return CDbDatum::DbDatumFindQuick(a_edbidwindow, a_iId, a_iBin);
}

// Reads window 0 whatever the current window is and adds no access test, so an object that Find
// would hide because its access is 0 can come back.
CDbDatum* CDatabase::FindDirect(int a_iBin, int a_iId) {
  if (a_iBin < 1 || a_iBin > 5) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbbin...%d", a_iBin);
    return nullptr;
  }
  if (!DbIsSettingId(a_iId)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbid...%d", a_iId);
    return nullptr;
  }
  return DbTableFind(0, a_iId, a_iBin);
}

// Walks the window-0, bin-0 templates by rising id and compares their names without regard to
// case. The first match settles the search: if its objects are not accessible, the answer is null
// and later ids are not tried.
CDbDatum* CDatabase::FindFromName(int a_iBin, const char* a_szName) {
  if (!a_szName) {
    OSLOG(OS_LOG_ERROR, "a_szName is NULL...");
    return nullptr;
  }
  if (!DbIsBin(a_iBin)) {
    OSLOG(OS_LOG_ERROR, "Bad a_edbbin...%d", a_iBin);
    return nullptr;
  }
  const int iWindow = SafeWindow(this);
  for (int i = 1; i <= DB_ID_MAX; i++) {
    CDbDatum* pTemplate = CDbDatum::Slot(0, i, 0);
    if (!pTemplate || !pTemplate->GetLookup() || !pTemplate->GetLookup()->szName) continue;
    const char* szName = pTemplate->GetLookup()->szName;
    // A name longer than six characters is compared without its first six, so a name of ten
    // characters must match a_szName with its last four. A shorter name is compared whole.
    if (strlen(szName) > 6) szName += 6;
    if (strcasecmp(szName, a_szName) != 0) continue;
    // Bin 0 asks for the template itself, which is returned without an access test.
    if (a_iBin == 0) return pTemplate;
    CDbDatum* p = DbTableFind(iWindow, i, DB_BIN_MACHINE);
    if (Accessible(p)) return p;
    p = DbTableFind(iWindow, i, a_iBin);
    if (Accessible(p)) return p;
    return NotFound(i, GetBinFromWindowBin(GetWindowBin()), "bin");
  }
  return nullptr;
}

// ---- Windows ----------------------------------------------------------------------

// The current value of a machine-bin setting of window 0 (WINDOW, WINDOWBIN).
static int MachineValue(int a_iId) {
  // Reads the slot directly because Find itself asks for the window and the window bin; going
  // through Find would recurse without end. An empty slot reads as 0.
  CDbDatum* p = DbTableSlot(0, a_iId, DB_BIN_MACHINE);
  return p ? DbTableCurrentLong(p) : 0;
}

int CDatabase::GetWindow() { return MachineValue(DB_ID_WINDOW); }
// Null is no error here: it means the database's current window.
int CDatabase::GetWindow(CDbDatum* a_p) { return a_p ? a_p->GetWindow() : GetWindow(); }
int CDatabase::GetWindowBin() { return MachineValue(DB_ID_WINDOWBIN); }
int CDatabase::GetWindowMax() { return CDbDatum::GetWindowCount(); }

EOSSTS CDatabase::SetWindow(int a_iWindow) {
  OSLOG(OS_LOG_INFO, ">>> CDatabase::SetWindow(%d)", a_iWindow);
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE);
  if (!p) return OS_STS_FAIL;
  // Checked before the store because SetCurrentLong can answer success for an unchanged value
  // without validating it.
  EOSSTS eossts = DbValidateLong(p, p->GetWindow(), a_iWindow);
  if (eossts != OS_STS_SUCCESS) return eossts;
  return SetCurrentLong(p, a_iWindow, false);
}

// Numbers the four camera bins of each window in a row: window 2, bin 4 gives 2 * 4 + 4 - 2 = 10.
// Bins 0 and 1 have no window bin and give -1.
int CDatabase::ComposeWindowBin(int a_iWindow, int a_iBin) {
  if (!DbIsWindow(a_iWindow) || a_iBin < 0 || a_iBin > 6) return -1;
  // Bin 6 gives window bin 0 for a valid window, except window 10, which gives -1.
  if (a_iBin == 6) return a_iWindow == 10 ? -1 : 0;
  if (a_iBin < 2) return -1;
  return a_iWindow * 4 + a_iBin - 2;
}

// Reverses ComposeWindowBin for bins 2 to 5: 10 gives window 10 / 4 = 2 and bin 10 % 4 + 2 = 4.
// Either output pointer may be null. On failure the outputs are set to 0, and window 0 is also a
// valid result, so test the return value.
bool CDatabase::DecomposeWindowBin(int a_iWindowBin, int* a_piWindow, int* a_piBin) {
  const bool blOk = a_iWindowBin >= 0 && a_iWindowBin < DB_WINDOWBINS;
  if (a_piWindow) *a_piWindow = blOk ? a_iWindowBin / 4 : 0;
  if (a_piBin) *a_piBin = blOk ? a_iWindowBin % 4 + 2 : 0;
  return blOk;
}

int CDatabase::GetBinFromWindowBin(int a_iWindowBin) {
  if (a_iWindowBin < 0 || a_iWindowBin >= DB_WINDOWBINS) {
    OSLOG(OS_LOG_ASSERT, "bad a_edbidwindowbin...");
    return 0;
  }
  return a_iWindowBin % 4 + 2;
}

void CDatabase::DeleteAllWindows() {
  static const struct {
    int iId;
    int iValue;
  } s_aReset[] = {{DB_ID_CAMERAENABLE, 1}, {DB_ID_IMAGESKEWANGLE, 0}, {DB_ID_FRAMEXOFFSET, 0},
                  {DB_ID_FRAMEYOFFSET, 0}, {DB_ID_FRAMEWIDTH, 1200},  {DB_ID_FRAMEHEIGHT, 1200}};
  // Starts at 1, so window 0 keeps its values. The values go straight into the objects, without
  // the validation and the FixCurrentAll pass of CDatabase::SetCurrentLong.
  for (int w = 1; w < DB_WINDOWS; w++)
    for (int b = 2; b <= 5; b++)
      for (const auto& r : s_aReset) {
        CDbDatum* p = CDbDatum::DbDatumFindQuick(w, r.iId, b);
        if (p) p->SetCurrentLong(r.iValue);
      }
}

// The bin mappings share one table: row per mapping, column per bin 0-5.
static int MapBin(int a_iMapping, int a_iBin) {
  // Row 0 swaps bins 2 with 3 and 4 with 5, row 1 swaps 2 with 4 and 3 with 5, row 2 swaps 2 with
  // 5 and 3 with 4. Applying a row twice gives the bin back, and bins 0 and 1 map to themselves.
  static const int s_ai[3][6] = {{0, 1, 3, 2, 5, 4}, {0, 1, 4, 5, 2, 3}, {0, 1, 5, 4, 3, 2}};
  if (!DbIsBin(a_iBin)) {
    OSLOG(OS_LOG_ERROR, "Unrecognized bin...%d", a_iBin);
    return a_iBin;
  }
  return s_ai[a_iMapping][a_iBin];
}

int CDatabase::GetBinOtherSide(int a_iBin) { return MapBin(0, a_iBin); }
int CDatabase::GetBinSameSide(int a_iBin) { return MapBin(1, a_iBin); }
int CDatabase::GetBinOppositeImageSide(int a_iBin) { return MapBin(2, a_iBin); }

const char* CDatabase::GetContextTag(int a_iBin) {
  static const char* const s_asz[] = {"bitonalfront", "bitonalrear", "colorfront", "colorrear"};
  if (!DbIsCameraBin(a_iBin)) {
    OSLOG(OS_LOG_ERROR, "Unrecognized bin...%d", a_iBin);
    return "badcamera";
  }
  return s_asz[a_iBin - 2];
}

const char* CDatabase::GetAccessTag(int a_iAccess) {
  // Several levels share a word (1 and 5, as well as 2, 6 and 7), so a tag cannot be turned back
  // into its level.
  static const char* const s_asz[] = {"undefined", "disabled", "hidden",          "readonly", "readwrite",
                                      "disabled",  "hidden",   "hidden",          "enabled"};
  if (a_iAccess < 0 || a_iAccess > 8) {
    OSLOG(OS_LOG_ERROR, "Unrecognized access...%d", a_iAccess);
    return "undefined";
  }
  return s_asz[a_iAccess];
}

// ---- Object facts -------------------------------------------------------------------

#define DATUM_OR(p, ret)                        \
  if (!(p)) {                                   \
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");   \
    return ret;                                 \
  }

int CDatabase::GetId(CDbDatum* a_p) { DATUM_OR(a_p, 0); return a_p->GetId(); }
int CDatabase::GetBin(CDbDatum* a_p) { DATUM_OR(a_p, 0); return a_p->GetBin(); }
int CDatabase::GetDataType(CDbDatum* a_p) { DATUM_OR(a_p, 0); return a_p->GetDataType(); }
int CDatabase::GetContainerType(CDbDatum* a_p) { DATUM_OR(a_p, 0); return a_p->GetContainerType(); }
const char* CDatabase::GetName(CDbDatum* a_p) { DATUM_OR(a_p, nullptr); return a_p->GetName(); }

int CDatabase::GetContainerTypeFromId(int a_iId) {
  CDbDatum* p = a_iId ? Find(a_iId) : nullptr;
  return p ? p->GetContainerType() : 0;
}

int CDatabase::GetAccessFromId(int a_iId, int a_iBin) {
  if (!a_iId) return 0;
  // Bin 6 means wherever Find looks; another value is searched in that bin alone.
  CDbDatum* p = a_iBin == 6 ? Find(a_iId) : FindInBin(a_iBin, a_iId);
  return p ? p->GetAccess() : 0;
}

// Removes the current window by moving the values of the later windows down by one, then freeing
// window 10 and stepping back one window.
EOSSTS CDatabase::DeleteCurrentWindow(int a_iWindowBin) {
  if (GetWindowBin() != a_iWindowBin) SetCurrentLongFromId(DB_ID_WINDOWBIN, a_iWindowBin, false);
  bool blUsed = false;
  for (int b = 2; b <= 5 && !blUsed; b++) {
    CDbDatum* p = CDbDatum::Slot(1, DB_ID_CAMERAENABLE, b);
    // At least one camera bin must hold 2 for CAMERAENABLE in window 1. Otherwise nothing is
    // moved, although the window bin chosen above stays selected.
    blUsed = Accessible(p) && p->GetCurrentLong() == 2;
  }
  if (!blUsed) return DB_STS_NOTMODIFIABLE;
  const int iWindow = GetWindow();
  for (int i = 1; i <= DB_ID_MAX && iWindow >= 0 && iWindow <= 9; i++) {
    bool blWindowScope = false;
    for (int b = 2; b <= 5 && !blWindowScope; b++) {
      CDbDatum* pCopy = CDbDatum::Slot(1, i, b);
      // A setting takes part only when a camera bin holds an accessible object that belongs to
      // window 1 itself.
      blWindowScope = pCopy && pCopy->GetWindow() == 1 && Accessible(pCopy);
    }
    if (!blWindowScope) continue;
    for (int b = 2; b <= 5; b++) {
      // The order must rise, so that each value is read before it is overwritten. Deleting window
      // 3 copies 4 to 3, 5 to 4 and so on up to 10 to 9; a falling order would spread the value of
      // window 10 over them all.
      for (int d = iWindow; d <= 9; d++) {
        CDbDatum* pTo = DbTableFind(d, i, b);
        CDbDatum* pFrom = DbTableFind(d + 1, i, b);
        if (Accessible(pTo) && pFrom) pTo->SetCurrentLong(pFrom->GetCurrentLong());
      }
    }
  }
  for (int b = 2; b <= 5; b++) {
    CDbDatum* p = CDbDatum::Slot(10, DB_ID_CAMERAENABLE, b);
    if (Accessible(p)) p->SetCurrentLong(1);
  }
  if (iWindow != 0) SetWindow(iWindow - 1);
  return OS_STS_SUCCESS;
}

#undef DATUM_OR
