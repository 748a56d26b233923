// db_cdbsortsize.cpp: the size sorting feature: its texts, the rule list
// and its numbering, the room one rule leaves the other, the document
// handlers, checks, forms and backups.
#include "db_cdbsortsize.h"

#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbsortsizerule.h"
#include "db_sortrulelist.h"
#include "db_cdbsortstring.h"
#include "db_csortsizedispatch.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

namespace {

const char s_szSortSizeConfigDefault[] = "<sortsizeconfig>\n\t<sortsizeenable>false</sortsizeenable>\n</sortsizeconfig>";
const char s_szBegin[] = "<sortsizeconfig>";
const char s_szEnd[] = "</sortsizeconfig>";

constexpr EDBACCESS kDisabled = (EDBACCESS)1;
constexpr EDBACCESS kHidden = (EDBACCESS)2;
constexpr EDBACCESS kEnabled = (EDBACCESS)8;

CDbSortSize* FeatureOf(OsXmlCallback* a_p) { return a_p ? static_cast<CDbSortSize*>(a_p->pvObject) : nullptr; }

// A handler's content with entities read back (a g_posmem block) or null.
char* ValueOf(OsXmlCallback* a_p) { return SortUnescape(a_p && a_p->szContent ? a_p->szContent : ""); }

}  // namespace

CDbSortSize::CDbSortSize(CDbSorter* a_pdbsorter)
    : m_texts{nullptr, nullptr, nullptr, s_szSortSizeConfigDefault, s_szBegin, s_szEnd},
      m_pdbsorter(a_pdbsorter),
      m_pdispatch(nullptr),
      m_iMaxRules(0),
      m_pEnable(nullptr),
      m_pSelected(nullptr),
      m_eAccessAdd(kDisabled),
      m_eAccessMove(kDisabled),
      m_eAccessList(kDisabled),
      m_pruleParse(nullptr),
      m_pruleBackup(nullptr),
      m_pOtherLengthMode(nullptr),
      m_constraints{-1, -1, -1, -1} {
  // The list exists for the feature's whole life (its slots come later).
  m_prules = new SortRuleList<CDbSortSizeRule>();
  m_iMaxRules = GetMaxRules();
  Initialize();
}

CDbSortSize::~CDbSortSize() {
  OSMEMFREE(m_texts.szCurrent);
  OSMEMFREE(m_texts.szProfile);
  OSMEMFREE(m_texts.szBackup);
  OSMEMDELETE(m_pEnable);
  OSMEMDELETE(m_pSelected);
  DeleteAllRules();
  delete m_prules;
  OSMEMDELETE(m_pdispatch);
  OSMEMDELETE(m_pruleBackup);
  OSMEMDELETE(m_pOtherLengthMode);
}

EOSSTS CDbSortSize::Initialize() {
  EOSSTS eossts = SetText(&m_texts, DB_SORTER_DATATYPE_CURRENT, s_szSortSizeConfigDefault);
  if (!m_pEnable) m_pEnable = OSMEMNEW(CDbSortString);
  if (!m_pSelected) m_pSelected = OSMEMNEW(CDbSortString);
  DeleteAllRules();
  OSMEMDELETE(m_pruleBackup);
  if (m_pEnable) m_pEnable->InitString(kEnabled, "false");
  if (m_pSelected) m_pSelected->SetCurrentString("0");
  if (!m_pOtherLengthMode) m_pOtherLengthMode = OSMEMNEW(CDbSortString);
  ClearOtherRuleConstraints();
  m_eAccessAdd = m_eAccessMove = m_eAccessList = kDisabled;
  if (!m_pEnable || !m_pSelected) eossts = DB_STS_NOMEMORY;
  return eossts;
}

// ---- Texts --------------------------------------------------------------------------

EOSSTS CDbSortSize::Set(EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  if (a_edt != DB_SORTER_DATATYPE_INQUIRY) return SetText(&m_texts, a_edt, a_szText);
  m_iMaxRules = GetMaxRules();
  // A later inquiry may allow more rules than the list has room for.
  return m_prules->Reserve(m_iMaxRules + 1) ? DB_STS_SUCCESS : DB_STS_NOMEMORY;
}

const char* CDbSortSize::Get(EDB_SORTER_DATATYPE a_edt) {
  return a_edt == DB_SORTER_DATATYPE_INQUIRY ? GetInquiry(m_pdbsorter, "sortsize") : GetText(&m_texts, a_edt);
}

int CDbSortSize::GetMaxRules() {
  return InquiryRangeMax(m_pdbsorter, "sortsize", ">sortsizerulecount<");
}

// ---- Rule list ----------------------------------------------------------------------

CDbSortSizeRule* CDbSortSize::GetRule(int a_iIndex) const { return m_prules->At(a_iIndex); }
int CDbSortSize::GetRuleCount() const { return m_prules->iCount; }

void CDbSortSize::DeleteAllRules() {
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_pruleParse = nullptr;
  m_prules->DeleteAll();
}

bool CDbSortSize::IsLengthModeInUse(const char* a_szMode, const CDbSortString* a_pAskingId) const {
  const char* szAsking = a_pAskingId ? a_pAskingId->GetCurrentString() : nullptr;
  for (int i = 0; a_szMode && i < m_prules->iCount; i++) {
    if (szAsking && !strcmp(m_prules->ap[i]->GetSortMgrId(), szAsking)) continue;
    if (!strcmp(m_prules->ap[i]->GetSortSizeLengthMode(), a_szMode)) return true;
  }
  return false;
}

void CDbSortSize::ClearOtherRuleConstraints() {
  m_constraints = {-1, -1, -1, -1};
  if (m_pOtherLengthMode) m_pOtherLengthMode->SetCurrentString("");
}

EOSSTS CDbSortSize::GetOtherRuleConstraints(const CDbSortSizeRule* a_prule) {
  ClearOtherRuleConstraints();
  const CDbSortSizeRule* pOther = nullptr;
  for (int i = 0; i < m_prules->iCount && !pOther; i++)
    if (m_prules->ap[i] != a_prule) pOther = m_prules->ap[i];
  if (!pOther) return DB_STS_SUCCESS;
  const char* szMode = pOther->GetSortSizeLengthMode();
  if (m_pOtherLengthMode) m_pOtherLengthMode->SetCurrentString(szMode);
  if (!strcmp(szMode, "lessthan")) {
    m_constraints.iGreaterThanLower = pOther->GetLength1();
  } else if (!strcmp(szMode, "greaterthan")) {
    m_constraints.iLessThanUpper = pOther->GetLength1();
  } else if (!strcmp(szMode, "between")) {
    m_constraints.iLessThanUpper = pOther->GetLength1();
    m_constraints.iGreaterThanLower = pOther->GetLength2();
  } else {
    OSLOG(OS_LOG_ASSERT, "We don't have a valid length mode...<%s>", szMode);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::DeleteRule(const char* a_szText) {
  char szId[16];
  SortRuleList<CDbSortSizeRule>::IdOf(a_szText, szId, sizeof szId);
  const int i = m_prules->Find(szId);
  if (i < 0) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the Rule to Delete. Rule ID=%s...", szId);
    return DB_STS_FAIL;
  }
  if (m_pruleParse == m_prules->ap[i]) m_pruleParse = nullptr;
  m_prules->RemoveAt(i);
  if (m_prules->iCount) SetSelectedRule(m_prules->ap[i < m_prules->iCount ? i : m_prules->iCount - 1]->GetSortMgrId());
  const EOSSTS eossts = Validate(nullptr, true);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Error validating updated Sort by Size Data structures...%d", (int)eossts);
  return eossts;
}

// ---- Backups ------------------------------------------------------------------------

EOSSTS CDbSortSize::SaveBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  return SaveBackup(&m_texts, a_edt, a_edt == DB_SORTER_DATATYPE_CURRENT ? ReconstructXML(false) : nullptr);
}

EOSSTS CDbSortSize::RestoreBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  return RestoreBackup(&m_texts, a_edt, m_pdbsorter, DB_SORTER_FEATURE_SIZE, "Size");
}

void CDbSortSize::DropBackupCopy() {
  OSMEMFREE(m_texts.szBackup);
  m_texts.szBackup = nullptr;
}

EOSSTS CDbSortSize::BackupRule(const char* a_szText) {
  const int i = m_prules->IndexOf(a_szText, "Couldn't find the <sortmgrid> for the embedded Rule. Rule XML = %s...");
  if (i < 0) return DB_STS_FAIL;
  // A begin without its end leaves a copy behind; the new begin's replaces it.
  OSMEMDELETE(m_pruleBackup);
  m_pruleBackup = OSMEMNEW(CDbSortSizeRule, m_prules->ap[i]);
  if (!m_pruleBackup) {
    OSLOG(OS_LOG_ERROR, "Copy Rule failed...");
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::RestoreBackupRule(const char* a_szText) {
  const int i = m_prules->IndexOf(a_szText, "Couldn't find the <sortmgrid> for the specified Rule. Rule XML = %s...");
  if (i < 0) return DB_STS_FAIL;
  if (!m_pruleBackup) {
    OSLOG(OS_LOG_ERROR, "We don't have a Backup Rule defined. This should not happen...");
    return DB_STS_FAIL;
  }
  if (m_pruleParse == m_prules->ap[i]) m_pruleParse = nullptr;
  OSMEMDELETE(m_prules->ap[i]);
  m_prules->ap[i] = m_pruleBackup;
  m_pruleBackup = nullptr;
  m_prules->ap[i]->SetSortMgrId(i);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::ClearBackupRule(const char*) {
  OSMEMDELETE(m_pruleBackup);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::MoveRuleGroup(const char*, E_SORTER_CMD_ACTION) {
  OSLOG(OS_LOG_ERROR, "Move Rule not available for 'sort by size'...");
  return DB_STS_FAIL;
}

// ---- Parse and check ----------------------------------------------------------------

EOSSTS CDbSortSize::ParseCurrent(const char* a_szText) {
  if (!m_pdispatch) {
    m_pdispatch = OSMEMNEW(CSortSizeDispatch, this);
    if (!m_pdispatch) {
      OSLOG(OS_LOG_ERROR, "Dispatcher not created in Size::ParseCurrent()");
      return DB_STS_FAIL;
    }
    const EOSSTS eossts = m_pdispatch->SetupDispatchTemplate();
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Failure returned from SetupDispatchTemplate()");
      OSMEMDELETE(m_pdispatch);
      return eossts;
    }
  }
  char* sz = nullptr;
  const EOSSTS eosstsElement = OwnElement(&m_texts, a_szText, &sz);
  if (eosstsElement != DB_STS_SUCCESS) return eosstsElement;
  const EOSSTS eossts = m_pdispatch->Process(sz);
  OSMEMFREE(sz);
  // The rule being filled is forgotten with the document: a rule the
  // document did not finish goes, and no later document writes into a rule
  // that may since have been deleted.
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_pruleParse = nullptr;
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Failure returned from Dispatcher's Process(xml)");
  return eossts;
}

EOSSTS CDbSortSize::Validate(const char* a_szText, bool a_blValidateOnly) {
  if (!m_prules->Reserve(m_iMaxRules + 1)) return DB_STS_NOMEMORY;
  if (!a_blValidateOnly) {
    const EOSSTS eossts = ParseCurrent(a_szText);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error parsing 'current' Sort by Size XML string...%d", (int)eossts);
      return DB_STS_FAIL;
    }
  }
  const EOSSTS eossts = CDbSorter::ValidateTrueFalse("sortsizeenable", GetSortSizeEnable());
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (!strcmp(GetSortSizeEnable(), "true")) {
    const char* szEdit = m_pdbsorter->GetEditRuleId()->GetCurrentString();
    const bool blAdding = m_pdbsorter->GetEditInProgress() == SORTER_COMMAND_ADDBEGIN &&
                          m_pdbsorter->GetCurrentCommand() != SORTER_COMMAND_ADDEND && !(szEdit && szEdit[0]);
    m_eAccessAdd = m_prules->iCount < m_iMaxRules || blAdding ? kEnabled : kDisabled;
    m_eAccessMove = kHidden;
    m_eAccessList = m_prules->iCount ? kEnabled : kDisabled;
  } else {
    m_eAccessAdd = kDisabled;
    m_eAccessMove = kHidden;
    m_eAccessList = kDisabled;
  }
  for (int i = 0; i < m_prules->iCount; i++) {
    const EOSSTS eosstsRule = m_prules->ap[i]->Validate();
    if (eosstsRule != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "'Sort by Size' Rule Validation error...%d", (int)eosstsRule);
      return DB_STS_FAIL;
    }
  }
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->SetAccessValues(kEnabled, kHidden, kHidden, kEnabled);
  return DB_STS_SUCCESS;
}

const char* CDbSortSize::GetSortSizeEnable() const {
  const char* sz = m_pEnable ? m_pEnable->GetCurrentString() : nullptr;
  return sz ? sz : "";
}

EOSSTS CDbSortSize::SetSortSizeEnable(const char* a_szValue) {
  if (!m_pEnable) {
    OSLOG(OS_LOG_ASSERT, "SetSortSizeEnable() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  const EOSSTS eossts = m_pEnable->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortSizeEnable() - SetCurrentString() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::SetSelectedRule(const char* a_szValue) {
  if (!m_pSelected) {
    OSLOG(OS_LOG_ASSERT, "SetSelectedRule() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  const EOSSTS eossts = m_pSelected->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSelectedRule() - SetCurrentString() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

// ---- Rule elements ------------------------------------------------------------------

EOSSTS CDbSortSize::NewRule() {
  if (!m_prules->Reserve(m_iMaxRules + 1)) return DB_STS_NOMEMORY;
  if (m_prules->iCount + 1 > m_iMaxRules) {
    OSLOG(OS_LOG_ERROR, "Too many Sort Size Rules. We already have <%d>...", m_prules->iCount);
    return DB_STS_FAIL;
  }
  if (m_pruleParse && !m_prules->InList(m_pruleParse)) OSMEMDELETE(m_pruleParse);
  m_pruleParse = OSMEMNEW(CDbSortSizeRule, m_prules->iCount, m_pdbsorter, this);
  if (m_pruleParse) SetSelectedRule(m_pruleParse->GetSortMgrId());
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::EnterRule() {
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iEdit = m_pdbsorter->GetEditInProgress();
  EOSSTS eossts = DB_STS_SUCCESS;
  if (iEdit == SORTER_COMMAND_CHANGEBEGIN || (iEdit == SORTER_COMMAND_ADDBEGIN && iCommand == SORTER_COMMAND_SETTINGCHANGED)) {
    const char* szId = m_pdbsorter->GetEditRuleId()->GetCurrentString();
    if (!szId || !szId[0]) {
      if (!m_prules->iCount) {
        OSLOG(OS_LOG_ERROR, "No Sort Size Rules are defined. We can't update it <%d>...", m_prules->iCount);
        return DB_STS_FAIL;
      }
      m_pruleParse = m_prules->ap[m_prules->iCount - 1];
    } else if (m_prules->Find(szId) >= 0) {
      m_pruleParse = m_prules->ap[m_prules->Find(szId)];
    }
    if (m_pruleParse) SetSelectedRule(m_pruleParse->GetSortMgrId());
  } else if (iCommand == SORTER_COMMAND_SET || iEdit == SORTER_COMMAND_ADDBEGIN) {
    if (iEdit == SORTER_COMMAND_ADDBEGIN && iCommand != SORTER_COMMAND_SET)
      m_pdbsorter->SetReportContext(SORTER_REPORTCONTEXT_GROUPRULE);
    eossts = NewRule();
  }
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (!m_pruleParse) {
    OSLOG(OS_LOG_ASSERT, "Failed to create Rule object...");
    return DB_STS_FAIL;
  }
  if (GetOtherRuleConstraints(m_pruleParse) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to get 'other' Rule's constraint data...");
    return DB_STS_FAIL;
  }
  m_pruleParse->UpdateMinMax();
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::ExitRule() {
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iEdit = m_pdbsorter->GetEditInProgress();
  if (iEdit == SORTER_COMMAND_CHANGEBEGIN || (iEdit == SORTER_COMMAND_ADDBEGIN && iCommand == SORTER_COMMAND_SETTINGCHANGED)) {
    ClearOtherRuleConstraints();
    return DB_STS_SUCCESS;
  }
  if (!m_pruleParse || m_prules->InList(m_pruleParse)) return DB_STS_SUCCESS;
  if (!m_prules->Reserve(m_iMaxRules + 1)) return DB_STS_NOMEMORY;
  if (m_prules->iCount + 1 > m_iMaxRules) {
    OSLOG(OS_LOG_ASSERT, "Too many Sort Size Rules. We already have <%d>...", m_prules->iCount);
    return DB_STS_FAIL;
  }
  m_prules->Append(m_pruleParse);
  SetSelectedRule(m_pruleParse->GetSortMgrId());
  ClearOtherRuleConstraints();
  return DB_STS_SUCCESS;
}

// ---- Forms --------------------------------------------------------------------------

char* CDbSortSize::ReconstructXML(bool a_blReport) {
  SortText text;
  text.Append("<sortsizeconfig>\n");
  if (a_blReport) {
    text.Append("\t<sortmgraccessitemlist>\n");
    text.Appendf("\t\t<sortmgridselected>%s</sortmgridselected>\n",
                 m_pSelected && m_pSelected->GetCurrentString() ? m_pSelected->GetCurrentString() : "");
    text.Appendf("\t\t<sortmgraccesslist>%s</sortmgraccesslist>\n", CDatabase::GetAccessTag(m_eAccessList));
    text.Appendf("\t\t<sortmgraccessadd>%s</sortmgraccessadd>\n", CDatabase::GetAccessTag(m_eAccessAdd));
    text.Appendf("\t\t<sortmgraccessmove>%s</sortmgraccessmove>\n", CDatabase::GetAccessTag(m_eAccessMove));
    text.Append("\t</sortmgraccessitemlist>\n");
    const bool blItem = m_pdbsorter->GetCurrentCommand() != SORTER_COMMAND_NONE &&
                        m_pdbsorter->GetReportMode() == SORTER_REPORTMODE_COMPLETEITEM;
    if (!blItem)
      text.AppendFree(m_pdbsorter->ReportEnum("sortsizeenable", m_pEnable, nullptr, false, DB_CONFIGTARGET_COMMON,
                                              nullptr));
  } else {
    text.Append("\t<sortsizeenable>");
    text.AppendEscaped(GetSortSizeEnable());
    text.Append("</sortsizeenable>\n");
  }
  for (int i = 0; i < m_prules->iCount; i++)
    if (!a_blReport || m_prules->Reports(i, m_pdbsorter)) m_prules->ap[i]->ReconstructXML(&text, a_blReport);
  text.Append("</sortsizeconfig>\n");
  return text.Take();
}

bool CDbSortSize::IsProfileModified() { return DiffersFromProfile(&m_texts, ReconstructXML(false), "size"); }

void CDbSortSize::ClearModifiedFlags() {
  if (m_pEnable) m_pEnable->SetModified(false);
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->ClearModifiedFlags();
}

EOSSTS CDbSortSize::Dump(EDB_SORTER_DATATYPE a_edt) {
  static const char* const s_aszWhat[] = {nullptr, "Inquiry", "Default", "Current"};
  if (a_edt >= DB_SORTER_DATATYPE_INQUIRY && a_edt <= DB_SORTER_DATATYPE_CURRENT) {
    const char* sz = Get(a_edt);
    OSLOG(OS_LOG_DEBUG, "Dumping SortSize %s Data>>> %s", s_aszWhat[a_edt], sz ? sz : "NULL");
  } else if (a_edt != DB_SORTER_DATATYPE_PROFILE && a_edt != DB_SORTER_DATATYPE_NODATA) {
    OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt);
    return DB_STS_FAIL;
  }
  OSLOG(OS_LOG_DEBUG, "Sort Size Config.................................");
  OSLOG(OS_LOG_DEBUG, "   SortSizeEnable............................<%s>", GetSortSizeEnable());
  OSLOG(OS_LOG_DEBUG, "   Rule count................................<%d>", m_prules->iCount);
  for (int i = 0; i < m_prules->iCount; i++) m_prules->ap[i]->Dump();
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::FollowEditedRule() {
  // The values after a rule's id belong to that rule, not to the one the
  // element's start chose before the id was read.
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iEdit = m_pdbsorter->GetEditInProgress();
  if (iEdit != SORTER_COMMAND_CHANGEBEGIN && !(iEdit == SORTER_COMMAND_ADDBEGIN && iCommand == SORTER_COMMAND_SETTINGCHANGED))
    return DB_STS_SUCCESS;
  const int i = m_prules->Find(m_pdbsorter->GetEditRuleId()->GetCurrentString());
  if (i < 0 || m_pruleParse == m_prules->ap[i]) return DB_STS_SUCCESS;
  m_pruleParse = m_prules->ap[i];
  SetSelectedRule(m_pruleParse->GetSortMgrId());
  if (GetOtherRuleConstraints(m_pruleParse) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to get 'other' Rule's constraint data...");
    return DB_STS_FAIL;
  }
  m_pruleParse->UpdateMinMax();
  return DB_STS_SUCCESS;
}

// ---- Handlers -----------------------------------------------------------------------

EOSSTS CDbSortSize::CDbSortSize_EnterSortsizeconfig(OsXmlCallback*) {
  OSLOG(OS_LOG_DEBUG, "EnterSortsizeconfig");
  return OS_STS_SUCCESS;
}

EOSSTS CDbSortSize::CDbSortSize_ExitSortsizeconfig(OsXmlCallback*) {
  OSLOG(OS_LOG_DEBUG, "ExitSortsizeconfig");
  return OS_STS_SUCCESS;
}

EOSSTS CDbSortSize::CDbSortSize_EnterSortsizeconfigSortsizeenable(OsXmlCallback* a_p) {
  OSLOG(OS_LOG_DEBUG, "EnterSortsizeconfigSortsizeenable");
  CDbSortSize* p = FeatureOf(a_p);
  char* sz = ValueOf(a_p);
  const EOSSTS eossts = p && sz ? p->SetSortSizeEnable(sz) : DB_STS_FAIL;
  OSMEMFREE(sz);
  return eossts;
}

EOSSTS CDbSortSize::CDbSortSize_EnterSortsizeconfigSortsizerule(OsXmlCallback* a_p) {
  OSLOG(OS_LOG_DEBUG, "EnterSortsizeconfigSortsizerule");
  CDbSortSize* p = FeatureOf(a_p);
  return p ? p->EnterRule() : DB_STS_FAIL;
}

EOSSTS CDbSortSize::CDbSortSize_ExitSortsizeconfigSortsizerule(OsXmlCallback* a_p) {
  OSLOG(OS_LOG_DEBUG, "ExitSortsizeconfigSortsizerule");
  CDbSortSize* p = FeatureOf(a_p);
  return p ? p->ExitRule() : DB_STS_FAIL;
}

EOSSTS CDbSortSize::CDbSortSize_EnterSortsizeconfigSortsizeruleSortmgrid(OsXmlCallback* a_p) {
  OSLOG(OS_LOG_DEBUG, "EnterSortsizeconfigSortsizeruleSortmgrid");
  CDbSortSize* p = FeatureOf(a_p);
  if (!p) return DB_STS_FAIL;
  // Only an edit names its rule; a stored rule is numbered by its place.
  if (p->m_pdbsorter->GetEditInProgress() == 0) return DB_STS_SUCCESS;
  char* sz = ValueOf(a_p);
  const EOSSTS eossts = sz ? CDbSorter::SetSortString(p->m_pdbsorter->GetEditRuleId(), sz, "sortmgrid") : DB_STS_FAIL;
  OSMEMFREE(sz);
  return eossts == DB_STS_SUCCESS ? p->FollowEditedRule() : eossts;
}

// The value handlers: the rule under parse takes the element's content.
#define SORTSIZE_VALUE_HANDLER(Element, Setter)                                                  \
  EOSSTS CDbSortSize::CDbSortSize_EnterSortsizeconfigSortsizerule##Element(OsXmlCallback* a_p) { \
    OSLOG(OS_LOG_DEBUG, "EnterSortsizeconfigSortsizerule" #Element);                            \
    CDbSortSize* p = FeatureOf(a_p);                                                             \
    if (!p || !p->m_pruleParse) return DB_STS_FAIL;                                              \
    char* sz = ValueOf(a_p);                                                                     \
    const EOSSTS eossts = sz ? p->m_pruleParse->Setter(sz) : DB_STS_FAIL;                        \
    OSMEMFREE(sz);                                                                               \
    return eossts;                                                                               \
  }
SORTSIZE_VALUE_HANDLER(Sortsizepaperdestination, SetSortSizePaperDestination)
SORTSIZE_VALUE_HANDLER(Sortsizelengthmode, SetSortSizeLengthMode)
SORTSIZE_VALUE_HANDLER(Sortsizelength1, SetSortSizeLength1)
SORTSIZE_VALUE_HANDLER(Sortsizelength2, SetSortSizeLength2)
#undef SORTSIZE_VALUE_HANDLER
