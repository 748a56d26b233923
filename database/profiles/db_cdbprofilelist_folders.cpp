// db_cdbprofilelist_folders.cpp: where the profiles live: the installed,
// user, shared and legacy folders with their graphics folders, the copy made
// on first use, the copy back into the legacy folder, and the restriction
// mask read from the configuration.
#include <errno.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "db_cdatabase.h"
#include "db_cdbprofilelist_impl.h"
#include "db_cdbstamps.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

// A model family's folder and the subfolder of one of its models, tried below
// QVM_PROFILESDIR in table order.
struct ModelFamily {
  const char* szFamily;
  const char* szModel;
};
constexpr ModelFamily s_amodelfamily[] = {
    {"simduplex1", "simduplex1"}, {"simduplex1", "simduplex2"}, {"simsimplex1", "simsimplex1"},
    {"zunarA", "zunarA100"},      {"zunarA", "zunarA200"},      {"zunarA", "zunarA300"},
    {"zunarB", "zunarB500"},      {"zunarB", "zunarB700"},      {"zunarC", "zunarC1000"},
    {"zunarC", "zunarC2000"},     {"zunarD", "zunarD150"},      {"zunarE", "zunarE3000"},
    {"zunarF", "zunarF9000"},
};
static_assert(sizeof s_amodelfamily / sizeof s_amodelfamily[0] == 13, "thirteen rows");

constexpr const char* PROFILES_COPIED = "profilescopied.txt";

const char* Cfg(unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

// a_szOut = a_szBase / a_szName ("" when the base is unknown, so that no
// folder is ever taken relative to the current one).
void Below(char* a_szOut, const char* a_szBase, const char* a_szName) {
  a_szOut[0] = 0;
  if (!a_szBase[0]) return;
  COsFile::PathSet(a_szOut, DB_PROFILE_PATHSIZE, a_szBase);
  COsFile::PathAppend(a_szOut, DB_PROFILE_PATHSIZE, a_szName);
}

// The mode of the profile folders made here, as the folders users share.
constexpr mode_t PROFILES_FOLDERMODE = 01777;

// Whether anything is at a_szPath: looked at through its folder (a final
// link followed where the chain of trust allows it).
bool PresentAt(const char* a_szPath) {
  OsFsCallerDir dir;
  if (!a_szPath[0] || OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir) != 0) return false;
  struct stat st;
  const bool blPresent = OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  close(dir.iDir);
  return blPresent;
}

// The folder a_szFolder held by the chain of trust, made (as the folders
// users share) with what is missing above it when a_blMake; or -errno.
int HoldProfilesFolder(const char* a_szFolder, bool a_blMake) {
  if (!a_szFolder[0]) return -ENOENT;
  return OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, a_blMake ? OS_FSDIR_MAKE : 0, PROFILES_FOLDERMODE);
}

// Makes the folder a_szFolder where it is missing.
void MakeProfilesFolder(const char* a_szFolder) {
  const int iDir = HoldProfilesFolder(a_szFolder, true);
  if (iDir >= 0) close(iDir);
}

// Writes an empty marker file.
void WriteMarker(const char* a_szFolder) {
  const int iDir = HoldProfilesFolder(a_szFolder, false);
  if (iDir < 0) return;
  OsFsReplaceAt(iDir, PROFILES_COPIED, "", 0);
  close(iDir);
}

// Copies the folder a_szFrom into a_szTo (made first when missing),
// everything below it, no link followed.
void CopyProfilesTree(const char* a_szFrom, const char* a_szTo) {
  const int iTo = HoldProfilesFolder(a_szTo, true);
  if (iTo < 0) {
    OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...<%s>", a_szTo);
    return;
  }
  const int iFrom = HoldProfilesFolder(a_szFrom, false);
  if (iFrom >= 0) OsFsCopyTreeAt(iFrom, iTo, 0, PROFILES_FOLDERMODE);
  if (iFrom >= 0) close(iFrom);
  close(iTo);
}

// Removes the folder a_szFolder with everything below it, through its
// parent held (a link at its name removed as a link).
void RemoveProfilesTree(const char* a_szFolder) {
  OsFsCallerDir dir;
  if (!a_szFolder[0] || OsFsOpenCallerDir(a_szFolder, 0, &dir) != 0) return;
  OsFsRemoveAt(dir.iDir, dir.szName, OS_FSREMOVE_TREE);
  close(dir.iDir);
}

// The restriction mask: 64 until read (a value the mask cannot take).
int s_iProfileConfig = 64;

}  // namespace

int CDbProfileList::CheckConfig(int a_edbprofileconfig) {
  if (s_iProfileConfig == 64) {
    s_iProfileConfig = 0;
    if (g_poscfg) {
      const char* sz = g_poscfg->Get("dsIdentity", "ForceProfileConfig");
      if (sz) s_iProfileConfig = (int)(strtol(sz, COsCfg::GetThrowAwayPointer(), 0) & DB_PROFILECONFIG_ALL);
    }
  }
  return a_edbprofileconfig & s_iProfileConfig;
}

void CDbProfileListImpl::FindFolders() {
  DbProfileFolders& f = m_folders;
  COsCfg::GetEnv("QVM_PROFILESDIR", nullptr, sizeof f.szOverride, f.szOverride, false);
  char szModel[DB_PROFILE_PATHSIZE];
  Below(szModel, Cfg(OS_CFGTAG_SYSTEMDIRECTORY), Cfg(OS_CFGTAG_MODELDIRECTORY));
  char szLib[DB_PROFILE_PATHSIZE];
  Below(szLib, szModel, "lib");
  Below(f.szInstalled, szLib, "profiles");
  COsFile::PathSet(f.szInstalledGraphics, sizeof f.szInstalledGraphics, f.szInstalled);
  if (!f.szOverride[0]) {
    Below(f.szUser, Cfg(OS_CFGTAG_ROOTMODELDIRECTORY), "profiles");
    Below(f.szShared, Cfg(OS_CFGTAG_ROOTMODELDIRECTORYSHARED), "profiles");
    Below(f.szLegacy, Cfg(OS_CFGTAG_ROOTMODELDIRECTORYLEGACY), "profiles");
  } else {
    OSLOG(OS_LOG_DEBUG, "QVM_PROFILESDIR: %s", f.szOverride);
    for (char* sz : {f.szUser, f.szShared, f.szLegacy}) COsFile::PathSet(sz, DB_PROFILE_PATHSIZE, f.szOverride);
    const char* szFamily = Cfg(OS_CFGTAG_MODELDIRECTORY);
    for (const ModelFamily& m : s_amodelfamily) {
      if (strcasecmp(m.szFamily, szFamily)) continue;
      char szCandidate[DB_PROFILE_PATHSIZE];
      Below(szCandidate, f.szOverride, m.szModel);
      if (!PresentAt(szCandidate)) continue;
      COsFile::PathSet(f.szUser, sizeof f.szUser, szCandidate);
      COsFile::PathSet(f.szShared, sizeof f.szShared, szCandidate);
      break;
    }
    OSLOG(OS_LOG_DEBUG, "Profile directory: %s", f.szUser);
  }
  HoldUserFolder();
  Below(f.szUserGraphics, f.szUser, "graphics");
  Below(f.szSharedGraphics, f.szShared, "graphics");
  Below(f.szLegacyGraphics, f.szLegacy, "graphics");
}

// The configured user folder is held where the user's own folder for it is
// (see DbProfileFolder); the shared and legacy folders that were the same
// folder follow it, so that every user lists and saves his own profiles
// only. A distinct shared folder is listed only when trusted. A folder not
// made yet keeps its configured name (made at the first write); without a
// folder of his own the user folder is "": nothing is saved.
void CDbProfileListImpl::HoldUserFolder() {
  DbProfileFolders& f = m_folders;
  char szConfigured[DB_PROFILE_PATHSIZE];
  COsFile::PathSet(szConfigured, sizeof szConfigured, f.szUser);
  const bool blHeld =
      szConfigured[0] && m_heldUser.Hold(szConfigured, f.szOverride[0] ? DB_PROFILEHOLD_NAMED : DB_PROFILEHOLD_USER);
  const bool blMissing = !blHeld && errno == ENOENT;
  const char* szUser = blHeld ? m_heldUser.Path() : blMissing ? szConfigured : "";
  for (char* sz : {f.szShared, f.szLegacy})
    if (!strcmp(sz, szConfigured)) COsFile::PathSet(sz, DB_PROFILE_PATHSIZE, szUser);
  COsFile::PathSet(f.szUser, sizeof f.szUser, szUser);
  m_heldShared.Release();
  if (f.szShared[0] && strcmp(f.szShared, f.szUser) && !m_heldShared.Hold(f.szShared, DB_PROFILEHOLD_SHARED) &&
      errno != ENOENT) {
    OSLOG(OS_LOG_ERROR, "shared profile folder not trusted, not listed...<%s>", f.szShared);
    f.szShared[0] = '\0';
  }
}

bool CDbProfileListImpl::UserFolderForWriting() {
  if (m_heldUser.IsHeld()) return true;
  if (!m_folders.szUser[0]) return false;
  char szParent[DB_PROFILE_PATHSIZE];
  COsFile::PathSet(szParent, sizeof szParent, m_folders.szUser);
  char* pcSlash = strrchr(szParent, '/');
  if (!pcSlash || pcSlash == szParent) return false;
  *pcSlash = '\0';
  MakeProfilesFolder(szParent);
  FindFolders();
  return m_heldUser.IsHeld();
}

void CDbProfileListImpl::FirstUseCopy() {
  const DbProfileFolders& f = m_folders;
  if (f.szOverride[0] || !COsCfg::UseUsersFolder(false) || COsCfg::PcIsServerSystem()) return;
  if (!f.szLegacy[0] || !f.szShared[0]) return;
  char szMarker[DB_PROFILE_PATHSIZE];
  Below(szMarker, f.szLegacy, PROFILES_COPIED);
  if (PresentAt(szMarker)) return;
  if (strcmp(f.szLegacy, f.szShared) && PresentAt(f.szLegacy)) CopyProfilesTree(f.szLegacy, f.szShared);
  char szStamps[DB_PROFILE_PATHSIZE];
  Below(szStamps, f.szShared, "stamps");
  COsFile::PathAppend(szStamps, sizeof szStamps, "more stamps");
  RemoveProfilesTree(szStamps);
  RestoreStamps(true, true);
  MakeProfilesFolder(f.szLegacy);
  WriteMarker(f.szLegacy);
  Sync(true);
}

void CDbProfileListImpl::RestoreStamps(bool a_blRegardless, bool a_blNoRebuild) {
  // A model without stamps has no stamp graphics to restore.
  if (!m_pdatabase || !m_pdatabase->GetDbStamps() || !m_pdatabase->GetDbConfig() ||
      !m_pdatabase->ConfigExists("stamp", DB_CONFIGTARGET_COMMON))
    return;
  m_pdatabase->GetDbStamps()->StampGraphicRestore(false, a_blRegardless, a_blNoRebuild);
}

void CDbProfileListImpl::Sync(bool a_blSkip) {
  const DbProfileFolders& f = m_folders;
  if (a_blSkip || f.szOverride[0] || !strcmp(f.szUser, f.szLegacy) || !m_blChanged) return;
  if (!COsCfg::UseUsersFolder(false) && !m_blCopyWithoutUserFolders) return;
  // The older layout is read only by a component this platform does not have.
  if (COsCfg::IsWiaDisabled()) return;
  if (!f.szUser[0] || !f.szLegacy[0]) return;
  RemoveProfilesTree(f.szLegacy);
  CopyProfilesTree(f.szUser, f.szLegacy);
  WriteMarker(f.szLegacy);
}
