// db_cdbsortbarcoderulegroup.cpp: one group of barcode sorting rules: its
// values, its rule list, checks, access words and forms.
#include "db_cdbsortbarcoderulegroup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsortbarcode.h"
#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortrange.h"
#include "db_cdbsortstring.h"
#include "db_sortrulelist.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"

namespace {

// ReconstructXML hands this table over without a count, so the entry with the empty name has to
// stay last.
const SorterUIOrder s_sortBarcodePaperDestinationUI[] = {
    {"uppertray", 0}, {"lowertray", 0}, {"rearexit", 0}, {"", 0}};
// The words here steer Validate: some is the one that shows the count, and none is the one that
// hides the following destination as well.
const SorterUIOrder s_sortBarcodeFollowingModeUI[] = {{"none", 0}, {"some", 0}, {"between", 0}, {"all", 0}, {"", 0}};
const SorterUIOrder s_sortBarcodeFollowingPaperDestinationUI[] = {
    {"uppertray", 0}, {"lowertray", 0}, {"rearexit", 0}, {"", 0}};



// Lower-case hexadecimal without a prefix: 10 becomes "a" and 16 becomes "10". The cast makes a
// negative number print as its unsigned pattern, so -1 gives "ffffffff", which still fits the
// buffer. Taking the array by reference keeps sizeof at 16 instead of the size of a pointer.
void HexOf(int a_i, char (&a_sz)[16]) { snprintf(a_sz, sizeof a_sz, "%x", (unsigned)a_i); }

}  // namespace

// All holders start as null because Initialize creates just the ones that are missing. The sorter
// must not be null, since Initialize asks it for the configuration. Neither the sorter nor the
// feature is owned by the group.
CDbSortBarcodeRuleGroup::CDbSortBarcodeRuleGroup(int a_iPosition, int a_iMaxRules, CDbSorter* a_pdbsorter,
                                                 CDbSortBarcode* a_pfeature)
    : m_pdbsorter(a_pdbsorter),
      m_pfeature(a_pfeature),
      m_iFollowingCountMin(0),
      m_iFollowingCountMax(0),
      m_iMaxRules(a_iMaxRules),
      m_pSortMgrId(nullptr),
      m_pPaperDestination(nullptr),
      m_pFollowingMode(nullptr),
      m_pFollowingCount(nullptr),
      m_pFollowingPaperDestination(nullptr),
      m_eAccessChange((EDBACCESS)0),
      m_eAccessMoveDown((EDBACCESS)0),
      m_eAccessMoveUp((EDBACCESS)0),
      m_eAccessDelete((EDBACCESS)0),
      m_pSelectedRule(nullptr),
      m_eAccessAdd(DB_ACCESS_DISABLED),
      m_eAccessMove(DB_ACCESS_DISABLED),
      m_eAccessList(DB_ACCESS_DISABLED),
      m_prules(new SortRuleList<CDbSortBarcodeRule>()),
      m_blCleanedUp(false) {
  // The result is not looked at here because AddRule reserves again and refuses the rule if there
  // is no room.
  m_prules->Reserve(m_iMaxRules + 1);
  // Comes after the list has been created, because Initialize empties it through m_prules.
  Initialize(a_iPosition);
}

// Builds a normal group first, at the source's position, and then lays the source's values over
// the defaults. The position is read back in base 16 because SetSortMgrId wrote it that way: "a"
// gives 10 again. The sorter and the feature are shared with the source, not copied.
CDbSortBarcodeRuleGroup::CDbSortBarcodeRuleGroup(const CDbSortBarcodeRuleGroup* a_psource)
    : CDbSortBarcodeRuleGroup((int)strtol(a_psource->GetSortMgrId(), nullptr, 16), a_psource->m_iMaxRules,
                              a_psource->m_pdbsorter, a_psource->m_pfeature) {
  const CDbSortBarcodeRuleGroup& s = *a_psource;
  SetSortBarcodePaperDestination(SortTextOf(s.m_pPaperDestination));
  // This setter also marks the count and the following destination as modified. The group's
  // modified flags are not taken over from the source.
  SetSortBarcodeFollowingMode(SortTextOf(s.m_pFollowingMode));
  SetSortBarcodeFollowingPaperDestination(SortTextOf(s.m_pFollowingPaperDestination));
  SetSelectedRule(SortTextOf(s.m_pSelectedRule));
  // The setters above carry text alone, so the access level of each holder is copied on its own. A
  // pair with a missing holder on either side is passed over.
  for (auto c : {std::make_pair(m_pPaperDestination, s.m_pPaperDestination),
                 std::make_pair(m_pFollowingMode, s.m_pFollowingMode),
                 std::make_pair(m_pFollowingPaperDestination, s.m_pFollowingPaperDestination),
                 std::make_pair(m_pSelectedRule, s.m_pSelectedRule)})
    if (c.first && c.second) c.first->SetAccess(c.second->GetAccess());
  // The copied count brings the source's limits and step along. m_iFollowingCountMin and
  // m_iFollowingCountMax keep what Initialize read from the configuration, and a later
  // SetSortBarcodeFollowingCount applies those.
  if (m_pFollowingCount && s.m_pFollowingCount) {
    const CDbSortRange& r = *s.m_pFollowingCount;
    m_pFollowingCount->SetCurrentConstraints(r.GetCurrent(), r.GetMin(), r.GetMax(), r.GetStep(), false);
    m_pFollowingCount->SetAccess(r.GetAccess());
  }
  SetAccessValues(s.m_eAccessChange, s.m_eAccessMoveUp, s.m_eAccessMoveDown, s.m_eAccessDelete);
  // Initialize has just set these three to disabled, so they have to be copied after it.
  m_eAccessAdd = s.m_eAccessAdd;
  m_eAccessMove = s.m_eAccessMove;
  m_eAccessList = s.m_eAccessList;
  // The loop below writes straight into ap instead of calling Append, so the room must be there
  // before it starts.
  if (!m_prules->Reserve(s.m_prules->iSlots)) return;
  for (int i = 0; i < s.m_prules->iCount; i++) {
    CDbSortBarcodeRule* prule = OSMEMNEW(CDbSortBarcodeRule, s.m_prules->ap[i]);
    if (!prule) break;
    // The count grows after the copy is known to exist, so running out of memory part way leaves
    // no null entry among the counted rules.
    m_prules->ap[m_prules->iCount++] = prule;
  }
}

CDbSortBarcodeRuleGroup::~CDbSortBarcodeRuleGroup() {
  // Static, so one lock serves all groups: two groups destroyed on different threads take turns
  // here.
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (!m_blCleanedUp) {
    m_blCleanedUp = true;
    delete m_prules;
    m_prules = nullptr;
    // The group owns its six holders and the list. m_pdbsorter and m_pfeature are borrowed and
    // stay untouched.
    OSMEMDELETE(m_pPaperDestination);
    OSMEMDELETE(m_pFollowingMode);
    OSMEMDELETE(m_pFollowingCount);
    OSMEMDELETE(m_pFollowingPaperDestination);
    OSMEMDELETE(m_pSortMgrId);
    OSMEMDELETE(m_pSelectedRule);
    OSLOG(OS_LOG_DEBUG, "~CDbSortBarcodeRuleGroup() - rules and holders deleted");
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

// May run again on a group in use. Holders that exist keep their destination, mode and count,
// because the defaults are set just where a holder is created. The position, the selected rule,
// the rules and the list access words are reset each time.
void CDbSortBarcodeRuleGroup::Initialize(int a_iPosition) {
  CDbConfig* pdbconfig = m_pdbsorter->GetSorterDbConfig();
  // Without a configuration both limits become 0, so 0 is then the one count within the range.
  m_iFollowingCountMin = pdbconfig ? (int)pdbconfig->RangeGetMin("sortbarcodefollowingcount", DB_CONFIGTARGET_COMMON) : 0;
  m_iFollowingCountMax = pdbconfig ? (int)pdbconfig->RangeGetMax("sortbarcodefollowingcount", DB_CONFIGTARGET_COMMON) : 0;
  if (!m_pPaperDestination && (m_pPaperDestination = OSMEMNEW(CDbSortString)))
    SetSortBarcodePaperDestination("uppertray");
  // On the first pass this runs before the count and the following destination exist, which is why
  // SetSortBarcodeFollowingMode tests both for null.
  if (!m_pFollowingMode && (m_pFollowingMode = OSMEMNEW(CDbSortString))) SetSortBarcodeFollowingMode("none");
  if (!m_pFollowingPaperDestination && (m_pFollowingPaperDestination = OSMEMNEW(CDbSortString)))
    SetSortBarcodeFollowingPaperDestination("uppertray");
  // The minimum is passed twice, first as the current value and then as the lower limit, so a new
  // group starts at the smallest count.
  if (!m_pFollowingCount)
    m_pFollowingCount = OSMEMNEW(CDbSortRange, (EDBACCESS)0, m_iFollowingCountMin, m_iFollowingCountMin,
                                 m_iFollowingCountMax, 1);
  if (!m_pSortMgrId) m_pSortMgrId = OSMEMNEW(CDbSortString);
  if (!m_pSelectedRule) m_pSelectedRule = OSMEMNEW(CDbSortString);
  // A failure is logged and the rest of the setup still runs.
  if (SetSortMgrId(a_iPosition) != DB_STS_SUCCESS) {
    char sz[16];
    HexOf(a_iPosition, sz);
    OSLOG(OS_LOG_ASSERT, "SetSortString() - SetCurrentString() failed...ID=%s; Value=%s; Error Code=%d", "sortmgrid",
          sz, 1);
  }
  // Places count from 0, so this is the id the first rule will have, although the list is empty at
  // this point.
  SetSelectedRule("0");
  m_prules->DeleteAll();
  // The list stays disabled until Validate works out the access words from the feature's enable
  // value and the number of rules.
  m_eAccessAdd = m_eAccessMove = m_eAccessList = DB_ACCESS_DISABLED;
}

// Stores the place in hexadecimal, so the eleventh group, at place 10, gets the id "a". A missing
// holder and a refused text both come back as DB_STS_FAIL; the log line alone keeps the more exact
// status.
EOSSTS CDbSortBarcodeRuleGroup::SetSortMgrId(int a_iIndex) {
  char sz[16];
  HexOf(a_iIndex, sz);
  const EOSSTS eossts = m_pSortMgrId ? m_pSortMgrId->SetCurrentString(sz) : DB_STS_NOMEMORY;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortMgrId() - SetCurrentString() failed...ID=%s; Value=%s; Error Code=%d", "sortmgrid",
          sz, (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

const char* CDbSortBarcodeRuleGroup::GetSortMgrId() const { return SortTextOf(m_pSortMgrId); }

// The rule list is not consulted here, so the id may name a place that holds no rule, as it does
// right after Initialize.
EOSSTS CDbSortBarcodeRuleGroup::SetSelectedRule(const char* a_szValue) {
  return SortSetText(m_pSelectedRule, a_szValue, "SetSelectedRule");
}

// ---- Values -------------------------------------------------------------------------

EOSSTS CDbSortBarcodeRuleGroup::SetSortBarcodePaperDestination(const char* a_szValue) {
  return CDbSorter::SetSortString(m_pPaperDestination, a_szValue, "sortbarcodepaperdestination");
}

EOSSTS CDbSortBarcodeRuleGroup::SetSortBarcodeFollowingPaperDestination(const char* a_szValue) {
  return CDbSorter::SetSortString(m_pFollowingPaperDestination, a_szValue, "sortbarcodefollowingpaperdestination");
}

// Validate derives the access of the count and of the following destination from this mode. Both
// are therefore marked modified although their values stay the same. When the mode is refused,
// neither is marked.
EOSSTS CDbSortBarcodeRuleGroup::SetSortBarcodeFollowingMode(const char* a_szValue) {
  const EOSSTS eossts = CDbSorter::SetSortString(m_pFollowingMode, a_szValue, "sortbarcodefollowingmode");
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetSortBarcodeFollowingMode() failed...%d", (int)eossts);
    return eossts;
  }
  // What the mode shows or hides changes with it.
  if (m_pFollowingCount) m_pFollowingCount->SetModified(true);
  if (m_pFollowingPaperDestination) m_pFollowingPaperDestination->SetModified(true);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcodeRuleGroup::SetSortBarcodeFollowingCount(const char* a_szValue) {
  const char* sz = a_szValue ? a_szValue : "";
  // Nine digits are the limit because 999999999 still fits a 32-bit int, while ten digits can pass
  // 2147483647. The length counts leading zeros too, so "0000000012" is refused.
  if (!COsString::IsNum(sz) || strlen(sz) > 9) {
    OSLOG(OS_LOG_ERROR, "Values for this field must be numeric...<%s>", sz);
    return DB_STS_FAIL;
  }
  // The limits kept in the group are passed again with each new value. Whatever status comes back
  // from this call, the caller sees just success or DB_STS_FAIL.
  const EOSSTS eossts =
      m_pFollowingCount
          ? m_pFollowingCount->SetCurrentConstraints((int)strtol(sz, nullptr, 10), m_iFollowingCountMin,
                                                     m_iFollowingCountMax, 1, false)
          : DB_STS_NOMEMORY;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetCurrentConstraints() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

// Move up comes before move down here, while the members are declared the other way round. All
// four parameters have the same type, so the compiler will not notice a swap.
void CDbSortBarcodeRuleGroup::SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown,
                                              EDBACCESS a_eDelete) {
  m_eAccessChange = a_eChange;
  m_eAccessMoveUp = a_eMoveUp;
  m_eAccessMoveDown = a_eMoveDown;
  m_eAccessDelete = a_eDelete;
}

// ---- Rules --------------------------------------------------------------------------

EOSSTS CDbSortBarcodeRuleGroup::AddRule(CDbSortBarcodeRule* a_prule) {
  OSLOG(OS_LOG_DEBUG, "AddRule()");
  // With a limit of 3, the third rule is taken (2 + 1 is not above 3) and a fourth is refused.
  // Room is reserved on each call because SetMaxRules may have raised the limit since the
  // constructor ran. A null rule and a lack of memory end in the same branch.
  if (!a_prule || m_prules->iCount + 1 > m_iMaxRules || !m_prules->Reserve(m_iMaxRules + 1)) {
    OSLOG(OS_LOG_ASSERT, "Too many Sort Barcode Rules. We already have <%d>...", m_prules->iCount);
    return DB_STS_FAIL;
  }
  // From here on the list owns the rule; after a refusal above it still belongs to the caller.
  m_prules->Append(a_prule);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcodeRuleGroup::DeleteRule(int a_iIndex) {
  OSLOG(OS_LOG_DEBUG, "DeleteRule()");
  if (a_iIndex < 0 || a_iIndex >= m_prules->iCount) {
    OSLOG(OS_LOG_ASSERT, "Invalid index <%d>...", a_iIndex);
    return DB_STS_FAIL;
  }
  // Pointers to this rule obtained from GetRule or GetRuleAt must not be used afterwards. The
  // selected rule's id is not adjusted, so it may now name a different rule.
  m_prules->RemoveAt(a_iIndex);
  return DB_STS_SUCCESS;
}

// Null can mean that there is no rule at the place or that the copy could not be allocated.
CDbSortBarcodeRule* CDbSortBarcodeRuleGroup::CopyRule(int a_iIndex) const {
  const CDbSortBarcodeRule* prule = m_prules->At(a_iIndex);
  return prule ? OSMEMNEW(CDbSortBarcodeRule, prule) : nullptr;
}

EOSSTS CDbSortBarcodeRuleGroup::RestoreBackupRule(const char* a_szId, CDbSortBarcodeRule* a_prule) {
  char* szStop = nullptr;
  // The id is parsed just when it has 1 to 8 characters; otherwise l is -1 and szStop stays null.
  // "1a" gives 26. "2x" gives 2 but leaves szStop at the x, and "zz" gives 0 with szStop at its
  // start, so the test below refuses both.
  const long l = a_szId && a_szId[0] && strlen(a_szId) < 9 ? strtol(a_szId, &szStop, 16) : -1;
  if (l < 0 || l >= m_prules->iCount || (szStop && *szStop) || !a_prule) {
    OSLOG(OS_LOG_ERROR, "Rule ID is not within the expected range: ID: %d; Range: 0 - %d", (int)l, m_prules->iCount);
    return DB_STS_FAIL;
  }
  // The rule standing there is deleted first, so a_prule must be a separate object and not one
  // that is already in this list.
  OSMEMDELETE(m_prules->ap[l]);
  m_prules->ap[l] = a_prule;
  // Ids follow places, so the restored rule takes the id of its slot, whatever id it carried
  // before.
  a_prule->SetSortMgrId((int)l);
  return DB_STS_SUCCESS;
}

CDbSortBarcodeRule* CDbSortBarcodeRuleGroup::GetRule(const char* a_szId) const {
  return a_szId && a_szId[0] ? m_prules->At(m_prules->Find(a_szId)) : nullptr;
}

CDbSortBarcodeRule* CDbSortBarcodeRuleGroup::GetRuleAt(int a_iIndex) const { return m_prules->At(a_iIndex); }

CDbSortBarcodeRule* CDbSortBarcodeRuleGroup::GetLatestRule() const {
  OSLOG(OS_LOG_DEBUG, "GetLatestRule()");
  // AddRule puts new rules at the end, so the last place holds the newest one. An empty list asks
  // At for place -1.
  return m_prules->At(m_prules->iCount - 1);
}

int CDbSortBarcodeRuleGroup::GetRuleCount() const { return m_prules->iCount; }

bool CDbSortBarcodeRuleGroup::HasRule(const CDbSortBarcodeRule* a_prule) const { return m_prules->InList(a_prule); }

void CDbSortBarcodeRuleGroup::ClearModifiedFlags() {
  // The group's own id and the selected rule are left out; their flags are not cleared here.
  for (CDbSortString* p : {m_pPaperDestination, m_pFollowingMode, m_pFollowingPaperDestination})
    if (p) p->SetModified(false);
  if (m_pFollowingCount) m_pFollowingCount->SetModified(false);
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->ClearModifiedFlags();
}

// ---- Checks -------------------------------------------------------------------------

EOSSTS CDbSortBarcodeRuleGroup::Validate(const char* a_szRequest) {
  const struct {
    const CDbSortString* p;
    const char* szMessage;
  } alisted[] = {
      {m_pPaperDestination, "'sortbarcodepaperdestination' contains an invalid value...%s"},
      {m_pFollowingMode, "'sortbarcodefollowingmode' contains an invalid value...%s"},
      {m_pFollowingPaperDestination, "'sortbarcodefollowingpaperdestination' contains an invalid value...%s"}};
  // Runs parallel to alisted, so both must keep the same order. The third entry repeats the first
  // because both destinations are checked against one list of trays.
  const char* const aszList[] = {"sortbarcodepaperdestination", "sortbarcodefollowingmode",
                                 "sortbarcodepaperdestination"};
  for (size_t i = 0; i < sizeof alisted / sizeof alisted[0]; i++) {
    const char* sz = alisted[i].p ? alisted[i].p->GetCurrentString() : nullptr;
    // A missing holder counts as an invalid value and is logged as null.
    if (!sz || !m_pdbsorter->ValidateEnum(aszList[i], sz)) {
      OSLOG(OS_LOG_ERROR, alisted[i].szMessage, sz ? sz : "null");
      return DB_STS_FAIL;
    }
  }
  // A missing count ends the method here, which is why SetAccess further down can be called on it
  // without a test.
  if (!m_pFollowingCount || !CDbSorter::ValidateRange(m_pFollowingCount, false)) {
    OSLOG(OS_LOG_ERROR, "'sortbarcodefollowingcount' current value is out of range: current=%d, min=%d, max=%d",
          m_pFollowingCount ? m_pFollowingCount->GetCurrent() : 0, m_pFollowingCount ? m_pFollowingCount->GetMin() : 0,
          m_pFollowingCount ? m_pFollowingCount->GetMax() : 0);
    return DB_STS_FAIL;
  }
  const bool blEnabled = !strcmp(m_pfeature->GetSortBarcodeEnable(), "true");
  if (blEnabled) {
    const char* szEdit = m_pdbsorter->GetEditRuleId()->GetCurrentString();
    // A full group still offers the add while the rule being added has no id yet.
    const bool blAdding = m_pdbsorter->GetEditInProgress() == SORTER_COMMAND_ADDBEGIN &&
                          m_pdbsorter->GetCurrentCommand() != SORTER_COMMAND_ADDEND && a_szRequest &&
                          strstr(a_szRequest, "<sortbarcoderule>") && !(szEdit && szEdit[0]);
    m_eAccessList = DB_ACCESS_ENABLED;
    m_eAccessMove = DB_ACCESS_HIDDEN;
    // With a limit of 3, two rules leave the add enabled and three disable it, unless blAdding
    // holds. The || binds more tightly than the ?:, so the choice covers both conditions.
    m_eAccessAdd = m_prules->iCount < m_iMaxRules || blAdding ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED;
  } else {
    m_eAccessAdd = DB_ACCESS_DISABLED;
    m_eAccessMove = DB_ACCESS_HIDDEN;
    m_eAccessList = DB_ACCESS_DISABLED;
  }
  // The count matters for the mode some alone; under none, between and all it is hidden.
  const EDBACCESS eFollowing = blEnabled ? (SortTextIs(m_pFollowingMode, "some") ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN) : DB_ACCESS_HIDDEN;
  // Some, between and all need a tray for the following sheets, so just none hides it. With the
  // feature on, the mode between thus gives a hidden count and an enabled tray. With the feature
  // off, both are hidden whatever the mode.
  const EDBACCESS eFollowingPocket = blEnabled ? (SortTextIs(m_pFollowingMode, "none") ? DB_ACCESS_HIDDEN : DB_ACCESS_ENABLED) : DB_ACCESS_HIDDEN;
  if (m_pPaperDestination) m_pPaperDestination->SetAccess(blEnabled ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN);
  if (m_pFollowingMode) m_pFollowingMode->SetAccess(blEnabled ? DB_ACCESS_ENABLED : DB_ACCESS_HIDDEN);
  m_pFollowingCount->SetAccess(eFollowing);
  if (m_pFollowingPaperDestination) m_pFollowingPaperDestination->SetAccess(eFollowingPocket);
  for (int i = 0; i < m_prules->iCount; i++) {
    // The first bad rule ends the check with its own status. The group's access levels are already
    // set by then, and the rules after it keep the access words they had.
    const EOSSTS eossts = m_prules->ap[i]->Validate();
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Barcode Rule Validation error...%d", (int)eossts);
      return eossts;
    }
    // Set after the rule's own Validate, so these words replace any that call may have left.
    m_prules->ap[i]->SetAccessValues(DB_ACCESS_ENABLED, DB_ACCESS_DISABLED, DB_ACCESS_DISABLED, DB_ACCESS_ENABLED);
  }
  return DB_STS_SUCCESS;
}

// ---- Forms --------------------------------------------------------------------------

bool CDbSortBarcodeRuleGroup::Reports(int a_iIndex, const char* a_szEditedRule) const {
  // a_iIndex must lie inside the list and a_szEditedRule must not be null, because both are used
  // below without a test.
  const int iCommand = m_pdbsorter->GetCurrentCommand();
  // Stored and sent forms, and reports made outside a command, are whole.
  if (iCommand == SORTER_COMMAND_NONE || iCommand == SORTER_COMMAND_ADDEND || iCommand == SORTER_COMMAND_CHANGEEND ||
      iCommand == SORTER_COMMAND_DELETE)
    return true;
  const int iMode = m_pdbsorter->GetReportMode(), iEdit = m_pdbsorter->GetEditInProgress();
  const bool blEditId = a_szEditedRule[0] != '\0';
  const bool blEdited = blEditId && !strcmp(m_prules->ap[a_iIndex]->GetSortMgrId(), a_szEditedRule);
  // With an edited id, the rule bearing it is meant; without one, it is the last rule, which is
  // where AddRule puts a new one. Of three rules, the id "1" picks place 1 and an empty id picks
  // place 2.
  const bool blThisOrLast = blEditId ? blEdited : a_iIndex == m_prules->iCount - 1;
  if (iMode == SORTER_REPORTMODE_CHANGES) return blThisOrLast;
  // While an add is running, the item being completed may be a rule or a whole group. The
  // narrowing applies in the group rule context; in any other context the group is shown with all
  // its rules.
  if (iMode == SORTER_REPORTMODE_COMPLETEITEM && iEdit == SORTER_COMMAND_ADDBEGIN)
    return m_pdbsorter->GetReportContext() == SORTER_REPORTCONTEXT_GROUPRULE ? blThisOrLast : true;
  // A change without an edited id falls through to the last line, and the rule is shown.
  if (iMode == SORTER_REPORTMODE_COMPLETEITEM && iEdit == SORTER_COMMAND_CHANGEBEGIN && blEditId) return blEdited;
  return true;
}

bool CDbSortBarcodeRuleGroup::ReconstructXML(SortText* a_ptext, bool a_blReport) {
  SortText& text = *a_ptext;
  text.Append("\t<sortbarcoderulegroup>\n");
  if (a_blReport) {
    // This call wants delete before the two move words, unlike SetAccessValues, where delete comes
    // last.
    SortAppendAccessItem(&text, GetSortMgrId(), m_eAccessChange, m_eAccessDelete, m_eAccessMoveUp, m_eAccessMoveDown);
    SortAppendAccessList(&text, "\t\t", SortTextOf(m_pSelectedRule), m_eAccessList, m_eAccessAdd, m_eAccessMove);
    CDbSorter& s = *m_pdbsorter;
    const EDBCONFIGTARGET C = DB_CONFIGTARGET_COMMON;
    s.AppendReportEnum(&text, "sortbarcodepaperdestination", m_pPaperDestination, nullptr, false, C,
                                 s_sortBarcodePaperDestinationUI);
    s.AppendReportEnum(&text, "sortbarcodefollowingmode", m_pFollowingMode, nullptr, false, C, s_sortBarcodeFollowingModeUI);
    s.AppendReportRange(&text, "sortbarcodefollowingcount", m_pFollowingCount);
    // The words come from the list of the first destination, the same list Validate checks this
    // value against.
    s.AppendReportEnum(&text, "sortbarcodefollowingpaperdestination", m_pFollowingPaperDestination,
                                 "sortbarcodepaperdestination", false, C, s_sortBarcodeFollowingPaperDestinationUI);
  } else {
    // Writes one value as a plain element without access words or choices. The text is escaped so
    // that characters with a meaning in XML cannot break the element.
    auto plain = [&](const char* a_szId, const CDbSortString* a_p) {
      text.Appendf("\t\t<%s>", a_szId);
      text.AppendEscaped(SortTextOrNull(a_p));
      text.Appendf("</%s>\n", a_szId);
    };
    plain("sortbarcodepaperdestination", m_pPaperDestination);
    plain("sortbarcodefollowingmode", m_pFollowingMode);
    text.Appendf("\t\t<sortbarcodefollowingcount>%d</sortbarcodefollowingcount>\n",
                 m_pFollowingCount ? m_pFollowingCount->GetCurrent() : 0);
    plain("sortbarcodefollowingpaperdestination", m_pFollowingPaperDestination);
  }
  // The edited rule's id as it was when writing began.
  char szEdited[16] = "";
  const char* szEdit = m_pdbsorter->GetEditRuleId()->GetCurrentString();
  // Takes up to 15 characters. A null or longer id leaves szEdited empty, and Reports then works
  // as if no rule were being edited.
  if (szEdit && strlen(szEdit) < sizeof szEdited) strcpy(szEdited, szEdit);
  bool blOk = true;
  // The plain form takes every rule and skips Reports. The call stands to the left of && blOk, so
  // one rule that fails does not keep the later ones from being written, but the result is false
  // all the same.
  for (int i = 0; i < m_prules->iCount; i++)
    if (!a_blReport || Reports(i, szEdited)) blOk = m_prules->ap[i]->ReconstructXML(&text, a_blReport) && blOk;
  // Written even after a rule has failed; the caller has to go by the return value, not by the
  // look of the text.
  text.Append("\t</sortbarcoderulegroup>\n");
  return blOk && !text.Failed();
}

// A missing count holder is printed as 0, which looks the same as a real count of 0.
void CDbSortBarcodeRuleGroup::Dump() {
  OSLOG(OS_LOG_DEBUG, "   Rule Group................................<%s>", GetSortMgrId());
  OSLOG(OS_LOG_DEBUG, "      SortBarcodePaperDestination............<%s>", SortTextOrNull(m_pPaperDestination));
  OSLOG(OS_LOG_DEBUG, "      SortBarcodeFollowingMode...............<%s>", SortTextOrNull(m_pFollowingMode));
  OSLOG(OS_LOG_DEBUG, "      SortBarcodeFollowingCount..............<%d>",
        m_pFollowingCount ? m_pFollowingCount->GetCurrent() : 0);
  OSLOG(OS_LOG_DEBUG, "      SortBarcodeFollowingPaperDestination...<%s>", SortTextOrNull(m_pFollowingPaperDestination));
  OSLOG(OS_LOG_DEBUG, "      Rule count.............................<%d>", m_prules->iCount);
  OSLOG(OS_LOG_DEBUG, "      Selected Rule..........................<%s>", SortTextOrNull(m_pSelectedRule));
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->Dump();
}
