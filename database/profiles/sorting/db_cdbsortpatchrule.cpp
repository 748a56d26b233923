// db_cdbsortpatchrule.cpp: one patch sorting rule: defaults, checks, access
// levels and its two forms.
#include "db_cdbsortpatchrule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsortpatch.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"

namespace {

// Holds one patch rule as a set of value holders plus four access words, and gives it defaults,
// checks and two text forms. The constructor fills the holders and looks for a type that no other
// rule has; the setters then change single values. Validate compares the values with the model's
// lists and works out each value's access from the feature's enable switch, the type and the
// following mode. It therefore has to run after a change and before a report that is to show the
// matching access. A holder can be null after a failed allocation.
const SorterUIOrder s_sortPatchTypeUI[] = {
    {"patchtransfer", 0}, {"patchtype1", 0},  {"patchtype2", 0},  {"patchtype3", 0},  {"patchtype4", 0},
    {"patchtype6", 0},    {"patchtype10", 0}, {"patchtype11", 0}, {"patchtype12", 0}, {"patchtype13", 0},
    {"patchtype14", 0},   {"patchtype15", 0}, {"all", 0},         {"", 0}};
const SorterUIOrder s_sortPatchPaperDestinationUI[] = {{"uppertray", 0}, {"lowertray", 0}, {"rearexit", 0}, {"", 0}};
const SorterUIOrder s_sortPatchFollowingModeUI[] = {
    {"none", 0}, {"some", 0}, {"between", 0}, {"all", 0}, {"", 0}};



// Decimal digits only, short enough for an int.
bool IsCount(const char* a_sz) {
  // Nine digits give at most 999999999, below the int limit of 2147483647, while ten could pass it
  // and overflow atoi. Signs and blanks are refused, so "-1" and " 5" fail; leading zeros pass,
  // and "007" counts as 7.
  if (!a_sz || !a_sz[0] || strlen(a_sz) > 9) return false;
  for (const char* p = a_sz; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

// The holders start as null because Initialize creates only those that are null. The access words
// stay 0 until SetAccessValues is called.
CDbSortPatchRule::CDbSortPatchRule(int a_iIndex, CDbSorter* a_pdbsorter, CDbSortPatch* a_pfeature)
    : m_pdbsorter(a_pdbsorter),
      m_pfeature(a_pfeature),
      m_pSortMgrId(nullptr),
      m_pSortPatchType(nullptr),
      m_pSortPatchDeleteImage(nullptr),
      m_pSortPatchPaperDestination(nullptr),
      m_pSortPatchFollowingMode(nullptr),
      m_pSortPatchFollowingPaperDestination(nullptr),
      m_pSortPatchFollowingCount(nullptr),
      m_eAccessChange((EDBACCESS)0),
      m_eAccessMoveDown((EDBACCESS)0),
      m_eAccessMoveUp((EDBACCESS)0),
      m_eAccessDelete((EDBACCESS)0),
      m_blCleanedUp(false) {
  Initialize(a_iIndex);
}

// The id is read in base 16 because SetSortMgrId writes it in hex: 16 is stored as "10", which
// base 10 would turn into 10. The delegated constructor has run Initialize by the time the body
// starts, so the type it may have picked is replaced by the source's type below.
CDbSortPatchRule::CDbSortPatchRule(const CDbSortPatchRule* a_psource)
    : CDbSortPatchRule((int)strtol(a_psource->GetSortMgrId(), nullptr, 16), a_psource->m_pdbsorter,
                       a_psource->m_pfeature) {
  const struct {
    CDbSortString* pTo;
    const CDbSortString* pFrom;
  } acopy[] = {{m_pSortPatchType, a_psource->m_pSortPatchType},
               {m_pSortPatchDeleteImage, a_psource->m_pSortPatchDeleteImage},
               {m_pSortPatchPaperDestination, a_psource->m_pSortPatchPaperDestination},
               {m_pSortPatchFollowingMode, a_psource->m_pSortPatchFollowingMode},
               {m_pSortPatchFollowingPaperDestination, a_psource->m_pSortPatchFollowingPaperDestination}};
  for (const auto& c : acopy) {
    if (!c.pTo || !c.pFrom) continue;
    // The holders are written directly, not through this rule's setters, because SetSortPatchType
    // and SetSortPatchFollowingMode would also mark the values that depend on them as changed.
    c.pTo->SetCurrentString(c.pFrom->GetCurrentString());
    c.pTo->SetAccess(c.pFrom->GetAccess());
  }
  if (m_pSortPatchFollowingCount && a_psource->m_pSortPatchFollowingCount) {
    const CDbSortRange* p = a_psource->m_pSortPatchFollowingCount;
    // The source's own limits and step come along with the count, so the copy does not ask the
    // configuration for them.
    m_pSortPatchFollowingCount->SetCurrentConstraints(p->GetCurrent(), p->GetMin(), p->GetMax(), p->GetStep(), false);
    m_pSortPatchFollowingCount->SetAccess(p->GetAccess());
  }
  // All four parameters have the same type, so a swapped pair would compile; the order is change,
  // move up, move down, delete.
  SetAccessValues(a_psource->m_eAccessChange, a_psource->m_eAccessMoveUp, a_psource->m_eAccessMoveDown,
                  a_psource->m_eAccessDelete);
}

CDbSortPatchRule::~CDbSortPatchRule() {
  // One lock serves all patch rules, as it is static, so the holders of two rules are not deleted
  // at the same time.
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (!m_blCleanedUp) {
    m_blCleanedUp = true;
    OSMEMDELETE(m_pSortPatchType);
    OSMEMDELETE(m_pSortPatchDeleteImage);
    OSMEMDELETE(m_pSortPatchPaperDestination);
    OSMEMDELETE(m_pSortPatchFollowingMode);
    OSMEMDELETE(m_pSortPatchFollowingPaperDestination);
    OSMEMDELETE(m_pSortPatchFollowingCount);
    OSMEMDELETE(m_pSortMgrId);
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

void CDbSortPatchRule::Initialize(int a_iIndex) {
  const struct {
    CDbSortString** ppHolder;
    const char* szDefault;
  } adefault[] = {{&m_pSortPatchType, "all"},
                  {&m_pSortPatchDeleteImage, "false"},
                  {&m_pSortPatchPaperDestination, "rearexit"},
                  {&m_pSortPatchFollowingMode, "none"},
                  {&m_pSortPatchFollowingPaperDestination, "uppertray"},
                  {&m_pSortMgrId, "0"}};
  for (const auto& d : adefault) {
    // A holder that already exists keeps its value, so this fills gaps and does not reset the
    // rule.
    if (*d.ppHolder) continue;
    *d.ppHolder = OSMEMNEW(CDbSortString);
    if (*d.ppHolder) (*d.ppHolder)->SetCurrentString(d.szDefault);
  }
  // These limits only serve until SetSortPatchFollowingCount or Validate puts in the ones from the
  // configuration.
  if (!m_pSortPatchFollowingCount) m_pSortPatchFollowingCount = OSMEMNEW(CDbSortRange, (EDBACCESS)0, 0, 0, 8, 1);
  SetSortMgrId(a_iIndex);
  // One rule per type: a new rule takes the first type nobody uses once "all" is taken.
  if (!m_pfeature || !m_pfeature->IsPatchTypeInUse("all", m_pSortMgrId)) return;
  CDbConfig* pdbconfig = m_pdbsorter ? m_pdbsorter->GetSorterDbConfig() : nullptr;
  // The configuration's order decides. With patchtype1, patchtype2 and patchtype3 listed, and
  // "all" and patchtype1 taken by other rules, the new rule gets patchtype2. If the loop finds
  // nothing free, the type stays "all".
  for (const char* sz = pdbconfig ? pdbconfig->EnumGetFirst("sortpatchtype", DB_CONFIGTARGET_COMMON) : nullptr; sz;
       sz = pdbconfig->EnumGetNext("sortpatchtype", sz, DB_CONFIGTARGET_COMMON)) {
    if (!m_pfeature->IsPatchTypeInUse(sz, m_pSortMgrId)) {
      SetSortPatchType(sz);
      return;
    }
  }
}

EOSSTS CDbSortPatchRule::SetSortMgrId(int a_iIndex) {
  char sz[16];
  // Hex without a prefix, so index 26 becomes "1a". A 32-bit value needs at most eight digits,
  // which the buffer holds with room to spare.
  snprintf(sz, sizeof sz, "%x", (unsigned)a_iIndex);
  if (CDbSorter::SetSortString(m_pSortMgrId, sz, "sortmgrid") != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortMgrId() - SetCurrentString() failed...ID=%s; Value=%s; Error Code=%d", "sortmgrid",
          sz, 1);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

// ---- Setters ------------------------------------------------------------------------

EOSSTS CDbSortPatchRule::SetSortPatchType(const char* a_szValue) {
  const EOSSTS eossts = CDbSorter::SetSortString(m_pSortPatchType, a_szValue, "sortpatchtype");
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetSortPatchType() failed...%d", (int)eossts);
    return eossts;
  }
  // The type decides what the following values may be: for "all", Validate sets the mode to "none"
  // and hides the count and the following pocket. They are marked changed here because their
  // access can change with the type even if their own values do not.
  if (m_pSortPatchFollowingMode) m_pSortPatchFollowingMode->SetModified(true);
  if (m_pSortPatchFollowingCount) m_pSortPatchFollowingCount->SetModified(true);
  if (m_pSortPatchFollowingPaperDestination) m_pSortPatchFollowingPaperDestination->SetModified(true);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortPatchRule::SetSortPatchDeleteImage(const char* a_szValue) {
  return CDbSorter::SetSortString(m_pSortPatchDeleteImage, a_szValue, "sortpatchdeleteimage");
}

EOSSTS CDbSortPatchRule::SetSortPatchPaperDestination(const char* a_szValue) {
  return CDbSorter::SetSortString(m_pSortPatchPaperDestination, a_szValue, "sortpatchpaperdestination");
}

EOSSTS CDbSortPatchRule::SetSortPatchFollowingMode(const char* a_szValue) {
  const EOSSTS eossts = CDbSorter::SetSortString(m_pSortPatchFollowingMode, a_szValue, "sortpatchfollowingmode");
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetSortPatchFollowingMode() failed...%d", (int)eossts);
    return eossts;
  }
  // Whether the count and the following pocket are shown depends on the mode, so both are marked
  // changed along with it.
  if (m_pSortPatchFollowingCount) m_pSortPatchFollowingCount->SetModified(true);
  if (m_pSortPatchFollowingPaperDestination) m_pSortPatchFollowingPaperDestination->SetModified(true);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortPatchRule::SetSortPatchFollowingPaperDestination(const char* a_szValue) {
  return CDbSorter::SetSortString(m_pSortPatchFollowingPaperDestination, a_szValue,
                                  "sortpatchfollowingpaperdestination");
}

int CDbSortPatchRule::FollowingCountMin() {
  CDbConfig* p = m_pdbsorter ? m_pdbsorter->GetSorterDbConfig() : nullptr;
  // Without a configuration both limits are 0, which leaves 0 to 0 as the range.
  return p ? (int)p->RangeGetMin("sortpatchfollowingcount", DB_CONFIGTARGET_COMMON) : 0;
}

int CDbSortPatchRule::FollowingCountMax() {
  CDbConfig* p = m_pdbsorter ? m_pdbsorter->GetSorterDbConfig() : nullptr;
  return p ? (int)p->RangeGetMax("sortpatchfollowingcount", DB_CONFIGTARGET_COMMON) : 0;
}

EOSSTS CDbSortPatchRule::SetSortPatchFollowingCount(const char* a_szValue) {
  if (!IsCount(a_szValue)) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", a_szValue ? a_szValue : "");
    return DB_STS_FAIL;
  }
  // The value and its limits are handed over in one call, with the limits read afresh from the
  // configuration. A missing count holder ends in the same failure branch, so the caller gets
  // DB_STS_FAIL and only the log shows the memory status; after that branch the holder is known to
  // exist.
  const EOSSTS eossts = m_pSortPatchFollowingCount
                            ? m_pSortPatchFollowingCount->SetCurrentConstraints(atoi(a_szValue), FollowingCountMin(),
                                                                               FollowingCountMax(), 1, false)
                            : DB_STS_NOMEMORY;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrentConstraints() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  m_pSortPatchFollowingCount->SetModified(true);
  return DB_STS_SUCCESS;
}

void CDbSortPatchRule::SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown,
                                       EDBACCESS a_eDelete) {
  m_eAccessChange = a_eChange;
  m_eAccessMoveUp = a_eMoveUp;
  m_eAccessMoveDown = a_eMoveDown;
  m_eAccessDelete = a_eDelete;
}

void CDbSortPatchRule::ClearModifiedFlags() {
  // The id holder is left out, since the position in the list is not one of the rule's editable
  // values.
  for (CDbSortString* p : {m_pSortPatchType, m_pSortPatchDeleteImage, m_pSortPatchPaperDestination,
                           m_pSortPatchFollowingMode, m_pSortPatchFollowingPaperDestination})
    if (p) p->SetModified(false);
  if (m_pSortPatchFollowingCount) m_pSortPatchFollowingCount->SetModified(false);
}

// Callers pass these results straight to strcmp and strtol, so they must not be null even when the
// holder is missing.
const char* CDbSortPatchRule::GetSortMgrId() const { return SortTextOf(m_pSortMgrId); }
const char* CDbSortPatchRule::GetSortPatchType() const { return SortTextOf(m_pSortPatchType); }

// ---- Checks and access --------------------------------------------------------------

EOSSTS CDbSortPatchRule::Validate() {
  // szId names the value in the log and szList the configuration list to check against. They
  // differ for the following pocket, which has no list of its own here and shares that of the main
  // pocket.
  const struct {
    const char* szId;
    const char* szList;
    const CDbSortString* pValue;
  } alist[] = {{"sortpatchtype", "sortpatchtype", m_pSortPatchType},
               {"sortpatchpaperdestination", "sortpatchpaperdestination", m_pSortPatchPaperDestination},
               {"sortpatchfollowingmode", "sortpatchfollowingmode", m_pSortPatchFollowingMode},
               {"sortpatchfollowingpaperdestination", "sortpatchpaperdestination",
                m_pSortPatchFollowingPaperDestination}};
  for (const auto& l : alist) {
    if (!m_pdbsorter->ValidateEnum(l.szList, l.pValue ? l.pValue->GetCurrentString() : nullptr)) {
      OSLOG(OS_LOG_ERROR, "'%s' contains an invalid value...%s", l.szId, SortTextOrNull(l.pValue));
      return DB_STS_FAIL;
    }
  }
  const EOSSTS eossts = CDbSorter::ValidateTrueFalse("sortpatchdeleteimage", SortTextOf(m_pSortPatchDeleteImage));
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "'sortpatchdeleteimage' contains an invalid value...%s", SortTextOrNull(m_pSortPatchDeleteImage));
    return eossts;
  }
  // The checks above cope with a missing holder, but everything below uses the holders directly,
  // so this test has to stand between the two.
  if (!m_pSortPatchFollowingCount || !m_pSortPatchType || !m_pSortPatchDeleteImage || !m_pSortPatchPaperDestination ||
      !m_pSortPatchFollowingMode || !m_pSortPatchFollowingPaperDestination)
    return DB_STS_NOMEMORY;
  // The configuration's limits go in before the range check, which would otherwise work with those
  // from creation or the last setter call.
  m_pSortPatchFollowingCount->SetMin(FollowingCountMin());
  m_pSortPatchFollowingCount->SetMax(FollowingCountMax());
  CDbSorter::ValidateRange(m_pSortPatchFollowingCount, true);

  CDbSortString* const apValue[] = {m_pSortPatchType, m_pSortPatchDeleteImage, m_pSortPatchPaperDestination,
                                    m_pSortPatchFollowingMode, m_pSortPatchFollowingPaperDestination};
  // With the feature off, the whole rule is hidden and the method ends successfully. The values
  // stay as they are: a following mode of "some" on an "all" rule is not reset until the feature
  // is "true" and the rule is validated again.
  if (strcmp(m_pfeature->GetSortPatchEnable(), "true") != 0) {
    for (CDbSortString* p : apValue) p->SetAccess(DB_ACCESS_HIDDEN);
    m_pSortPatchFollowingCount->SetAccess(DB_ACCESS_HIDDEN);
    return DB_STS_SUCCESS;
  }
  for (CDbSortString* p : {m_pSortPatchType, m_pSortPatchDeleteImage, m_pSortPatchPaperDestination})
    p->SetAccess(DB_ACCESS_ENABLED);
  if (!strcmp(GetSortPatchType(), "all")) {
    // A rule for every type leaves no other type to follow, so the mode is put to "none" and
    // locked. This must happen before szMode is read below, or the count and following pocket
    // would get their access from the old mode.
    if (strcmp(SortTextOf(m_pSortPatchFollowingMode), "none") != 0) m_pSortPatchFollowingMode->SetCurrentString("none");
    m_pSortPatchFollowingMode->SetAccess(DB_ACCESS_DISABLED);
  } else {
    m_pSortPatchFollowingMode->SetAccess(DB_ACCESS_ENABLED);
  }
  const char* szMode = SortTextOf(m_pSortPatchFollowingMode);
  // "none" hides both values, "some" shows both, and "between" or "all" shows the pocket but hides
  // the count, as only "some" works with a number of sheets.
  m_pSortPatchFollowingCount->SetAccess(!strcmp(szMode, "some") ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN);
  m_pSortPatchFollowingPaperDestination->SetAccess(strcmp(szMode, "none") != 0 ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN);
  return DB_STS_SUCCESS;
}

// ---- Forms --------------------------------------------------------------------------

char* CDbSortPatchRule::ReportTypeEnum(bool a_blLeaveOutUsed) {
  // Null means there is nothing to add to the report; the caller passes the result on to
  // AppendFree without a test.
  if (!m_pSortPatchType || m_pdbsorter->ReportOmits(m_pSortPatchType->IsModified())) return nullptr;
  CDbConfig* pdbconfig = m_pdbsorter->GetSorterDbConfig();
  const char* szValue = m_pSortPatchType->GetCurrentString();
  // While a rule is edited, types of other rules are left out of the list, so a current value that
  // is taken would not be among the choices. The first free type is reported in its place; the
  // holder itself is not changed.
  if (a_blLeaveOutUsed && szValue && m_pfeature->IsPatchTypeInUse(szValue, m_pSortMgrId)) {
    szValue = nullptr;
    for (const char* sz = pdbconfig ? pdbconfig->EnumGetFirst("sortpatchtype", DB_CONFIGTARGET_COMMON) : nullptr;
         sz && !szValue; sz = pdbconfig->EnumGetNext("sortpatchtype", sz, DB_CONFIGTARGET_COMMON))
      if (!m_pfeature->IsPatchTypeInUse(sz, m_pSortMgrId)) szValue = sz;
  }
  if (!szValue) {
    OSLOG(OS_LOG_ASSERT, "Error finding current Patch Type...");
    return nullptr;
  }
  SortText text;
  text.Append("\t<reportenum>\n\t\t<id>sortpatchtype</id>\n");
  text.Appendf("\t\t<access>%s</access>\n", CDatabase::GetAccessTag((int)m_pSortPatchType->GetAccess()));
  text.Append("\t\t<valuecurrent>");
  text.AppendEscaped(szValue);
  text.Append("</valuecurrent>\n\t\t<enumitemlist>\n");
  CDatabase* pdatabase = m_pdbsorter->GetDatabase();
  for (const SorterUIOrder* p = s_sortPatchTypeUI; p->szName[0]; p++) {
    // The table gives the order and the configuration the choice: a type is listed only if both
    // have it. The entry with the empty name ends the loop.
    if (!pdbconfig || !pdbconfig->EnumExists("sortpatchtype", p->szName, DB_CONFIGTARGET_COMMON)) continue;
    if (a_blLeaveOutUsed && m_pfeature->IsPatchTypeInUse(p->szName, m_pSortMgrId)) continue;
    char szKey[64];
    // The longest key, "sortpatchtype_patchtransfer", has 27 characters and fits with its closing
    // null.
    snprintf(szKey, sizeof szKey, "sortpatchtype_%s", p->szName);
    text.Appendf("\t\t\t<enumitem>\n\t\t\t\t<value>%s</value>\n\t\t\t\t<text><![CDATA[", p->szName);
    // Entities are not resolved inside a CDATA section, so the label must not be escaped like a
    // normal value; what needs care is a label containing the section's end mark.
    text.AppendCdataSafe(pdatabase ? pdatabase->LabelGet(szKey, "???", -1) : "???");
    text.Append("]]></text>\n\t\t\t</enumitem>\n");
  }
  text.Append("\t\t</enumitemlist>\n\t</reportenum>\n");
  return text.Take();
}

bool CDbSortPatchRule::ReconstructXML(SortText* a_ptext, bool a_blReport) {
  SortText& text = *a_ptext;
  text.Append("\t<sortpatchrule>\n");
  // The plain form carries values only, without the id and the access words, so moving a rule or
  // changing its access does not alter its own text.
  if (!a_blReport) {
    const struct {
      const char* szId;
      const CDbSortString* pValue;
    } aplain[] = {{"sortpatchtype", m_pSortPatchType},
                  {"sortpatchdeleteimage", m_pSortPatchDeleteImage},
                  {"sortpatchpaperdestination", m_pSortPatchPaperDestination},
                  {"sortpatchfollowingmode", m_pSortPatchFollowingMode},
                  {"sortpatchfollowingpaperdestination", m_pSortPatchFollowingPaperDestination}};
    for (const auto& v : aplain) {
      text.Appendf("\t\t<%s>", v.szId);
      text.AppendEscaped(SortTextOrNull(v.pValue));
      text.Appendf("</%s>\n", v.szId);
    }
    text.Appendf("\t\t<sortpatchfollowingcount>%d</sortpatchfollowingcount>\n",
                 m_pSortPatchFollowingCount ? m_pSortPatchFollowingCount->GetCurrent() : 0);
  } else {
    // The order here is change, delete, move up, move down, unlike SetAccessValues, where delete
    // comes last.
    SortAppendAccessItem(&text, GetSortMgrId(), m_eAccessChange, m_eAccessDelete, m_eAccessMoveUp, m_eAccessMoveDown);
    const int iCommand = m_pdbsorter->GetCurrentCommand();
    // Only while a rule is being added or changed are the types of other rules left out; in other
    // reports the full list and the stored type appear.
    const bool blLeaveOut = iCommand == SORTER_COMMAND_ADDBEGIN || iCommand == SORTER_COMMAND_CHANGEBEGIN ||
                            iCommand == SORTER_COMMAND_SETTINGCHANGED;
    const EDBCONFIGTARGET T = DB_CONFIGTARGET_COMMON;
    text.AppendFree(ReportTypeEnum(blLeaveOut));
    m_pdbsorter->AppendReportEnum(&text, "sortpatchdeleteimage", m_pSortPatchDeleteImage, nullptr, false, T, nullptr);
    m_pdbsorter->AppendReportEnum(&text, "sortpatchpaperdestination", m_pSortPatchPaperDestination, nullptr, false, T,
                                            s_sortPatchPaperDestinationUI);
    m_pdbsorter->AppendReportEnum(&text, "sortpatchfollowingmode", m_pSortPatchFollowingMode, nullptr, false, T,
                                            s_sortPatchFollowingModeUI);
    // The extra name points to the main pocket's list, the same sharing as in Validate.
    m_pdbsorter->AppendReportEnum(&text, "sortpatchfollowingpaperdestination", m_pSortPatchFollowingPaperDestination,
                                            "sortpatchpaperdestination", false, T, s_sortPatchPaperDestinationUI);
    m_pdbsorter->AppendReportRange(&text, "sortpatchfollowingcount", m_pSortPatchFollowingCount);
  }
  text.Append("\t</sortpatchrule>\n");
  // Failures while appending are not checked one by one but gathered in the text object, so this
  // result also covers what the caller had appended before.
  return !text.Failed();
}

void CDbSortPatchRule::Dump() {
  OSLOG(OS_LOG_DEBUG, "   Rule................................<%s>", GetSortMgrId());
  OSLOG(OS_LOG_DEBUG, "      m_pSortPatchType.....................<%s>", SortTextOrNull(m_pSortPatchType));
  OSLOG(OS_LOG_DEBUG, "      m_pSortPatchDeleteImage..............<%s>", SortTextOrNull(m_pSortPatchDeleteImage));
  OSLOG(OS_LOG_DEBUG, "      SortPatchPaperDestination............<%s>", SortTextOrNull(m_pSortPatchPaperDestination));
  OSLOG(OS_LOG_DEBUG, "      m_pSortPatchFollowingMode............<%s>", SortTextOrNull(m_pSortPatchFollowingMode));
  // A count of 0 here can also mean that the count holder is missing.
  OSLOG(OS_LOG_DEBUG, "      m_pSortPatchFollowingCount...........<%d>",
        m_pSortPatchFollowingCount ? m_pSortPatchFollowingCount->GetCurrent() : 0);
  OSLOG(OS_LOG_DEBUG, "      SortPatchFollowingPaperDestination...<%s>",
        SortTextOrNull(m_pSortPatchFollowingPaperDestination));
}
