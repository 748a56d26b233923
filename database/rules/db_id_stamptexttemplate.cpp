// db_id_stamptexttemplate.cpp: the rules of STAMPTEXTTEMPLATE.
#include "db_id_stamptexttemplate.h"

#include <cctype>
#include <cstring>

#include "db_rules_stamp.h"

namespace {

// The line breaks a stamp of three lines can use.
constexpr int STAMP_BREAKS = 2;

// Upper case, breaks after the second dropped and made up by fillers at the
// end, so the length stays.
void Normalise(const char* a_szIn, char* a_szOut, size_t a_sizetOut) {
  size_t sizetOut = 0, sizetDropped = 0;
  int iBreaks = 0;
  for (const char* sz = a_szIn; *sz && sizetOut + 1 < a_sizetOut; sz++) {
    const char c = (char)toupper((unsigned char)*sz);
    if (c == 'N' && ++iBreaks > STAMP_BREAKS) {
      sizetDropped++;
      continue;
    }
    a_szOut[sizetOut++] = c;
  }
  while (sizetDropped-- && sizetOut + 1 < a_sizetOut) a_szOut[sizetOut++] = 'Z';
  a_szOut[sizetOut] = 0;
}

}  // namespace

EOSSTS CSTAMPTEXTTEMPLATE::FixAccess() { return DbRuleStampFixAccess(this); }

EOSSTS CSTAMPTEXTTEMPLATE::FixCurrent() {
  if (!DbRuleStampModifiedIs(DB_ID_STAMPTEXTTEMPLATE)) return DbRuleStampFollow(this);
  const char* szCurrent = GetCurrentStringNoCallback();
  if (!szCurrent) return DB_STS_SUCCESS;
  char szNormal[DB_STRINGSIZE];
  Normalise(szCurrent, szNormal, sizeof szNormal);
  if (strcmp(szNormal, szCurrent)) SetCurrentStringSimple(szNormal);
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPTEXTTEMPLATE::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPTEXTTEMPLATE::Validate(EDBID_WINDOW, const char* a_szText) {
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  return DbRuleStampTextCheck(GetId(), 0, a_szText);
}
