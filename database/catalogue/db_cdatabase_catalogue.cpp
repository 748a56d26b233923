// db_cdatabase_catalogue.cpp: creation and teardown of every setting object
// (machine, camera and window scope), walked from one table of the catalogue.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

#include "db_cdatabase.h"
#include "db_settingclasses.h"
#include "os_coslog.h"

namespace {

enum { SCOPE_MACHINE, SCOPE_CAMERA, SCOPE_WINDOW };
constexpr int MACHINE = SCOPE_MACHINE, CAMERA = SCOPE_CAMERA, WINDOW = SCOPE_WINDOW;

struct SettingRow {
  int iId;
  int iScope;
  const char* szClass;  // "C" + name; the object's name starts after the C
  CDbDatum* (*pfnNew)();
  int iSize;
  bool blOwnFixCurrent;
};

// True when T's FixCurrent is not the one of its container C (a class that
// inherits its FixCurrent from a class with rules counts as having one).
template <class T, class C>
constexpr bool OwnFixCurrent() {
  return !std::is_same<decltype(&T::FixCurrent), EOSSTS (C::*)()>::value;
}

const SettingRow s_asettingrow[] = {
#define DB_CATALOGUE_SETTING(NAME, ID, CONTAINER, SCOPE) \
  {ID, SCOPE, "C" #NAME, []() -> CDbDatum* { return new (std::nothrow) C##NAME(); }, (int)sizeof(C##NAME), \
   OwnFixCurrent<C##NAME, CDbContainer##CONTAINER>()},
#include "db_catalogue.h"
#undef DB_CATALOGUE_SETTING
};
constexpr int SETTING_ROWS = (int)(sizeof s_asettingrow / sizeof s_asettingrow[0]);

// Creation order: ascending id, but DUALSTACKINGLENGTHMODE after
// DUALSTACKINGLENGTH2, BARCODESEARCHMODE after BARCODESEARCHAREA and
// BLANKPAGESIZE after BARCODETYPE.
int OrderKey(int a_iId) {
  switch (a_iId) {
    case DB_ID_DUALSTACKINGLENGTHMODE: return DB_ID_DUALSTACKINGLENGTH2 * 4 + 1;
    case DB_ID_BARCODESEARCHMODE: return DB_ID_BARCODESEARCHAREA * 4 + 1;
    case DB_ID_BLANKPAGESIZE: return DB_ID_BARCODETYPE * 4 + 1;
    default: return a_iId * 4;
  }
}

// The rows of one scope in creation order (built once).
struct ScopeOrder {
  const SettingRow* aprow[SETTING_ROWS];
  int iCount;
};

const ScopeOrder& Order(int a_iScope) {
  static ScopeOrder s_ascopeorder[3];
  static bool s_blBuilt = false;
  if (!s_blBuilt) {
    for (const SettingRow& row : s_asettingrow) {
      ScopeOrder& o = s_ascopeorder[row.iScope];
      o.aprow[o.iCount++] = &row;
    }
    for (ScopeOrder& o : s_ascopeorder)
      std::stable_sort(o.aprow, o.aprow + o.iCount, [](const SettingRow* a, const SettingRow* b) {
        return OrderKey(a->iId) < OrderKey(b->iId);
      });
    s_blBuilt = true;
  }
  return s_ascopeorder[a_iScope];
}

void TraceNew(CDbDatum* a_p, int a_iSize, const char* a_szClass) {
  if (g_poslog && g_poslog->GetDebugLevel())
    g_poslog->Message(__FILE__, __LINE__, OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)a_p, a_iSize,
                      a_szClass);
}

// One object of a setting class in window 0; a failed creation leaves the slot empty.
void CreateObject(const SettingRow& a_row, int a_iBin) {
  CDbDatum* p = a_row.pfnNew();
  if (p) {
    p->InitCDbDatum((EDBID)a_row.iId, (EDBBIN)a_iBin, p);
    p->SetIdentity((EDBID)a_row.iId, (EDBBIN)a_iBin, a_row.szClass + 1);
    CDbDatum::SetSlot(0, a_row.iId, a_iBin, p);
  } else {
    CDbDatum::SetSlot(0, a_row.iId, a_iBin, nullptr);
  }
  TraceNew(CDbDatum::Slot(0, a_row.iId, a_iBin), a_row.iSize, a_row.szClass);
}

// The copy of a window-scope setting in window a_iWindow; none when its
// window-0 object could not be made.
void CreateCopy(int a_iWindow, int a_iId, int a_iBin) {
  if (CDbDatum::Slot(0, a_iId, a_iBin)) {
    CDbDatum* p = new (std::nothrow) CDbDatum((EDBID_WINDOW)a_iWindow, (EDBID)a_iId, (EDBBIN)a_iBin);
    CDbDatum::SetSlot(a_iWindow, a_iId, a_iBin, p);
  }
  TraceNew(CDbDatum::Slot(a_iWindow, a_iId, a_iBin), (int)sizeof(CDbDatum), "CDbDatum");
}

void DeleteSlot(int a_iWindow, int a_iId, int a_iBin) {
  CDbDatum* p = CDbDatum::Slot(a_iWindow, a_iId, a_iBin);
  if (!p) return;
  if (g_poslog && g_poslog->GetDebugLevel())
    g_poslog->Message(__FILE__, __LINE__, OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)p);
  delete p;
  // The slot is emptied too, so nothing can reach the freed object.
  CDbDatum::SetSlot(a_iWindow, a_iId, a_iBin, nullptr);
}

const int s_aiMachineBins[] = {0, 1};
const int s_aiCameraBins[] = {0, 2, 3, 4, 5};

template <size_t N>
void CreateScope(int a_iScope, const int (&a_aiBins)[N]) {
  const ScopeOrder& o = Order(a_iScope);
  for (int i = 0; i < o.iCount; i++)
    for (int b : a_aiBins) CreateObject(*o.aprow[i], b);
}

template <size_t N>
void DeleteScope(int a_iScope, const int (&a_aiBins)[N]) {
  const ScopeOrder& o = Order(a_iScope);
  for (int i = 0; i < o.iCount; i++)
    for (int b : a_aiBins) DeleteSlot(0, o.aprow[i]->iId, b);
}

}  // namespace

void CDatabase::NewMachine() {
  if (CDbDatum::TableExists()) CreateScope(SCOPE_MACHINE, s_aiMachineBins);
}

void CDatabase::NewCamera() {
  if (CDbDatum::TableExists()) CreateScope(SCOPE_CAMERA, s_aiCameraBins);
}

void CDatabase::NewWindow() {
  if (!CDbDatum::TableExists()) return;
  const ScopeOrder& o = Order(SCOPE_WINDOW);
  for (int i = 0; i < o.iCount; i++) {
    for (int b : s_aiCameraBins) CreateObject(*o.aprow[i], b);
    for (int w = 1; w < DB_WINDOWS; w++)
      for (int b = 2; b <= 5; b++) CreateCopy(w, o.aprow[i]->iId, b);
  }
}

namespace {

// What a fix pass needs of each class, known when the driver is built: a
// pass reads it from the binary's constant data, and builds nothing at its
// first run (a first pass wrote a fresh page for the table it built).
constexpr int FOLLOW_WORDS = (DB_IDS + 63) / 64;

// The settings whose change a class's FixCurrent acts on, as bits by id
// (bit id % 64 of word id / 64), when the class declares them for its own
// FixCurrent (db_follows.h); undeclared, it may act on any change.
struct FollowBits {
  bool blDeclared = false;
  uint64_t au64[FOLLOW_WORDS] = {};
};

// The class that declares T's FixCurrent.
template <class M>
struct FixCurrentClass;
template <class X>
struct FixCurrentClass<EOSSTS (X::*)()> {
  using type = X;
};

template <class T, class = void>
struct DeclaresFollows : std::false_type {};
template <class T>
struct DeclaresFollows<T, std::void_t<typename T::Follows>>
    : std::is_same<typename T::Follows::Owner, typename FixCurrentClass<decltype(&T::FixCurrent)>::type> {};

template <class T>
constexpr FollowBits Follows() {
  FollowBits followbits;
  if constexpr (DeclaresFollows<T>::value) {
    for (int iId : T::Follows::kaiIds) {
      // An id outside the table leaves the class acting on any change.
      if (iId < 0 || iId >= DB_IDS) return FollowBits();
      followbits.au64[iId / 64] |= uint64_t{1} << (iId % 64);
    }
    followbits.blDeclared = true;
  }
  return followbits;
}

struct FixTraitsRow {
  int iId;
  int iScope;
  bool blOwnFixCurrent;
  FollowBits followbits;
};

constexpr FixTraitsRow s_afixtraitsrow[] = {
#define DB_CATALOGUE_SETTING(NAME, ID, CONTAINER, SCOPE) \
  {ID, SCOPE, OwnFixCurrent<C##NAME, CDbContainer##CONTAINER>(), Follows<C##NAME>()},
#include "db_catalogue.h"
#undef DB_CATALOGUE_SETTING
};

constexpr int CountFollowRows() {
  int iRows = 0;
  for (const FixTraitsRow& row : s_afixtraitsrow)
    if (row.iId >= 0 && row.iId < DB_IDS && row.blOwnFixCurrent && row.followbits.blDeclared) iRows++;
  return iRows;
}
constexpr int FOLLOW_ROWS = CountFollowRows();

static_assert(FOLLOW_ROWS <= 64, "a changed setting's followers fit in one 64-bit word");

struct FixTraits {
  bool ablOwnFixCurrent[DB_IDS] = {};
  bool ablMachine[DB_IDS] = {};
  // The slots (id * DB_BINS + bin) of the FixCurrentAll walk, in its order.
  int16_t ai16Slot[DB_IDS * DB_BINS] = {};
  int iSlots = 0;
  // Per slot of the walk: the number of its class's list, or -1 (any change).
  int8_t ai8Follows[DB_IDS * DB_BINS] = {};
  // Per changed id: bit n for each list n that names it.
  uint64_t au64Followers[DB_IDS] = {};
};

constexpr FixTraits MakeFixTraits() {
  FixTraits t;
  int aiList[DB_IDS] = {};
  for (int& i : aiList) i = -1;
  int iLists = 0;
  for (const FixTraitsRow& row : s_afixtraitsrow) {
    if (row.iId < 0 || row.iId >= DB_IDS) continue;
    t.ablOwnFixCurrent[row.iId] = row.blOwnFixCurrent;
    t.ablMachine[row.iId] = row.iScope == SCOPE_MACHINE;
    if (!row.blOwnFixCurrent || !row.followbits.blDeclared) continue;
    for (int iChanged = 0; iChanged < DB_IDS; iChanged++)
      if (row.followbits.au64[iChanged / 64] >> (iChanged % 64) & 1u) t.au64Followers[iChanged] |= uint64_t{1} << iLists;
    aiList[row.iId] = iLists++;
  }
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    if (!t.ablOwnFixCurrent[iId]) continue;
    const int iFirst = t.ablMachine[iId] ? DB_BIN_MACHINE : DB_BIN_BITONAL_FRONT;
    const int iLast = t.ablMachine[iId] ? DB_BIN_MACHINE : DB_BIN_COLOR_REAR;
    for (int iBin = iFirst; iBin <= iLast; iBin++) {
      t.ai8Follows[t.iSlots] = (int8_t)aiList[iId];
      t.ai16Slot[t.iSlots++] = (int16_t)(iId * DB_BINS + iBin);
    }
  }
  return t;
}

static_assert(DB_IDS * DB_BINS <= 32767, "a slot fits in 16 bits");
constexpr FixTraits s_fixtraits = MakeFixTraits();

}  // namespace

bool CDatabase::HasOwnFixCurrent(int a_iId) {
  return a_iId >= 0 && a_iId < DB_IDS && s_fixtraits.ablOwnFixCurrent[a_iId];
}

bool CDatabase::IsMachineSetting(int a_iId) { return a_iId >= 0 && a_iId < DB_IDS && s_fixtraits.ablMachine[a_iId]; }

const int16_t* CDatabase::FixCurrentSlots(int* a_piCount) {
  *a_piCount = s_fixtraits.iSlots;
  return s_fixtraits.ai16Slot;
}

const int8_t* CDatabase::FixCurrentFollows(const uint64_t** a_ppu64Followers) {
  *a_ppu64Followers = s_fixtraits.au64Followers;
  return s_fixtraits.ai8Follows;
}

void CDatabase::DeleteMachine() { DeleteScope(SCOPE_MACHINE, s_aiMachineBins); }
void CDatabase::DeleteCamera() { DeleteScope(SCOPE_CAMERA, s_aiCameraBins); }

void CDatabase::DeleteWindow() {
  const ScopeOrder& o = Order(SCOPE_WINDOW);
  for (int i = 0; i < o.iCount; i++) {
    for (int b : s_aiCameraBins) DeleteSlot(0, o.aprow[i]->iId, b);
    for (int w = 1; w < DB_WINDOWS; w++)
      for (int b = 2; b <= 5; b++) DeleteSlot(w, o.aprow[i]->iId, b);
  }
}
