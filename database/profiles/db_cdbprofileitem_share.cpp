// db_cdbprofileitem_share.cpp: the settings shared by all profiles, kept by
// the Default item and written to "profile.share" of the user folder.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profilefolder.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "os_fs.h"

namespace {

constexpr char kShareName[] = "profile.share";

// The shared settings of each group, by the setting that says "not unique".
constexpr EDBID s_aedbidAdf[] = {DB_ID_ADFTIMEOUTENABLED, DB_ID_TRANSPORTAUTOSTART, DB_ID_TRANSPORTTIMEOUT,
                                 DB_ID_TRANSPORTTIMEOUTRESPONSE};
constexpr EDBID s_aedbidLowPower[] = {DB_ID_ENERGYSTAR, DB_ID_POWEROFFTIMEOUTENABLED, DB_ID_POWEROFFTIMEOUT};
constexpr int DB_UNIQUE_FALSE = 1;

int ShareSlot(EDBID a_edbid) {
  for (int i = 0; i < DB_PROFILESHARE_COUNT; i++)
    if (g_aedbidProfileShare[i] == a_edbid) return i;
  return -1;
}

bool Shared(CDatabase* a_pdb, EDBID a_edbidUnique) {
  return a_pdb->IsIdSupported(a_edbidUnique) && a_pdb->GetCurrentLongFromId(a_edbidUnique) == DB_UNIQUE_FALSE;
}

template <size_t N>
void Take(CDatabase* a_pdb, uint32_t* a_pu32Share, const EDBID (&a_aedbid)[N]) {
  for (EDBID e : a_aedbid)
    if (a_pdb->IsIdSupported(e)) a_pu32Share[ShareSlot(e)] = (uint32_t)a_pdb->GetCurrentLongFromId(e);
}

// Removes "profile.share" of the user folder a_szFolder (a_szShare its
// path, for the log); a missing one is no failure.
EOSSTS RemoveShare(const char* a_szFolder, const char* a_szShare) {
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iDir == -ENOENT) return DB_STS_SUCCESS;
  if (iDir < 0) OSLOG(OS_LOG_ERROR, "folder refused...<%s> %s", OsFsRefusedFolder(), OsFsRefusedWhy());
  const int iRc = iDir < 0 ? iDir : OsFsRemoveAt(iDir, kShareName);
  if (iDir >= 0) close(iDir);
  if (iRc == 0) return DB_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "Delete failed...<%s>", a_szShare);
  return DB_STS_FAIL;
}

}  // namespace

EOSSTS CDbProfileItem::SaveShare() {
  if (!m_p || !m_p->pu32Share || !m_p->pdatabase) return DB_STS_SUCCESS;
  CDatabase* pdb = m_p->pdatabase;
  uint32_t* pu32 = m_p->pu32Share;
  if (Shared(pdb, DB_ID_ADFUNIQUE)) Take(pdb, pu32, s_aedbidAdf);
  if (Shared(pdb, DB_ID_LOWPOWERMODEUNIQUE)) Take(pdb, pu32, s_aedbidLowPower);
  bool blAllDefault = true;
  for (int i = 0; i < DB_PROFILESHARE_COUNT; i++) {
    const EDBID e = g_aedbidProfileShare[i];
    if (pdb->IsIdSupported(e) && pu32[i] != (uint32_t)pdb->GetDefaultLongFromId(e)) blAllDefault = false;
  }
  char szShare[DB_PROFILE_PATHSIZE + 16];
  int n = snprintf(szShare, sizeof(szShare), "%s/%s", GetUserFolder(), kShareName);
  if (!GetUserFolder()[0] || n < 0 || (size_t)n >= sizeof(szShare)) return DB_STS_FAIL;
  // Without a share file every shared setting has its default.
  if (blAllDefault) return RemoveShare(GetUserFolder(), szShare);
  COsXmlTask* ptask = OSMEMNEWLEVEL(OS_LOG_ERROR, COsXmlTask, nullptr, DB_PROFILE_SAVETASKSIZE +
                                                                          (unsigned)CDatabase::SorterGetMaxBufferSize());
  if (!ptask) return DB_STS_FAIL;
  EOSSTS eossts = Generate("profileshare", ptask);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Generate failed...");
  } else if (DbProfileReplaceFile(szShare, ptask->GetTaskBuffer(), strlen(ptask->GetTaskBuffer())) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", szShare);
    eossts = DB_STS_FAIL;
  }
  OSMEMDELETE(ptask);
  return eossts;
}

EOSSTS CDbProfileItem::UpdateShare(EDBID a_edbid) {
  if (a_edbid != DB_ID_TRANSPORTTIMEOUTRESPONSE) {
    OSLOG(OS_LOG_ASSERT, "UpdateShare - unsupported Database type...%d", (int)a_edbid);
    return DB_STS_SUCCESS;
  }
  if (!m_p || !m_p->pu32Share || !m_p->pdatabase || !Shared(m_p->pdatabase, DB_ID_ADFUNIQUE))
    return DB_STS_SUCCESS;
  CDbEnum* p = dynamic_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_TRANSPORTTIMEOUTRESPONSE, DB_BIN_MACHINE));
  if (!p) return DB_STS_SUCCESS;
  const int iShared = (int)m_p->pu32Share[ShareSlot(DB_ID_TRANSPORTTIMEOUTRESPONSE)];
  const int n = p->GetCurrentItemCount();
  for (int i = 0; i < n; i++) {
    if (p->GetCurrentItem(i) != iShared) continue;
    // Directly, without the rules (the list was just rebuilt by them); the
    // old value stays as the previous one.
    p->CDbDatum::CopyCurrentLong(iShared);
    p->SetProfileLong(iShared);
    break;
  }
  return DB_STS_SUCCESS;
}
