// db_rules_stamp.cpp: the shared patterns of the digital stamp settings.
#include "db_rules_stamp.h"

#include <cctype>
#include <cstring>

#include "db_rules.h"
#include "os_coslog.h"

// Ties each stamp setting to the switch that governs it and checks candidate values before they
// are stored. One constant table maps settings to switches; the access rule and the reaction both
// look there and both end in DbRuleStampAccess, so they set the same access for the same switch. A
// setting outside the table has no controller, and both then succeed without touching its access.
// The text check works on window 0 of the machine bin with one value replaced, while the colour
// check looks at its text alone.
bool DbRuleStampGate(CDbDatum* a_p) { return DbRuleFeatureGate(a_p, "stamp"); }

EOSSTS DbRuleStampAccess(CDbDatum* a_p, int a_iController) {
  // Every stamp switch is an off/on list whose on value is 2.
  return DbRuleDependentAccess(a_p, a_iController, DB_BIN_MACHINE, DB_ID_STAMPTEXT_ENUM_ON, DB_ACCESS_DISABLED,
                               DB_ACCESS_DISABLED);
}

bool DbRuleStampModifiedIs(int a_iId) {
  DbModified m;
  // The id is read only after DbRuleModified succeeds; outside a pass the answer is false for
  // every id.
  return DbRuleModified(&m) && m.iId == a_iId;
}

namespace {

// The switch each stamp setting's access follows.
const struct {
  // Row order does not matter while each id has one row; for an id listed twice the first row
  // would win.
  int iId;
  int iController;
} s_astampcontroller[] = {
    {DB_ID_STAMPTEXTCOLORHEX, DB_ID_STAMPTEXT},        {DB_ID_STAMPTEXTDATE, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTDATEDELIMITER, DB_ID_STAMPTEXT},   {DB_ID_STAMPTEXTDATEFORMAT, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTINDEXDIGITS, DB_ID_STAMPTEXT},     {DB_ID_STAMPTEXTINDEXFORMAT, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTMESSAGE1, DB_ID_STAMPTEXT},        {DB_ID_STAMPTEXTMESSAGE2, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTMESSAGE3, DB_ID_STAMPTEXT},        {DB_ID_STAMPTEXTMESSAGE4, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTMESSAGE5, DB_ID_STAMPTEXT},        {DB_ID_STAMPTEXTMESSAGE6, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTSIZE, DB_ID_STAMPTEXT},            {DB_ID_STAMPTEXTTEMPLATE, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTTEMPLATEOPTIONS, DB_ID_STAMPTEXT}, {DB_ID_STAMPTEXTTIME, DB_ID_STAMPTEXT},
    {DB_ID_STAMPTEXTTIMEFORMAT, DB_ID_STAMPTEXT},      {DB_ID_STAMPBORDERCOLORHEX, DB_ID_STAMPBORDER},
    {DB_ID_STAMPBORDERTHICKNESS, DB_ID_STAMPBORDER},   {DB_ID_STAMPGRAPHICALIGNMENT, DB_ID_STAMPGRAPHIC},
    {DB_ID_STAMPGRAPHICFILENAME, DB_ID_STAMPGRAPHIC},
};

long StampLongOf(int a_iId, int a_iCandidateId, long a_lCandidate) {
  if (a_iId == a_iCandidateId) return a_lCandidate;
  CDbDatum* p = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE);
  return p ? p->GetCurrentLongNoCallback() : 0;
}

const char* TextOf(int a_iId, int a_iCandidateId, const char* a_szCandidate) {
  if (a_iId == a_iCandidateId) return a_szCandidate ? a_szCandidate : "";
  CDbDatum* p = CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE);
  const char* sz = p ? p->GetCurrentStringNoCallback() : nullptr;
  return sz ? sz : "";
}

}  // namespace

// Callers test the result as a truth value, so 0 can stand for no switch only as long as no real
// switch has the id 0.
int DbRuleStampController(int a_iId) {
  for (const auto& c : s_astampcontroller)
    if (c.iId == a_iId) return c.iController;
  return 0;
}

EOSSTS DbRuleStampFixAccess(CDbDatum* a_p) {
  const int iController = a_p ? DbRuleStampController(a_p->GetId()) : 0;
  return iController ? DbRuleStampAccess(a_p, iController) : DB_STS_SUCCESS;
}

EOSSTS DbRuleStampFollow(CDbDatum* a_p) {
  const int iController = a_p ? DbRuleStampController(a_p->GetId()) : 0;
  // Only a change of the setting's own switch counts: STAMPTEXTDATE reacts to STAMPTEXT, while a
  // change of STAMPBORDER leaves its access alone.
  return iController && DbRuleStampModifiedIs(iController) ? DbRuleStampAccess(a_p, iController) : DB_STS_SUCCESS;
}

EOSSTS DbRuleStampTextCheck(int a_iId, long a_lValue, const char* a_szText) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return DB_STS_FAIL;
  // The stored counter comes from the database object and not from a setting's slot, so its
  // candidate is put in here instead of through StampLongOf.
  const long lCounter = a_iId == DB_ID_STAMPCOUNT ? a_lValue : pdatabase->GetStampCounter();
  return pdatabase->ValidateStampTextStrings(
      TextOf(DB_ID_STAMPTEXTTEMPLATE, a_iId, a_szText), StampLongOf(DB_ID_STAMPTEXTDATEDELIMITER, a_iId, a_lValue),
      StampLongOf(DB_ID_STAMPTEXTDATEFORMAT, a_iId, a_lValue), lCounter,
      StampLongOf(DB_ID_STAMPTEXTINDEXDIGITS, a_iId, a_lValue),
      StampLongOf(DB_ID_STAMPTEXTINDEXFORMAT, a_iId, a_lValue), StampLongOf(DB_ID_STAMPTEXTTIMEFORMAT, a_iId, a_lValue),
      TextOf(DB_ID_STAMPTEXTMESSAGE1, a_iId, a_szText), TextOf(DB_ID_STAMPTEXTMESSAGE2, a_iId, a_szText),
      TextOf(DB_ID_STAMPTEXTMESSAGE3, a_iId, a_szText), TextOf(DB_ID_STAMPTEXTMESSAGE4, a_iId, a_szText),
      TextOf(DB_ID_STAMPTEXTMESSAGE5, a_iId, a_szText), TextOf(DB_ID_STAMPTEXTMESSAGE6, a_iId, a_szText));
}

EOSSTS DbRuleHexColourValidate(const char* a_szText) {
  const char* sz = a_szText ? a_szText : "";
  const size_t sizet = strlen(sz);
  // Null was turned into empty text above, so both have length 0 and fail here. "F" and "00FF7F"
  // pass this test; "1234567" does not.
  if (sizet < 1 || sizet > 6) {
    OSLOG(OS_LOG_ERROR, "Hex Color string must be between 1 and 6 characters in length...<%s>", sz);
    return DB_STS_FAIL;
  }
  // The cast is needed because isxdigit is undefined for negative values, which a plain char can
  // hold. A leading # is no digit, so "#FF00" passes the length test and fails here.
  for (size_t i = 0; i < sizet; i++)
    if (!isxdigit((unsigned char)sz[i])) {
      OSLOG(OS_LOG_ERROR, "Invalid character in Hex Color string...<%s>", sz);
      return DB_STS_FAIL;
    }
  return DB_STS_SUCCESS;
}
