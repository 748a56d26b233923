// os_cosusb_folders.cpp: the scanner service's lists and filters folders.
#include "os_cosusb_folders.h"

#include <sys/stat.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosstring.h"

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
