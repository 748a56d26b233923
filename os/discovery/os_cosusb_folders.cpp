// os_cosusb_folders.cpp: the scanner service's lists and filters folders.
#include "os_cosusb_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

bool OwnerTrusted(const struct stat& a_st) { return a_st.st_uid == geteuid() || a_st.st_uid == 0; }

// A folder others may write is shared only safely when sticky: nobody then
// renames or deletes another user's entries.
bool FolderTrusted(const char* a_szPath) {
  struct stat st;
  return lstat(a_szPath, &st) == 0 && S_ISDIR(st.st_mode) && OwnerTrusted(st) &&
         ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Makes a folder of this process that every user writes sticky.
void MakeSticky(const char* a_szPath) {
  struct stat st;
  if (lstat(a_szPath, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & S_IWOTH) &&
      !(st.st_mode & S_ISVTX))
    chmod(a_szPath, (st.st_mode & 07777) | S_ISVTX);
}

}  // namespace

bool OsUsbServiceFileTrusted(const char* a_szPath) {
  if (!a_szPath || a_szPath[0] != '/') return false;
  struct stat st;
  bool blTrusted = lstat(a_szPath, &st) == 0 && S_ISREG(st.st_mode) && OwnerTrusted(st) &&
                   (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  char szFolder[1024];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szPath);
  for (int i = 0; i < 2 && blTrusted; i++) {
    char* pcSlash = strrchr(szFolder, '/');
    if (!pcSlash) break;
    if (pcSlash == szFolder) pcSlash[1] = 0;
    else *pcSlash = 0;
    blTrusted = FolderTrusted(szFolder);
    if (pcSlash == szFolder) break;
  }
  if (!blTrusted) OSLOG(OS_LOG_ERROR, "usbpnp>>> not trusted (owner or mode)...<%s>", a_szPath);
  return blTrusted;
}

bool OsUsbIsPlainName(const char* a_szName) {
  if (!a_szName || !a_szName[0] || !strcmp(a_szName, ".") || !strcmp(a_szName, "..")) return false;
  for (const char* p = a_szName; *p; p++)
    if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20) return false;
  return true;
}

bool OsUsbServiceFolder(EOSUSBSERVICEFOLDER a_eosusbservicefolder, char* a_szPath, size_t a_sizetPath,
                        bool a_blCreate) {
  if (!a_szPath || !a_sizetPath) return false;
  a_szPath[0] = 0;
  char szRoot[1024];
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szRoot, sizeof(szRoot));
  struct stat st;
  // Only below an existing absolute root: never relative to the current folder.
  if (szRoot[0] != '/' || stat(szRoot, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char szPath[1024];
  COsString::SStrCpy(szPath, sizeof(szPath), szRoot);
  COsFile::PathAppend(szPath, sizeof(szPath), "zpscannerservice");
  COsFile::PathAppend(szPath, sizeof(szPath),
                      a_eosusbservicefolder == OS_USBSERVICEFOLDER_FILTERS ? "filters" : "lists");
  if (strlen(szPath) + 1 > a_sizetPath) return false;
  if (a_blCreate) {
    const EOSSTS eossts = COsFile::CreateBelow(szRoot, szPath);
    if (eossts != OS_STS_SUCCESS && eossts != OS_STS_EXISTS) return false;
    // Every user's processes write here.
    char szService[1024];
    COsString::SStrCpy(szService, sizeof(szService), szRoot);
    COsFile::PathAppend(szService, sizeof(szService), "zpscannerservice");
    MakeSticky(szService);
    MakeSticky(szPath);
  }
  COsString::SStrCpy(a_szPath, a_sizetPath, szPath);
  return true;
}

bool OsUsbServiceFile(EOSUSBSERVICEFOLDER a_eosusbservicefolder, const char* a_szName, char* a_szPath,
                      size_t a_sizetPath, bool a_blCreate) {
  if (!OsUsbIsPlainName(a_szName) || !OsUsbServiceFolder(a_eosusbservicefolder, a_szPath, a_sizetPath, a_blCreate))
    return false;
  if (strlen(a_szPath) + 1 + strlen(a_szName) + 1 > a_sizetPath) {
    a_szPath[0] = 0;
    return false;
  }
  COsFile::PathAppend(a_szPath, a_sizetPath, a_szName);
  return true;
}

void OsUsbCfgCopy(unsigned a_uTag, char* a_szValue, size_t a_sizetValue) {
  if (!a_szValue || !a_sizetValue) return;
  a_szValue[0] = 0;
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  if (sz) COsString::SStrCpy(a_szValue, a_sizetValue, sz);
}

EOSSTS OsUsbPnpListWatch(COsFile* a_posfile, const char* a_szName, bool a_blNewPnpList,
                         PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser) {
  char szPath[1024] = "";
  if (a_blNewPnpList) {
    char szModel[256], szFile[300];
    OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
    COsString::SStrPrintf(szFile, sizeof(szFile), "%s.pnp.list", szModel);
    if (!OsUsbIsPlainName(szModel) || !OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szPath, sizeof(szPath), false))
      return OS_STS_FAIL;
    return a_posfile->MonitorStart(a_szName, szPath, szFile, a_pfnCallback, a_pvUser);
  }
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szPath, sizeof(szPath));
  // Never relative to the current folder.
  if (szPath[0] != '/') return OS_STS_FAIL;
  COsFile::PathAppend(szPath, sizeof(szPath), "pnp.list");
  return a_posfile->MonitorStart(a_szName, szPath, a_pfnCallback, a_pvUser);
}
