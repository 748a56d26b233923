// dev_cdevdataxml_export.cpp: the export command: the device list of the
// scanners known on this machine and the XML copies of scan histories.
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
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosxmltask.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// Folders of a history walk below its source.
constexpr int kWalkLevels = 64;
// Names looked at in one folder of the device list, and the bound of a PnP
// list copy read there (a slot's text).
constexpr size_t kFolderListedMax = 4096;
constexpr size_t kPnpListMax = 4096;

}  // namespace

bool DevDataDefaultOutput(char* a_szOut, size_t a_sizetOut) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  char szFolder[1024];
  if (!szLog || !szLog[0] || COsString::SStrPrintf(szFolder, sizeof(szFolder), "%s/tmp", szLog) <= 0) return false;
  // A new file reserved under a name nobody can foresee in the log folder's
  // "tmp" (made as the file layer made folders), through held descriptors.
  const int iLog = OsLogFolderOpenDir(szLog, 0, 0);
  const int iTmp = iLog >= 0 ? OsFsOpenDir(iLog, "tmp", OS_FSDIR_MAKE, 01777) : iLog;
  if (iLog >= 0) close(iLog);
  char szMade[64];
  const int iFd = iTmp >= 0 ? OsFsOpenFreshAt(iTmp, "exp", O_RDWR, 0600, szMade, sizeof(szMade)) : iTmp;
  if (iTmp >= 0) close(iTmp);
  if (iFd < 0) return false;
  close(iFd);
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s/%s", szFolder, szMade) > 0;
}

namespace {

// Whether the scanner of the held data folder is held by a process: its
// "online" file held with exclusive use, or a PnP list copy of root's or
// this user's naming a running process.
bool ScannerOnline(int a_iFolder) {
  const int iOnline = OsFsOpenAt(a_iFolder, "online", O_RDONLY, 0);
  if (iOnline >= 0) {
    // A probe: a file held by another process is never cut or kept.
    const bool blHeld = flock(iOnline, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(iOnline);
    return blHeld;
  }
  std::vector<OsFsEntry> vec;
  OsFsListAt(a_iFolder, kFolderListedMax, &vec);
  bool blOnline = false;
  for (const OsFsEntry& entry : vec) {
    const size_t sizet = entry.strName.size();
    if (blOnline) break;
    if (sizet <= 9 || entry.strName.compare(sizet - 9, 9, ".pnp.list") != 0) continue;
    std::string str;
    if (!DevDataPlaceRead(a_iFolder, entry.strName.c_str(), kPnpListMax, &str)) continue;
    const char* szPid = strstr(str.c_str(), "<pid>");
    const long lPid = szPid ? atol(szPid + 5) : 0;
    blOnline = lPid > 0 && COsThread::GetProcessStartTime((uint64_t)lPid) != 0;
  }
  return blOnline;
}

// The serial numbers of the folders of a held folder (names that are no
// serial number, like the users' own folders, are left out), bounded.
void AddSerialFolders(int a_iDir, std::set<std::string>* a_pset) {
  if (a_iDir < 0) return;
  std::vector<OsFsEntry> vec;
  OsFsListAt(a_iDir, kFolderListedMax, &vec);
  for (const OsFsEntry& entry : vec)
    if (DevDataSerialNumberIsSafe(entry.strName.c_str()) && S_ISDIR(entry.st.st_mode)) a_pset->insert(entry.strName);
}

// Another user's own history folder ".user.<uid>..." (dev_historyplace.h):
// his histories are his to read, and nothing is written beside them.
bool AnotherUsersHistoryFolder(const OsFsEntry& a_entry) {
  return a_entry.strName.compare(0, 6, ".user.") == 0 && a_entry.st.st_uid != geteuid();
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
  const int iDataDir = OsFsOpenDir(OS_FSBASE_CALLER, szDataDir, 0, 0);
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
  OsFsCallerDir cd;
  int iRc = OsFsOpenCallerDir(m_export.szFilename, 0, &cd);
  if (iRc == -EACCES) OsTrustLogRefusal("Export refused, the device list's folder is not ours to trust", m_export.szFilename);
  if (iRc == 0) {
    iRc = OsFsReplaceAt(cd.iDir, cd.szName, str.data(), str.size());
    close(cd.iDir);
  }
  if (iRc != 0) {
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
// listing of the held folder: a history whose numbered outputs already
// exist is never probed from 0 one name at a time.
class OutputNumbers {
 public:
  explicit OutputNumbers(int a_iDestination) {
    if (a_iDestination < 0) return;
    std::vector<OsFsEntry> vec;
    OsFsListAt(a_iDestination, kDestinationListedMax, &vec);
    for (const OsFsEntry& entry : vec) {
      const std::string& str = entry.strName;
      // name.NNNNNN.xml
      if (str.size() < 12 || str.compare(str.size() - 4, 4, ".xml") != 0 || str[str.size() - 11] != '.') continue;
      const std::string strDigits = str.substr(str.size() - 10, 6);
      if (strDigits.find_first_not_of("0123456789") != std::string::npos) continue;
      m_map[str.substr(0, str.size() - 11)].setUsed.insert(atoi(strDigits.c_str()));
    }
  }
  // The lowest number of the name not used yet (then used).
  int Next(const std::string& a_strName) {
    Name& name = m_map[a_strName];
    while (name.setUsed.count(name.iNext)) name.iNext++;
    return name.iNext++;
  }

 private:
  // A destination holds the outputs of many histories.
  static constexpr size_t kDestinationListedMax = 1000000;
  struct Name {
    std::set<int> setUsed;
    int iNext = 0;
  };
  std::map<std::string, Name> m_map;
};

// The historytoxml destination folder, held through the chain of trust
// (made 01777, as the file layer makes folders, where missing), reached as
// "/proc/self/fd/N" while the object lives; no destination: "".
class HeldDestination {
 public:
  explicit HeldDestination(const char* a_szFolder) {
    if (!a_szFolder[0]) return;
    m_iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
    if (m_iFd == -ENOENT) m_iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, OS_FSDIR_MAKE, 01777);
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
  int Fd() const { return m_iFd; }
  const char* Reach() const { return m_str.c_str(); }

 private:
  int m_iFd = -1;
  bool m_blOk = true;
  std::string m_str;
};

// Where a history walk writes: the destination held (none: each output
// beside its history) and its free numbers.
struct HistoryTarget {
  const HeldDestination* pdestination;
  OutputNumbers* pnumbers;
};

// The XML name of a history file: in the destination folder, the file's name
// without its extension and the first free ".NNNNNN.xml"; without a
// destination, beside the history with ".xml".
bool HistoryOutput(const std::string& a_strHistory, const std::string& a_strName, const HistoryTarget& a_target,
                   std::string* a_pstr) {
  if (a_target.pdestination->Fd() < 0) {
    *a_pstr = a_strHistory.substr(0, a_strHistory.rfind('.')) + ".xml";
    return true;
  }
  const std::string strName = a_strName.substr(0, a_strName.rfind('.'));
  char sz[24];
  struct stat st;
  for (int i = a_target.pnumbers->Next(strName); i >= 0 && i <= 999999; i = a_target.pnumbers->Next(strName)) {
    snprintf(sz, sizeof(sz), ".%06d.xml", i);
    if (OsFsStatAt(a_target.pdestination->Fd(), (strName + sz).c_str(), &st) != -ENOENT) continue;
    *a_pstr = std::string(a_target.pdestination->Reach()) + "/" + strName + sz;
    return true;
  }
  return false;
}

// The user's own histories of the folder a_szFolder when its chain of trust
// fails for him: they are kept in his home place, not below it
// (dev_historyplace.h). Each is written as the walk writes the others.
void HomeHistoriesToXml(CDevData* a_pdevdata, const char* a_szFolder, const HistoryTarget& a_target) {
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iFd >= 0) close(iFd);
  DevHistoryFolder dir;
  if (iFd != -EACCES || !DevHistoryPlaceOpenIn(a_szFolder, false, &dir)) return;
  std::vector<OsFsEntry> vec;
  OsFsListAt(dir.iFd, kFolderListedMax, &vec);
  for (const OsFsEntry& entry : vec) {
    const size_t sizet = entry.strName.size();
    if (!S_ISREG(entry.st.st_mode) || sizet <= 4 || entry.strName.compare(sizet - 4, 4, ".hst") != 0) continue;
    const int iHistory = DevHistoryPlaceOpenFile(dir, entry.strName.c_str(), false);
    if (iHistory < 0) continue;
    close(iHistory);
    const std::string strHistory = "/proc/self/fd/" + std::to_string(dir.iFd) + "/" + entry.strName;
    std::string strOut;
    if (HistoryOutput(strHistory, entry.strName, a_target, &strOut))
      a_pdevdata->UnpackScanHistory(strOut.c_str(), strHistory.c_str(), 0,
                                    (std::string(dir.szPath) + "/" + entry.strName).c_str());
  }
  DevHistoryPlaceClose(&dir);
}

// Writes the XML of every history file (*.hst) below the folder a_strFolder
// (a_iLevel folders below the source), each folder held through the chain
// of trust and listed once; another user's own history folder is passed
// over, and so is a folder the chain refuses (after the user's own
// histories kept in his home place for it).
void HistoriesToXml(CDevData* a_pdevdata, const std::string& a_strFolder, int a_iLevel, const HistoryTarget& a_target) {
  HomeHistoriesToXml(a_pdevdata, a_strFolder.c_str(), a_target);
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_strFolder.c_str(), 0, 0);
  if (iDir < 0) return;
  std::vector<OsFsEntry> vec;
  OsFsListAt(iDir, kFolderListedMax, &vec);
  for (const OsFsEntry& entry : vec) {
    const std::string strPath = a_strFolder + (a_strFolder.back() == '/' ? "" : "/") + entry.strName;
    const size_t sizet = entry.strName.size();
    if (S_ISDIR(entry.st.st_mode)) {
      if (a_iLevel + 1 < kWalkLevels && !AnotherUsersHistoryFolder(entry))
        HistoriesToXml(a_pdevdata, strPath, a_iLevel + 1, a_target);
      continue;
    }
    std::string strOut;
    if (S_ISREG(entry.st.st_mode) && sizet > 4 && entry.strName.compare(sizet - 4, 4, ".hst") == 0 &&
        HistoryOutput(strPath, entry.strName, a_target, &strOut))
      a_pdevdata->UnpackScanHistory(strOut.c_str(),
                                    ("/proc/self/fd/" + std::to_string(iDir) + "/" + entry.strName).c_str(), 0,
                                    strPath.c_str());
  }
  close(iDir);
}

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
  OutputNumbers numbers(destination.Fd());
  HistoriesToXml(m_pdevdata, m_export.szSource, 0, HistoryTarget{&destination, &numbers});
  return "success";
}
