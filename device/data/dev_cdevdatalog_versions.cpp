// dev_cdevdatalog_versions.cpp: the installation's name and version
// (setup.txt) and the component versions of the device information log.
#include <cstring>
#include <utility>

#include "db_cdatabase.h"
#include "db_cdbversion.h"
#include "dev_cdevdatalog.h"
#include "dev_cdevdatalog_text.h"
#include "dev_installedfile.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosresource.h"
#include "os_cosstring.h"

namespace {

const char* Key(EOSCFGTAG a_eoscfgtag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_eoscfgtag) : nullptr;
  return sz ? sz : "";
}

enum EFileKind { FILE_PLAIN, FILE_LIBRARY, FILE_PROGRAM };

// The path of a component file in a folder ("" when there is no folder).
void ComponentPath(const char* a_szFolder, const char* a_szName, EFileKind a_ekind, char* a_szPath, size_t a_sizet) {
  // Emptied before the folder test, so a missing folder yields "", which FileVersion rejects as
  // not found.
  a_szPath[0] = '\0';
  if (!a_szFolder || !a_szFolder[0]) return;
  COsFile::PathSet(a_szPath, a_sizet, a_szFolder);
  COsFile::PathAppend(a_szPath, a_sizet, a_szName);
  if (a_ekind == FILE_LIBRARY) COsFile::PathAppendDll(a_szPath, a_sizet);
  if (a_ekind == FILE_PROGRAM) COsFile::PathAppendExe(a_szPath, a_sizet);
}

// The VERSION entry of a file (at most 32 characters); false when the file
// does not exist. a_szFallback names a second entry tried when it is empty.
bool FileVersion(const char* a_szPath, char* a_szOut, const char* a_szFallback) {
  a_szOut[0] = '\0';
  // The output is already empty here, so a missing file also clears whatever version the slot
  // held.
  if (!a_szPath[0] || !DevInstalledFileThere(a_szPath)) return false;
  char sz[64] = "";
  if (COsResource::GetVersion(a_szPath, sz, sizeof(sz), "VERSION", false) != OS_STS_SUCCESS) sz[0] = '\0';
  // The second entry is tried only when the first gave nothing; a failed call empties the buffer
  // again, so partial text is not copied.
  if (!sz[0] && a_szFallback &&
      COsResource::GetVersion(a_szPath, sz, sizeof(sz), a_szFallback, true) != OS_STS_SUCCESS)
    sz[0] = '\0';
  COsString::SStrCpy(a_szOut, 33, sz);
  // True means the file exists, even with an empty version; Installed needs that difference to
  // choose the blank.
  return true;
}

// One component file of the installation into a block's version slot.
struct Component {
  EDEVLOGVERSION eversion;
  const char* szName;
  EFileKind ekind;
  bool blFlatbedToo;      // the flatbed folder's copy goes into block B
  bool blBlankWhenFound;  // a file without a version still counts (" ")
  const char* szFallback;
};
const Component kComponents[] = {
    {DEVLOG_VERSION_UI, "scanpanel.exe", FILE_PLAIN, false, false, nullptr},
    {DEVLOG_VERSION_DEVICE, "device", FILE_LIBRARY, true, false, nullptr},
    {DEVLOG_VERSION_DEVICEMANAGER, "devicemanager", FILE_LIBRARY, true, false, "FWPKGVERSION"},
    {DEVLOG_VERSION_GUIDEPOST, "guidepost.exe", FILE_PLAIN, false, false, nullptr},
    {DEVLOG_VERSION_DRIVERRIMEXE, "driverrimexe", FILE_PROGRAM, false, false, nullptr},
    {DEVLOG_VERSION_RIMEXE, "rimexe", FILE_PROGRAM, true, true, nullptr},
    {DEVLOG_VERSION_CRASHHOOK, "crashhook", FILE_LIBRARY, false, false, nullptr},
};

void Installed(LogInfo* a_plog, const char* a_szFlatbedFolder) {
  char szPath[1024];
  for (const Component& c : kComponents) {
    for (int iBlock = 0; iBlock < 2; iBlock++) {
      // Block B is filled only for components marked for it, and only when there is a flatbed
      // folder.
      if (iBlock == 1 && (!c.blFlatbedToo || !a_szFlatbedFolder[0])) continue;
      ComponentPath(iBlock ? a_szFlatbedFolder : Key(OS_CFGTAG_HOMEDIRECTORY), c.szName, c.ekind, szPath, sizeof(szPath));
      char* szOut = a_plog->ascanner[iBlock].aszVersion[c.eversion];
      // The single blank makes the value non-empty, so the writer's test for an empty value still
      // lets the element through.
      if (FileVersion(szPath, szOut, c.szFallback) && !szOut[0] && c.blBlankWhenFound) COsString::SStrCpy(szOut, 33, " ");
    }
  }
}

// The TWAIN data source: the first of the two names that exists.
void TwainVersion(LogInfo* a_plog, const char* a_szModelDir) {
  const char* szCompany = Key(OS_CFGTAG_COMPANYNAMESHORT);
  for (const char* szLast : {"qvm", a_szModelDir}) {
    if (!szLast || !szLast[0]) continue;
    char szPath[1024];
    // (a path that does not fit is not read: cut, it names another file)
    if (COsString::SStrPrintf(szPath, sizeof(szPath), "/usr/local/lib/twain/%s/%s/%s.ds",
                              szCompany[0] ? szCompany : "zunar", Key(OS_CFGTAG_MODELDIRECTORYREAL), szLast) < 0)
      continue;
    // The first file that exists ends the search even when it carries no version; the second name
    // is then not tried.
    if (FileVersion(szPath, a_plog->ascanner[0].aszVersion[DEVLOG_VERSION_TWAIN], nullptr)) return;
  }
}

void Set(LogInfoScanner* a_pblock, EDEVLOGVERSION a_e, const char* a_sz) {
  COsString::SStrCpy(a_pblock->aszVersion[a_e], sizeof(a_pblock->aszVersion[a_e]), a_sz ? a_sz : "");
}

}  // namespace

void DevLogGatherSetup(LogInfo* a_plog, const char* a_szFlatbedFolder) {
  if (!g_poscfg) return;
  for (int iBlock = 0; iBlock < 2; iBlock++) {
    const char* szFolder = iBlock ? a_szFlatbedFolder : Key(OS_CFGTAG_HOMEDIRECTORY);
    // A block without a folder or setup.txt is skipped by itself, so the flatbed is still read
    // when the scanner's is absent.
    if (!szFolder || !szFolder[0]) continue;
    char szPath[1024];
    ComponentPath(szFolder, "setup.txt", FILE_PLAIN, szPath, sizeof(szPath));
    if (!DevInstalledFileThere(szPath)) continue;
    LogInfoScanner& block = a_plog->ascanner[iBlock];
    if (g_poscfg->ProfileGet(szPath, "Info", "Dialog", block.szCdName, sizeof(block.szCdName), true) != OS_STS_SUCCESS)
      block.szCdName[0] = '\0';
    // Name and version belong together: WriteInfo replaces both with block A's when block B has no
    // name.
    if (iBlock == 1 && !block.szCdName[0]) continue;
    char szVersion[64] = "";
    if (g_poscfg->ProfileGet(szPath, "Versions", "CD", szVersion, sizeof(szVersion), true) == OS_STS_SUCCESS &&
        szVersion[0])
      COsString::StrConvertVersion(block.szCdVersion, sizeof(block.szCdVersion), true, szVersion);
  }
}

// With a_blLive the record must have a database, as it is used without a null test.
void DevLogGatherVersions(LogInfo* a_plog, bool a_blLive, bool a_blHaveFlatbed, const char* a_szFlatbedFolder) {
  LogInfoScanner* pa = &a_plog->ascanner[0];
  LogInfoScanner* pb = &a_plog->ascanner[1];
  // device.xml and the device list carry no versions of installed files, so the folders are not
  // searched for them.
  const bool blInstall = a_plog->egli != GLI_DEVICEXML && a_plog->egli != GLI_DEVICELIST;
  if (blInstall) {
    char szModelDir[256] = "";
    CDevDataLog::GetModelDir(a_plog->edbidfirmware, a_plog->pdatabase, false, szModelDir, sizeof(szModelDir));
    TwainVersion(a_plog, szModelDir);
    Set(pa, DEVLOG_VERSION_DRIVER, COsCfg::GetVersion());
    Installed(a_plog, a_szFlatbedFolder);
  }
  CDbVersion* pdbversion = a_blLive ? a_plog->pdatabase->GetDbVersion() : nullptr;
  // Without a version object, three versions are taken from the previous device.xml text, all into
  // block A.
  if (!pdbversion) {
    for (const auto& row : {std::make_pair(DEVLOG_VERSION_TAPIR, "versiontapir"),
                            std::make_pair(DEVLOG_VERSION_FIRMWARE, "versionfirmware"),
                            std::make_pair(DEVLOG_VERSION_FIRMWARETCM, "versionfirmwaretcm")})
      DevLogXmlContent(a_plog->szDeviceXml, row.second, pa->aszVersion[row.first], sizeof(pa->aszVersion[row.first]));
    return;
  }
  // device.xml describes one unit, so only its side is filled; the other kinds take both. For a
  // flatbed's device.xml, for example, blScanner is false and only block B is set.
  const bool blScannerSide = a_plog->egli != GLI_DEVICEXML || a_plog->blScanner;
  const bool blFlatbedSide = a_plog->egli != GLI_DEVICEXML || !a_plog->blScanner;
  if (blScannerSide) {
    Set(pa, DEVLOG_VERSION_TAPIR, pdbversion->GetVersionTapirAdf());
    Set(pa, DEVLOG_VERSION_FIRMWARE, pdbversion->GetVersionFirmwareAdf());
    Set(pa, DEVLOG_VERSION_FIRMWARETCM, pdbversion->GetVersionFirmwareTcmAdf());
  }
  if (blFlatbedSide && a_blHaveFlatbed) {
    Set(pb, DEVLOG_VERSION_TAPIR, pdbversion->GetVersionTapirFlatbed());
    Set(pb, DEVLOG_VERSION_FIRMWARE, pdbversion->GetVersionFirmwareFlatbed());
  }
}
