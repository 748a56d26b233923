// db_cdbsortsizerule.cpp: one size sorting rule: lengths fitted to the
// pocket and the other rule, checks, access levels and its two forms.
#include "db_cdbsortsizerule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortsize.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"

namespace {

// Holds one length rule and keeps its two lengths within the limits set by the pocket and by the
// other rule of the feature. A setter stores its value, UpdateMinMax derives the limits, and the
// lengths are then clamped into them; pocket and mode changes do this for both lengths through
// Refit. The other rule's bounds live in the feature, so GetOtherRuleConstraints has to run before
// they can count. Validate goes back to the pocket's range alone and sets the access levels.
// Writing the report can itself change the mode.
const SorterUIOrder s_sortSizePaperDestinationUI[] = {{"uppertray", 0}, {"lowertray", 0}, {"rearexit", 0}, {"", 0}};
// The report offers the modes in this order, skipping those the configuration does not have.
const SorterUIOrder s_sortSizeLengthModeUI[] = {{"lessthan", 0}, {"greaterthan", 0}, {"between", 0}, {"", 0}};

// The range of each pocket.
const struct {
  // A pocket without an entry here has no range: PocketRange returns null and both pocket limits
  // become -1.
  const char* szPocket;
  const char* szRange;
} s_apocketrange[] = {{"lowertray", "sortsizelowertraylength"},
                      {"uppertray", "sortsizeuppertraylength"},
                      {"rearexit", "sortsizerearexitlength"}};



// Digits only, so signs and blanks are refused. Nine digits at most keep atoi from overflowing:
// 999999999 still fits a 32-bit int.
bool IsLength(const char* a_sz) {
  if (!a_sz || !a_sz[0] || strlen(a_sz) > 9) return false;
  for (const char* p = a_sz; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

CDbSortSizeRule::CDbSortSizeRule(int a_iIndex, CDbSorter* a_pdbsorter, CDbSortSize* a_pfeature)
    : m_pdbsorter(a_pdbsorter),
      m_pfeature(a_pfeature),
      m_pSortMgrId(nullptr),
      m_pPaperDestination(nullptr),
      m_pLengthMode(nullptr),
      m_pLength1(nullptr),
      m_pLength2(nullptr),
      m_eAccessChange((EDBACCESS)0),
      m_eAccessMoveDown((EDBACCESS)0),
      m_eAccessMoveUp((EDBACCESS)0),
      m_eAccessDelete((EDBACCESS)0),
      m_blCleanedUp(false) {
  Initialize(a_iIndex);
}

// Builds a complete default rule first, then overwrites its values. The index is parsed in base 16
// because SetSortMgrId writes it in hexadecimal: index 10 is stored as "a" and read back as 10.
CDbSortSizeRule::CDbSortSizeRule(const CDbSortSizeRule* a_psource)
    : CDbSortSizeRule((int)strtol(a_psource->GetSortMgrId(), nullptr, 16), a_psource->m_pdbsorter,
                      a_psource->m_pfeature) {
  if (m_pPaperDestination && a_psource->m_pPaperDestination) {
    m_pPaperDestination->SetCurrentString(a_psource->m_pPaperDestination->GetCurrentString());
    m_pPaperDestination->SetAccess(a_psource->m_pPaperDestination->GetAccess());
  }
  if (m_pLengthMode && a_psource->m_pLengthMode) {
    // Stored directly in the holder, since the setter would refit the lengths to whatever
    // constraints the feature holds at the moment.
    m_pLengthMode->SetCurrentString(a_psource->m_pLengthMode->GetCurrentString());
    m_pLengthMode->SetAccess(a_psource->m_pLengthMode->GetAccess());
  }
  const struct {
    CDbSortRange* pTo;
    const CDbSortRange* pFrom;
  } acopy[] = {{m_pLength1, a_psource->m_pLength1}, {m_pLength2, a_psource->m_pLength2}};
  for (const auto& c : acopy) {
    if (!c.pTo || !c.pFrom) continue;
    // Value and limits go over in one call, so the value is checked against the source's limits
    // and not against those of the default rule.
    c.pTo->SetCurrentConstraints(c.pFrom->GetCurrent(), c.pFrom->GetMin(), c.pFrom->GetMax(), c.pFrom->GetStep(), false);
    c.pTo->SetAccess(c.pFrom->GetAccess());
  }
  SetAccessValues(a_psource->m_eAccessChange, a_psource->m_eAccessMoveUp, a_psource->m_eAccessMoveDown,
                  a_psource->m_eAccessDelete);
}

CDbSortSizeRule::~CDbSortSizeRule() {
  // A static local: one lock serves the destructors of all size rules, not one lock per rule.
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (!m_blCleanedUp) {
    m_blCleanedUp = true;
    OSMEMDELETE(m_pPaperDestination);
    OSMEMDELETE(m_pLengthMode);
    OSMEMDELETE(m_pLength1);
    OSMEMDELETE(m_pLength2);
    OSMEMDELETE(m_pSortMgrId);
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

void CDbSortSizeRule::Initialize(int a_iIndex) {
  if (!m_pPaperDestination && (m_pPaperDestination = OSMEMNEW(CDbSortString)))
    m_pPaperDestination->SetCurrentString("uppertray");
  if (!m_pLengthMode && (m_pLengthMode = OSMEMNEW(CDbSortString))) m_pLengthMode->SetCurrentString("lessthan");
  // The value 12 and the limits 12 to 120 are provisional and are replaced further down; the step
  // of 12 stays.
  if (!m_pLength1) m_pLength1 = OSMEMNEW(CDbSortRange, (EDBACCESS)0, 12, 12, 120, 12);
  if (!m_pLength2) m_pLength2 = OSMEMNEW(CDbSortRange, (EDBACCESS)0, 12, 12, 120, 12);
  if (!m_pSortMgrId && (m_pSortMgrId = OSMEMNEW(CDbSortString))) m_pSortMgrId->SetCurrentString("0");
  SetSortMgrId(a_iIndex);
  // Without these holders there is nothing to fit, so the rule keeps just what could be allocated.
  if (!m_pLengthMode || !m_pLength1 || !m_pLength2) return;
  // The defaults fitted into the room "between" would leave, then the mode of a new rule.
  m_pLengthMode->SetCurrentString("between");
  if (m_pfeature) m_pfeature->GetOtherRuleConstraints(this);
  UpdateMinMax();
  m_pLength1->SetCurrent(7200, true);
  m_pLength2->SetCurrent(18000, true);
  // Set through the setter so that length 2 is hidden and length 1 is refitted to the limits of
  // its final mode, with the constraints loaded above still in the feature.
  SetSortSizeLengthMode("lessthan");
}

EOSSTS CDbSortSizeRule::SetSortMgrId(int a_iIndex) {
  char sz[16];
  snprintf(sz, sizeof sz, "%x", (unsigned)a_iIndex);
  if (CDbSorter::SetSortString(m_pSortMgrId, sz, "sortmgrid") != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortMgrId() - SetCurrentString() failed...ID=%s; Value=%s; Error Code=%d", "sortmgrid",
          sz, 1);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

const char* CDbSortSizeRule::GetSortMgrId() const { return SortTextOf(m_pSortMgrId); }
const char* CDbSortSizeRule::GetSortSizeLengthMode() const { return SortTextOf(m_pLengthMode); }
int CDbSortSizeRule::GetLength1() const { return m_pLength1 ? m_pLength1->GetCurrent() : 0; }
int CDbSortSizeRule::GetLength2() const { return m_pLength2 ? m_pLength2->GetCurrent() : 0; }

// ---- Limits -------------------------------------------------------------------------

const char* CDbSortSizeRule::PocketRange(bool a_blLog) const {
  for (const auto& p : s_apocketrange)
    if (!strcmp(SortTextOf(m_pPaperDestination), p.szPocket)) return p.szRange;
  if (a_blLog)
    OSLOG(OS_LOG_ERROR, "'sortsizepaperdestination' contains an invalid value...%s", SortTextOrNull(m_pPaperDestination));
  return nullptr;
}

int CDbSortSizeRule::GetCurrentPaperDestinationMinValue() {
  const char* szRange = PocketRange(true);
  CDbConfig* p = m_pdbsorter->GetSorterDbConfig();
  // -1 tells that the pocket has no known range or that there is no configuration.
  return szRange && p ? (int)p->RangeGetMin(szRange, DB_CONFIGTARGET_COMMON) : -1;
}

int CDbSortSizeRule::GetCurrentPaperDestinationMaxValue() {
  const char* szRange = PocketRange(true);
  CDbConfig* p = m_pdbsorter->GetSorterDbConfig();
  return szRange && p ? (int)p->RangeGetMax(szRange, DB_CONFIGTARGET_COMMON) : -1;
}

// Starts from the pocket's range and replaces either end with the bound the other rule sets for
// this mode. With a pocket of 3600 to 20000 and another rule "greaterthan" 7200, a "lessthan" rule
// gets 3600 to 7200. Only limits change here; callers must store the lengths again to bring them
// inside.
EOSSTS CDbSortSizeRule::UpdateMinMax() {
  if (!m_pLength1 && !m_pLength2) return DB_STS_SUCCESS;
  int iLower = GetCurrentPaperDestinationMinValue(), iUpper = GetCurrentPaperDestinationMaxValue();
  const SortSizeConstraints c = m_pfeature ? m_pfeature->GetConstraints() : SortSizeConstraints{-1, -1, -1, -1};
  const char* szMode = GetSortSizeLengthMode();
  int iLowerBound = -1, iUpperBound = -1;
  if (!strcmp(szMode, "greaterthan")) {
    iLowerBound = c.iGreaterThanLower;
    iUpperBound = c.iGreaterThanUpper;
  } else if (!strcmp(szMode, "lessthan")) {
    iLowerBound = c.iLessThanLower;
    iUpperBound = c.iLessThanUpper;
  } else if (!strcmp(szMode, "between")) {
    iLowerBound = c.iGreaterThanLower;
    iUpperBound = c.iLessThanUpper;
  }
  // Any bound from 0 up counts; -1 means the other rule sets none and the pocket's limit stays.
  if (iLowerBound >= 0) iLower = iLowerBound;
  if (iUpperBound >= 0) iUpper = iUpperBound;
  // In the other modes length 2 has no part in the rule and keeps its earlier limits.
  if (!strcmp(szMode, "between") && m_pLength2) {
    m_pLength2->SetMin(iLower);
    m_pLength2->SetMax(iUpper);
  }
  if (m_pLength1) {
    m_pLength1->SetMin(iLower);
    m_pLength1->SetMax(iUpper);
  }
  return DB_STS_SUCCESS;
}

// Stores both lengths again under fresh limits, so a length 1 of 9000 becomes 7200 when the
// maximum drops to 7200. This marks both lengths modified even if their values stay the same.
EOSSTS CDbSortSizeRule::Refit(bool a_blRaiseLength2) {
  const int i1 = m_pLength1 ? m_pLength1->GetCurrent() : -1;
  int i2 = m_pLength2 ? m_pLength2->GetCurrent() : -1;
  UpdateMinMax();
  // After a switch to "between" the lengths may be in the wrong order: 9000 and 5000 become 9000
  // and 9000. Raising comes before clamping, and as both then share the same limits, clamping
  // cannot reverse them.
  if (a_blRaiseLength2 && !strcmp(GetSortSizeLengthMode(), "between") && i2 < i1) i2 = i1;
  if (m_pLength1 && m_pLength1->SetCurrent(i1, true) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrent(length1) failed...<%d>", 1);
    return DB_STS_FAIL;
  }
  if (m_pLength2 && m_pLength2->SetCurrent(i2, true) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrent(length2) failed...<%d>", 1);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

// ---- Setters ------------------------------------------------------------------------

EOSSTS CDbSortSizeRule::SetSortSizePaperDestination(const char* a_szValue) {
  const EOSSTS eossts = CDbSorter::SetSortString(m_pPaperDestination, a_szValue, "sortsizepaperdestination");
  // Length 2 need not be raised for a new pocket: in "between" mode both lengths are clamped to
  // the same limits, which keeps their order.
  return eossts != DB_STS_SUCCESS ? eossts : Refit(false);
}

EOSSTS CDbSortSizeRule::SetSortSizeLengthMode(const char* a_szValue) {
  const EOSSTS eossts = CDbSorter::SetSortString(m_pLengthMode, a_szValue, "sortsizelengthmode");
  if (eossts != DB_STS_SUCCESS) return eossts;
  // Done by mode alone; Validate later takes the feature's enable switch into account as well.
  if (m_pLength2) m_pLength2->SetAccess(!strcmp(GetSortSizeLengthMode(), "between") ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN);
  return Refit(true);
}

// Refuses text that is not a plain number, but clamps a number outside the limits. In "between"
// mode length 1 pushes length 2 up: with 7200 and 18000 stored and a maximum of 30000, setting
// 20000 makes both 20000.
EOSSTS CDbSortSizeRule::SetSortSizeLength1(const char* a_szValue) {
  if (!IsLength(a_szValue) || !m_pLength1) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", a_szValue ? a_szValue : "");
    return DB_STS_FAIL;
  }
  // The feature's constraints may have changed since the last call, so the limits are derived
  // again before clamping.
  UpdateMinMax();
  m_pLength1->SetCurrent(atoi(a_szValue), true);
  if (!strcmp(GetSortSizeLengthMode(), "between") && m_pLength2 && m_pLength2->GetCurrent() < m_pLength1->GetCurrent() &&
      m_pLength2->SetCurrent(m_pLength1->GetCurrent(), true) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrent(length2) failed...<%d>", 1);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSizeRule::SetSortSizeLength2(const char* a_szValue) {
  if (!IsLength(a_szValue) || !m_pLength2) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", a_szValue ? a_szValue : "");
    return DB_STS_FAIL;
  }
  UpdateMinMax();
  int i = atoi(a_szValue);
  // Length 2 gives way to length 1, never the reverse: with length 1 at 7200, "5000" is stored as
  // 7200. The result therefore depends on the mode and length 1 already stored, so set those
  // first.
  if (!strcmp(GetSortSizeLengthMode(), "between") && m_pLength1 && i < m_pLength1->GetCurrent())
    i = m_pLength1->GetCurrent();
  m_pLength2->SetCurrent(i, true);
  return DB_STS_SUCCESS;
}

void CDbSortSizeRule::SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown,
                                      EDBACCESS a_eDelete) {
  m_eAccessChange = a_eChange;
  m_eAccessMoveUp = a_eMoveUp;
  m_eAccessMoveDown = a_eMoveDown;
  m_eAccessDelete = a_eDelete;
}

// Needed even for a new rule: Initialize stores the default lengths through SetCurrent, which
// already marks them modified.
void CDbSortSizeRule::ClearModifiedFlags() {
  if (m_pPaperDestination) m_pPaperDestination->SetModified(false);
  if (m_pLengthMode) m_pLengthMode->SetModified(false);
  if (m_pLength1) m_pLength1->SetModified(false);
  if (m_pLength2) m_pLength2->SetModified(false);
}

// ---- Checks and access --------------------------------------------------------------

EOSSTS CDbSortSizeRule::Validate() {
  // The checks come before any access level is set, so a rule that fails keeps the levels it had.
  if (!m_pdbsorter->ValidateEnum("sortsizepaperdestination", SortTextOf(m_pPaperDestination))) {
    OSLOG(OS_LOG_ERROR, "'sortsizepaperdestination' contains an invalid value...%s", SortTextOrNull(m_pPaperDestination));
    return DB_STS_FAIL;
  }
  if (!m_pdbsorter->ValidateEnum("sortsizelengthmode", SortTextOf(m_pLengthMode))) {
    OSLOG(OS_LOG_ERROR, "'sortsizelengthmode' contains an invalid value...%s", SortTextOrNull(m_pLengthMode));
    return DB_STS_FAIL;
  }
  const char* szRange = PocketRange(true);
  CDbConfig* pdbconfig = m_pdbsorter->GetSorterDbConfig();
  if (!szRange || !pdbconfig || !m_pLength1 || !m_pLength2) return DB_STS_FAIL;
  for (CDbSortRange* p : {m_pLength1, m_pLength2}) {
    // Both lengths get the full range of the pocket, without the other rule's bounds; the next
    // UpdateMinMax applies those again.
    p->SetMin((int)pdbconfig->RangeGetMin(szRange, DB_CONFIGTARGET_COMMON));
    p->SetMax((int)pdbconfig->RangeGetMax(szRange, DB_CONFIGTARGET_COMMON));
    CDbSorter::ValidateRange(p, true);
  }
  const bool blBetween = !strcmp(GetSortSizeLengthMode(), "between");
  // Equal lengths pass: 7200 and 7200 are accepted, 7200 and 7199 are not.
  if (blBetween && m_pLength2->GetCurrent() < m_pLength1->GetCurrent()) {
    OSLOG(OS_LOG_ERROR, "'sortsizelength2' (%d) must be greater than 'sortsizelength1' (%d)...",
          m_pLength2->GetCurrent(), m_pLength1->GetCurrent());
    return DB_STS_FAIL;
  }
  const bool blEnabled = !strcmp(m_pfeature->GetSortSizeEnable(), "true");
  const EDBACCESS e = blEnabled ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN;
  m_pPaperDestination->SetAccess(e);
  m_pLengthMode->SetAccess(e);
  m_pLength1->SetAccess(e);
  // Length 2 needs both conditions: the feature switched on and a mode that uses it.
  m_pLength2->SetAccess(blEnabled && blBetween ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN);
  return DB_STS_SUCCESS;
}

// ---- Forms --------------------------------------------------------------------------

char* CDbSortSizeRule::ReportModeEnum(bool a_blLeaveOutUsed, char* a_szTaken, size_t a_sizetTaken) {
  // Stays empty on the early returns below, which tells the caller that no mode was offered.
  a_szTaken[0] = '\0';
  if (!m_pLengthMode || m_pdbsorter->ReportOmits(m_pLengthMode->IsModified())) return nullptr;
  CDbConfig* pdbconfig = m_pdbsorter->GetSorterDbConfig();
  const char* szValue = m_pLengthMode->GetCurrentString();
  // If another rule already has this rule's mode, the first free one in the configuration's order
  // is offered. A new rule starts as "lessthan", so next to a "lessthan" rule it is offered
  // another mode. If all are taken, nothing is written.
  if (a_blLeaveOutUsed && szValue && m_pfeature->IsLengthModeInUse(szValue, m_pSortMgrId)) {
    szValue = nullptr;
    for (const char* sz = pdbconfig ? pdbconfig->EnumGetFirst("sortsizelengthmode", DB_CONFIGTARGET_COMMON) : nullptr;
         sz && !szValue; sz = pdbconfig->EnumGetNext("sortsizelengthmode", sz, DB_CONFIGTARGET_COMMON))
      if (!m_pfeature->IsLengthModeInUse(sz, m_pSortMgrId)) szValue = sz;
  }
  if (!szValue) {
    OSLOG(OS_LOG_ASSERT, "Error finding current Length Mode...");
    return nullptr;
  }
  // Only hands the choice back; the rule still has its old mode when this method returns.
  snprintf(a_szTaken, a_sizetTaken, "%s", szValue);
  SortText text;
  text.Append("\t<reportenum>\n\t\t<id>sortsizelengthmode</id>\n");
  text.Appendf("\t\t<access>%s</access>\n", CDatabase::GetAccessTag((int)m_pLengthMode->GetAccess()));
  text.Append("\t\t<valuecurrent>");
  text.AppendEscaped(szValue);
  text.Append("</valuecurrent>\n\t\t<enumitemlist>\n");
  CDatabase* pdatabase = m_pdbsorter->GetDatabase();
  for (const SorterUIOrder* p = s_sortSizeLengthModeUI; p->szName[0]; p++) {
    if (!pdbconfig || !pdbconfig->EnumExists("sortsizelengthmode", p->szName, DB_CONFIGTARGET_COMMON)) continue;
    // Modes of other rules are left out of the choices, while the rule's own mode stays, because
    // the asking rule is excluded by its sortmgrid holder.
    if (a_blLeaveOutUsed && m_pfeature->IsLengthModeInUse(p->szName, m_pSortMgrId)) continue;
    char szKey[64];
    // The label key joins the setting and the value, as in "sortsizelengthmode_between".
    snprintf(szKey, sizeof szKey, "sortsizelengthmode_%s", p->szName);
    text.Appendf("\t\t\t<enumitem>\n\t\t\t\t<value>%s</value>\n\t\t\t\t<text><![CDATA[", p->szName);
    text.AppendCdataSafe(pdatabase ? pdatabase->LabelGet(szKey, "???", -1) : "???");
    text.Append("]]></text>\n\t\t\t</enumitem>\n");
  }
  text.Append("\t\t</enumitemlist>\n\t</reportenum>\n");
  return text.Take();
}

bool CDbSortSizeRule::ReconstructXML(SortText* a_ptext, bool a_blReport) {
  SortText& text = *a_ptext;
  text.Append("\t<sortsizerule>\n");
  if (!a_blReport) {
    text.Append("\t\t<sortsizepaperdestination>");
    text.AppendEscaped(SortTextOrNull(m_pPaperDestination));
    text.Append("</sortsizepaperdestination>\n\t\t<sortsizelengthmode>");
    text.AppendEscaped(SortTextOrNull(m_pLengthMode));
    text.Append("</sortsizelengthmode>\n");
    // Both lengths are written in every mode, even when length 2 is not in use.
    text.Appendf("\t\t<sortsizelength1>%d</sortsizelength1>\n\t\t<sortsizelength2>%d</sortsizelength2>\n",
                 GetLength1(), GetLength2());
  } else {
    SortAppendAccessItem(&text, GetSortMgrId(), m_eAccessChange, m_eAccessDelete, m_eAccessMoveUp, m_eAccessMoveDown);
    m_pdbsorter->AppendReportEnum(&text, "sortsizepaperdestination", m_pPaperDestination, nullptr, false,
                                            DB_CONFIGTARGET_COMMON, s_sortSizePaperDestinationUI);
    const int iCommand = m_pdbsorter->GetCurrentCommand();
    // Modes in use are held back only during these three commands; other reports show the mode as
    // it is stored.
    const bool blLeaveOut = iCommand == SORTER_COMMAND_ADDBEGIN || iCommand == SORTER_COMMAND_CHANGEBEGIN ||
                            iCommand == SORTER_COMMAND_SETTINGCHANGED;
    char szTaken[64];
    text.AppendFree(ReportModeEnum(blLeaveOut, szTaken, sizeof szTaken));
    // The rule takes the mode its report offers, so that two rules never share one.
    if (blLeaveOut && szTaken[0] && strcmp(szTaken, GetSortSizeLengthMode()) != 0) SetSortSizeLengthMode(szTaken);
    // The ranges must follow the mode change above: the setter refits both lengths and changes the
    // access of length 2, and the report has to show the result.
    m_pdbsorter->AppendReportRange(&text, "sortsizelength1", m_pLength1);
    m_pdbsorter->AppendReportRange(&text, "sortsizelength2", m_pLength2);
  }
  text.Append("\t</sortsizerule>\n");
  // The text remembers a failed append, so one test at the end covers the whole rule.
  return !text.Failed();
}

void CDbSortSizeRule::Dump() {
  OSLOG(OS_LOG_DEBUG, "   Rule................................<%s>", GetSortMgrId());
  OSLOG(OS_LOG_DEBUG, "      SortSizePaperDestination............<%s>", SortTextOrNull(m_pPaperDestination));
  OSLOG(OS_LOG_DEBUG, "      SortSizeLengthMode...............<%s>", SortTextOrNull(m_pLengthMode));
  // A length whose holder could not be allocated is shown as 0.
  OSLOG(OS_LOG_DEBUG, "      SortSizeLength1..............<%d>", GetLength1());
  OSLOG(OS_LOG_DEBUG, "      SortSizeLength2..............<%d>", GetLength2());
}
