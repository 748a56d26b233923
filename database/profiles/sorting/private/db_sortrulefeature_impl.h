// db_sortrulefeature_impl.h: the members of SortRuleFeature, included by
// the features built on it (each instantiates it once for itself).
#pragma once

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbsortstring.h"
#include "db_sortrulefeature.h"
#include "db_sortrulelist.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

namespace sortrulefeature {

// Whether the running command finds its rule instead of making one.
inline bool Finds(CDbSorter* a_pdbsorter) {
  // A change finds its rule under whatever command runs. An add does so only for SETTINGCHANGED,
  // when the new rule is already in the list; StepExitRule then must not append it again.
  const int iCommand = a_pdbsorter->GetCurrentCommand(), iEdit = a_pdbsorter->GetEditInProgress();
  return iEdit == SORTER_COMMAND_CHANGEBEGIN || (iEdit == SORTER_COMMAND_ADDBEGIN && iCommand == SORTER_COMMAND_SETTINGCHANGED);
}

// Whether a cancelled add is being undone.
inline bool UndoesAdd(CDbSorter* a_pdbsorter) {
  // ADDEND with an empty report mode is the cancelled form; StepExitRule answers it by removing
  // the last rule.
  return a_pdbsorter->GetCurrentCommand() == SORTER_COMMAND_ADDEND &&
         a_pdbsorter->GetReportMode() == SORTER_REPORTMODE_EMPTY;
}

}  // namespace sortrulefeature

// The steps of a rule feature's handler forwarders, by the names its
// handler list (db_cdbsort<feature>_handlers.inc) gives them: a_szHandler
// names the handler in the log, a_Setter is the rule's setter of a value
// element (unused by the other steps).
#define DB_SORTRULE_STEP_CONFIG(a_p, a_szHandler, a_Setter) ((void)a_p, EnterConfig(a_szHandler))
#define DB_SORTRULE_STEP_ENABLE(a_p, a_szHandler, a_Setter) EnterEnable(a_p, a_szHandler)
#define DB_SORTRULE_STEP_RULE(a_p, a_szHandler, a_Setter) EnterRule(a_p, a_szHandler)
#define DB_SORTRULE_STEP_RULEEXIT(a_p, a_szHandler, a_Setter) ExitRule(a_p, a_szHandler)
#define DB_SORTRULE_STEP_RULEID(a_p, a_szHandler, a_Setter) EnterRuleId(a_p, a_szHandler)
// The setter is passed as a pointer to member, so a_Setter has to be the class-qualified name of a
// function taking const char* and returning EOSSTS.
#define DB_SORTRULE_STEP_VALUE(a_p, a_szHandler, a_Setter) EnterRuleValue(a_p, a_szHandler, &a_Setter)

#define SRF_TEMPLATE template <class TRule, class TLoader, class TFeature>
#define SRF SortRuleFeature<TRule, TLoader, TFeature>

// The default, begin and end texts are borrowed from a_names and must outlive the feature; the
// three null entries are blocks it will own. m_prules is made in this list because Initialize
// calls DeleteAllRules, which uses it.
SRF_TEMPLATE
SRF::SortRuleFeature(CDbSorter* a_pdbsorter, const SortRuleFeatureNames& a_names)
    : m_names(a_names),
      m_texts{nullptr, nullptr, nullptr, a_names.szDefault, a_names.szBegin, a_names.szEnd},
      m_pdbsorter(a_pdbsorter),
      m_ploader(nullptr),
      m_iMaxRules(0),
      m_pEnable(nullptr),
      m_pSelected(nullptr),
      m_eAccessAdd(DB_ACCESS_DISABLED),
      m_eAccessMove(DB_ACCESS_DISABLED),
      m_eAccessList(DB_ACCESS_DISABLED),
      m_pruleParse(nullptr),
      m_pruleBackup(nullptr),
      // The list exists for the feature's whole life (its slots come later).
      m_prules(new SortRuleList<TRule>()) {
  m_iMaxRules = GetMaxRules();
  Initialize();
}

// DeleteAllRules has to run before m_prules is deleted, since it asks the list whether it owns the
// rule under parse. Only the three owned texts are freed; the others belong to the names.
SRF_TEMPLATE
SRF::~SortRuleFeature() {
  OSMEMFREE(m_texts.szCurrent);
  OSMEMFREE(m_texts.szProfile);
  OSMEMFREE(m_texts.szBackup);
  OSMEMDELETE(m_pEnable);
  OSMEMDELETE(m_pSelected);
  DeleteAllRules();
  delete m_prules;
  OSMEMDELETE(m_ploader);
  OSMEMDELETE(m_pruleBackup);
}

// Can run again at any time: it makes the two strings only if they are missing, then puts the
// feature back to its default text, no rules, enable "false" and selected rule "0". The list keeps
// its slots. A missing string overrides the status of SetText.
SRF_TEMPLATE
EOSSTS SRF::Initialize() {
  EOSSTS eossts = SetText(&m_texts, DB_SORTER_DATATYPE_CURRENT, m_names.szDefault);
  if (!m_pEnable) m_pEnable = OSMEMNEW(CDbSortString);
  if (!m_pSelected) m_pSelected = OSMEMNEW(CDbSortString);
  SetText(&m_texts, DB_SORTER_DATATYPE_PROFILE, nullptr);
  DeleteAllRules();
  OSMEMDELETE(m_pruleBackup);
  if (m_pEnable) m_pEnable->InitString(DB_ACCESS_ENABLED, "false");
  if (m_pSelected) m_pSelected->SetCurrentString("0");
  m_eAccessAdd = m_eAccessMove = m_eAccessList = DB_ACCESS_DISABLED;
  Reset();
  if (!m_pEnable || !m_pSelected) eossts = DB_STS_NOMEMORY;
  return eossts;
}

// ---- Texts --------------------------------------------------------------------------

SRF_TEMPLATE
EOSSTS SRF::Set(EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  // An inquiry is not stored here; a_szText is ignored for it and only the rule limit is read
  // anew. A limit of 8 asks for 9 slots. A lower limit later neither shrinks the list nor removes
  // rules.
  if (a_edt != DB_SORTER_DATATYPE_INQUIRY) return SetText(&m_texts, a_edt, a_szText);
  m_iMaxRules = GetMaxRules();
  // A later inquiry may allow more rules than the list has room for.
  return m_prules->Reserve(m_iMaxRules + 1) ? DB_STS_SUCCESS : DB_STS_NOMEMORY;
}

SRF_TEMPLATE
const char* SRF::Get(EDB_SORTER_DATATYPE a_edt) {
  return a_edt == DB_SORTER_DATATYPE_INQUIRY ? GetInquiry(m_pdbsorter, m_names.szInquiryEntry)
                                             : GetText(&m_texts, a_edt);
}

SRF_TEMPLATE
int SRF::GetMaxRules() { return InquiryRangeMax(m_pdbsorter, m_names.szInquiryEntry, m_names.szRuleCountId); }

// ---- Rule list ----------------------------------------------------------------------

SRF_TEMPLATE
TRule* SRF::GetRule(int a_iIndex) const { return m_prules->At(a_iIndex); }

SRF_TEMPLATE
int SRF::GetRuleCount() const { return m_prules->iCount; }

SRF_TEMPLATE
void SRF::DeleteAllRules() {
  // The rule under parse is either in the list, which then deletes it, or held by m_pruleParse
  // alone. The question must come before DeleteAll, which empties the list and would make a listed
  // rule look like a loose one.
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_pruleParse = nullptr;
  m_prules->DeleteAll();
}

// Lets a rule check that a value, read through the given getter, is not taken by another rule. The
// asking rule is skipped by its id so that it doesn't clash with itself; without an asking id each
// listed rule counts. A null value is never in use.
SRF_TEMPLATE
bool SRF::IsInUse(const char* (TRule::*a_pfnGet)() const, const char* a_szValue,
                  const CDbSortString* a_pAskingId) const {
  const char* szAsking = a_pAskingId ? a_pAskingId->GetCurrentString() : nullptr;
  for (int i = 0; a_szValue && i < m_prules->iCount; i++) {
    if (szAsking && !strcmp(m_prules->ap[i]->GetSortMgrId(), szAsking)) continue;
    if (!strcmp((m_prules->ap[i]->*a_pfnGet)(), a_szValue)) return true;
  }
  return false;
}

SRF_TEMPLATE
EOSSTS SRF::DeleteRule(const char* a_szText) {
  char szId[16];
  SortRuleList<TRule>::IdOf(a_szText, szId, sizeof szId);
  // The id is compared as text here, while BackupRule and RestoreBackupRule read it as a
  // hexadecimal place. An id of 16 or more characters leaves szId empty.
  const int i = m_prules->Find(szId);
  if (i < 0) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the Rule to Delete. Rule ID=%s...", szId);
    return DB_STS_FAIL;
  }
  // RemoveAt deletes the rule, so a parse pointer to it has to go first.
  if (m_pruleParse == m_prules->ap[i]) m_pruleParse = nullptr;
  m_prules->RemoveAt(i);
  // The rule that moved into the gap is selected, or the new last one. Of three rules, deleting
  // place 0 selects the new place 0; deleting place 2 leaves two rules and selects place 1.
  if (m_prules->iCount) SetSelectedRule(m_prules->ap[i < m_prules->iCount ? i : m_prules->iCount - 1]->GetSortMgrId());
  // Validates without parsing, so the null text is not used; this brings the add and list access
  // in line with the new count.
  const EOSSTS eossts = Validate(nullptr, true);
  if (eossts != DB_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Error validating updated Sort by %s Data structures...%d", m_names.szTitle, (int)eossts);
  return eossts;
}

// ---- Backups ------------------------------------------------------------------------

SRF_TEMPLATE
EOSSTS SRF::SaveBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  // For the current data SaveBackup is given a text built from the rules as they stand now, in the
  // form without report elements.
  return SaveBackup(&m_texts, a_edt, a_edt == DB_SORTER_DATATYPE_CURRENT ? ReconstructXML(false) : nullptr);
}

SRF_TEMPLATE
EOSSTS SRF::RestoreBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  return RestoreBackup(&m_texts, a_edt, m_pdbsorter, m_names.edbsorterfeature, m_names.szTitle);
}

SRF_TEMPLATE
void SRF::DropBackupCopy() {
  OSMEMFREE(m_texts.szBackup);
  // The destructor frees this pointer too, so it must not keep the old address.
  m_texts.szBackup = nullptr;
}

SRF_TEMPLATE
EOSSTS SRF::BackupRule(const char* a_szText) {
  // IndexOf uses szRuleIdMessage as a log format with the text as its one argument, so the message
  // may hold only a single string conversion.
  const int i = m_prules->IndexOf(a_szText, m_names.szRuleIdMessage);
  if (i < 0) return DB_STS_FAIL;
  // A begin without its end leaves a copy behind; the new begin's replaces it.
  OSMEMDELETE(m_pruleBackup);
  m_pruleBackup = OSMEMNEW(TRule, m_prules->ap[i]);
  if (!m_pruleBackup) {
    OSLOG(OS_LOG_ERROR, "Copy Rule failed...");
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::RestoreBackupRule(const char* a_szText) {
  const int i = m_prules->IndexOf(a_szText, m_names.szRuleIdMessage);
  if (i < 0) return DB_STS_FAIL;
  if (!m_pruleBackup) {
    OSLOG(OS_LOG_ERROR, "We don't have a Backup Rule defined. This should not happen...");
    return DB_STS_FAIL;
  }
  // The listed rule is about to be replaced and deleted; a parse pointer to it would dangle.
  if (m_pruleParse == m_prules->ap[i]) m_pruleParse = nullptr;
  OSMEMDELETE(m_prules->ap[i]);
  m_prules->ap[i] = m_pruleBackup;
  // The list owns the copy now. Clearing the pointer keeps the destructor from deleting it a
  // second time, and means one backup can be restored only once.
  m_pruleBackup = nullptr;
  // Ids must equal places, because IndexOf turns an id straight into an index.
  m_prules->ap[i]->SetSortMgrId(i);
  return DB_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::ClearBackupRule(const char*) {
  OSMEMDELETE(m_pruleBackup);
  return DB_STS_SUCCESS;
}

// Rules have no client-controlled order here, which agrees with the hidden move access Validate
// sets.
SRF_TEMPLATE
EOSSTS SRF::MoveRuleGroup(const char*, E_SORTER_CMD_ACTION) {
  OSLOG(OS_LOG_ERROR, "Move Rule not available for 'sort by %s'...", m_names.szName);
  return DB_STS_FAIL;
}

// ---- Parse and check ----------------------------------------------------------------

SRF_TEMPLATE
EOSSTS SRF::ParseCurrent(const char* a_szText) {
  const EOSSTS eossts = ParseOwnElement(m_ploader, static_cast<TFeature*>(this), &m_texts, a_szText, m_names.szTitle);
  // The rule being filled is forgotten with the document: a rule the
  // document did not finish goes, and no later document writes into a rule
  // that may since have been deleted.
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_pruleParse = nullptr;
  return eossts;
}

SRF_TEMPLATE
EOSSTS SRF::Validate(const char* a_szText, bool a_blValidateOnly) {
  // Slots are made before parsing, as the parse may append rules and Append itself does not check
  // for room.
  if (!m_prules->Reserve(m_iMaxRules + 1)) return DB_STS_NOMEMORY;
  if (!a_blValidateOnly) {
    const EOSSTS eossts = ParseCurrent(a_szText);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error parsing 'current' Sort by %s XML string...%d", m_names.szTitle, (int)eossts);
      return DB_STS_FAIL;
    }
  }
  const EOSSTS eossts = CDbSorter::ValidateTrueFalse(m_names.szEnableId, GetEnable());
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (!strcmp(GetEnable(), "true")) {
    // An add that has begun but not ended, with no edit rule id yet, keeps add access enabled even
    // when its own rule filled the list. With a limit of 4 and 4 rules it stays enabled until
    // ADDEND, then becomes disabled.
    const char* szEdit = m_pdbsorter->GetEditRuleId()->GetCurrentString();
    const bool blAdding = m_pdbsorter->GetEditInProgress() == SORTER_COMMAND_ADDBEGIN &&
                          m_pdbsorter->GetCurrentCommand() != SORTER_COMMAND_ADDEND && !(szEdit && szEdit[0]);
    m_eAccessAdd = m_prules->iCount < m_iMaxRules || blAdding ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED;
    m_eAccessMove = DB_ACCESS_HIDDEN;
    m_eAccessList = m_prules->iCount ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED;
  } else {
    m_eAccessAdd = DB_ACCESS_DISABLED;
    m_eAccessMove = DB_ACCESS_HIDDEN;
    m_eAccessList = DB_ACCESS_DISABLED;
  }
  // Rules are checked even when the feature is disabled. Access is set again on each pass so that
  // rules appended or restored since the last one get it too. The first failing rule ends the
  // loop, leaving later rules untouched.
  for (int i = 0; i < m_prules->iCount; i++) {
    m_prules->ap[i]->SetAccessValues(DB_ACCESS_ENABLED, DB_ACCESS_HIDDEN, DB_ACCESS_HIDDEN, DB_ACCESS_ENABLED);
    const EOSSTS eosstsRule = m_prules->ap[i]->Validate();
    if (eosstsRule != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "'Sort by %s' Rule Validation error...%d", m_names.szTitle, (int)eosstsRule);
      return DB_STS_FAIL;
    }
  }
  return DB_STS_SUCCESS;
}

// Returns "" rather than null, so callers such as Validate can compare the result directly.
SRF_TEMPLATE
const char* SRF::GetEnable() const {
  const char* sz = m_pEnable ? m_pEnable->GetCurrentString() : nullptr;
  return sz ? sz : "";
}

SRF_TEMPLATE
EOSSTS SRF::SetEnable(const char* a_szValue) {
  if (!m_pEnable) {
    OSLOG(OS_LOG_ASSERT, "SetSort%sEnable() - OsMemAlloc failed...", m_names.szTitle);
    return DB_STS_NOMEMORY;
  }
  // The value is stored as given; whether it is "true" or "false" is checked later by Validate.
  const EOSSTS eossts = m_pEnable->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSort%sEnable() - SetCurrentString() failed...<%d>", m_names.szTitle, (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::SetSelectedRule(const char* a_szValue) {
  return SortSetText(m_pSelected, a_szValue, "SetSelectedRule");
}

// ---- Rule elements ------------------------------------------------------------------

SRF_TEMPLATE
EOSSTS SRF::NewRule() {
  // Prepares a rule outside the list. It is numbered with the place it will get, so with two rules
  // present the new one has place 2, and it joins the list in StepExitRule when its element ends.
  if (!m_prules->Reserve(m_iMaxRules + 1)) return DB_STS_NOMEMORY;
  if (m_prules->iCount + 1 > m_iMaxRules) {
    OSLOG(OS_LOG_ERROR, "Too many Sort %s Rules. We already have <%d>...", m_names.szTitle, m_prules->iCount);
    return DB_STS_FAIL;
  }
  // A rule begun earlier but not appended is known only to m_pruleParse and would leak if the
  // pointer were simply overwritten.
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_pruleParse = OSMEMNEW(TRule, m_prules->iCount, m_pdbsorter, static_cast<TFeature*>(this));
  // A failed allocation still returns success here; StepEnterRule notices the null m_pruleParse
  // and fails.
  if (m_pruleParse) SetSelectedRule(m_pruleParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::StepEnterRule() {
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iEdit = m_pdbsorter->GetEditInProgress();
  EOSSTS eossts = DB_STS_SUCCESS;
  // Chooses the rule that the following value elements write into: an existing one for an edit,
  // the last one at the end of an add, or a new one for a set or a starting add. Whichever branch
  // runs, a null m_pruleParse afterwards is an error.
  if (sortrulefeature::Finds(m_pdbsorter)) {
    const char* szId = m_pdbsorter->GetEditRuleId()->GetCurrentString();
    // Without an edit id the last rule is meant, which during an add is the one just appended. If
    // the id arrives only later in the element, FollowEditedRule switches to the right rule.
    if (!szId || !szId[0]) {
      if (!m_prules->iCount) {
        OSLOG(OS_LOG_ERROR, "No Sort %s Rules are defined. We can't update it <%d>...", m_names.szTitle,
              m_prules->iCount);
        return DB_STS_FAIL;
      }
      m_pruleParse = m_prules->ap[m_prules->iCount - 1];
    } else if (m_prules->Find(szId) >= 0) {
      m_pruleParse = m_prules->ap[m_prules->Find(szId)];
    }
    if (m_pruleParse) SetSelectedRule(m_pruleParse->GetSortMgrId());
  } else if (iCommand == SORTER_COMMAND_ADDEND) {
    // The end of an add: the rule under parse is the one the add appended.
    if (m_pdbsorter->GetReportMode() != SORTER_REPORTMODE_EMPTY)
      m_pdbsorter->SetReportContext(SORTER_REPORTCONTEXT_RULEORGROUP);
    // At returns null for an empty list, which ends in the failure below.
    m_pruleParse = m_prules->At(m_prules->iCount - 1);
  } else if (iCommand == SORTER_COMMAND_SET || iEdit == SORTER_COMMAND_ADDBEGIN) {
    // SortRuleList::Reports reads this context: with GROUPRULE the complete-item report of an add
    // shows only the edited or last rule. A plain SET leaves the context alone.
    if (iEdit == SORTER_COMMAND_ADDBEGIN && iCommand != SORTER_COMMAND_SET)
      m_pdbsorter->SetReportContext(SORTER_REPORTCONTEXT_GROUPRULE);
    eossts = NewRule();
  }
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (!m_pruleParse) {
    OSLOG(OS_LOG_ASSERT, "Failed to create Rule object...");
    return DB_STS_FAIL;
  }
  return RuleEntered(m_pruleParse);
}

SRF_TEMPLATE
EOSSTS SRF::RemoveAddedRule() {
  if (!m_prules->iCount) return DB_STS_SUCCESS;
  // A loose rule is deleted here because m_pruleParse is given a new target below.
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_prules->RemoveAt(m_prules->iCount - 1);
  // StepEnterRule may have pointed m_pruleParse at the rule just deleted, so it moves to the new
  // last rule, or to null when none is left.
  m_pruleParse = m_prules->At(m_prules->iCount - 1);
  if (m_pruleParse) SetSelectedRule(m_pruleParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::StepExitRule() {
  // The undo is tested first, as the checks below would see a rule already in the list and do
  // nothing.
  if (sortrulefeature::UndoesAdd(m_pdbsorter)) return RemoveAddedRule();
  if (sortrulefeature::Finds(m_pdbsorter)) {
    RuleLeft();
    return DB_STS_SUCCESS;
  }
  // At a normal ADDEND the rule is already listed; appending it again would put the same pointer
  // in two slots and delete it twice.
  if (!m_pruleParse || m_prules->InList(m_pruleParse)) return DB_STS_SUCCESS;
  // Append writes to the next slot without a check, so both the room and the limit are secured
  // before it.
  if (!m_prules->Reserve(m_iMaxRules + 1)) return DB_STS_NOMEMORY;
  if (m_prules->iCount + 1 > m_iMaxRules) {
    OSLOG(OS_LOG_ASSERT, "Too many Sort %s Rules. We already have <%d>...", m_names.szTitle, m_prules->iCount);
    return DB_STS_FAIL;
  }
  m_prules->Append(m_pruleParse);
  // Append has just numbered the rule by its place, so the selection is taken from it afterwards.
  SetSelectedRule(m_pruleParse->GetSortMgrId());
  RuleLeft();
  return DB_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::FollowEditedRule() {
  // The values after a rule's id belong to that rule, not to the one the
  // element's start chose before the id was read.
  if (!sortrulefeature::Finds(m_pdbsorter)) return DB_STS_SUCCESS;
  // An id that no rule has leaves the chosen rule in place. When the rule is already the right
  // one, RuleEntered is not called a second time.
  const int i = m_prules->Find(m_pdbsorter->GetEditRuleId()->GetCurrentString());
  if (i < 0 || m_pruleParse == m_prules->ap[i]) return DB_STS_SUCCESS;
  m_pruleParse = m_prules->ap[i];
  SetSelectedRule(m_pruleParse->GetSortMgrId());
  return RuleEntered(m_pruleParse);
}

// ---- Forms --------------------------------------------------------------------------

SRF_TEMPLATE
char* SRF::ReconstructXML(bool a_blReport) {
  // Writes one of two forms: the stored one with enable and all rules, or the report with access
  // values and the rules Reports lets through. The caller owns the result, which is null after a
  // memory failure.
  SortText text;
  text.Append(m_names.szBegin);
  text.Append("\n");
  if (a_blReport) {
    SortAppendAccessList(&text, "\t", m_pSelected ? m_pSelected->GetCurrentString() : "", m_eAccessList, m_eAccessAdd,
                         m_eAccessMove);
    // A complete-item report made inside a command concerns a single item, so the feature's enable
    // setting is left out.
    const bool blItem = m_pdbsorter->GetCurrentCommand() != SORTER_COMMAND_NONE &&
                        m_pdbsorter->GetReportMode() == SORTER_REPORTMODE_COMPLETEITEM;
    if (!blItem)
      m_pdbsorter->AppendReportEnum(&text, m_names.szEnableId, m_pEnable, nullptr, false, DB_CONFIGTARGET_COMMON, nullptr);
  } else {
    text.Appendf("\t<%s>", m_names.szEnableId);
    text.AppendEscaped(GetEnable());
    text.Appendf("</%s>\n", m_names.szEnableId);
  }
  for (int i = 0; i < m_prules->iCount; i++)
    if (!a_blReport || m_prules->Reports(i, m_pdbsorter)) m_prules->ap[i]->ReconstructXML(&text, a_blReport);
  text.Append(m_names.szEnd);
  text.Append("\n");
  return text.Take();
}

// Compares the stored form, so the feature's access list and selected rule do not count as
// changes.
SRF_TEMPLATE
bool SRF::IsProfileModified() { return DiffersFromProfile(&m_texts, ReconstructXML(false), m_names.szName); }

SRF_TEMPLATE
void SRF::ClearModifiedFlags() {
  if (m_pEnable) m_pEnable->SetModified(false);
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->ClearModifiedFlags();
}

SRF_TEMPLATE
EOSSTS SRF::Dump(EDB_SORTER_DATATYPE a_edt) {
  // The names are indexed by datatype value, so inquiry, default and current must stay 1, 2 and 3.
  static const char* const s_aszWhat[] = {nullptr, "Inquiry", "Default", "Current"};
  if (a_edt >= DB_SORTER_DATATYPE_INQUIRY && a_edt <= DB_SORTER_DATATYPE_CURRENT) {
    const char* sz = Get(a_edt);
    OSLOG(OS_LOG_DEBUG, "Dumping Sort%s %s Data>>> %s", m_names.szTitle, s_aszWhat[a_edt], sz ? sz : "NULL");
  } else if (a_edt != DB_SORTER_DATATYPE_PROFILE && a_edt != DB_SORTER_DATATYPE_NODATA) {
    OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt);
    return DB_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "%s", m_names.szDumpConfig);
  // szDumpEnable is itself the format, so it must contain exactly one string conversion.
  OSLOG(OS_LOG_DEBUG, m_names.szDumpEnable, GetEnable());
  OSLOG(OS_LOG_DEBUG, "   Rule count................................<%d>", m_prules->iCount);
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->Dump();
  return DB_STS_SUCCESS;
}

// ---- Handler steps ------------------------------------------------------------------

SRF_TEMPLATE
SRF* SRF::FeatureOf(OsXmlCallback* a_p) {
  // pvObject must have been stored as a TFeature pointer. A void pointer may only be cast back to
  // the type it came from; going straight to the base class would be wrong if the base does not
  // start at the same address.
  return a_p && a_p->pvObject ? static_cast<SRF*>(static_cast<TFeature*>(a_p->pvObject)) : nullptr;
}

SRF_TEMPLATE
EOSSTS SRF::EnterConfig(const char* a_szHandler) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szHandler);
  return OS_STS_SUCCESS;
}

SRF_TEMPLATE
EOSSTS SRF::EnterEnable(OsXmlCallback* a_p, const char* a_szHandler) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szHandler);
  SRF* p = FeatureOf(a_p);
  // Empty content gives "", which is passed on as a value; sz is null only when memory ran out.
  char* sz = SortUnescapeContent(a_p);
  const EOSSTS eossts = p && sz ? p->SetEnable(sz) : DB_STS_FAIL;
  OSMEMFREE(sz);
  return eossts;
}

SRF_TEMPLATE
EOSSTS SRF::EnterRule(OsXmlCallback* a_p, const char* a_szHandler) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szHandler);
  SRF* p = FeatureOf(a_p);
  return p ? p->StepEnterRule() : DB_STS_FAIL;
}

SRF_TEMPLATE
EOSSTS SRF::ExitRule(OsXmlCallback* a_p, const char* a_szHandler) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szHandler);
  SRF* p = FeatureOf(a_p);
  return p ? p->StepExitRule() : DB_STS_FAIL;
}

SRF_TEMPLATE
EOSSTS SRF::EnterRuleId(OsXmlCallback* a_p, const char* a_szHandler) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szHandler);
  SRF* p = FeatureOf(a_p);
  if (!p) return DB_STS_FAIL;
  // Only an edit names its rule; a stored rule is numbered by its place.
  if (p->m_pdbsorter->GetEditInProgress() == 0) return DB_STS_SUCCESS;
  char* sz = SortUnescapeContent(a_p);
  const EOSSTS eossts = sz ? CDbSorter::SetSortString(p->m_pdbsorter->GetEditRuleId(), sz, "sortmgrid") : DB_STS_FAIL;
  OSMEMFREE(sz);
  // The stored id may name another rule than the one chosen when the element began, so the switch
  // must happen now, before the value elements that follow are read.
  return eossts == DB_STS_SUCCESS ? p->FollowEditedRule() : eossts;
}

SRF_TEMPLATE
EOSSTS SRF::EnterRuleValue(OsXmlCallback* a_p, const char* a_szHandler, EOSSTS (TRule::*a_pfnSet)(const char*)) {
  OSLOG(OS_LOG_DEBUG, "%s", a_szHandler);
  SRF* p = FeatureOf(a_p);
  // A value needs a rule entered before it; outside a rule element there is nothing to write to.
  if (!p || !p->m_pruleParse) return DB_STS_FAIL;
  char* sz = SortUnescapeContent(a_p);
  // In an edit this writes directly into a listed rule, otherwise into the loose one that
  // StepExitRule will append. Undoing an edit therefore depends on the copy BackupRule made.
  const EOSSTS eossts = sz ? (p->m_pruleParse->*a_pfnSet)(sz) : DB_STS_FAIL;
  OSMEMFREE(sz);
  return eossts;
}

#undef SRF
#undef SRF_TEMPLATE
