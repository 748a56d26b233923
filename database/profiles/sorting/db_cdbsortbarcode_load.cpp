// db_cdbsortbarcode_load.cpp: how a <sortbarcodeconfig> document loads into
// the barcode sorting feature: the structural steps that create, find or
// remove groups and rules as the running command asks, and the handler
// forwarders its loader binds by name.
#include <cstring>

#include "db_cdbsortbarcode.h"
#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortbarcoderulegroup.h"
#include "db_cdbsortstring.h"
#include "db_csortbarcodedispatch.h"
#include "db_sortrulelist.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

namespace {

CDbSortBarcode* BarcodeOf(OsXmlCallback* a_p) { return a_p ? static_cast<CDbSortBarcode*>(a_p->pvObject) : nullptr; }

const char* ContentOf(OsXmlCallback* a_p) { return a_p && a_p->szContent ? a_p->szContent : ""; }

// The target (null: refused) takes the element's value through the setter.
template <class TTarget>
EOSSTS SetValue(OsXmlCallback* a_p, TTarget* a_ptarget, EOSSTS (TTarget::*a_pfnSet)(const char*)) {
  if (!a_ptarget) return DB_STS_FAIL;
  char* sz = SortUnescapeContent(a_p);
  const EOSSTS eossts = sz ? (a_ptarget->*a_pfnSet)(sz) : DB_STS_NOMEMORY;
  OSMEMFREE(sz);
  return eossts;
}

}  // namespace

// The handlers below are bound by name: they reach the link with the parse.
EOSSTS CDbSortBarcode::ParseCurrent(const char* a_szText) {
  const EOSSTS eossts = ParseOwnElement(m_pdispatch, this, &m_texts, a_szText, "Barcode");
  // The cursors go with the document: an item it did not finish is
  // deleted, and no later document writes into one deleted since.
  DropCursors();
  return eossts;
}

void CDbSortBarcode::DropCursors() {
  if (m_blRuleNew) OSMEMDELETE(m_pruleParse);
  if (m_blGroupNew) OSMEMDELETE(m_pgroupParse);
  m_pruleParse = nullptr;
  m_pgroupParse = nullptr;
  m_blRuleNew = m_blGroupNew = false;
}

bool CDbSortBarcode::Finds() const {
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iEdit = m_pdbsorter->GetEditInProgress();
  return iEdit == SORTER_COMMAND_CHANGEBEGIN || (iEdit == SORTER_COMMAND_ADDBEGIN && iCommand == SORTER_COMMAND_SETTINGCHANGED);
}

EOSSTS CDbSortBarcode::NewGroup() {
  if (!m_pgroups->Reserve(m_iMaxGroups + 1)) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  if (m_pgroups->iCount + 1 > m_iMaxGroups) {
    OSLOG(OS_LOG_ERROR, "Too many Sort BarcodeRule Groups. We already have <%d>...", m_pgroups->iCount);
    return DB_STS_FAIL;
  }
  DropCursors();
  m_pgroupParse = OSMEMNEW(CDbSortBarcodeRuleGroup, m_pgroups->iCount, m_iMaxRules, m_pdbsorter, this);
  m_blGroupNew = m_pgroupParse != nullptr;
  if (m_pgroupParse) SetSelectedRuleGroup(m_pgroupParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcode::EnterGroup(const char* a_szContent) {
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iEdit = m_pdbsorter->GetEditInProgress();
  EOSSTS eossts = DB_STS_SUCCESS;
  if (Finds()) {
    const char* szRule = strstr(a_szContent, "<sortbarcoderule>");
    const char* szId = strstr(a_szContent, "<sortmgrid>");
    if ((!szId || (szRule && szId > szRule)) && !m_pgroups->iCount) {
      OSLOG(OS_LOG_ERROR, "No Sort BarcodeRule Groups are defined. We can't update it <%d>...", m_pgroups->iCount);
      return DB_STS_FAIL;
    }
    // An id that names no group leaves the cursor as it is.
    CDbSortBarcodeRuleGroup* pgroup = m_pgroups->At(GroupIndexOf(a_szContent));
    if (pgroup) {
      m_pgroupParse = pgroup;
      SetSelectedRuleGroup(pgroup->GetSortMgrId());
    }
  } else if (iCommand == SORTER_COMMAND_SET) {
    eossts = NewGroup();
  } else if (iCommand == SORTER_COMMAND_ADDEND) {
    // A cancelled add is undone by the ends of the elements; the group is the
    // one the add went to.
    if (m_pdbsorter->GetReportMode() != SORTER_REPORTMODE_EMPTY)
      m_pdbsorter->SetReportContext(SORTER_REPORTCONTEXT_RULEORGROUP);
    m_pgroupParse = m_pgroups->At(GroupIndexOf(a_szContent));
  } else if (iEdit == SORTER_COMMAND_ADDBEGIN) {
    m_pdbsorter->SetReportContext(DB_SORTER_FEATURE_BARCODE, a_szContent);
    if (!strstr(a_szContent, "<sortbarcoderule>"))
      eossts = NewGroup();
    else
      m_pgroupParse = m_pgroups->At(GroupIndexOf(a_szContent));
  }
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (!m_pgroupParse) {
    OSLOG(OS_LOG_ASSERT, "Failed to create Rule Group object...");
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcode::ExitGroup(const char* a_szContent) {
  if (m_pdbsorter->GetCurrentCommand() == SORTER_COMMAND_ADDEND &&
      m_pdbsorter->GetReportMode() == SORTER_REPORTMODE_EMPTY && !strstr(a_szContent, "<sortbarcoderule>")) {
    // The cancelled add of a group: the group it appended goes again.
    DropCursors();
    if (m_pgroups->iCount) m_pgroups->RemoveAt(m_pgroups->iCount - 1);
    m_pgroupParse = m_pgroups->At(m_pgroups->iCount - 1);
    if (m_pgroupParse) SetSelectedRuleGroup(m_pgroupParse->GetSortMgrId());
    return DB_STS_SUCCESS;
  }
  if (!m_blGroupNew || !m_pgroupParse) return DB_STS_SUCCESS;
  if (!m_pgroups->Reserve(m_iMaxGroups + 1)) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  if (m_pgroups->iCount + 1 > m_iMaxGroups) {
    OSLOG(OS_LOG_ASSERT, "Too many Sort BarcodeRule Groups. We already have <%d>...", m_pgroups->iCount);
    return DB_STS_FAIL;
  }
  m_pgroups->Append(m_pgroupParse);
  m_blGroupNew = false;
  SetSelectedRuleGroup(m_pgroupParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcode::EnterRule(const char* a_szContent) {
  if (m_blRuleNew) OSMEMDELETE(m_pruleParse);
  m_pruleParse = nullptr;
  m_blRuleNew = false;
  if (Finds()) {
    if (!m_pgroupParse) {
      OSLOG(OS_LOG_ERROR, "Can't add a Rule when there is no current Rule Group...");
      return DB_STS_FAIL;
    }
    char szId[16];
    SortRuleList<CDbSortBarcodeRule>::IdOf(a_szContent, szId, sizeof szId);
    m_pruleParse = szId[0] ? m_pgroupParse->GetRule(szId) : m_pgroupParse->GetLatestRule();
    if (!m_pruleParse) {
      OSLOG(OS_LOG_ERROR, "Couldn't find Barcode Rule <%s>...", szId);
      return DB_STS_FAIL;
    }
  } else {
    m_pruleParse = OSMEMNEW(CDbSortBarcodeRule, m_pdbsorter, this);
    m_blRuleNew = m_pruleParse != nullptr;
  }
  if (!m_pruleParse) {
    OSLOG(OS_LOG_ASSERT, "Error finding the current Rule...");
    return DB_STS_FAIL;
  }
  if (!m_pgroupParse) {
    OSLOG(OS_LOG_ERROR, "Can't add a Rule when there is no current Rule Group...");
    return DB_STS_FAIL;
  }
  m_pgroupParse->SetSelectedRule(m_pruleParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcode::ExitRule(const char*) {
  if (m_pdbsorter->GetCurrentCommand() == SORTER_COMMAND_ADDEND &&
      m_pdbsorter->GetReportMode() == SORTER_REPORTMODE_EMPTY) {
    // The cancelled add of a rule: the rule it appended goes again.
    if (m_blRuleNew) OSMEMDELETE(m_pruleParse);
    m_pruleParse = nullptr;
    m_blRuleNew = false;
    if (!m_pgroupParse) return DB_STS_FAIL;
    const EOSSTS eossts = m_pgroupParse->DeleteRule(m_pgroupParse->GetRuleCount() - 1);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error deleting Barcode Rule from Rule Group. Status = <%d>...", (int)eossts);
      return eossts;
    }
    if (const CDbSortBarcodeRule* prule = m_pgroupParse->GetLatestRule())
      m_pgroupParse->SetSelectedRule(prule->GetSortMgrId());
    return DB_STS_SUCCESS;
  }
  if (Finds() || !m_blRuleNew) return DB_STS_SUCCESS;
  if (!m_pgroupParse) {
    OSLOG(OS_LOG_ASSERT, "Can't add a Rule when there is no current Rule Group...");
    return DB_STS_FAIL;
  }
  const EOSSTS eossts = m_pgroupParse->AddRule(m_pruleParse);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error adding Barcode Rule to Rule Group. Status = <%d>...", (int)eossts);
    return eossts;
  }
  m_blRuleNew = false;
  m_pgroupParse->SetSelectedRule(m_pruleParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcode::GroupId(const char* a_szId) {
  // Only an edit names its group; a stored group is numbered by its place.
  if (m_pdbsorter->GetEditInProgress() == 0) return DB_STS_SUCCESS;
  return CDbSorter::SetSortString(m_pdbsorter->GetEditGroupId(), a_szId, "sortmgrid");
}

EOSSTS CDbSortBarcode::RuleId(const char* a_szId) {
  if (m_pdbsorter->GetEditInProgress() == 0) return DB_STS_SUCCESS;
  return CDbSorter::SetSortString(m_pdbsorter->GetEditRuleId(), a_szId, "sortmgrid");
}

// ---- Handlers -----------------------------------------------------------------------

// Each handler logs its name, then takes its step (NOTHING, STRUCTURE, or
// a value for the feature, the group under parse or the rule under parse).
#define DB_SORTBARCODE_STEP_NOTHING(Member) OS_STS_SUCCESS
#define DB_SORTBARCODE_STEP_STRUCTURE(Member) p ? p->Member(ContentOf(a_p)) : DB_STS_FAIL
#define DB_SORTBARCODE_STEP_FEATURE(Member) SetValue(a_p, p, &CDbSortBarcode::Member)
#define DB_SORTBARCODE_STEP_GROUP(Member) \
  SetValue(a_p, p ? p->m_pgroupParse : nullptr, &CDbSortBarcodeRuleGroup::Member)
#define DB_SORTBARCODE_STEP_RULE(Member) SetValue(a_p, p ? p->m_pruleParse : nullptr, &CDbSortBarcodeRule::Member)
#define DB_SORT_HANDLER(Name, Step, Member)                                \
  EOSSTS CDbSortBarcode::CDbSortBarcode_##Name(OsXmlCallback* a_p) { \
    OSLOG(OS_LOG_DEBUG, #Name);                                      \
    CDbSortBarcode* p = BarcodeOf(a_p);                              \
    (void)p;                                                         \
    return DB_SORTBARCODE_STEP_##Step(Member);                       \
  }
#include "db_cdbsortbarcode_handlers.inc"
#undef DB_SORT_HANDLER
#undef DB_SORTBARCODE_STEP_RULE
#undef DB_SORTBARCODE_STEP_GROUP
#undef DB_SORTBARCODE_STEP_FEATURE
#undef DB_SORTBARCODE_STEP_STRUCTURE
#undef DB_SORTBARCODE_STEP_NOTHING
