// dev_cdevdataxml_manage.cpp: the manage commands (manageget, manageclear)
// over the scan history of one serial number.
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "dev_cdevdataxml.h"
#include "dev_cdevdataxml_fields.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "dev_cdevdata.h"
#include "dev_datalock.h"
#include "dev_historyplace.h"
#include "os_costime.h"
#include "os_cosxmltask.h"

long CDevDataXml::EnterTaskManageget(OsXmlCallback*) {
  if (!CommandStart()) return OS_STS_FAIL;
  memset(&m_manage, 0, sizeof(m_manage));
  COsString::SStrCpy(m_manage.szUsername, sizeof(m_manage.szUsername), m_szUserName);
  return 0;
}

long CDevDataXml::EnterTaskManageclear(OsXmlCallback* a_posxmlcallback) { return EnterTaskManageget(a_posxmlcallback); }

long CDevDataXml::EnterTaskManageId(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_PATH, m_manage.szId, sizeof(m_manage.szId));
}

long CDevDataXml::EnterTaskManageSerialnumber(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_TEXT, m_manage.szSerialnumber, sizeof(m_manage.szSerialnumber));
}

long CDevDataXml::EnterTaskManageTimedate(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_TEXT, m_manage.szTimedate, sizeof(m_manage.szTimedate));
}

long CDevDataXml::EnterTaskManageFilename(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_PATH, m_manage.szFilename, sizeof(m_manage.szFilename));
}

long CDevDataXml::ExitTaskManageget(OsXmlCallback*) {
  ReplyStatus(strcmp(m_manage.szId, "historyforserialnumber") == 0 ? ManageHistoryFromSerialNumber(false) : "fail");
  return 0;
}

long CDevDataXml::ExitTaskManageclear(OsXmlCallback*) {
  ReplyStatus(strcmp(m_manage.szId, "historyforserialnumber") == 0 ? ManageHistoryFromSerialNumber(true) : "fail");
  return 0;
}

const char* CDevDataXml::ManageHistoryFromSerialNumber(bool a_blClear) {
  if (!m_manage.szSerialnumber[0]) {
    OSLOG(OS_LOG_ERROR, "History serial number is missing");
    return "fail";
  }
  // The serial number names a folder and a file: nothing else reaches a path.
  if (!DevDataSerialNumberIsSafe(m_manage.szSerialnumber)) {
    OSLOG(OS_LOG_ERROR, "History serial number refused <%s>", m_manage.szSerialnumber);
    return "fail";
  }
  int64_t i64Since = 0;
  if (!a_blClear) {
    if (!m_manage.szFilename[0]) {
      OSLOG(OS_LOG_ERROR, "History destination is missing");
      return "fail";
    }
    if (m_manage.szTimedate[0]) {
      OsTimeRecord rec{};
      if (COsTime::GetTimeFromLexiconString(m_manage.szTimedate, &rec) != OS_STS_SUCCESS ||
          COsTime::ConvertSystemToTimet(&rec, &i64Since) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "History timedate is not valid");
        return "fail";
      }
    }
    char szFolder[sizeof(m_manage.szFilename)];
    COsString::SStrCpy(szFolder, sizeof(szFolder), m_manage.szFilename);
    char* szSlash = strrchr(szFolder, '/');
    if (szSlash) *szSlash = '\0';
    const int iFolder = szSlash && szFolder[0] ? OsFsOpenDir(OS_FSBASE_CALLER, szFolder, 0, 0) : -1;
    if (iFolder >= 0) close(iFolder);
    if (iFolder == -ENOENT || iFolder == -ENOTDIR) {
      OSLOG(OS_LOG_ERROR, "History destination path doesn't exists <%s>", szFolder);
      return "fail";
    }
  }
  // The user's own history of the scanner (none yet: no history file),
  // under his own lock.
  DevHistoryFolder dir;
  bool blLost = false;
  const bool blPlace =
      DevHistoryPlaceOpen(m_manage.szSerialnumber, DB_ID_FIRMWARE_ENUM_NONE, nullptr, false, &dir, &blLost);
  // Records this process wrote are not where the history is now: no answer
  // may pass what is there for the whole history (the loss is logged once).
  if (blLost) {
    OSLOG(OS_LOG_ERROR, "History of <%s> incomplete: its folder vanished or was replaced", m_manage.szSerialnumber);
    DevHistoryPlaceClose(&dir);
    return "fail";
  }
  DevDataLockHolder holder;
  if (blPlace && !DevHistoryPlaceLock(dir, &holder)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    DevHistoryPlaceClose(&dir);
    return "busy";
  }
  long l = 0;
  if (blPlace)
    l = ManageHeldHistory(dir, a_blClear, i64Since);
  else if (!a_blClear)
    l = m_pdevdata->UnpackScanHistory(m_manage.szFilename, "", i64Since);
  DevDataUnlock(&holder);
  DevHistoryPlaceClose(&dir);
  return l == 0 ? "success" : l == 14 ? "nodata" : "fail";
}

long CDevDataXml::ManageHeldHistory(const DevHistoryFolder& a_dir, bool a_blClear, int64_t a_i64Since) {
  // The first history file of the scanner by name, from one bounded listing
  // of the held folder (a history folder holds a few files).
  constexpr size_t kHistoryFolderListed = 4096;
  const std::string strPattern = std::string("*_") + m_manage.szSerialnumber + ".hst";
  char szName[256] = "";
  std::vector<OsFsEntry> vec;
  OsFsListAt(a_dir.iFd, kHistoryFolderListed, &vec);
  for (const OsFsEntry& entry : vec)
    if (!szName[0] && fnmatch(strPattern.c_str(), entry.strName.c_str(), FNM_PERIOD) == 0)
      COsString::SStrCpy(szName, sizeof(szName), entry.strName.c_str());
  if (!szName[0]) OSLOG(OS_LOG_DEBUG, "No history file found <%s>", a_dir.szPath);
  if (a_blClear) return szName[0] && OsFsRemoveAt(a_dir.iFd, szName) != 0 ? (long)OS_STS_FAIL : 0;
  if (!szName[0]) return m_pdevdata->UnpackScanHistory(m_manage.szFilename, "", a_i64Since);
  // Only a history file of the user's own is read (never through a link),
  // below the held private folder, where no one else can put another.
  const int iFd = DevHistoryPlaceOpenFile(a_dir, szName, false);
  if (iFd < 0) return 1;
  close(iFd);
  char szFound[400], szShown[1300];
  COsString::SStrPrintf(szFound, sizeof(szFound), "/proc/self/fd/%d/%s", a_dir.iFd, szName);
  COsString::SStrPrintf(szShown, sizeof(szShown), "%s/%s", a_dir.szPath, szName);
  return m_pdevdata->UnpackScanHistory(m_manage.szFilename, szFound, a_i64Since, szShown);
}
