// db_cdbstamps_list.cpp: STAMPGRAPHICFILENAME's list and run-time value
// table built from the graphic files, and their count.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbenum.h"
#include "db_cdbstamps.h"
#include "db_cdbstamps_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// The two leading entries of value 0 (no file) before the files.
constexpr int STAMPS_LEADING = 2;

// The table being built; a failed allocation marks it failed.
struct TableBuild {
  DbLookup2Enum* pentries;
  int iCount;
  int iCapacity;
  const char* szName;
  bool blFailed;
};

void FreeEntries(DbLookup2Enum* a_pentries, int a_iCount) {
  for (int i = 0; i < a_iCount; i++) OSMEMFREE(a_pentries[i].szLexicon);
  OSMEMFREE(a_pentries);
}

// Appends one entry of value a_iValue whose word is a_szPath in a 512-byte
// buffer.
void Append(TableBuild* a_pbuild, int a_iValue, const char* a_szPath) {
  if (a_pbuild->blFailed) return;
  if (a_pbuild->iCount == a_pbuild->iCapacity) {
    const int iCapacity = a_pbuild->iCapacity ? a_pbuild->iCapacity * 2 : 16;
    DbLookup2Enum* p = (DbLookup2Enum*)OSMEMALLOC((size_t)iCapacity * sizeof(DbLookup2Enum), "StampGraphicTable");
    if (!p) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      a_pbuild->blFailed = true;
      return;
    }
    memset(p, 0, (size_t)iCapacity * sizeof(DbLookup2Enum));
    if (a_pbuild->iCount) memcpy(p, a_pbuild->pentries, (size_t)a_pbuild->iCount * sizeof(DbLookup2Enum));
    OSMEMFREE(a_pbuild->pentries);
    a_pbuild->pentries = p;
    a_pbuild->iCapacity = iCapacity;
  }
  char* szWord = (char*)OSMEMALLOC(DB_STAMPS_PATHSIZE, "StampGraphicWord");
  if (!szWord) {
    OSLOG(OS_LOG_ERROR, "Add failed...");
    a_pbuild->blFailed = true;
    return;
  }
  COsString::SStrCpy(szWord, DB_STAMPS_PATHSIZE, a_szPath);
  DbLookup2Enum& e = a_pbuild->pentries[a_pbuild->iCount++];
  e.szName = a_pbuild->szName;
  e.u32Value = (uint32_t)a_iValue;
  e.szLexicon = szWord;
  e.szLabel = nullptr;
}

void AppendFile(const char* a_szPath, void* a_pv) {
  TableBuild* pbuild = static_cast<TableBuild*>(a_pv);
  Append(pbuild, pbuild->iCount, a_szPath);
}

// Puts the table into the setting's lookup record in place of the one it
// held (freed after), within one opening of the records' protected page.
void Install(CDbEnum* a_pdbenum, const TableBuild& a_build) {
  DbLookup2* pdblookup2 = a_pdbenum->GetLookup();
  CDbDatum* pdbdatumFirst = CDbDatum::DbDatumFindQuick(0, 0, 0);
  DbLookup2* pdblookup2Array = pdbdatumFirst ? pdbdatumFirst->GetLookup() : nullptr;
  DbLookup2Enum* pentriesOld = pdblookup2->u8Dynamic ? pdblookup2->pdblookup2enum : nullptr;
  const int iCountOld = pentriesOld ? pdblookup2->i32EnumCount : 0;
  if (g_posmem && pdblookup2Array) g_posmem->SetAccess(pdblookup2Array, OS_MEMACCESS_READWRITE);
  pdblookup2->pdblookup2enum = a_build.pentries;
  pdblookup2->i32EnumCount = a_build.iCount;
  pdblookup2->u8Dynamic = 1;
  if (g_posmem && pdblookup2Array) g_posmem->SetAccess(pdblookup2Array, OS_MEMACCESS_READONLY);
  if (pentriesOld) FreeEntries(pentriesOld, iCountOld);
}

// The selected file's word before the rebuild ("" when it has none).
void RememberSelected(CDatabase* a_pdatabase, CDbEnum* a_pdbenum, char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = 0;
  const int iValue = a_pdbenum->GetCurrentLongNoCallback();
  const DbLookup2Enum* pe = a_pdatabase->LookupDbEnum(a_pdbenum->GetLookup(), iValue);
  if (pe && pe->szLexicon) {
    COsString::SStrCpy(a_szOut, a_sizetOut, pe->szLexicon);
    return;
  }
  OSLOG(OS_LOG_DEBUG,
        "pdblookupenum is NULL for the Id = %d; Value = %d. Looks like 'current' Stamp Graphic File is undefined.",
        (int)a_pdbenum->GetId(), iValue);
}

}  // namespace

EOSSTS CDbStamps::BuildListFromFolderContents(CDbEnum* a_pdbenum) {
  if (!m_pdbstampsimpl) {
    OSLOG(OS_LOG_ASSERT, "m_pdbstampsimpl is null");
    return DB_STS_FAIL;
  }
  CDatabase* pdatabase = m_pdbstampsimpl->pdatabase;
  if (!DbStampsSupported(pdatabase) || !a_pdbenum || !a_pdbenum->GetLookup()) return DB_STS_FAIL;
  char szSelected[DB_STAMPS_PATHSIZE];
  RememberSelected(pdatabase, a_pdbenum, szSelected, sizeof szSelected);
  // The old table stays until the new one replaces it (Install).
  a_pdbenum->DeleteAllDefaultItems();

  TableBuild build = {nullptr, 0, 0, a_pdbenum->GetLookup()->szName, false};
  for (int i = 0; i < STAMPS_LEADING; i++) Append(&build, 0, "");
  DbStampsWalk(pdatabase, AppendFile, &build);
  if (build.blFailed) {
    FreeEntries(build.pentries, build.iCount);
    a_pdbenum->FixDefaultReset();
    return DB_STS_FAIL;
  }
  Install(a_pdbenum, build);
  int iKeep = 0;
  for (int i = STAMPS_LEADING; i < build.iCount; i++) {
    a_pdbenum->AddDefaultItem((int)build.pentries[i].u32Value);
    if (!iKeep && szSelected[0] && !strcmp(build.pentries[i].szLexicon, szSelected))
      iKeep = (int)build.pentries[i].u32Value;
  }
  a_pdbenum->FixDefaultReset();
  const int iFiles = build.iCount - STAMPS_LEADING;
  const int iValue = iKeep ? iKeep : iFiles ? STAMPS_LEADING : 0;
  a_pdbenum->SetDefaultLong(iValue);
  if (iValue)
    a_pdbenum->SetCurrentLong(iValue);
  else
    a_pdbenum->ForceCurrentLong(0);
  return DB_STS_SUCCESS;
}

int CDbStamps::CountFolderContents() {
  if (!m_pdbstampsimpl) {
    OSLOG(OS_LOG_ASSERT, "m_pdbstampsimpl is null");
    return 0;
  }
  if (!DbStampsSupported(m_pdbstampsimpl->pdatabase)) return 0;
  return DbStampsWalk(m_pdbstampsimpl->pdatabase, nullptr, nullptr);
}
