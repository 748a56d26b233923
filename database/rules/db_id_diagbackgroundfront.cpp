// db_id_diagbackgroundfront.cpp: the rules of the diagnostic settings.
#include "db_id_diagbackgroundfront.h"

#include "db_rules.h"

EOSSTS CDIAGBACKGROUNDFRONT::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_FIRMWARE ? FixDefault() : DB_STS_SUCCESS;
}

EOSSTS CDIAGBACKGROUNDFRONT::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase && GetLookup() && GetLookup()->szLexicon) pdatabase->SetAccessDiag(this, GetLookup()->szLexicon);
  return DB_STS_SUCCESS;
}
