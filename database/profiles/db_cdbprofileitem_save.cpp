// db_cdbprofileitem_save.cpp: writing a user profile's file, giving it a new
// name or picture, and making the database agree with what was saved.
#include <string.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profilefolder.h"
#include "db_profilechecks.h"
#include "db_cdbprofilelist.h"
#include "db_profileini.h"
#include "db_profiletext_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

// The TWAIN group of settings never saved.
constexpr uint32_t DB_GROUP_NEVERSAVED = 0x2000000u;

// Whether a_szPath lies directly or deeper below a_szFolder.
bool IsBelow(const char* a_szPath, const char* a_szFolder) {
  // The character after the prefix must be a slash, so with the folder "/u/g" the path
  // "/u/g/a.png" is below it and "/u/g2/a.png" is not. An empty folder gives n = 0 and answers
  // false, as otherwise every absolute path would match.
  size_t n = strlen(a_szFolder);
  return n && !strncmp(a_szPath, a_szFolder, n) && a_szPath[n] == '/';
}

// The current list of an enum becomes its profile container's list.
void CopyCurrentList(CDbEnum* a_pEnum) {
  CDbEnum* pProfile = a_pEnum->GetProfileContainer();
  if (!pProfile) return;
  // Emptied first, so that the copied list replaces the old one instead of being appended to it.
  pProfile->DeleteAllCurrentItems();
  const int n = a_pEnum->GetCurrentItemCount();
  for (int i = 0; i < n; i++) pProfile->AddCurrentItem(a_pEnum->GetCurrentItem(i));
}

}  // namespace

// Keeps the picture in the user's graphics folder (copied there under its
// file name only), or drops it when it cannot be had.
static void KeepPicture(CDbProfileItemState* a_p, const char* a_szUserGraphics) {
  // This points into the item's own state: clearing or overwriting it below changes the picture
  // the item holds.
  char* szPicture = a_p->m_szGraphicFilename;
  if (!szPicture[0] || !a_szUserGraphics[0]) return;
  if (IsBelow(szPicture, a_szUserGraphics)) {
    // A picture already in the folder is not copied onto itself; it merely has to exist still.
    if (!ProfilePathIsFile(szPicture)) szPicture[0] = '\0';
    return;
  }
  char szCopy[DB_PROFILE_PATHSIZE];
  const char* szLeaf = DbProfileNameOf(szPicture);
  // snprintf returns the length it wanted to write, so n at or above the buffer size means a
  // truncated path, which must not be used as a target.
  int n = snprintf(szCopy, sizeof(szCopy), "%s/%s", a_szUserGraphics, szLeaf);
  bool blOk = szLeaf[0] && n > 0 && (size_t)n < sizeof(szCopy);
  // The caller's picture is read where he named it; the copy goes through
  // the held profile folder.
  DbProfileText text;
  // The short circuit matters: nothing is read when the path did not fit, and nothing is written
  // when the read failed. A failure costs the item its picture but does not stop Save.
  blOk = blOk && text.Read(szPicture) && DbProfileReplaceFile(szCopy, text.Text(), text.Size()) == DB_STS_SUCCESS;
  if (!blOk) {
    OSLOG(OS_LOG_ERROR, "failed to copy graphic...");
    OSLOG(OS_LOG_ERROR, "src: %s", szPicture);
    OSLOG(OS_LOG_ERROR, "dst: %s", szCopy);
    szPicture[0] = '\0';
    return;
  }
  // Copies the whole array, so the state's field must hold at least DB_PROFILE_PATHSIZE bytes.
  memcpy(szPicture, szCopy, sizeof(szCopy));
}

// Writes the profile's file first, then the share file through a_pShareOwner (null skips it), and
// finally makes the database agree. A failure after the file was replaced returns an error but
// leaves the new file in place.
EOSSTS CDbProfileItem::Save(CDbProfileItem* a_pShareOwner) {
  if (!m_p || !m_p->m_blIsProfileUser || !m_p->m_szFilename[0]) {
    OSLOG(OS_LOG_ASSERT, "Attempt to save an invalid profile...");
    return DB_STS_FAIL;
  }
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOCHANGE)) {
    OSLOG(OS_LOG_DEBUG, "Save denied by ProfileConfig...");
    return DB_STS_NOTMODIFIABLE;
  }
  // Done before Generate, so that the text is made from the picture path that is finally kept.
  KeepPicture(m_p, GetUserGraphicsFolder());
  // Room for the settings and a whole sorting part: a text that does not
  // fit fails, and the old file stays.
  COsXmlTask* ptask = OSMEMNEWLEVEL(OS_LOG_ERROR, COsXmlTask, nullptr,
                                    DB_PROFILE_SAVETASKSIZE + (unsigned)CDatabase::SorterGetMaxBufferSize());
  if (!ptask) return DB_STS_FAIL;
  EOSSTS eossts = Generate("profilenormalsave", ptask);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Generate failed...");
  } else if (DbProfileReplaceFile(m_p->m_szFilename, ptask->GetTaskBuffer(), strlen(ptask->GetTaskBuffer())) !=
             DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", m_p->m_szFilename);
    eossts = DB_STS_FAIL;
  }
  // Both outcomes of the write pass here, so the task is freed before the status is looked at.
  OSMEMDELETE(ptask);
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (a_pShareOwner && (eossts = a_pShareOwner->SaveShare()) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SaveShare failed...");
    return eossts;
  }
  // Reached after the files are written: a failed write returns earlier and leaves the settings
  // counted as changed.
  if ((eossts = ResetAllProfileNotifications()) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "ResetAllProfileNotifications failed...");
    return eossts;
  }
  if (m_p->pdatabase && m_p->pdatabase->SorterSaveProfile() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SorterSaveProfile failed...");
    return DB_STS_FAIL;
  }
  SetProfileContainer();
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileItem::Rename(const char* a_szName, const char* a_szGraphicFile, CDbProfileItem* a_pInstalled) {
  if (!a_szName) {
    OSLOG(OS_LOG_ASSERT, "a_szNewName is null...");
    return DB_STS_FAIL;
  }
  if (!m_p) return DB_STS_FAIL;
  // Compared before SetName overwrites the old name; FixLocale needs the answer afterwards.
  const bool blDiffered = strcmp(a_szName, m_p->m_szName) != 0;
  SetName(a_szName);
  if (a_szGraphicFile) SetGraphicFilename(a_szGraphicFile);
  if (a_pInstalled) FixLocale(a_pInstalled, blDiffered);
  // No share owner is passed, so a rename leaves the share file alone. The new name and picture
  // are already in the item and stay there if the save fails.
  EOSSTS eossts = Save(nullptr);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "Save failed...");
  return eossts;
}

EOSSTS CDbProfileItem::ResetAllProfileNotifications() {
  if (!m_p || !m_p->pdatabase) return DB_STS_FAIL;
  CDatabase* pdb = m_p->pdatabase;
  const int iWindows = WindowCount();
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    for (int iWindow = 0; iWindow < iWindows; iWindow++) {
      for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
        CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin);
        // The whole group is compared, not a mask of it: a setting is skipped when its group is
        // exactly the never-saved one.
        if (!p || !ProfileSettingIsAccessible(p) || !p->GetLookup() || p->GetTwainGroup() == DB_GROUP_NEVERSAVED) continue;
        switch (p->GetContainerType()) {
          case DB_CONTAINERTYPE_ENUM:
          case DB_CONTAINERTYPE_RANGE:
            p->SetProfileLong(pdb->GetCurrentLong(p));
            break;
          case DB_CONTAINERTYPE_STRING:
            pdb->UpdateProfilesString(p);
            break;
          default:
            OSLOG(OS_LOG_ASSERT, "Bad container...%d", iId);
            return DB_STS_FAIL;
        }
        pdb->NotifyReset(DB_NOTIFY_PROFILES, p);
        // A machine-wide setting covers its window, so the other bins are not visited. Without
        // one, the loop goes on through the separate bins.
        if (iBin == DB_BIN_MACHINE) break;
      }
    }
  }
  return DB_STS_SUCCESS;
}

void CDbProfileItem::SetProfileContainer() {
  if (!m_p || !m_p->pdatabase) return;
  const int iWindows = WindowCount();
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    for (int iWindow = 0; iWindow < iWindows; iWindow++) {
      for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
        CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin);
        // Unlike the notification pass this one ignores accessibility, so lists of settings that
        // are currently inaccessible are copied too.
        if (!p || !p->GetLookup() || !(p->GetTwainGroup() & DB_GROUPMASK_PROFILES)) continue;
        switch (p->GetContainerType()) {
          case DB_CONTAINERTYPE_ENUM:
            if (CDbEnum* pEnum = dynamic_cast<CDbEnum*>(p)) CopyCurrentList(pEnum);
            break;
          case DB_CONTAINERTYPE_RANGE:
          case DB_CONTAINERTYPE_STRING:
            // Ranges and strings have no item list to copy. An unknown container is logged and the
            // walk continues, where ResetAllProfileNotifications would stop.
            break;
          default:
            OSLOG(OS_LOG_ASSERT, "Bad container...%d", iId);
        }
        if (iBin == DB_BIN_MACHINE) break;
      }
    }
  }
}
