// db_rules_ecdo.cpp: the dropout tables and gates of the colour-dropout rules.
#include "db_rules_ecdo.h"

#include <cstring>

#include "db_cdblabel.h"
#include "db_rules.h"
#include "os_coslog.h"

// Reads the device's standard and custom dropout tables for the rules, and gates settings on
// dropouts and on gray output. The lookups and the default list take their length from
// DbRuleEcdoCount, so they all stop at the same record. Without a database the table is null, the
// count is 0 and every lookup finds nothing.
DbEcdoHeader* DbRuleEcdoTable(bool a_blCustom) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return nullptr;
  return (DbEcdoHeader*)(a_blCustom ? pdatabase->DeviceGetEcdoCustomHeader() : pdatabase->DeviceGetEcdoHeader());
}

int DbRuleEcdoCount(bool a_blCustom) {
  const DbEcdoHeader* p = DbRuleEcdoTable(a_blCustom);
  const int iRecords = a_blCustom ? DB_ECDOCUSTOM_HEADERS : DB_ECDO_HEADERS;
  // The null and limit tests come before the record is read, so a full table ends at its record
  // limit. Values 7, 9, 0, 12 with names count as 2, since nothing after the gap is seen.
  int i = 0;
  while (p && i < iRecords && p[i].i32Value != 0 && p[i].szEcdo[0]) i++;
  return i;
}

const DbEcdoHeader* DbRuleEcdoRecord(bool a_blCustom, int a_iValue) {
  const DbEcdoHeader* p = DbRuleEcdoTable(a_blCustom);
  const int iCount = DbRuleEcdoCount(a_blCustom);
  // The first match wins, so of two records with the same value the earlier one is returned.
  for (int i = 0; a_iValue > 0 && i < iCount; i++)
    if (p[i].i32Value == a_iValue) return &p[i];
  return nullptr;
}

static bool IsKind(const DbEcdoHeader& a_record, const char* a_szAlgorithm) {
  // The field's own size bounds the comparison, which ends at a terminator or at that size,
  // whichever comes first.
  return strncmp(a_record.szAlgorithm, a_szAlgorithm, sizeof a_record.szAlgorithm) == 0;
}

bool DbRuleEcdoKind(int a_iValue, const char* a_szAlgorithm) {
  const DbEcdoHeader* p = DbRuleEcdoRecord(false, a_iValue);
  return p && IsKind(*p, a_szAlgorithm);
}

bool DbRuleEcdoAnyKind(const char* a_szAlgorithm) {
  const DbEcdoHeader* p = DbRuleEcdoTable(false);
  const int iCount = DbRuleEcdoCount(false);
  for (int i = 0; i < iCount; i++)
    if (IsKind(p[i], a_szAlgorithm)) return true;
  return false;
}

bool DbRuleEcdoGate(CDbDatum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p) return false;
  // A missing database closes the setting just as any number other than 1 does.
  if (pdatabase && pdatabase->ConfigGetNumber("gotecdovalues", DB_CONFIGTARGET_COMMON) == 1) return true;
  a_p->SetAccess(DB_ACCESS_UNDEFINED);
  return false;
}

bool DbRuleGray(int a_iWindow, int a_iBin) {
  CDbDatum* p = DbRuleInWindow(a_iWindow, DB_ID_IMAGEFORMAT, a_iBin);
  return DbRuleAccessible(p) && DbRuleValue(p, 0) == DB_ID_IMAGEFORMAT_ENUM_GRAY_8;
}

void DbRuleLogBin(int a_iBin) { OSLOG(OS_LOG_ERROR, "Unrecognized edbbin...%d", a_iBin); }

void DbRuleEcdoDefaultList(CDbEnum* a_pdbenum, bool a_blCustom) {
  const DbEcdoHeader* p = DbRuleEcdoTable(a_blCustom);
  if (!a_pdbenum || !p) return;
  // The old items go only once a table is known to exist: without one the list stays as it was,
  // while a table with no records leaves it empty.
  a_pdbenum->DeleteAllDefaultItems();
  const int iCount = DbRuleEcdoCount(a_blCustom);
  for (int i = 0; i < iCount; i++) a_pdbenum->AddDefaultItem(p[i].i32Value);
}

void DbRuleEcdoPointLookup() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  CDbLabel* pdblabel = pdatabase ? pdatabase->GetDbLabel() : nullptr;
  if (pdblabel) pdblabel->PointDeviceNames();
}
