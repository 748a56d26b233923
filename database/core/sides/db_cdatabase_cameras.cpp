// db_cdatabase_cameras.cpp: the partners of a camera setting on the other
// side and in the other image kind, which cameras are enabled, and the
// choice of the window bin from them.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"

namespace {

// The same setting in another bin of the current window; null (logged) for no datum.
CDbDatum* PartnerInBin(CDatabase* a_pdatabase, CDbDatum* a_p, int (*a_pfnBin)(int)) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return nullptr;
  }
  return a_pdatabase->FindInBin(a_pfnBin(a_p->GetBin()), a_p->GetId());
}

// True when the window bin lies in a colour bin (4 or 5).
bool IsColourWindowBin(int a_iWindowBin) {
  int iWindow = 0, iBin = 0;
  return CDatabase::DecomposeWindowBin(a_iWindowBin, &iWindow, &iBin) && (iBin == 4 || iBin == 5);
}

}  // namespace

CDbDatum* CDatabase::GetDatumOtherSide(CDbDatum* a_p) { return PartnerInBin(this, a_p, GetBinOtherSide); }

CDbDatum* CDatabase::GetDatumSameSide(CDbDatum* a_p) { return PartnerInBin(this, a_p, GetBinSameSide); }

int CDatabase::IsCurrentOtherSideMatch(CDbDatum* a_p) { return IsValueMatch(a_p, GetDatumOtherSide(a_p)); }

int CDatabase::IsCurrentOtherStreamMatch(CDbDatum* a_p) { return IsValueMatch(a_p, GetDatumSameSide(a_p)); }

bool CDatabase::GetCameraEnable(int a_iBin) {
  CDbDatum* p = FindInBin(a_iBin, DB_ID_CAMERAENABLE);
  return p && GetCurrentLong(p) == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

void CDatabase::SetCurrentWindowBin() {
  bool abl[6] = {};
  for (int b = 2; b <= 5; b++) abl[b] = GetCameraEnable(b);
  CDbDatum* p = Find(DB_ID_WINDOWBIN);
  if (!p) {
    OSLOG(OS_LOG_ASSERT, "a_hdbdatum is NULL for DB_ID_WINDOWBIN");
    return;
  }
  // A colour bin wins over the bitonal bin of its side only when the window
  // bin list asks for colour first.
  const bool blColourFirst = EnumGetCurrentItemCount(p) > 0 && IsColourWindowBin(EnumGetCurrentItem(p, 0));
  int iBin = 6;
  if (abl[2])
    iBin = abl[4] && blColourFirst ? 4 : 2;
  else if (abl[4])
    iBin = 4;
  else if (abl[3])
    iBin = abl[5] && blColourFirst ? 5 : 3;
  else if (abl[5])
    iBin = 5;
  SetCurrentLong(p, ComposeWindowBin(GetWindow(), iBin), false);
}
