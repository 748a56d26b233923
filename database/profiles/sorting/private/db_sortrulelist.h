// db_sortrulelist.h: the ordered rule list of a sorting feature
// (SortRuleList): slots that grow when the model allows more rules, rules
// numbered by their place, and the client's rule ids checked before use.
#pragma once

#include <cstdlib>
#include <cstring>

#include "db_cdbsorter.h"
#include "db_cdbsortstring.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

template <class TRule>
struct SortRuleList {
  TRule** ap = nullptr;
  int iCount = 0;
  int iSlots = 0;

  ~SortRuleList() {
    DeleteAll();
    OSMEMFREE(ap);
  }
  // Room for a_iSlots rules (the rules kept): false (logged) on no memory.
  bool Reserve(int a_iSlots) {
    if (a_iSlots <= iSlots) return true;
    TRule** apNew = (TRule**)OSMEMALLOC(sizeof(TRule*) * (size_t)a_iSlots, "SortRuleList");
    if (!apNew) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return false;
    }
    memset(apNew, 0, sizeof(TRule*) * (size_t)a_iSlots);
    for (int i = 0; i < iCount; i++) apNew[i] = ap[i];
    OSMEMFREE(ap);
    ap = apNew;
    iSlots = a_iSlots;
    return true;
  }
  TRule* At(int a_i) const { return a_i >= 0 && a_i < iCount ? ap[a_i] : nullptr; }
  bool InList(const TRule* a_p) const {
    for (int i = 0; i < iCount; i++)
      if (ap[i] == a_p) return true;
    return false;
  }
  // The place of the rule whose sortmgrid text is a_szId, or -1.
  int Find(const char* a_szId) const {
    for (int i = 0; a_szId && i < iCount; i++)
      if (!strcmp(ap[i]->GetSortMgrId(), a_szId)) return i;
    return -1;
  }
  // The place a text's sortmgrid names: a short hexadecimal index within
  // the list, or -1 (logged with a_szMessage and the text).
  int IndexOf(const char* a_szText, const char* a_szMessage) const {
    const char* sz = nullptr;
    size_t sizet = 0;
    char szId[16] = "";
    if (SortFindContent(a_szText, "<sortmgrid>", "</sortmgrid>", &sz, &sizet) && sizet && sizet < sizeof szId) {
      memcpy(szId, sz, sizet);
      szId[sizet] = '\0';
    }
    char* szStop = nullptr;
    const long l = szId[0] ? strtol(szId, &szStop, 16) : -1;
    if (!szId[0] || *szStop || l < 0 || l >= iCount) {
      OSLOG(OS_LOG_ERROR, a_szMessage, a_szText ? a_szText : "");
      return -1;
    }
    return (int)l;
  }
  // The sortmgrid text of a text's first rule (at most 15 characters).
  static void IdOf(const char* a_szText, char* a_szId, size_t a_sizetId) {
    const char* sz = nullptr;
    size_t sizet = 0;
    a_szId[0] = '\0';
    if (SortFindContent(a_szText, "<sortmgrid>", "</sortmgrid>", &sz, &sizet) && sizet < a_sizetId) {
      memcpy(a_szId, sz, sizet);
      a_szId[sizet] = '\0';
    }
  }
  void Renumber() {
    for (int i = 0; i < iCount; i++) ap[i]->SetSortMgrId(i);
  }
  // Deletes the rule at a place; the rules after it move up and are renumbered.
  void RemoveAt(int a_i) {
    OSMEMDELETE(ap[a_i]);
    for (int k = a_i; k + 1 < iCount; k++) ap[k] = ap[k + 1];
    ap[--iCount] = nullptr;
    Renumber();
  }
  void Append(TRule* a_p) {
    ap[iCount] = a_p;
    a_p->SetSortMgrId(iCount);
    iCount++;
  }
  // Whether the report of the running command shows the rule at a place:
  // a command's report may be narrowed to the rule it concerns; a report
  // made outside a command is whole.
  bool Reports(int a_i, CDbSorter* a_pdbsorter) const {
    const int iCommand = a_pdbsorter->GetCurrentCommand();
    if (iCommand == SORTER_COMMAND_NONE || iCommand == SORTER_COMMAND_ADDEND) return true;
    const int iMode = a_pdbsorter->GetReportMode(), iEdit = a_pdbsorter->GetEditInProgress();
    const char* szEdit = a_pdbsorter->GetEditRuleId()->GetCurrentString();
    const bool blEditId = szEdit && szEdit[0];
    const bool blEdited = blEditId && !strcmp(ap[a_i]->GetSortMgrId(), szEdit);
    const bool blThisOrLast = blEditId ? blEdited : a_i == iCount - 1;
    if (iMode == SORTER_REPORTMODE_CHANGES) return blThisOrLast;
    if (iMode == SORTER_REPORTMODE_COMPLETEITEM && iEdit == SORTER_COMMAND_ADDBEGIN)
      return a_pdbsorter->GetReportContext() == SORTER_REPORTCONTEXT_GROUPRULE ? blThisOrLast : true;
    if (iMode == SORTER_REPORTMODE_COMPLETEITEM && iEdit == SORTER_COMMAND_CHANGEBEGIN) return blEdited;
    return true;
  }
  void DeleteAll() {
    for (int i = 0; i < iCount; i++) OSMEMDELETE(ap[i]);
    iCount = 0;
  }
};
