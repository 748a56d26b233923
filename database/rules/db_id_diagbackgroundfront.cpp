// db_id_diagbackgroundfront.cpp: the rules of the diagnostic settings.
#include "db_id_diagbackgroundfront.h"

#include "db_rules.h"

// Sets a diagnostic setting's access from its lexicon, first as a default and again when the
// followed setting changes. FixCurrent compares with the first id alone, so a second id in Follows
// must stop the build here.
static_assert(sizeof CDIAGBACKGROUNDFRONT::Follows::kaiIds == sizeof(int), "the diagnostics follow one setting");

EOSSTS CDIAGBACKGROUNDFRONT::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == Follows::kaiIds[0] ? FixDefault() : DB_STS_SUCCESS;
}

EOSSTS CDIAGBACKGROUNDFRONT::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase && GetLookup() && GetLookup()->szLexicon) pdatabase->SetAccessDiag(this, GetLookup()->szLexicon);
  return DB_STS_SUCCESS;
}
