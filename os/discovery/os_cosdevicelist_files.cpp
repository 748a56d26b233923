// os_cosdevicelist_files.cpp: the list files of the lists folder (UpdateFile),
// the per-user copies of the per-model pnp lists, and the record dump.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_tables.h"
#include "os_coslog_refusal.h"
#include "os_cosxml.h"
#include "os_fs.h"

namespace {

constexpr int kCacheEntries = 16;
// The entries of a folder of the installation looked at (models, a model's
// serial numbers): some dozens in use.
constexpr size_t kFolderEntriesMax = 4096;

// One file name's entry: the digest of the whitespace-free text last written
// (kept only after the write succeeded) and the buffer its text is built in.
// The entry's mutex serialises every call for the file name.
struct CacheEntry {
  char szName[64];
  char szDigest[72];
  char* szText;
  std::mutex mutex;
};

std::mutex s_mutexCache;  // guards claiming entries
CacheEntry s_acacheentry[kCacheEntries];
std::atomic<bool> s_blOsDeviceListUpdateFileArmed{false};

// The file name's entry (claimed on first use), null when all are taken.
CacheEntry* ClaimEntry(const char* a_szFile) {
  std::lock_guard<std::mutex> guard(s_mutexCache);
  for (CacheEntry& e : s_acacheentry)
    if (e.szName[0] && !strcasecmp(e.szName, a_szFile)) return &e;
  for (CacheEntry& e : s_acacheentry) {
    if (e.szName[0]) continue;
    COsString::SStrCpy(e.szName, sizeof(e.szName), a_szFile);
    if (!e.szName[0]) return nullptr;  // a name too long for the table
    return &e;
  }
  return nullptr;
}

// SHA-256 of the text without carriage returns, newlines, tabs and spaces:
// a reordering of lines changes it, a change of layout does not.
void PackedDigest(const char* a_szText, char* a_szDigest, size_t a_sizetDigest) {
  const size_t sizetText = strlen(a_szText);
  char* szPacked = (char*)OSMEMALLOC(sizetText + 1, "UpdateFile");
  a_szDigest[0] = 0;
  if (!szPacked) return;
  size_t n = 0;
  for (const char* p = a_szText; *p; p++)
    if (*p != '\r' && *p != '\n' && *p != '\t' && *p != ' ') szPacked[n++] = *p;
  COsString::EncryptSHA256(a_szDigest, a_sizetDigest, szPacked, n);
  OSMEMFREE(szPacked);
}

// Clears the connected mark of the static-IP records of the deleted pnp list.
void ClearConnected(COsDeviceList* a_posdevicelistStaticIp, const char* a_szFile) {
  char szFolder[64];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szFile);
  if (char* p = strstr(szFolder, ".pnp.list")) *p = 0;
  const bool blAll = a_szFile[0] == '*';
  for (OsUsbFind* p =
           a_posdevicelistStaticIp->LinkGetFirstAndLock("COsMonitor::UpdatePnpListFiles", __FILE__, __LINE__, true);
       p; p = a_posdevicelistStaticIp->LinkGetNext(p)) {
    if (p->eosusbwire == OS_USBPIPE_STATICIP && (blAll || !strcmp(p->szFolder, szFolder))) p->u8Connected = 0;
  }
  a_posdevicelistStaticIp->LinkUnlock();
}

// The per-user copy of a model's pnp list naming a serial number.
void WriteUserCopy(const char* a_szFile, const char* a_szText) {
  char szSerial[256] = "";
  COsXml::GetContent(a_szText, "<serialnumber>", "</serialnumber>", szSerial, sizeof(szSerial), true, false);
  if (!szSerial[0]) {
    COsDeviceList::ClearUserPnpListFiles();
    return;
  }
  char szModel[64];
  COsString::SStrCpy(szModel, sizeof(szModel), a_szFile);
  if (char* p = strstr(szModel, ".pnp.list")) *p = 0;
  char szUser[300], szRoot[1024];
  OsUsbCfgCopy(OS_CFGTAG_USERNAME, szUser, sizeof(szUser) - 10);
  COsString::SStrCat(szUser, sizeof(szUser), ".pnp.list");
  OsUsbCfgCopy(OS_CFGTAG_ROOTPATHLEGACY, szRoot, sizeof(szRoot));
  // The serial number comes from a scanner: it names a folder only when it
  // is a plain name (no path of its own).
  if (szRoot[0] != '/' || !OsUsbIsPlainName(szModel) || !OsUsbIsPlainName(szSerial) || !OsUsbIsPlainName(szUser)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> refused per-user pnp list...<%s> <%s> <%s> <%s>", szRoot, szModel, szSerial, szUser);
    return;
  }
  char szPath[1024];
  COsString::SStrCpy(szPath, sizeof(szPath), szRoot);
  COsFile::PathAppend(szPath, sizeof(szPath), szModel);
  COsFile::PathAppend(szPath, sizeof(szPath), "data");
  COsFile::PathAppend(szPath, sizeof(szPath), szSerial);
  // The serial's folder (shared: every user's sessions keep their data
  // below it) is walked down to, and made where missing, through the chain
  // of trust; a new file is renamed over the name in the held folder. Where
  // a folder on the way is another non-root user's (he made the model's or
  // the serial's folder first) or open to others without the sticky bit,
  // nothing is made or written there: the copy is left out, said once.
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, szPath, OS_FSDIR_MAKE, 01777);
  if (iDir < 0) {
    OsTrustLogRefusal("usbpnp>>> per-user pnp list not written", szPath);
    return;
  }
  const EOSSTS eossts = OsUsbServiceWriteAt(iDir, szUser, a_szText, true);
  close(iDir);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileWriteFile failed...<%s> %d", szPath, (int)eossts);
}

// Builds the text and writes it when its packed digest changed or the file
// is missing. a_pentry may be null (no room in the table: always written).
void WriteListFile(CacheEntry* a_pentry, const char* a_szFile, const char* a_szPath, COsDeviceList* a_posdevicelist,
                   const OsUsbFind* a_posusbfindFilter, COsDnsResolver* a_posdnsresolver, bool a_blNoLookup,
                   bool a_blCollectFolders, const char* a_szCallerFile, long a_lCallerLine) {
  char* szBuffer = a_pentry ? a_pentry->szText : nullptr;
  const bool blSkipUsb = !strcasecmp(a_szFile, "net.list");
  char* szText =
      COsDeviceList::CreateDeviceList(a_posdevicelist, false, nullptr, szBuffer, szBuffer ? kOsDeviceListTextSize : 0,
                                      a_posusbfindFilter, a_blCollectFolders, false, a_posdnsresolver, a_blNoLookup,
                                      true, blSkipUsb);
  if (!szText) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsDeviceList::UpdateFile: COsDeviceList::CreateDeviceList failed...");
    return;
  }
  char szDigest[72] = "";
  if (a_pentry) {
    PackedDigest(szText, szDigest, sizeof(szDigest));
    if (szDigest[0] && !strcmp(szDigest, a_pentry->szDigest) && OsUsbServiceHasFile(a_szPath)) return;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDeviceList::UpdateFile: %s %s %d %s", a_szFile,
        a_szCallerFile ? a_szCallerFile : "", (int)a_lCallerLine, szText);
  // A new file renamed over the name: a link or another user's file there is
  // replaced, never written through, and the list is written all the same.
  const EOSSTS eossts = OsUsbServiceWriteList(a_szFile, szText, true);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileWriteFile failed...<%s> %d", a_szPath, (int)eossts);
  } else {
    if (a_pentry) COsString::SStrCpy(a_pentry->szDigest, sizeof(a_pentry->szDigest), szDigest);
    if (strstr(a_szFile, ".pnp.list")) WriteUserCopy(a_szFile, szText);
  }
  if (!a_pentry) OSMEMFREE(szText);
}

}  // namespace

void COsDeviceList::SetUpdateFileArmed(bool a_blArmed) { s_blOsDeviceListUpdateFileArmed = a_blArmed; }

bool COsDeviceList::IsUpdateFileArmed() { return s_blOsDeviceListUpdateFileArmed; }

void COsDeviceList::UpdateFile(const char* a_szFile, COsDeviceList* a_posdevicelist,
                               const OsUsbFind* a_posusbfindFilter, COsDnsResolver* a_posdnsresolver,
                               COsDeviceList* a_posdevicelistStaticIp, bool a_blNoLookup, bool a_blCollectFolders,
                               const char* a_szCallerFile, long a_lCallerLine) {
  if (!a_szFile) return;
  CacheEntry* pentry = ClaimEntry(a_szFile);
  if (!pentry) OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDeviceList::UpdateFile: s_achecksum needs to be bigger...");
  std::unique_lock<std::mutex> lockEntry;
  if (pentry) lockEntry = std::unique_lock<std::mutex>(pentry->mutex);
  char szPath[1024];
  if (!OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, a_szFile, szPath, sizeof(szPath), true)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsDeviceList::UpdateFile: no lists folder...<%s>", a_szFile);
    return;
  }
  if (!a_posdevicelist) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDeviceList::UpdateFile: we've been told to delete the file...<%s>", a_szFile);
    // A name with "*" ("*.pnp.list") deletes every matching list file, each
    // removed by its name in the lists folder held through the chain of
    // trust (a link as itself, nothing in a folder another user controls).
    const int iDir = OsUsbServiceFolderHold(OS_USBSERVICEFOLDER_LISTS, true);
    if (iDir >= 0) {
      if (strchr(a_szFile, '*')) {
        OsUsbServiceRemoveMatching(iDir, a_szFile);
      } else if (const int iRc = OsFsRemoveAt(iDir, a_szFile)) {
        OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDeviceList::UpdateFile: unable to delete (%d)...<%s>", -iRc, szPath);
      }
      close(iDir);
    }
    if (pentry) pentry->szDigest[0] = 0;
    if (strstr(a_szFile, ".pnp.list")) {
      if (a_posdevicelistStaticIp) ClearConnected(a_posdevicelistStaticIp, a_szFile);
      ClearUserPnpListFiles();
    }
    return;
  }
  if (!s_blOsDeviceListUpdateFileArmed) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsDeviceList::UpdateFile: disarmed...<%s>", a_szFile);
    return;
  }
  if (pentry && !pentry->szText) {
    pentry->szText = (char*)OSMEMALLOC(kOsDeviceListTextSize, "UpdateFile");
    if (!pentry->szText) pentry = nullptr;
  }
  WriteListFile(pentry, a_szFile, szPath, a_posdevicelist, a_posusbfindFilter, a_posdnsresolver, a_blNoLookup,
                a_blCollectFolders, a_szCallerFile, a_lCallerLine);
}

void COsDeviceList::ClearUserPnpListFiles() {
  static const char* const s_aszNotModels[] = {"vorpa", "common", "zpscannerservice", "ferncastle", "gladewright",
                                               "kym"};
  char szUser[300], szRoot[1024];
  OsUsbCfgCopy(OS_CFGTAG_ROOTPATHLEGACY, szRoot, sizeof(szRoot));
  if (szRoot[0] != '/') return;
  OsUsbCfgCopy(OS_CFGTAG_USERNAME, szUser, sizeof(szUser) - 10);
  COsString::SStrCat(szUser, sizeof(szUser), ".pnp.list");
  if (!OsUsbIsPlainName(szUser)) return;
  // The real folders (no link, no hidden name) of the held folder a_iDir.
  auto Folders = [](int a_iDir) {
    std::vector<OsFsEntry> vec;
    OsFsListAt(a_iDir, kFolderEntriesMax, &vec);
    std::vector<std::string> vecNames;
    for (const OsFsEntry& entry : vec)
      if (S_ISDIR(entry.st.st_mode) && entry.strName[0] != '.') vecNames.push_back(entry.strName);
    return vecNames;
  };
  const int iRoot = OsFsOpenDir(OS_FSBASE_CALLER, szRoot, 0, 0);
  if (iRoot < 0) return;
  for (const std::string& strModel : Folders(iRoot)) {
    bool blSkip = false;
    for (const char* sz : s_aszNotModels) blSkip = blSkip || strModel == sz;
    const int iData = blSkip ? -1 : OsFsOpenDir(iRoot, (strModel + "/data").c_str(), 0, 0);
    if (iData < 0) continue;
    for (const std::string& strSerial : Folders(iData)) {
      // Emptied only when it is a plain file, by a new empty file renamed
      // over it in the folder held through the chain of trust (never
      // written through a link, nothing in a folder whose chain fails).
      const int iDir = OsFsOpenDir(iData, strSerial.c_str(), 0, 0);
      struct stat st;
      if (iDir >= 0 && OsFsStatAt(iDir, szUser, &st) == 0 && S_ISREG(st.st_mode))
        OsUsbServiceWriteAt(iDir, szUser, "", true);
      if (iDir >= 0) close(iDir);
    }
    close(iData);
  }
  close(iRoot);
}

void COsDeviceList::PrintEvent(const char* a_szTitle, const OsUsbFind* p) {
  if (!OSLOGDEBUG() || !p) return;
  const char* szWire = (uint32_t)p->eosusbwire <= (uint32_t)OS_USBPIPE_LAST
                           ? s_aosusblookupwire[(uint32_t)p->eosusbwire].szName
                           : "?";
  OSLOG(OS_LOG_DEBUG, "*** %s ***", a_szTitle ? a_szTitle : "");
  OSLOG(OS_LOG_DEBUG, "eosusbwire.................................%s %d", szWire, (int)p->u8Cached);
  OSLOG(OS_LOG_DEBUG, "Mdns/Service/Host..........................<%s> <%s> <%s>", p->szMdnsName, p->szService,
        p->szHostName);
  OSLOG(OS_LOG_DEBUG, "DeviceFriendly/Friendly....................<%s>", p->szDeviceFriendlyName);
  OSLOG(OS_LOG_DEBUG, "Group/Type/Integrated......................<%s> <%s> <%s>", p->szGroup, p->szDeviceType,
        p->szFlatbedIntegrated);
  OSLOG(OS_LOG_DEBUG, "Mfg/Mdl....................................<%s> <%s>", p->szMfg, p->szMdl);
  OSLOG(OS_LOG_DEBUG, "Model/Folder/Directory.....................<%s> <%s> <%s>", p->szModelName, p->szFolder,
        p->szDirectory);
  OSLOG(OS_LOG_DEBUG, "Serial/USB Serial/Net Serial/Minimum.......<%s> <%s> <%s> <%s> <%s>", p->szSerialNumber,
        p->szUsbSerialNumber, p->szNetSerialNumber, p->szMinimumSerialNumber, p->szMaximumSerialNumber);
  OSLOG(OS_LOG_DEBUG, "Version/VID/PID/Rev........................0x%x 0x%04x 0x%04x 0x%04x",
        (unsigned)p->eosusbversion, p->lVid & 0xffff, p->lPid & 0xffff, p->u32Rev & 0xffff);
  OSLOG(OS_LOG_DEBUG, "Adapter/IPv4/IPv6/LockIn/LockOut/EventIn...%d <%s>/<%s> <%s>/<%s>/<%s>",
        (int)p->u32AdapterIndex, p->szIpv4, p->szIpv6, p->szLockPortIn, p->szLockPortOut, p->szEventPortIn);
  OSLOG(OS_LOG_DEBUG, "Suffix/Description/Friendly/MTU............<%s> <%s> <%s> %d", p->szSuffix,
        p->szNicDescription, p->szNicFriendlyName, (int)p->u32Mtu);
  OSLOG(OS_LOG_DEBUG, "SSID/SSIDHEX...............................<%s> <%s>", p->osusbssidname.szName,
        p->osusbssidname.szHex);
  OSLOG(OS_LOG_DEBUG, "Priority/Weight/TTL........................%d %d %d", (int)p->u16Priority,
        (int)p->u16Weight, (int)p->u32Ttl);
  OSLOG(OS_LOG_DEBUG, "Resource (flatbed).........................<%s> <%s> <%s>", p->szResourceModelName,
        p->szResourceDeviceType, p->szResourceDeviceFileName);
  // The TXT strings, each NUL-ended, end at an empty one (or the field's end).
  const char* pTxt = (const char*)p->au8Txt;
  const char* const pEnd = pTxt + sizeof(p->au8Txt);
  while (pTxt < pEnd && *pTxt) {
    const size_t n = strnlen(pTxt, (size_t)(pEnd - pTxt));
    OSLOG(OS_LOG_DEBUG, "Text.......................................%.*s", (int)n, pTxt);
    pTxt += n + 1;
  }
}
