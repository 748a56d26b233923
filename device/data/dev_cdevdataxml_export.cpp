// dev_cdevdataxml_export.cpp: the export command: the device list of the
// scanners known on this machine and the XML copies of scan histories.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <new>
#include <string>

#include "dev_cdevdata.h"
#include "dev_cdevdataxml.h"
#include "dev_cdevdataxml_fields.h"
#include "dev_datalock.h"
#include "dev_deviceinfo.h"
#include "dev_historyplace.h"
#include "os_callerfile.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosxmltask.h"
#include "os_opencreate.h"
#include "os_trustdir.h"

namespace {

// Folders of a history walk below its source.
constexpr int kWalkLevels = 64;
// Names looked at in one folder of the device list, and the bound of a PnP
// list copy read there (a slot's text).
constexpr int kFolderListedMax = 4096;
constexpr size_t kPnpListMax = 4096;

}  // namespace

bool DevDataDefaultOutput(char* a_szOut, size_t a_sizetOut) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  char szFolder[1024];
  if (!szLog || !szLog[0] || COsString::SStrPrintf(szFolder, sizeof(szFolder), "%s/tmp", szLog) <= 0) return false;
  const EOSSTS eossts = COsFile::CreateBelow(szLog, szFolder);
  if (eossts != OS_STS_SUCCESS && eossts != OS_STS_EXISTS) return false;
  return COsFile::GetTempName(szFolder, a_szOut, "exp", a_sizetOut) == OS_STS_SUCCESS;
}

namespace {

// Whether the scanner of the held data folder is held by a process: its
// "online" file held with exclusive use, or a PnP list copy of root's or
// this user's naming a running process.
bool ScannerOnline(int a_iFolder) {
  const int iOnline = OsOpenExistingAt(a_iFolder, "online", O_RDONLY | O_CLOEXEC, false);
  if (iOnline >= 0) {
    // A probe: a file held by another process is never cut or kept.
    const bool blHeld = flock(iOnline, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(iOnline);
    return blHeld;
  }
  const int iList = openat(a_iFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* pdir = iList >= 0 ? fdopendir(iList) : nullptr;
  if (!pdir) {
    if (iList >= 0) close(iList);
    return false;
  }
  bool blOnline = false;
  int iListed = 0;
  while (const struct dirent* pent = readdir(pdir)) {
    const size_t sizet = strlen(pent->d_name);
    if (++iListed > kFolderListedMax || blOnline) break;
    if (sizet <= 9 || strcmp(pent->d_name + sizet - 9, ".pnp.list") != 0) continue;
    std::string str;
    if (!DevDataPlaceRead(a_iFolder, pent->d_name, kPnpListMax, &str)) continue;
    const char* szPid = strstr(str.c_str(), "<pid>");
    const long lPid = szPid ? atol(szPid + 5) : 0;
    blOnline = lPid > 0 && COsThread::GetProcessStartTime((uint64_t)lPid) != 0;
  }
  closedir(pdir);
  return blOnline;
}

// The serial numbers of the folders of a held folder (names that are no
// serial number, like the users' own folders, are left out), bounded.
void AddSerialFolders(int a_iDir, std::set<std::string>* a_pset) {
  const int iList = a_iDir >= 0 ? openat(a_iDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* pdir = iList >= 0 ? fdopendir(iList) : nullptr;
  if (!pdir) {
    if (iList >= 0) close(iList);
    return;
  }
  int iListed = 0;
  while (const struct dirent* pent = readdir(pdir)) {
    if (++iListed > kFolderListedMax) break;
    struct stat st;
    if (DevDataSerialNumberIsSafe(pent->d_name) && fstatat(a_iDir, pent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
      a_pset->insert(pent->d_name);
  }
  closedir(pdir);
}

// Another user's own history folder ".user.<uid>..." (dev_historyplace.h):
// his histories are his to read, and nothing is written beside them.
bool AnotherUsersHistoryFolder(const OsFileInfo& a_info) {
  struct stat st;
  return strncmp(a_info.szName, ".user.", 6) == 0 &&
         (lstat(a_info.szFullPath, &st) != 0 || st.st_uid != geteuid());
}

}  // namespace

long CDevDataXml::EnterTaskExport(OsXmlCallback*) {
  if (!CommandStart()) return OS_STS_FAIL;
  memset(&m_export, 0, sizeof(m_export));
  COsString::SStrCpy(m_export.szUsername, sizeof(m_export.szUsername), m_szUserName);
  return 0;
}

long CDevDataXml::EnterTaskExportId(OsXmlCallback* a_posxmlcallback) {
  COsFile::PathSet(m_export.szId, sizeof(m_export.szId), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskExportFilename(OsXmlCallback* a_posxmlcallback) {
  COsFile::PathSet(m_export.szFilename, sizeof(m_export.szFilename), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskExportSource(OsXmlCallback* a_posxmlcallback) {
  COsFile::PathSet(m_export.szSource, sizeof(m_export.szSource), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskExportDestination(OsXmlCallback* a_posxmlcallback) {
  COsFile::PathSet(m_export.szDestination, sizeof(m_export.szDestination), DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::ExitTaskExport(OsXmlCallback*) {
  if (ExportPackage()) return 0;
  if (strcmp(m_export.szId, "historytoxml") == 0) {
    ReplyStatus(HistoryToXml());
    return 0;
  }
  if (strcmp(m_export.szId, "devicelist") != 0) {
    // The profile and diagnostic packages are not made by this build.
    ReplyStatus("fail");
    return 0;
  }
  if (!m_export.szFilename[0] && !DevDataDefaultOutput(m_export.szFilename, sizeof(m_export.szFilename))) {
    OSLOG(OS_LOG_ERROR, "no temporary file for the export...");
    ReplyStatus("fail");
    return 0;
  }
  if (DeviceList() != 0) {
    ReplyStatus("fail");
    return 0;
  }
  m_posxmltask->StartTask(m_iTaskCounter, m_u64ReplyId, "success");
  m_posxmltask->StartCommand("reportdatafile", 1);
  m_posxmltask->AddArgument("id", m_export.szId, false);
  m_posxmltask->AddArgumentSafe("filename", m_export.szFilename);
  m_posxmltask->AddArgument("size", (unsigned long)m_export.u64Size, false);
  m_posxmltask->FinalizeCommand("reportdatafile");
  m_posxmltask->FinalizeTask(false);
  return 0;
}

long CDevDataXml::DeviceList() {
  char szDataDir[1024];
  DevDataPlace own;
  if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), DB_ID_FIRMWARE_ENUM_NONE, nullptr) ||
      !DevDataPlaceOpen(szDataDir, nullptr, true, &own) || !DevDataPlaceLock(own, &m_holderLock, DEV_DATALOCK_TRIES)) {
    OSLOG(OS_LOG_ASSERT, "Lock failed...");
    DevDataPlaceClose(&own);
    return OS_STS_FAIL;
  }
  // The scanners of the data directory and those of the user's own folder:
  // each shown from the user's own device data of it, else from its shared
  // folder as every user reads it.
  const int iDataDir = OsTrustOpenDir(szDataDir);
  std::set<std::string> setSerials;
  AddSerialFolders(iDataDir, &setSerials);
  AddSerialFolders(own.iOwn, &setSerials);
  std::string str = "<devicelist>";
  for (const std::string& strSerial : setSerials) {
    DevDataPlace place;
    DevDataPlaceOpen(szDataDir, strSerial.c_str(), false, &place);
    const int iShared = DevDataPlaceSharedAt(iDataDir, strSerial.c_str());
    const int iFolder = place.iScanner >= 0 ? place.iScanner : iShared;
    if (iFolder >= 0) {
      // A scanner held by a process is on line; whether its USB link is
      // busy is not probed by this build.
      const bool blOnline = ScannerOnline(iFolder) || (iShared >= 0 && iShared != iFolder && ScannerOnline(iShared));
      str += std::string("\n\t<device>\n\t\t<deviceonline>") + (blOnline ? "true" : "false") +
             "</deviceonline>\n\t\t<devicebusy>false</devicebusy>\n" +
             DevDataDeviceInfoText(iFolder, strSerial.c_str()) + "\n\t</device>";
    }
    if (iShared >= 0) close(iShared);
    DevDataPlaceClose(&place);
  }
  if (iDataDir >= 0) close(iDataDir);
  str += "\n</devicelist>";
  long l = 0;
  // Into the caller's folder held through the chain of trust, by a rename
  // there (a link at the name is replaced, never followed).
  if (OsCallerFileWriteReplace(m_export.szFilename, str.data(), str.size(),
                               "Export refused, the device list's folder is not ours to trust") != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", m_export.szFilename);
    l = OS_STS_FAIL;
  } else {
    m_export.u64Size = str.size();
  }
  DevDataUnlock(&m_holderLock);
  DevDataPlaceClose(&own);
  return l;
}

namespace {

// The free numbers of each output name in a destination folder, from one
// listing of the folder: a history whose numbered outputs already exist is
// never probed from 0 one name at a time.
class OutputNumbers {
 public:
  explicit OutputNumbers(const char* a_szDestination) {
    if (!a_szDestination[0]) return;
    OsFileInfo info;
    memset(&info, 0, sizeof(info));
    for (EOSSTS e = COsFile::FindFirst((std::string(a_szDestination) + "/*.xml").c_str(), &info); e == OS_STS_SUCCESS;
         e = COsFile::FindNext(&info)) {
      const std::string str = info.szName;
      // name.NNNNNN.xml
      if (str.size() < 12 || str[str.size() - 11] != '.') continue;
      const std::string strDigits = str.substr(str.size() - 10, 6);
      if (strDigits.find_first_not_of("0123456789") != std::string::npos) continue;
      m_map[str.substr(0, str.size() - 11)].setUsed.insert(atoi(strDigits.c_str()));
    }
    COsFile::FindClose(&info);
  }
  // The lowest number of the name not used yet (then used).
  int Next(const std::string& a_strName) {
    Name& name = m_map[a_strName];
    while (name.setUsed.count(name.iNext)) name.iNext++;
    return name.iNext++;
  }

 private:
  struct Name {
    std::set<int> setUsed;
    int iNext = 0;
  };
  std::map<std::string, Name> m_map;
};

// The XML name of a history file: in the destination folder, the file's name
// without its extension and the first free ".NNNNNN.xml"; without a
// destination, beside the history with ".xml".
bool HistoryOutput(const char* a_szHistory, const char* a_szName, const char* a_szDestination,
                   OutputNumbers* a_pnumbers, std::string* a_pstr) {
  if (!a_szDestination[0]) {
    std::string str = a_szHistory;
    *a_pstr = str.substr(0, str.rfind('.')) + ".xml";
    return true;
  }
  std::string strName = a_szName;
  strName = strName.substr(0, strName.rfind('.'));
  char sz[24];
  for (int i = a_pnumbers->Next(strName); i >= 0 && i <= 999999; i = a_pnumbers->Next(strName)) {
    snprintf(sz, sizeof(sz), ".%06d.xml", i);
    *a_pstr = std::string(a_szDestination) + "/" + strName + sz;
    if (!COsFile::Exists(a_pstr->c_str())) return true;
  }
  return false;
}

// The user's own histories of the folder a_szFolder when its chain of trust
// fails for him: they are kept in his home place, not below it
// (dev_historyplace.h). Each is written as the walk writes the others.
void HomeHistoriesToXml(CDevData* a_pdevdata, const char* a_szFolder, const char* a_szDestination,
                        OutputNumbers* a_pnumbers) {
  const int iFd = OsTrustOpenDir(a_szFolder);
  if (iFd >= 0) close(iFd);
  OsPrivateDir dir;
  if (iFd >= 0 || errno != EACCES || !DevHistoryPlaceOpenIn(a_szFolder, false, &dir)) return;
  OsFileInfo info;
  memset(&info, 0, sizeof(info));
  for (EOSSTS e = COsFile::FindFirst((std::string(dir.szHeld) + "/*.hst").c_str(), &info); e == OS_STS_SUCCESS;
       e = COsFile::FindNext(&info)) {
    const int iHistory = DevHistoryPlaceOpenFile(dir, info.szName, false);
    if (iHistory < 0) continue;
    close(iHistory);
    const std::string strHistory = std::string(dir.szHeld) + "/" + info.szName;
    std::string strOut;
    if (info.u32Type == OS_FILETYPE_FILE &&
        HistoryOutput(strHistory.c_str(), info.szName, a_szDestination, a_pnumbers, &strOut))
      a_pdevdata->UnpackScanHistory(strOut.c_str(), strHistory.c_str(), 0,
                                    (std::string(dir.szPath) + "/" + info.szName).c_str());
  }
  COsFile::FindClose(&info);
  OsPrivateDirClose(&dir);
}

// The historytoxml destination folder, held through the chain of trust
// (made 01777, as the file layer makes folders, where missing), reached as
// "/proc/self/fd/N" while the object lives; no destination: "".
class HeldDestination {
 public:
  explicit HeldDestination(const char* a_szFolder) {
    if (!a_szFolder[0]) return;
    m_iFd = OsTrustOpenDir(a_szFolder);
    if (m_iFd < 0 && errno == ENOENT) m_iFd = OsTrustMakeDir(a_szFolder, 01777);
    if (m_iFd < 0) {
      OsTrustLogRefusal("historytoxml refused, the destination folder is not ours to trust", a_szFolder);
      m_blOk = false;
      return;
    }
    m_str = "/proc/self/fd/" + std::to_string(m_iFd);
  }
  ~HeldDestination() {
    if (m_iFd >= 0) close(m_iFd);
  }
  HeldDestination(const HeldDestination&) = delete;
  HeldDestination& operator=(const HeldDestination&) = delete;
  bool Ok() const { return m_blOk; }
  const char* Reach() const { return m_str.c_str(); }

 private:
  int m_iFd = -1;
  bool m_blOk = true;
  std::string m_str;
};

}  // namespace

const char* CDevDataXml::HistoryToXml() {
  if (!m_export.szSource[0]) return "fail";
  // A relative destination would land wherever the calling process runs: it
  // is refused (an absolute folder is asked for).
  if (m_export.szDestination[0] && m_export.szDestination[0] != '/') {
    OSLOG(OS_LOG_ERROR, "historytoxml: relative destination refused, an absolute folder is needed...<%s>",
          m_export.szDestination);
    return "fail";
  }
  // The destination is held through the chain of trust (made as the file
  // layer makes folders when missing) and written through its descriptor
  // only: a folder another user could change, or a link of his at its name,
  // is refused; each output is renamed into the held folder.
  const HeldDestination destination(m_export.szDestination);
  if (!destination.Ok()) return "fail";
  const char* szDestination = destination.Reach();
  OsFileInfo* pinfo = new (std::nothrow) OsFileInfo[kWalkLevels]();
  if (!pinfo) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return "fail";
  }
  OutputNumbers numbers(szDestination);
  int iDepth = 0;
  HomeHistoriesToXml(m_pdevdata, m_export.szSource, szDestination, &numbers);
  EOSSTS e = COsFile::FindFirst((std::string(m_export.szSource) + "/*").c_str(), &pinfo[0]);
  while (iDepth >= 0) {
    if (e != OS_STS_SUCCESS) {
      COsFile::FindClose(&pinfo[iDepth]);
      if (--iDepth >= 0) e = COsFile::FindNext(&pinfo[iDepth]);
      continue;
    }
    OsFileInfo& info = pinfo[iDepth];
    const size_t sizetName = strlen(info.szName);
    if (info.u32Type == OS_FILETYPE_FOLDER && !info.u8Link && strcmp(info.szName, ".") && strcmp(info.szName, "..") &&
        iDepth + 1 < kWalkLevels && !AnotherUsersHistoryFolder(info)) {
      iDepth++;
      HomeHistoriesToXml(m_pdevdata, info.szFullPath, szDestination, &numbers);
      e = COsFile::FindFirst((std::string(info.szFullPath) + "/*").c_str(), &pinfo[iDepth]);
      continue;
    }
    std::string strOut;
    if (info.u32Type == OS_FILETYPE_FILE && sizetName > 4 && strcmp(info.szName + sizetName - 4, ".hst") == 0 &&
        HistoryOutput(info.szFullPath, info.szName, szDestination, &numbers, &strOut))
      m_pdevdata->UnpackScanHistory(strOut.c_str(), info.szFullPath, 0);
    e = COsFile::FindNext(&info);
  }
  delete[] pinfo;
  return "success";
}
