// db_testsettings.h: gives window-0 setting objects of a test database the
// access, value, list, range or text a test needs, without a model
// configuration (the objects start with access 0).
#pragma once

#include <initializer_list>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

// Each helper takes the window-0 object for an id and bin, initialises it and returns that same
// object, so a later call for the same slot resets it. The downcasts are unchecked: the id must
// name a setting of the matching container type.
inline CDbEnum* DbTestEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent,
                           EDBACCESS a_edbaccess = DB_ACCESS_READWRITE) {
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, a_edbaccess, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iCurrent);
  // Both lists are emptied first, so they end up holding just the values of a_list, in its order.
  p->DeleteAllCurrentItems();
  p->DeleteAllDefaultItems();
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  // Nothing here checks a_iCurrent against a_list; the caller keeps them consistent.
  p->SetCurrentLongSimple(a_iCurrent);
  return p;
}

// A false/true switch (values 1 and 2).
inline CDbEnum* DbTestSwitch(int a_iId, int a_iBin, int a_iCurrent, EDBACCESS a_edbaccess = DB_ACCESS_READWRITE) {
  return DbTestEnum(a_iId, a_iBin, {1, 2}, a_iCurrent, a_edbaccess);
}

inline CDbRange* DbTestRange(int a_iId, int a_iBin, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep,
                             EDBACCESS a_edbaccess = DB_ACCESS_READWRITE) {
  CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin));
  // The four numbers are passed twice, so both sets agree: 5, 0, 10, 1 goes in as 5, 0, 10, 1 each
  // time.
  p->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, a_edbaccess, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iMin, a_iMax,
                   a_iStep, a_iCurrent, a_iMin, a_iMax, a_iStep);
  return p;
}

inline CDbString* DbTestString(int a_iId, int a_iBin, size_t a_sizetMax, const char* a_szCurrent,
                               EDBACCESS a_edbaccess = DB_ACCESS_READWRITE) {
  CDbString* p = static_cast<CDbString*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitString((EDBID)a_iId, (EDBBIN)a_iBin, a_edbaccess, DB_DEVICEDATA_FWADFFLATBED, a_sizetMax, "", "", "", "");
  // Comes after InitString, which was given only empty texts.
  p->SetCurrentStringSimple(a_szCurrent);
  return p;
}
