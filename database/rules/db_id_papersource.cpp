// db_id_papersource.cpp: the rules of PAPERSOURCE.
#include "db_id_papersource.h"

#include <initializer_list>

#include "db_rules.h"
#include "os_coslog.h"

namespace {

constexpr int ADFFLATBED = DB_ID_PAPERSOURCE_ENUM_ADFFLATBED;
constexpr int ADF = DB_ID_PAPERSOURCE_ENUM_ADF;
constexpr int FLATBED = DB_ID_PAPERSOURCE_ENUM_FLATBED;

// Each value, the feeder value it stands for, and whether it involves the
// flatbed.
struct Source {
  int iValue;
  int iFeeder;
  bool blFlatbed;
};
const Source s_asource[] = {
    {ADFFLATBED, ADF, true},
    {ADF, ADF, false},
    {FLATBED, ADF, true},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR500, DB_ID_PAPERSOURCE_ENUM_ELEVATOR500, false},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR250, DB_ID_PAPERSOURCE_ENUM_ELEVATOR250, false},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR100, DB_ID_PAPERSOURCE_ENUM_ELEVATOR100, false},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR750, DB_ID_PAPERSOURCE_ENUM_ELEVATOR750, false},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR100FLATBED, DB_ID_PAPERSOURCE_ENUM_ELEVATOR100, true},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR250FLATBED, DB_ID_PAPERSOURCE_ENUM_ELEVATOR250, true},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR500FLATBED, DB_ID_PAPERSOURCE_ENUM_ELEVATOR500, true},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR750FLATBED, DB_ID_PAPERSOURCE_ENUM_ELEVATOR750, true},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR300, DB_ID_PAPERSOURCE_ENUM_ELEVATOR300, false},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR300FLATBED, DB_ID_PAPERSOURCE_ENUM_ELEVATOR300, true},
};

// Each elevator and its flatbed twin, in the order the twins are added.
const int s_aiTwin[][2] = {
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR100, DB_ID_PAPERSOURCE_ENUM_ELEVATOR100FLATBED},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR250, DB_ID_PAPERSOURCE_ENUM_ELEVATOR250FLATBED},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR300, DB_ID_PAPERSOURCE_ENUM_ELEVATOR300FLATBED},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR500, DB_ID_PAPERSOURCE_ENUM_ELEVATOR500FLATBED},
    {DB_ID_PAPERSOURCE_ENUM_ELEVATOR750, DB_ID_PAPERSOURCE_ENUM_ELEVATOR750FLATBED},
};

// A flatbed without a feeder loses the feeder values, in this order.
const int s_aiFeederOnly[] = {ADFFLATBED,
                              ADF,
                              DB_ID_PAPERSOURCE_ENUM_ELEVATOR100,
                              DB_ID_PAPERSOURCE_ENUM_ELEVATOR250,
                              DB_ID_PAPERSOURCE_ENUM_ELEVATOR300,
                              DB_ID_PAPERSOURCE_ENUM_ELEVATOR500,
                              DB_ID_PAPERSOURCE_ENUM_ELEVATOR750};

// The elevator a flatbed source is sent as when the scan feeds: the largest
// one offered first.
const int s_aiLargestElevator[] = {DB_ID_PAPERSOURCE_ENUM_ELEVATOR750, DB_ID_PAPERSOURCE_ENUM_ELEVATOR500,
                                   DB_ID_PAPERSOURCE_ENUM_ELEVATOR300, DB_ID_PAPERSOURCE_ENUM_ELEVATOR250,
                                   DB_ID_PAPERSOURCE_ENUM_ELEVATOR100};

const Source* Find(int a_iValue) {
  for (const Source& s : s_asource)
    if (s.iValue == a_iValue) return &s;
  return nullptr;
}

// The feeder value of a source; -1 and unknown values stay as they are.
int FeederOnly(int a_iValue) {
  const Source* p = Find(a_iValue);
  return p ? p->iFeeder : a_iValue;
}

bool HasFlatbed(CDatabase* a_pdatabase) {
  for (const char* sz : {"modeldirectoryflatbed", "inquiryflatbed", "flatbedtype"})
    if (a_pdatabase->ConfigExists(sz, DB_CONFIGTARGET_COMMON)) return true;
  return false;
}

// A feeder with a flatbed: the configured values, the flatbed, the
// feeder-with-fallback value and the flatbed twin of each elevator.
void FeederAndFlatbed(CPAPERSOURCE* a_p) {
  DbRuleListFilter(a_p, DB_CONFIGTARGET_COMMON, nullptr);
  if (!a_p->HasDefaultItem(FLATBED)) a_p->AddDefaultItem(FLATBED);
  if (a_p->HasDefaultItem(ADF) && !a_p->HasDefaultItem(ADFFLATBED)) a_p->AddDefaultItem(ADFFLATBED);
  for (const int* pi : s_aiTwin)
    if (a_p->HasDefaultItem(pi[0]) && !a_p->HasDefaultItem(pi[1])) a_p->AddDefaultItem(pi[1]);
}

void DeleteFlatbedValues(CPAPERSOURCE* a_p) {
  for (const Source& s : s_asource)
    if (s.blFlatbed) a_p->DeleteDefaultItem(s.iValue);
}

// The flatbed's source moves to a_iTo when that is offered; true when it moved.
bool LeaveFlatbedFor(CPAPERSOURCE* a_p, int a_iTo) {
  if (!a_p->HasCurrentItem(a_iTo)) return false;
  a_p->SetCurrentLong(a_iTo);
  return true;
}

// ---- Reactions ------------------------------------------------------------------------------------------------

// Long paper cannot come from the flatbed: the feeder takes it, when the
// model offers it.
EOSSTS PaperSourceOnCroppingMode(CPAPERSOURCE* a_p, const DbModified& a_m) {
  if (a_p->GetCurrentLong() == FLATBED && a_m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER) LeaveFlatbedFor(a_p, ADF);
  return DB_STS_SUCCESS;
}

// Patch toggling needs the feeder: the feeder with flatbed fallback, else
// the feeder.
EOSSTS PaperSourceOnTogglePatch(CPAPERSOURCE* a_p, const DbModified& a_m) {
  if (a_m.iValue == DB_ID_TOGGLEPATCH_ENUM_NONE || a_p->GetCurrentLong() != FLATBED) return DB_STS_SUCCESS;
  if (!LeaveFlatbedFor(a_p, ADFFLATBED)) LeaveFlatbedFor(a_p, ADF);
  return DB_STS_SUCCESS;
}

// Both front cameras off: the flatbed (front only) cannot serve the scan.
EOSSTS PaperSourceOnCameraEnable(CPAPERSOURCE* a_p, const DbModified&) {
  for (int b : {DB_BIN_COLOR_FRONT, DB_BIN_BITONAL_FRONT}) {
    CDbDatum* pCamera = CDbDatum::Slot(0, DB_ID_CAMERAENABLE, b);
    if (!DbRuleAccessible(pCamera) || pCamera->GetCurrentLong() != DB_ID_CAMERAENABLE_ENUM_FALSE) return DB_STS_SUCCESS;
  }
  if (a_p->GetCurrentLong() == ADFFLATBED) LeaveFlatbedFor(a_p, ADF);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CPAPERSOURCE> s_adbreactionpapersource[] = {
    {DB_ID_CROPPINGMODE, PaperSourceOnCroppingMode},
    {DB_ID_TOGGLEPATCH, PaperSourceOnTogglePatch},
    {DB_ID_CAMERAENABLE, PaperSourceOnCameraEnable},
};
static_assert(DbRuleReactsOn(s_adbreactionpapersource, CPAPERSOURCE::Follows::kaiIds),
              "the Follows list of CPAPERSOURCE is its reactions' ids");

}  // namespace

int GetDefaultOverrideFromDbConfig(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum) {
  if (!a_pdatabase || !a_pdbdatum) return -1;
  const DbLookup2* pdblookup2 = a_pdatabase->LookupGet(a_pdbdatum);
  if (!pdblookup2) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL (%d)", (int)a_pdbdatum->GetId());
    return -1;
  }
  const char* szKey = HasFlatbed(a_pdatabase) ? "papersourcedefaultflatbed" : "papersourcedefault";
  const char* szWord = a_pdatabase->ConfigEnumGetFirst(szKey, DB_CONFIGTARGET_COMMON);
  if (!szWord) return -1;
  const DbLookup2Enum* pitem = a_pdatabase->LookupLexiconEnum(pdblookup2, szWord);
  return pitem ? (int)pitem->u32Value : -1;
}

EOSSTS CPAPERSOURCE::FixCurrent() { return DbRuleReact(this, s_adbreactionpapersource); }

EOSSTS CPAPERSOURCE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  int iDefault = GetDefaultLong();
  int iOverride = GetDefaultOverrideFromDbConfig(pdatabase, this);
  if (!HasFlatbed(pdatabase)) {
    DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
    DeleteFlatbedValues(this);
    iDefault = FeederOnly(iDefault);
    iOverride = FeederOnly(iOverride);
  } else if (pdatabase->ConfigEnumExists("papersource", "adf", DB_CONFIGTARGET_COMMON)) {
    FeederAndFlatbed(this);
  } else {
    for (int i : s_aiFeederOnly) DeleteDefaultItem(i);
  }
  FixDefaultReset();
  if (GetDefaultItemCount() > 0) {
    const int iNew = iOverride >= 0 && HasDefaultItem(iOverride) ? iOverride
                     : HasDefaultItem(iDefault)                   ? iDefault
                                                                  : GetDefaultItem(0);
    SetDefaultLong(iNew);
    SetCurrentLong(iNew);
  }
  if (GetDefaultItemCount() < 2) SetAccess(DB_ACCESS_READWRITEDISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CPAPERSOURCE::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  long lValue = a_lValue;
  if (pdatabase && pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) {
    if (pdatabase->NeedScanFromFlatbed(false)) {
      lValue = FLATBED;
    } else if (lValue == FLATBED) {
      lValue = ADF;
      for (int i : s_aiLargestElevator)
        if (HasCurrentItem(i)) {
          lValue = i;
          break;
        }
    } else {
      lValue = FeederOnly((int)lValue);
    }
  }
  return CDbEnum::MakeXml(lValue, a_edbdevicedata);
}
