// db_cdbsortbarcode.cpp: the barcode sorting feature: its texts and limits,
// the checks and access words of the group list, the forms and the dumps.
#include "db_cdbsortbarcode.h"

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortbarcoderulegroup.h"
#include "db_cdbsortstring.h"
#include "db_csortbarcodedispatch.h"
#include "db_sortrulelist.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// Serves both as the default text and as the first current text. m_texts points straight at this
// constant, so it must not be freed; the destructor releases only the current, profile and backup
// texts.
const char s_szSortBarcodeConfigDefault[] =
    "<sortbarcodeconfig>\n\t<sortbarcodeenable>false</sortbarcodeenable>\n"
    "\t<sortbarcodeuserotatedimage>false</sortbarcodeuserotatedimage>\n</sortbarcodeconfig>";



}  // namespace

// The group list is created in the initializer list because Initialize() empties it through
// DeleteAllGroups() and would otherwise work on a null pointer.
CDbSortBarcode::CDbSortBarcode(CDbSorter* a_pdbsorter)
    : m_texts{nullptr, nullptr, nullptr, s_szSortBarcodeConfigDefault, "<sortbarcodeconfig>", "</sortbarcodeconfig>"},
      m_pdbsorter(a_pdbsorter),
      m_pdispatch(nullptr),
      m_iMaxGroups(0),
      m_iMaxRules(0),
      m_pEnable(nullptr),
      m_pRotated(nullptr),
      m_pSelected(nullptr),
      m_eAccessAdd(DB_ACCESS_DISABLED),
      m_eAccessMove(DB_ACCESS_DISABLED),
      m_eAccessList(DB_ACCESS_DISABLED),
      m_pgroupParse(nullptr),
      m_pruleParse(nullptr),
      m_blGroupNew(false),
      m_blRuleNew(false),
      m_pgroupBackup(nullptr),
      m_pruleBackup(nullptr),
      m_pgroups(new SortRuleList<CDbSortBarcodeRuleGroup>()) {
  // Both limits come from the sorter's inquiry data, so a_pdbsorter must already be able to answer
  // an inquiry when this object is built.
  m_iMaxGroups = GetMaxRuleGroups();
  m_iMaxRules = GetMaxRulesPerGroup();
  Initialize();
}

CDbSortBarcode::~CDbSortBarcode() {
  OSMEMFREE(m_texts.szCurrent);
  OSMEMFREE(m_texts.szProfile);
  OSMEMFREE(m_texts.szBackup);
  OSMEMDELETE(m_pEnable);
  OSMEMDELETE(m_pRotated);
  OSMEMDELETE(m_pSelected);
  // The groups must go before the list, since DeleteAllGroups() works through m_pgroups. The list
  // was made with plain new and so is released with plain delete.
  DeleteAllGroups();
  delete m_pgroups;
  OSMEMDELETE(m_pdispatch);
  OSMEMDELETE(m_pgroupBackup);
  OSMEMDELETE(m_pruleBackup);
}

// Also works as a reset: the three strings are created only if missing, then set back to their
// starting values. A failed allocation of a switch decides the result first, then the status of
// the current text, then that of the selected group.
EOSSTS CDbSortBarcode::Initialize() {
  EOSSTS eossts = SetText(&m_texts, DB_SORTER_DATATYPE_CURRENT, s_szSortBarcodeConfigDefault);
  if (!m_pEnable) m_pEnable = OSMEMNEW(CDbSortString);
  if (!m_pRotated) m_pRotated = OSMEMNEW(CDbSortString);
  if (!m_pSelected) m_pSelected = OSMEMNEW(CDbSortString);
  SetText(&m_texts, DB_SORTER_DATATYPE_PROFILE, nullptr);
  // The default text contains no groups, so groups left from an earlier configuration would
  // contradict it.
  DeleteAllGroups();
  OSMEMDELETE(m_pgroupBackup);
  OSMEMDELETE(m_pruleBackup);
  if (m_pEnable) m_pEnable->InitString(DB_ACCESS_ENABLED, "false");
  // Starts disabled because the feature itself starts as "false"; SetSortBarcodeEnable() and
  // Validate() keep the two tied together.
  if (m_pRotated) m_pRotated->InitString(DB_ACCESS_DISABLED, "false");
  const EOSSTS eosstsSelected = SetSelectedRuleGroup("0");
  m_eAccessAdd = m_eAccessMove = m_eAccessList = DB_ACCESS_DISABLED;
  if (!m_pEnable || !m_pRotated) eossts = DB_STS_NOMEMORY;
  return eossts == DB_STS_SUCCESS ? eosstsSelected : eossts;
}

void CDbSortBarcode::DeleteAllGroups() {
  // The cursors are dropped before the groups, so that none is left pointing into a deleted one.
  DropCursors();
  m_pgroups->DeleteAll();
}

// ---- Texts and limits ---------------------------------------------------------------

EOSSTS CDbSortBarcode::Set(EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  // Inquiry data is not stored here. For that type a_szText is ignored and the limits are read
  // again from the sorter.
  if (a_edt != DB_SORTER_DATATYPE_INQUIRY) return SetText(&m_texts, a_edt, a_szText);
  m_iMaxGroups = GetMaxRuleGroups();
  m_iMaxRules = GetMaxRulesPerGroup();
  // A later inquiry may allow more groups or rules than there is room for.
  for (int i = 0; i < m_pgroups->iCount; i++) m_pgroups->ap[i]->SetMaxRules(m_iMaxRules);
  // Makes room for one group above the limit, as Validate() does: a limit of 8 reserves 9 places.
  return m_pgroups->Reserve(m_iMaxGroups + 1) ? DB_STS_SUCCESS : DB_STS_NOMEMORY;
}

const char* CDbSortBarcode::Get(EDB_SORTER_DATATYPE a_edt) {
  return a_edt == DB_SORTER_DATATYPE_INQUIRY ? GetInquiry(m_pdbsorter, "sortbarcode") : GetText(&m_texts, a_edt);
}

int CDbSortBarcode::GetMaxRuleGroups() {
  // The angle brackets belong to the search text, so the name has to be the complete content of an
  // element and cannot match inside a longer name.
  return InquiryRangeMax(m_pdbsorter, "sortbarcode", ">sortbarcoderulegroupcount<");
}

int CDbSortBarcode::GetMaxRulesPerGroup() {
  return InquiryRangeMax(m_pdbsorter, "sortbarcode", ">sortbarcoderulecount<");
}

int CDbSortBarcode::GetRuleGroupCount() const { return m_pgroups->iCount; }
CDbSortBarcodeRuleGroup* CDbSortBarcode::GetRuleGroup(int a_iIndex) const { return m_pgroups->At(a_iIndex); }

// ---- Switches -----------------------------------------------------------------------

const char* CDbSortBarcode::GetSortBarcodeEnable() const { return SortTextOf(m_pEnable); }
const char* CDbSortBarcode::GetSortBarcodeUseRotatedImage() const { return SortTextOf(m_pRotated); }

// Does not itself insist on "true" or "false"; Validate() makes that check. A failure of the
// string is logged with its own status but returned as DB_STS_FAIL.
EOSSTS CDbSortBarcode::SetSortBarcodeEnable(const char* a_szValue) {
  if (!m_pEnable) {
    OSLOG(OS_LOG_ASSERT, "SetSortBarcodeEnable() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  const EOSSTS eossts = m_pEnable->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortBarcodeEnable() - SetCurrentString() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  if (m_pRotated) {
    // The comparison is exact, so any text other than "true" disables the rotated image switch.
    m_pRotated->SetAccess(!strcmp(GetSortBarcodeEnable(), "true") ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED);
    // The value stays the same, but its access may have changed, so the switch is marked as
    // modified too.
    m_pRotated->SetModified(true);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortBarcode::SetSortBarcodeUseRotatedImage(const char* a_szValue) {
  return SortSetText(m_pRotated, a_szValue, "SetSortBarcodeUseRotatedImage");
}

EOSSTS CDbSortBarcode::SetSelectedRuleGroup(const char* a_szValue) {
  return SortSetText(m_pSelected, a_szValue, "SetSelectedRuleGroup");
}

// ---- Parse and check ----------------------------------------------------------------

EOSSTS CDbSortBarcode::Validate(const char* a_szText, bool a_blValidateOnly) {
  if (!m_pgroups->Reserve(m_iMaxGroups + 1)) return DB_STS_NOMEMORY;
  // With a_blValidateOnly set, the text is not parsed and the checks run on the groups and
  // switches already held. The text is still handed to each group's own check.
  if (!a_blValidateOnly) {
    const EOSSTS eossts = ParseCurrent(a_szText);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error parsing 'current' Sort by Barcode XML string...%d", (int)eossts);
      return eossts;
    }
  }
  // Must come before the comparison below, which would take any misspelled value for a disabled
  // feature.
  const EOSSTS eossts = CDbSorter::ValidateTrueFalse("sortbarcodeenable", GetSortBarcodeEnable());
  if (eossts != DB_STS_SUCCESS) return eossts;
  const bool blEnabled = !strcmp(GetSortBarcodeEnable(), "true");
  // Taken after the parsing, which may have changed the number of groups.
  const int iCount = m_pgroups->iCount;
  if (blEnabled) {
    if (m_pRotated) m_pRotated->SetAccess(DB_ACCESS_ENABLED);
    const char* szEdit = m_pdbsorter->GetEditGroupId()->GetCurrentString();
    // A full list still offers the add while the group being added has no id yet.
    const bool blAdding = m_pdbsorter->GetEditInProgress() == SORTER_COMMAND_ADDBEGIN &&
                          m_pdbsorter->GetCurrentCommand() != SORTER_COMMAND_ADDEND && !(szEdit && szEdit[0]);
    m_eAccessList = DB_ACCESS_ENABLED;
    // A move needs a second group to change places with.
    m_eAccessMove = iCount >= 2 ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED;
    // With a limit of 8, seven groups allow an add and eight do not, unless an add has begun whose
    // group still lacks an id.
    m_eAccessAdd = iCount < m_iMaxGroups || blAdding ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED;
  } else {
    if (m_pRotated) m_pRotated->SetAccess(DB_ACCESS_DISABLED);
    m_eAccessAdd = m_eAccessMove = m_eAccessList = DB_ACCESS_DISABLED;
  }
  // All groups are checked before any gets its access words, so an error here leaves the groups'
  // words as they were, though the list's own have already been set.
  for (int i = 0; i < iCount; i++) {
    const EOSSTS eosstsGroup = m_pgroups->ap[i]->Validate(a_szText);
    if (eosstsGroup != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Barcode Rule Group Validation error...%d", (int)eosstsGroup);
      return eosstsGroup;
    }
  }
  // The two middle words depend on the position. With three groups and the feature on, index 0
  // gets disabled and enabled, index 1 enabled twice, index 2 enabled and disabled; a single group
  // gets disabled twice. The outer words stay enabled even when the feature is off.
  for (int i = 0; i < iCount; i++)
    m_pgroups->ap[i]->SetAccessValues(DB_ACCESS_ENABLED, blEnabled && i > 0 ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED,
                                      blEnabled && i < iCount - 1 ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED, DB_ACCESS_ENABLED);
  return DB_STS_SUCCESS;
}

// ---- Forms --------------------------------------------------------------------------

char* CDbSortBarcode::ReconstructXML(bool a_blReport) {
  // About what a rule's and a group's report hold, so that a long list is written in one block.
  constexpr size_t kRuleReport = 4608, kGroupReport = 2048;
  // One group with ten rules gives 2048 + 2048 + 10 * 4608 = 50176 bytes. The figure is an
  // estimate and is used only for the report form.
  size_t sizetExpected = 2048;
  for (int i = 0; i < m_pgroups->iCount; i++)
    sizetExpected += kGroupReport + kRuleReport * (size_t)m_pgroups->ap[i]->GetRuleCount();
  SortText text;
  if (a_blReport) text.Expect(sizetExpected);
  text.Append("<sortbarcodeconfig>\n");
  if (!a_blReport) {
    // Stored and sent forms hold every group and rule.
    text.Append("\t<sortbarcodeenable>");
    text.AppendEscaped(GetSortBarcodeEnable());
    text.Append("</sortbarcodeenable>\n\t<sortbarcodeuserotatedimage>");
    text.AppendEscaped(GetSortBarcodeUseRotatedImage());
    text.Append("</sortbarcodeuserotatedimage>\n");
    for (int i = 0; i < m_pgroups->iCount; i++) m_pgroups->ap[i]->ReconstructXML(&text, false);
    text.Append("</sortbarcodeconfig>\n");
    return text.Take();
  }
  const int iCommand = m_pdbsorter->GetCurrentCommand(), iMode = m_pdbsorter->GetReportMode();
  const int iEdit = m_pdbsorter->GetEditInProgress();
  // Only the report of a running command is narrowed to the group it concerns.
  const bool blRunning = iCommand != SORTER_COMMAND_NONE;
  const bool blItem = blRunning && iMode == SORTER_REPORTMODE_COMPLETEITEM;
  // In changes mode any running command narrows the report to one group. In complete-item mode
  // only an add, a change or a delete does, so another command there still lists every group.
  const bool blOneGroup =
      blRunning && (iMode == SORTER_REPORTMODE_CHANGES ||
                    (blItem && (iEdit == SORTER_COMMAND_ADDBEGIN || iEdit == SORTER_COMMAND_CHANGEBEGIN ||
                                iCommand == SORTER_COMMAND_DELETE)));
  // The edited group's id as it was when writing began.
  char szEdited[16] = "";
  const char* szEdit = m_pdbsorter->GetEditGroupId()->GetCurrentString();
  // Copies the id only when it fits with its terminator, so up to 15 characters; otherwise
  // szEdited stays empty.
  if (szEdit && strlen(szEdit) < sizeof szEdited) strcpy(szEdited, szEdit);
  SortAppendAccessList(&text, "\t", SortTextOf(m_pSelected), m_eAccessList, m_eAccessAdd, m_eAccessMove);
  // A complete-item report concerns groups and rules, so it leaves out the two feature switches.
  if (!blItem) {
    m_pdbsorter->AppendReportEnum(&text, "sortbarcodeenable", m_pEnable, nullptr, false, DB_CONFIGTARGET_COMMON, nullptr);
    m_pdbsorter->AppendReportEnum(&text, "sortbarcodeuserotatedimage", m_pRotated, nullptr, false,
                                            DB_CONFIGTARGET_COMMON, nullptr);
  }
  for (int i = 0; i < m_pgroups->iCount; i++) {
    // Without an id the last group counts as the edited one, which covers an add whose group has
    // not received its id yet.
    const bool blEdited =
        szEdited[0] ? !strcmp(m_pgroups->ap[i]->GetSortMgrId(), szEdited) : i == m_pgroups->iCount - 1;
    if (!blOneGroup || blEdited) m_pgroups->ap[i]->ReconstructXML(&text, true);
  }
  text.Append("</sortbarcodeconfig>\n");
  return text.Take();
}

// Compares the stored form and not the report, so access words and a running command cannot make
// the profile look modified.
bool CDbSortBarcode::IsProfileModified() { return DiffersFromProfile(&m_texts, ReconstructXML(false), "barcode"); }

void CDbSortBarcode::ClearModifiedFlags() {
  if (m_pEnable) m_pEnable->SetModified(false);
  if (m_pRotated) m_pRotated->SetModified(false);
  for (int i = 0; i < m_pgroups->iCount; i++) m_pgroups->ap[i]->ClearModifiedFlags();
}

E_SORTER_REPORTCONTEXT CDbSortBarcode::ReportContextOf(const char* a_szText) {
  // The closing bracket in the search text matters: without it "<sortbarcoderulegroup>" would
  // match as well. A null text counts as having no rule.
  return a_szText && strstr(a_szText, "<sortbarcoderule>") ? SORTER_REPORTCONTEXT_GROUPRULE
                                                            : SORTER_REPORTCONTEXT_RULEORGROUP;
}

EOSSTS CDbSortBarcode::Dump(EDB_SORTER_DATATYPE a_edt) {
  // Indexed directly by the data type, with an unused slot 0, so it depends on the order of the
  // enum values; the range check below keeps other values out.
  static const char* const s_aszWhat[] = {nullptr, "Inquiry", "Default", "Current", "Profile"};
  static const char* const s_aszNull[] = {nullptr, "Inquiry", "Default", "Current", "m_szProfile"};
  if (a_edt < DB_SORTER_DATATYPE_INQUIRY || a_edt > DB_SORTER_DATATYPE_PROFILE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Datatype...%d", (int)a_edt);
    return DB_STS_FAIL;
  }
  const char* sz = Get(a_edt);
  if (sz)
    OSLOG(OS_LOG_DEBUG, "Dumping SortBarcode %s Data>>> %s", s_aszWhat[a_edt], sz);
  else
    OSLOG(OS_LOG_DEBUG, "Dumping SortBarcode %s Data>>> NULL", s_aszNull[a_edt]);
  // Only the current data has parsed switches and groups behind it, so only that type is followed
  // by their dump.
  if (a_edt == DB_SORTER_DATATYPE_CURRENT) DumpCurrent();
  return DB_STS_SUCCESS;
}

void CDbSortBarcode::DumpCurrent() {
  OSLOG(OS_LOG_DEBUG, "Sort Barcode Config..............................");
  OSLOG(OS_LOG_DEBUG, "   SortBarcodeEnable.........................<%s>", GetSortBarcodeEnable());
  OSLOG(OS_LOG_DEBUG, "   SortBarcodeUseRotatedImage.................<%s>", GetSortBarcodeUseRotatedImage());
  OSLOG(OS_LOG_DEBUG, "   Rule Group count..........................<%d>", m_pgroups->iCount);
  for (int i = 0; i < m_pgroups->iCount; i++) m_pgroups->ap[i]->Dump();
}
