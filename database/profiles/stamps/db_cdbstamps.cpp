// db_cdbstamps.cpp: the stamp graphics handle, its forwarders, and the
// folders its operations share.
#include "db_cdbstamps.h"

#include <initializer_list>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbstamps_impl.h"
#include "db_profilecopy.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

// Logs the missing implementation and answers ret.
#define STAMPS_IMPL_OR(ret)                               \
  do {                                                    \
    if (!m_pdbstampsimpl) {                               \
      OSLOG(OS_LOG_ASSERT, "m_pdbstampsimpl is null");    \
      return ret;                                         \
    }                                                     \
  } while (0)

CDbStamps::CDbStamps(CDatabase* a_pdatabase) : m_pdbstampsimpl(OSMEMNEW(CDbStampsImpl)) {
  if (m_pdbstampsimpl) m_pdbstampsimpl->pdatabase = a_pdatabase;
}

CDbStamps::~CDbStamps() {
  // The list's run-time table hangs off the lookup record of the database
  // that owns the setting table (never another's).
  if (m_pdbstampsimpl && m_pdbstampsimpl->pdatabase && CDbDatum::GetDatabase() == m_pdbstampsimpl->pdatabase)
    if (CDbDatum* p = CDbDatum::Slot(0, DB_ID_STAMPGRAPHICFILENAME, DB_BIN_MACHINE)) p->FreeDynamicLookup2EnumTable();
  OSMEMDELETE(m_pdbstampsimpl);
}

int CDbStamps::IsStampGraphicSizeValid(const char* a_szPath) {
  STAMPS_IMPL_OR(0);
  return DbStampsSizeValid(m_pdbstampsimpl->pdatabase, a_szPath) ? 1 : 0;
}

// ---- Folders --------------------------------------------------------------------------------------------------

namespace {

const char* Cfg(unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

// a_szOut = a_szBase followed by the components ("" when the base is
// unknown, so that no folder is ever taken relative to the current one).
void Below(char* a_szOut, size_t a_sizetOut, const char* a_szBase, std::initializer_list<const char*> a_list) {
  a_szOut[0] = 0;
  if (!a_szBase || !a_szBase[0]) return;
  COsFile::PathSet(a_szOut, a_sizetOut, a_szBase);
  for (const char* sz : a_list) COsFile::PathAppend(a_szOut, a_sizetOut, sz);
}

}  // namespace

bool DbStampsSupported(CDatabase* a_pdatabase) {
  if (a_pdatabase && a_pdatabase->ConfigExists("stamp", DB_CONFIGTARGET_COMMON)) return true;
  OSLOG(OS_LOG_ERROR, "stamp not supported...");
  return false;
}

void DbStampsInstalledFolder(char* a_szOut, size_t a_sizetOut) {
  const char* szModel = Cfg(OS_CFGTAG_MODELDIRECTORY);
  Below(a_szOut, a_sizetOut, szModel[0] ? Cfg(OS_CFGTAG_SYSTEMDIRECTORY) : "", {szModel, "lib", "profiles", "stamps"});
}

void DbStampsUserFolder(CDatabase* a_pdatabase, char* a_szOut, size_t a_sizetOut) {
  Below(a_szOut, a_sizetOut, a_pdatabase ? a_pdatabase->ProfileGetUserProfileDirectory() : nullptr, {"stamps"});
  // Made when missing; one there already is only opened.
  if (a_szOut[0]) DbProfileMakeSubfolder(a_szOut);
}

void DbStampsMarkerFolder(CDatabase* a_pdatabase, char* a_szOut, size_t a_sizetOut) {
  Below(a_szOut, a_sizetOut, Cfg(OS_CFGTAG_ROOTMODELDIRECTORYSHARED), {"profiles", "stamps"});
  if (!a_szOut[0]) DbStampsUserFolder(a_pdatabase, a_szOut, a_sizetOut);
}

void DbStampsMarkerPath(CDatabase* a_pdatabase, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  char szFolder[DB_STAMPS_PATHSIZE];
  DbStampsMarkerFolder(a_pdatabase, szFolder, sizeof szFolder);
  a_szOut[0] = 0;
  if (!szFolder[0]) return;
  char szName[DB_STAMPS_PATHSIZE];
  COsString::SStrPrintf(szName, sizeof szName, "%s_deleted", a_szName);
  Below(a_szOut, a_sizetOut, szFolder, {szName});
}

#undef STAMPS_IMPL_OR
