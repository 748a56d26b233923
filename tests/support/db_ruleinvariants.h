// db_ruleinvariants.h: what must hold of a settings database after every
// store the rules have reacted to. Shared by the rule tests and the fuzz
// target: each answers "" when all hold, else the first broken one.
#pragma once

#include <string>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_deviceheaders.h"
#include "db_rulesmodel_image.h"
#include "os_cosxml.h"

namespace ruleinvariants {

inline std::string Where(CDbDatum* a_p, const char* a_szWhat) {
  return std::string(a_p->GetName()) + " window " + std::to_string(a_p->GetWindow()) + " bin " +
         std::to_string((int)a_p->GetBin()) + ": " + a_szWhat + " (" + std::to_string(a_p->GetCurrentLongNoCallback()) +
         ")";
}

// What is wrong with the value of one object (window 0 or a copy) against
// its window-0 list or range, or null when nothing is. (No text is made
// for the many that hold: the checks run over every setting after every
// store.)
inline const char* LimitBroken(CDbDatum* a_p, CDbDatum* a_p0) {
  if (!a_p || !a_p0 || a_p->GetAccess() == DB_ACCESS_UNDEFINED || a_p0->GetDataType() != DB_DATATYPE_LONG)
    return nullptr;
  const int iValue = a_p->GetCurrentLongNoCallback();
  if (a_p0->GetContainerType() == DB_CONTAINERTYPE_ENUM) {
    CDbEnum* p = static_cast<CDbEnum*>(a_p0);
    if (p->IsSelectionList() || p->GetCurrentItemCount() == 0) return nullptr;
    return p->HasCurrentItem(iValue) ? nullptr : "value not in its list";
  }
  if (a_p0->GetContainerType() == DB_CONTAINERTYPE_RANGE) {
    CDbRange* p = static_cast<CDbRange*>(a_p0);
    return iValue >= p->GetMin() && iValue <= p->GetMax() ? nullptr : "value outside its range";
  }
  return nullptr;
}

}  // namespace ruleinvariants

// Lists and ranges (window 0 and the copies of the windows in use), a
// finished pass, and the window bin. a_iFirstId..a_iLastId limit the ids
// whose values are checked (settings whose rules are not built yet may
// still hold values outside their lists).
inline std::string DbRuleInvariants(CDatabase& a_db, int a_iFirstId = 1, int a_iLastId = DB_ID_MAX) {
  if (CDbDatum::TestDbState(DB_STATE_FIXING)) return "a fix pass is still marked as running";
  if (CDbDatum::GetModified()) return "a modified object outlived its pass";
  for (int iId = a_iFirstId; iId <= a_iLastId; iId++)
    for (int b = DB_BIN_MACHINE; b <= DB_BIN_COLOR_REAR; b++) {
      CDbDatum* p0 = CDbDatum::Slot(0, iId, b);
      if (const char* sz = ruleinvariants::LimitBroken(p0, p0)) return ruleinvariants::Where(p0, sz);
      for (int w = 1; b >= DB_BIN_BITONAL_FRONT && w < a_db.GetWindowMax(); w++) {
        CDbDatum* p = CDbDatum::Slot(w, iId, b);
        if (const char* sz = ruleinvariants::LimitBroken(p, p0)) return ruleinvariants::Where(p, sz);
      }
    }
  CDbDatum* pWindowBin = CDbDatum::Slot(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE);
  CDbDatum* pWindow = CDbDatum::Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE);
  if (pWindowBin && pWindow) {
    const int iWindowBin = pWindowBin->GetCurrentLongNoCallback();
    if (!static_cast<CDbEnum*>(pWindowBin)->HasCurrentItem(iWindowBin)) return "WINDOWBIN is not one of its items";
    if (iWindowBin / 4 != pWindow->GetCurrentLongNoCallback()) return "WINDOW is not the window of WINDOWBIN";
  }
  return "";
}

// After a value store: window 0 keeps an enabled camera.
inline std::string DbRuleCameraInvariant() {
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
    CDbDatum* p = CDbDatum::Slot(0, DB_ID_CAMERAENABLE, b);
    if (p && p->GetAccess() != DB_ACCESS_UNDEFINED && p->GetCurrentLongNoCallback() == DB_ID_CAMERAENABLE_ENUM_TRUE)
      return "";
  }
  return "window 0 has no enabled camera";
}

// The device's dropouts: numbered 3, 4, ... from record 1 on without gaps,
// every value of ECDO's list with a LOOKUP word, and the element each one
// is sent in well-formed whatever the device named it.
inline std::string DbRuleEcdoInvariant(CDatabase& a_db) {
  const DbEcdoHeader* p = (const DbEcdoHeader*)a_db.DeviceGetEcdoHeader();
  CDbDatum* pEcdo = CDbDatum::Slot(0, DB_ID_ECDO, DB_BIN_BITONAL_FRONT);
  if (!p || !pEcdo || pEcdo->GetAccess() == DB_ACCESS_UNDEFINED) return "";
  for (int i = 1; i < DB_ECDO_HEADERS && p[i].szEcdo[0] && p[i].i32Value != 0; i++)
    if (p[i].i32Value != 2 + i) return "dropout record " + std::to_string(i) + " is not numbered in order";
  const DbLookup2* pdblookup2 = a_db.LookupEdbid(DB_ID_ECDO);
  CDbEnum* pdbenum = static_cast<CDbEnum*>(pEcdo);
  for (int k = 0; k < pdbenum->GetCurrentItemCount(); k++) {
    const int iValue = pdbenum->GetCurrentItem(k);
    const DbLookup2Enum* pe = a_db.LookupDbEnum(pdblookup2, iValue);
    if (!pe || !pe->szLexicon || !pe->szLexicon[0]) return "ECDO " + std::to_string(iValue) + " has no word";
    const std::string strTask = imagemodel::Written(pEcdo, iValue);
    COsXml osxml;
    if (osxml.DocumentLoad(strTask.c_str()) != OS_STS_SUCCESS) return "ECDO's element is not well-formed: " + strTask;
  }
  return "";
}
