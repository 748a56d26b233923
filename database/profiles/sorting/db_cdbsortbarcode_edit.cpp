// db_cdbsortbarcode_edit.cpp: the barcode sorting feature's edits: the
// backup copy of the configuration, the backup of the group or rule being
// changed, deletes and moves of groups and rules.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdbsortbarcode.h"
#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortbarcoderulegroup.h"
#include "db_cdbsortstring.h"
#include "db_sortrulelist.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// A place read from a short hexadecimal id, or -1 when it is none below a_iCount.
int PlaceOf(const char* a_szId, size_t a_sizetId, int a_iCount) {
  // A copy in a 16 byte buffer gives strtol a terminated text, so an id may have at most 15
  // characters. The stop character must be the terminator, which refuses trailing text. With three
  // entries "2" gives 2, "3" gives -1 as past the end, and "2x" gives -1.
  char sz[16];
  if (!a_szId || !a_sizetId || a_sizetId >= sizeof sz) return -1;
  memcpy(sz, a_szId, a_sizetId);
  sz[a_sizetId] = '\0';
  char* szStop = nullptr;
  const long l = strtol(sz, &szStop, 16);
  return *szStop || l < 0 || l >= a_iCount ? -1 : (int)l;
}

}  // namespace

// ---- Backups ------------------------------------------------------------------------

EOSSTS CDbSortBarcode::SaveBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  // The configuration text is built just for the CURRENT data type; for any other type SaveBackup
  // receives null in its place.
  return SaveBackup(&m_texts, a_edt, a_edt == DB_SORTER_DATATYPE_CURRENT ? ReconstructXML(false) : nullptr);
}

EOSSTS CDbSortBarcode::RestoreBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  return RestoreBackup(&m_texts, a_edt, m_pdbsorter, DB_SORTER_FEATURE_BARCODE, "Barcode");
}

void CDbSortBarcode::DropBackupCopy() {
  OSMEMFREE(m_texts.szBackup);
  m_texts.szBackup = nullptr;
}

int CDbSortBarcode::GroupIndexOf(const char* a_szText) const {
  // The group's own id stands before its rules; a rule's id never names the group.
  const char* szText = a_szText ? a_szText : "";
  const char* szRule = strstr(szText, "<sortbarcoderule>");
  const char* sz = nullptr;
  size_t sizet = 0;
  // With no id ahead of the first rule the last group is meant, and for an empty list iCount - 1
  // is already the -1 that reports no group. In a text whose only sortmgrid stands inside the rule
  // block, sz lies behind szRule, so that id is not taken for the group's.
  if (!SortFindContent(szText, "<sortmgrid>", "</sortmgrid>", &sz, &sizet) || (szRule && sz > szRule))
    return m_pgroups->iCount - 1;
  const int i = PlaceOf(sz, sizet, m_pgroups->iCount);
  if (i < 0) OSLOG(OS_LOG_ERROR, "Couldn't find the Rule Group. Rule Group XML = %s...", szText);
  return i;
}

int CDbSortBarcode::RuleIndexOf(const char* a_szText, const CDbSortBarcodeRuleGroup* a_pgroup) const {
  const char* szBlock = nullptr;
  size_t sizetBlock = 0;
  if (!a_pgroup ||
      !SortFindContent(a_szText, "<sortbarcoderule>", "</sortbarcoderule>", &szBlock, &sizetBlock))
    return -1;
  // An empty rule block carries no id and stands for the first rule, place 0, or -1 when the group
  // has no rule.
  if (!sizetBlock) return a_pgroup->GetRuleCount() ? 0 : -1;
  // The search runs on a terminated copy of the block, so that a sortmgrid standing after the
  // closing rule tag cannot be taken for the rule's id. The copy belongs to this method and is
  // freed on the common way out.
  char* szCopy = SortCopy(szBlock, sizetBlock);
  const char* sz = nullptr;
  size_t sizet = 0;
  int i = -1;
  if (!szCopy || !SortFindContent(szCopy, "<sortmgrid>", "</sortmgrid>", &sz, &sizet)) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the <sortmgrid> for the embedded Rule. Rule XML = %s...", szCopy ? szCopy : "");
  } else {
    i = PlaceOf(sz, sizet, a_pgroup->GetRuleCount());
    if (i < 0) OSLOG(OS_LOG_ERROR, "Couldn't find Barcode Rule <%s>...", szCopy);
  }
  OSMEMFREE(szCopy);
  return i;
}

// The backup is a separate copy of the item, so the edits that follow on the listed one do not
// reach it. It stays in the member until RestoreBackupRule puts it back or ClearBackupRule deletes
// it. Group and rule have a slot each, and the presence of a rule tag in the text decides which
// one is used.
EOSSTS CDbSortBarcode::BackupRule(const char* a_szText) {
  const int iGroup = GroupIndexOf(a_szText);
  CDbSortBarcodeRuleGroup* pgroup = m_pgroups->At(iGroup);
  if (!pgroup) return DB_STS_FAIL;
  if (a_szText && strstr(a_szText, "<sortbarcoderule>")) {
    const int iRule = RuleIndexOf(a_szText, pgroup);
    if (iRule < 0) return DB_STS_FAIL;
    // A begin without its end leaves a copy behind; the new begin's replaces it.
    if (m_pruleBackup) OSLOG(OS_LOG_ERROR, "We already have a Backup Rule defined. This should not happen...");
    OSMEMDELETE(m_pruleBackup);
    m_pruleBackup = pgroup->CopyRule(iRule);
    return m_pruleBackup ? DB_STS_SUCCESS : DB_STS_FAIL;
  }
  if (m_pgroupBackup) OSLOG(OS_LOG_ERROR, "We already have a Backup Rule Group defined. This should not happen...");
  OSMEMDELETE(m_pgroupBackup);
  m_pgroupBackup = OSMEMNEW(CDbSortBarcodeRuleGroup, pgroup);
  return m_pgroupBackup ? DB_STS_SUCCESS : DB_STS_FAIL;
}

EOSSTS CDbSortBarcode::RestoreBackupRule(const char* a_szText) {
  const int iGroup = GroupIndexOf(a_szText);
  CDbSortBarcodeRuleGroup* pgroup = m_pgroups->At(iGroup);
  if (!pgroup) return DB_STS_FAIL;
  // The cursors may point at the item replaced.
  DropCursors();
  if (a_szText && strstr(a_szText, "<sortbarcoderule>")) {
    const int iRule = RuleIndexOf(a_szText, pgroup);
    if (iRule < 0) return DB_STS_FAIL;
    if (!m_pruleBackup) {
      OSLOG(OS_LOG_ERROR, "We don't have a Backup Rule defined. This should not happen...");
      return DB_STS_FAIL;
    }
    char szId[16];
    // The group is given the rule's id as hexadecimal text, the form SetSortMgrId writes, so place
    // 10 goes over as "a".
    snprintf(szId, sizeof szId, "%x", (unsigned)iRule);
    if (pgroup->RestoreBackupRule(szId, m_pruleBackup) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Restore Rule failed...");
      return DB_STS_FAIL;
    }
    // After a successful restore the group holds the backup rule itself, not a copy, so the member
    // must let go of it or the rule would be deleted twice. On the failing ways out above, the
    // backup stays in the member.
    m_pruleBackup = nullptr;
    return DB_STS_SUCCESS;
  }
  if (!m_pgroupBackup) {
    OSLOG(OS_LOG_ERROR, "We don't have a Backup Rule Group defined. This should not happen...");
    return DB_STS_FAIL;
  }
  // The listed group is deleted and the backup object takes its slot, which moves ownership to the
  // list, hence the null in the member. The id is then set from the slot, because ids are places
  // and must agree with the list.
  OSMEMDELETE(m_pgroups->ap[iGroup]);
  m_pgroups->ap[iGroup] = m_pgroupBackup;
  m_pgroupBackup = nullptr;
  m_pgroups->ap[iGroup]->SetSortMgrId(iGroup);
  return DB_STS_SUCCESS;
}

// Just the slot the text speaks of is emptied: a text with a rule tag leaves a group backup in
// place, and the other way round. Clearing an empty slot also counts as success.
EOSSTS CDbSortBarcode::ClearBackupRule(const char* a_szText) {
  if (a_szText && strstr(a_szText, "<sortbarcoderule>"))
    OSMEMDELETE(m_pruleBackup);
  else
    OSMEMDELETE(m_pgroupBackup);
  return DB_STS_SUCCESS;
}

// ---- Delete and move ----------------------------------------------------------------

EOSSTS CDbSortBarcode::ValidateAfterEdit() {
  // Validates the data as it now stands, with no text given, after a group was deleted or moved.
  // The caller gets the validation's status, but the edit itself is not undone when it fails.
  const EOSSTS eossts = Validate(nullptr, true);
  if (eossts != DB_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Error validating updated Sort by Barcode Data structures...%d", (int)eossts);
  return eossts;
}

EOSSTS CDbSortBarcode::DeleteRuleOrGroup(const char* a_szText) {
  if (!a_szText || !strstr(a_szText, "<sortbarcoderule>")) {
    char szId[16];
    SortRuleList<CDbSortBarcodeRuleGroup>::IdOf(a_szText, szId, sizeof szId);
    return DeleteGroup(szId);
  }
  CDbSortBarcodeRuleGroup* pgroup = m_pgroups->At(GroupIndexOf(a_szText));
  const int iRule = RuleIndexOf(a_szText, pgroup);
  if (iRule < 0) return DB_STS_FAIL;
  // The parse cursors may point at the rule about to be deleted, so they are dropped first.
  DropCursors();
  EOSSTS eossts = pgroup->DeleteRule(iRule);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error deleting Barcode Rule...%d", (int)eossts);
    return eossts;
  }
  const int iCount = pgroup->GetRuleCount();
  // The selection goes to the rule that moved into the freed place, or to the last one if the tail
  // was deleted. Deleting place 0 of three selects the new place 0; deleting place 2 leaves two
  // rules, and 2 < 2 fails, so place 1 is selected. An emptied group keeps its selection as it
  // was.
  if (iCount) pgroup->SetSelectedRule(pgroup->GetRuleAt(iRule < iCount ? iRule : iCount - 1)->GetSortMgrId());
  eossts = pgroup->Validate(a_szText);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Error validating Barcode Rule Group...%d", (int)eossts);
  return eossts;
}

EOSSTS CDbSortBarcode::DeleteGroup(const char* a_szId) {
  const int i = m_pgroups->Find(a_szId);
  if (i < 0) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the Rule Group to Delete. Rule Group ID=%s...", a_szId ? a_szId : "");
    return DB_STS_FAIL;
  }
  DropCursors();
  m_pgroups->RemoveAt(i);
  // The selection follows the same pattern as for rules: the group now standing at the freed
  // place, else the last. It is set before the validation below, which then sees the new
  // selection.
  if (m_pgroups->iCount)
    SetSelectedRuleGroup(m_pgroups->ap[i < m_pgroups->iCount ? i : m_pgroups->iCount - 1]->GetSortMgrId());
  return ValidateAfterEdit();
}

EOSSTS CDbSortBarcode::MoveRuleGroup(const char* a_szText, E_SORTER_CMD_ACTION a_action) {
  char szId[16];
  SortRuleList<CDbSortBarcodeRuleGroup>::IdOf(a_szText, szId, sizeof szId);
  if (!szId[0]) {
    OSLOG(OS_LOG_ERROR, "Couldn't find the <sortmgrid> for the Rule Group. XML = %s...", a_szText ? a_szText : "");
    return DB_STS_FAIL;
  }
  if (a_action != SORTER_CMD_ACTION_MOVEUP && a_action != SORTER_CMD_ACTION_MOVEDOWN) {
    OSLOG(OS_LOG_ERROR, "Bad move action, not Up or Down...%d", (int)a_action);
    return DB_STS_FAIL;
  }
  const int i = m_pgroups->Find(szId);
  // Up swaps with the place before and down with the one after. An id that was not found has i =
  // -1, and moving down would then give j = 0, a valid place, so the test below must look at i as
  // well as j.
  const int j = a_action == SORTER_CMD_ACTION_MOVEUP ? i - 1 : i + 1;
  if (i < 0 || j < 0 || j >= m_pgroups->iCount) {
    OSLOG(OS_LOG_ERROR, "Can't move the Rule Group past the end of the list. Rule Group ID=%s...", szId);
    return DB_STS_FAIL;
  }
  CDbSortBarcodeRuleGroup* pgroup = m_pgroups->ap[i];
  m_pgroups->ap[i] = m_pgroups->ap[j];
  m_pgroups->ap[j] = pgroup;
  // Ids are places in the list, so both swapped groups are renumbered. The selection is set after
  // that, from the moved group's new id, and so stays with the group the user moved.
  m_pgroups->ap[i]->SetSortMgrId(i);
  pgroup->SetSortMgrId(j);
  SetSelectedRuleGroup(pgroup->GetSortMgrId());
  return ValidateAfterEdit();
}
