// db_rules_modified.cpp: what a reaction reads of the modified object.
#include "db_rules.h"

bool DbRuleModified(DbModified* a_pdbmodified) {
  if (!a_pdbmodified) return false;
  *a_pdbmodified = DbModified{};
  CDbDatum* p = CDbDatum::GetModified();
  if (!p) return false;
  // Only CDbDatum's own members: the object may be a plain window copy.
  a_pdbmodified->pdbdatum = p;
  a_pdbmodified->iId = p->GetId();
  a_pdbmodified->iBin = p->GetBin();
  a_pdbmodified->iWindow = p->GetWindow();
  a_pdbmodified->iValue = p->GetDataType() == DB_DATATYPE_LONG ? p->GetCurrentLongNoCallback() : 0;
  return true;
}
