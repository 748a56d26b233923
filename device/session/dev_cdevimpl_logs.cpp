// dev_cdevimpl_logs.cpp: device logs: fetching a log by its type, clearing
// logs, the version (information) logs, and the end-of-life reset with its
// report.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_datafiles.h"
#include "dev_devicelog.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosxmltask.h"
#include "os_fs.h"

namespace {

// What each log type is served by.
enum ELOGSOURCE { LOG_NONE, LOG_DEVICE, LOG_INFO, LOG_DRIVER, LOG_IMAGING, LOG_SCANNERDEBUG };
// What clearing each log type does.
enum ECLEAR { CLEAR_REFUSED, CLEAR_NOTHING, CLEAR_DEBUG, CLEAR_ACTIVITY };

// One row per value of setting LOG (index = value).
const struct LogTypeRow {
  // GetLog switches on this to choose who fills the record. LOG_NONE, like a type outside the
  // table, ends in its default branch and fails.
  ELOGSOURCE esource;
  // ClearLog reads this independently of esource: type 4 is fetched from the device but its
  // clearing is refused, while type 5 answers success with nothing cleared.
  ECLEAR eclear;
} kLogTypes[] = {
    {LOG_NONE, CLEAR_REFUSED},           // 0
    {LOG_DEVICE, CLEAR_ACTIVITY},        // 1 activity
    {LOG_DEVICE, CLEAR_ACTIVITY},        // 2 operator
    {LOG_DEVICE, CLEAR_ACTIVITY},        // 3 service
    {LOG_DEVICE, CLEAR_REFUSED},         // 4 trace
    {LOG_DEVICE, CLEAR_NOTHING},         // 5 version
    {LOG_INFO, CLEAR_NOTHING},           // 6 info
    {LOG_DEVICE, CLEAR_NOTHING},         // 7 eol
    {LOG_DRIVER, CLEAR_DEBUG},           // 8 driverdebug
    {LOG_IMAGING, CLEAR_DEBUG},          // 9 imagingdebug
    {LOG_SCANNERDEBUG, CLEAR_DEBUG},     // 10 scannerdebug
    {LOG_INFO, CLEAR_REFUSED},           // 11 general_xml
    {LOG_NONE, CLEAR_REFUSED},           // 12 about
    {LOG_DEVICE, CLEAR_NOTHING},         // 13 meter
    {LOG_DEVICE, CLEAR_NOTHING},         // 14 another log type
};
// GetLog and ClearLog test a type against this count before indexing, so -1 or 15 falls back to
// LOG_NONE or CLEAR_REFUSED. A new type needs its row at the index equal to its value; a row put
// in elsewhere would shift the meaning of those after it.
constexpr int kLogTypeCount = (int)(sizeof(kLogTypes) / sizeof(kLogTypes[0]));

// Gives an empty string both when there is no configuration object and when the tag is absent, so
// callers test the first character and need no null check.
const char* CfgKey(EOSCFGTAG a_eoscfgtag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_eoscfgtag) : nullptr;
  return sz ? sz : "";
}

// One task of a single command without arguments (or with "logtype") to
// the image processing; its answer is left to the caller.
void TapTask(COsXmlTask* a_posxmltask, const char* a_szCommand, const char* a_szLogType) {
  a_posxmltask->StartTask(0, 0, nullptr);
  a_posxmltask->StartCommand(a_szCommand, 1);
  // The argument has to go in while the command is open, before FinalizeCommand. Clearing passes
  // "debug" here; getdebuglog passes null and is sent without arguments.
  if (a_szLogType) a_posxmltask->AddArgument("logtype", a_szLogType, false);
  a_posxmltask->FinalizeCommand(a_szCommand);
  a_posxmltask->FinalizeTask(false);
}

// A device log file holds what the scanner reports, a few megabytes at
// most; a larger one is not read.
constexpr size_t kDeviceLogFileMax = 64 * 1024 * 1024;

// The whole file the record names, or its text when the file cannot be read.
std::string LogContent(const DeviceLog& a_devicelog) {
  OsFsCallerDir cd;
  if (a_devicelog.szFilePath[0] && OsFsOpenCallerDir(a_devicelog.szFilePath, 0, &cd) == 0) {
    std::string str;
    const long lRead = OsFsReadAt(cd.iDir, cd.szName, 0, kDeviceLogFileMax, &str);
    // The folder descriptor belongs to this function once the open succeeded, so it is closed
    // before the read is judged, on success and failure alike.
    close(cd.iDir);
    // A file that is empty is a valid result and gives an empty text; a negative result alone
    // falls through to the buffer.
    if (lRead >= 0) return str;
  }
  // The length comes from i32DataSize and not from a terminator. Without this guard a negative
  // size would become a huge size_t in the cast below.
  if (!a_devicelog.szBuffer || a_devicelog.i32DataSize <= 0) return "";
  return std::string(a_devicelog.szBuffer, (size_t)a_devicelog.i32DataSize);
}

// Writes the file a_szPath whole (a temporary file renamed over it in its
// folder held by the chain of trust): 0 or -errno.
int WriteWhole(const char* a_szPath, const void* a_pv, size_t a_sz) {
  OsFsCallerDir cd;
  int iRc = OsFsOpenCallerDir(a_szPath, 0, &cd);
  if (iRc != 0) return iRc;
  iRc = OsFsReplaceAt(cd.iDir, cd.szName, a_pv, a_sz);
  // iRc already holds the outcome of the replacement, so the folder is closed in either case
  // before it is returned.
  close(cd.iDir);
  return iRc;
}

// Empties the driver's log a_szPath in place (its writers keep it open):
// only a file of this user's, made when missing. 0 or -errno.
int EmptyLog(const char* a_szPath) {
  OsFsCallerDir cd;
  int iRc = OsFsOpenCallerDir(a_szPath, 0, &cd);
  if (iRc != 0) return iRc;
  // O_TRUNC does the emptying, and nothing is written afterwards. On success iRc is an open
  // descriptor, so it is closed and 0 is returned: ClearLog takes a result other than 0 as a
  // failure.
  iRc = OsFsOpenAt(cd.iDir, cd.szName, O_WRONLY | O_TRUNC, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0644);
  close(cd.iDir);
  if (iRc < 0) return iRc;
  close(iRc);
  return 0;
}

// Resets the result fields before a record is filled again. The buffer stays allocated at its old
// size, and iLogType, edbidfirmware and szFilePath keep their values, which is why ResetScanner
// empties the path itself between two fetches.
void ClearRecord(DeviceLog* a_pdevicelog) {
  a_pdevicelog->i32DataSize = 0;
  if (a_pdevicelog->szBuffer && a_pdevicelog->u32BufferSize) memset(a_pdevicelog->szBuffer, 0, a_pdevicelog->u32BufferSize);
  for (int32_t& i : a_pdevicelog->ai32FileOffset) i = DEVICELOG_NOFILE;
}

}  // namespace

// Has the device data object compose one of its texts into the record, and on request also writes
// that text to the log directory. GetLog comes here for the LOG_INFO rows and needs szName filled
// beforehand for the file name. ResetScanner calls it directly for the about text, which GetLog
// would refuse because its row is LOG_NONE.
EDEVSTS CDevImpl::GetVersionInfo(DeviceLog* a_pdevicelog, bool a_blWriteFile) {
  if (!a_pdevicelog || !m_p->pdevdata) return DEV_STS_FAIL;
  EGLI_TYPE egli;
  switch (a_pdevicelog->iLogType) {
    case DB_ID_LOG_ENUM_INFO:
    case DB_ID_LOG_ENUM_EOL:
      egli = GLI_INFO;
      break;
    case DB_ID_LOG_ENUM_GENERAL_XML:
      egli = GLI_GENERALXML;
      break;
    case DB_ID_LOG_ENUM_ABOUT:
      egli = GLI_ABOUT;
      break;
    default:
      OSLOG(OS_LOG_ERROR, "Unknown log type <%d>...", a_pdevicelog->iLogType);
      return DEV_STS_FAIL;
  }
  if (!m_p->pdevdata->GetLog(egli, a_pdevicelog, a_pdevicelog->edbidfirmware, m_p->pdatabase, m_p->pdev)) {
    OSLOG(OS_LOG_ERROR, "Unknown to create log type <%d>...", a_pdevicelog->iLogType);
    return DEV_STS_FAIL;
  }
  // The record holds the text by now, so a caller that wants just the buffer, such as
  // ResetScanner, leaves here before a name or directory is needed.
  if (!a_blWriteFile) return DEV_STS_SUCCESS;
  // The name is the log type's lexicon: only a plain file name is used.
  char szSafe[DEVICELOG_TEXTSIZE];
  const char* szLog = CfgKey(OS_CFGTAG_LOGDIRECTORY);
  // The result of GetSafeName is used for comparison alone: a name that it would alter is refused,
  // not written under the altered name. With the directory /var/log and the name info, the path
  // becomes /var/log/info.log.
  if (!szLog[0] || !COsCfg::GetSafeName(szSafe, sizeof(szSafe), a_pdevicelog->szName) ||
      strcmp(szSafe, a_pdevicelog->szName) != 0 ||
      COsString::SStrPrintf(a_pdevicelog->szFilePath, sizeof(a_pdevicelog->szFilePath), "%s/%s.log", szLog,
                            a_pdevicelog->szName) <= 0) {
    OSLOG(OS_LOG_ERROR, "No log file for <%s>...", a_pdevicelog->szName);
    // Leaves no partly built path in the record, where a reader such as LogContent would try to
    // open it.
    a_pdevicelog->szFilePath[0] = '\0';
    return DEV_STS_FAIL;
  }
  // A negative size counts as 0 and gives an empty file, where a plain cast would ask for an
  // enormous write.
  const size_t sizet = a_pdevicelog->i32DataSize > 0 ? (size_t)a_pdevicelog->i32DataSize : 0;
  if (WriteWhole(a_pdevicelog->szFilePath, a_pdevicelog->szBuffer, sizet) != 0) {
    OSLOG(OS_LOG_ERROR, "WriteFile failed...<%s>", a_pdevicelog->szFilePath);
    return DEV_STS_FAIL;
  }
  return DEV_STS_SUCCESS;
}

// Fetches the log chosen by iLogType in three steps: the record is reset, the database turns the
// type into its lexicon name, and kLogTypes picks the source. Callers must look at both the buffer
// and szFilePath afterwards, because the driver log is delivered as a path alone.
EDEVSTS CDevImpl::GetLog(DeviceLog* a_pdevicelog, bool a_blWriteFile) {
  if (!a_pdevicelog) return DEV_STS_FAIL;
  // Done before the online test, so that a call that fails does not leave the size of an earlier
  // log in the record.
  ClearRecord(a_pdevicelog);
  if (GetDeviceStatus() != DEV_DEVICESTATE_ONLINE || !m_p->pdevdevice) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  DbLookup2* pdblookup2 = pdatabase->LookupEdbid(DB_ID_LOG);
  if (!pdblookup2 || !pdatabase->Find(DB_ID_LOG)) {
    OSLOG(OS_LOG_ERROR, "Unable to get hdbdatum of DB_ID_LOG...");
    return DEV_STS_FAIL;
  }
  DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(pdblookup2, a_pdevicelog->iLogType);
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ERROR, "Unable to find the lookup for logtype...");
    return DEV_STS_FAIL;
  }
  // The name must be in place before the switch, since GetVersionInfo builds its file name from
  // it.
  COsString::SStrCpy(a_pdevicelog->szName, sizeof(a_pdevicelog->szName), pdblookup2enum->szLexicon);
  const int iType = a_pdevicelog->iLogType;
  const ELOGSOURCE esource = iType >= 0 && iType < kLogTypeCount ? kLogTypes[iType].esource : LOG_NONE;
  switch (esource) {
    case LOG_INFO:
      return GetVersionInfo(a_pdevicelog, a_blWriteFile);
    case LOG_DRIVER:
      // Just the path is handed over: the file is not opened or checked here, and the data size
      // stays at the 0 set by ClearRecord.
      COsString::SStrPrintf(a_pdevicelog->szFilePath, sizeof(a_pdevicelog->szFilePath), "%s/qvm.log",
                            CfgKey(OS_CFGTAG_LOGDIRECTORY));
      return DEV_STS_SUCCESS;
    case LOG_IMAGING: {
      COsXmlTask* posxmltask = OSMEMNEW(COsXmlTask, nullptr, 4096);
      if (!posxmltask) return DEV_STS_FAIL;
      TapTask(posxmltask, "getdebuglog", nullptr);
      // The flatbed is asked when the database's firmware value is exactly the flatbed; the adf
      // and the value for both go to the adf.
      const char* szReply = TapEntry(pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED
                                         ? DB_ID_FIRMWARE_ENUM_FLATBED
                                         : DB_ID_FIRMWARE_ENUM_ADF,
                                     posxmltask);
      m_p->pdevdevice->Dispatch(szReply, a_pdevicelog, false, (EDBID_FIRMWARE)pdatabase->GetFirmware());
      OSMEMDELETE(posxmltask);
      return DEV_STS_SUCCESS;
    }
    case LOG_SCANNERDEBUG:
      return m_p->pdevdevice->GetDebugLog(a_pdevicelog);
    case LOG_DEVICE:
      return m_p->pdevdevice->GetLog(a_pdevicelog);
    default: {
      CDbDatum* pdbdatum = pdatabase->Find(DB_ID_LOG);
      OSLOG(OS_LOG_ERROR, "Unknown DB_ID_LOG enum %d...", pdbdatum ? pdatabase->GetCurrentLongNoCallback(pdbdatum) : -1);
      return DEV_STS_FAIL;
    }
  }
}

// Clears by lexicon name, where GetLog works by number. The database turns the name into its value
// and kLogTypes gives the action: a name with the value 2 leads to CLEAR_ACTIVITY, so the device
// is asked to clear "activity", just as for the values 1 and 3.
EDEVSTS CDevImpl::ClearLog(const char* a_szName) {
  OSLOG(OS_LOG_INFO, ">>> CDevImpl::ClearLog(%s)", a_szName ? a_szName : "");
  CDatabase* pdatabase = m_p->pdatabase;
  DbLookup2* pdblookup2 = pdatabase ? pdatabase->LookupEdbid(DB_ID_LOG) : nullptr;
  if (!pdblookup2 || !pdatabase->Find(DB_ID_LOG)) {
    OSLOG(OS_LOG_ERROR, "Unable to get hdbdatum of DB_ID_LOG...");
    return DEV_STS_FAIL;
  }
  // A null name skips the lookup and fails in the same way as an unknown one.
  DbLookup2Enum* pdblookup2enum = a_szName ? pdatabase->LookupLexiconEnum(pdblookup2, a_szName) : nullptr;
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ERROR, "Unable to find the lookup for logtype %s...", a_szName ? a_szName : "");
    return DEV_STS_FAIL;
  }
  const int iType = (int)pdblookup2enum->u32Value;
  const ECLEAR eclear = iType >= 0 && iType < kLogTypeCount ? kLogTypes[iType].eclear : CLEAR_REFUSED;
  switch (eclear) {
    case CLEAR_NOTHING:
      // These types have nothing to clear here, and the caller gets success, not an error.
      return DEV_STS_SUCCESS;
    case CLEAR_ACTIVITY:
      return m_p->pdevdevice ? m_p->pdevdevice->ClearLog("activity") : DEV_STS_FAIL;
    case CLEAR_DEBUG: {
      // Every component is asked; one that refuses makes the answer a failure.
      bool blRefused = false;
      if (COsXmlTask* posxmltask = OSMEMNEW(COsXmlTask, nullptr, 4096)) {
        TapTask(posxmltask, "clearlog", "debug");
        const char* szReply = TapEntry(DB_ID_FIRMWARE_ENUM_ADF, posxmltask);
        // A null reply is not counted as a refusal; a reply that lacks the success status is.
        if (szReply && !strstr(szReply, "<status>success</status>")) {
          OSLOG(OS_LOG_ERROR, "image processing refused to clear its debug log...");
          blRefused = true;
        }
        OSMEMDELETE(posxmltask);
      }
      // A missing device object is passed over here, whereas in the activity branch it makes the
      // call fail.
      if (m_p->pdevdevice && m_p->pdevdevice->ClearLog("debug") != DEV_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "the device refused to clear its debug log...");
        blRefused = true;
      }
      const char* szLog = CfgKey(OS_CFGTAG_QVM_LOG);
      // The driver's own log is emptied last and even after a refusal, so one unwilling component
      // does not keep the others from being cleared. A failure here can return at once because no
      // further component follows.
      if (!szLog[0] || EmptyLog(szLog) != 0) {
        OSLOG(OS_LOG_ERROR, "Unabled to open log file %s", szLog);
        return DEV_STS_FAIL;
      }
      return blRefused ? DEV_STS_FAIL : DEV_STS_SUCCESS;
    }
    default:
      OSLOG(OS_LOG_ERROR, "Unknown DB_ID_LOG enum %d...", iType);
      return DEV_STS_FAIL;
  }
}

// ---- End-of-life reset ----

namespace {

// The system part of the end-of-life report.
void ReportSystem(std::string* a_pstr) {
  // One buffer serves all the lines, so each is appended to the report before the next is
  // formatted over it.
  char sz[1024];
  // Turns a missing value into an empty string, because a null pointer must not reach a %s.
  auto info = [](EOSCFGINFO a_e) {
    const char* szInfo = COsCfg::InfoGetString(a_e, 0, false);
    return szInfo ? szInfo : "";
  };
  *a_pstr += "[System Information]\r\n";
  COsString::SStrPrintf(sz, sizeof(sz), "OS:           Build: %s\r\n", info(OS_CFGINFO_OS_BUILDSTRING));
  *a_pstr += sz;
  COsString::SStrPrintf(sz, sizeof(sz), "              Platform:  %s (%s)\r\n", info(OS_CFGINFO_OS_NAMESTRING),
                        info(OS_CFGINFO_OS_NAMERAWSTRING));
  *a_pstr += sz;
  COsString::SStrPrintf(sz, sizeof(sz), "              Version:  %s\r\n", info(OS_CFGINFO_OS_VERSIONSTRING));
  *a_pstr += sz;
  COsString::SStrPrintf(sz, sizeof(sz), "              Username:  %s\r\n", info(OS_CFGINFO_OS_USERNAME));
  *a_pstr += sz;
  OsTimeRecord rec{};
  COsTime::GetLocalTime(&rec);
  // The fields are padded with zeros to a fixed width: month 3 is printed as 03 and 9:05 as 09:05.
  COsString::SStrPrintf(sz, sizeof(sz), "              Date:  %04d/%02d/%02d %02d:%02d\r\n", (int)rec.u16Year,
                        (int)rec.u16Month, (int)rec.u16Day, (int)rec.u16Hour, (int)rec.u16Minute);
  *a_pstr += sz;
  *a_pstr += "\r\n[General]\r\n";
}

}  // namespace

// Writes the report first and resets afterwards, so a report that cannot be written stops the
// reset before the log or the meters are cleared. The reset itself takes one of two ways: the
// device's EolReset when the "eolreset" entry is configured, otherwise ClearLog followed by
// ClearMeters.
EDEVSTS CDevImpl::ResetScanner() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase || !m_p->pdevdevice) return DEV_STS_FAIL;
  // The serial number names the report: only a plain one is used.
  const char* szSerial = pdatabase->GetCurrentStringFromId(DB_ID_SERIALNUMBER);
  const char* szRoot = CfgKey(OS_CFGTAG_ROOTMODELDIRECTORY);
  char szPath[1024];
  // The order of the tests matters: the root must be known not to be empty before its last
  // character is read. A slash is added when the root lacks one, so /data and /data/ with the
  // serial number 123 both give /data/123.log.
  if (!szSerial || !DevDataSerialNumberIsSafe(szSerial) || !szRoot[0] ||
      COsString::SStrPrintf(szPath, sizeof(szPath), "%s%s%s.log", szRoot,
                            szRoot[strlen(szRoot) - 1] == '/' ? "" : "/", szSerial) <= 0) {
    OSLOG(OS_LOG_ERROR, "Fail to open file %s", szSerial ? szSerial : "");
    return DEV_STS_FAIL;
  }
  const EDBID_FIRMWARE edbidfirmware = (EDBID_FIRMWARE)pdatabase->GetFirmware();
  std::string str;
  ReportSystem(&str);
  DeviceLog* pdevicelog = (DeviceLog*)OSMEMALLOC(sizeof(DeviceLog), "DeviceLog");
  if (!pdevicelog) return DEV_STS_FAIL;
  // The record starts with a null buffer and an empty path. It serves all three fetches below, and
  // the buffer they leave in it is freed once, after the last.
  memset(pdevicelog, 0, sizeof(*pdevicelog));
  pdevicelog->edbidfirmware = edbidfirmware;
  pdevicelog->iLogType = DB_ID_LOG_ENUM_ABOUT;
  // When the about text cannot be made, that section is left out and the report goes on.
  if (GetVersionInfo(pdevicelog, false) == DEV_STS_SUCCESS) {
    str += pdevicelog->szCdName;
    if (pdevicelog->szCdVersion[0]) {
      const char* szLabel = pdatabase->LabelGet("about_version", "version: ", -1);
      str += std::string("\r\n\r\n") + (szLabel ? szLabel : "version: ") + " " + pdevicelog->szCdVersion;
    }
    str += "\r\n\r\n" + std::string(pdevicelog->szBuffer ? pdevicelog->szBuffer : "",
                                     pdevicelog->i32DataSize > 0 ? (size_t)pdevicelog->i32DataSize : 0);
  }
  const struct {
    int iType;
    const char* szHeading;
  } alog[] = {{DB_ID_LOG_ENUM_VERSION, "\r\n\r\n[Version]\r\n"}, {DB_ID_LOG_ENUM_ACTIVITY, "\r\n[Log]\r\n"}};
  for (const auto& log : alog) {
    // The database setting and the record are given the same type for each fetch. After the loop
    // the setting stays at the activity type.
    pdatabase->SetCurrentLongFromId(DB_ID_LOG, log.iType, false);
    ClearRecord(pdevicelog);
    // ClearRecord keeps the path. Without this line a path left by the version log could be read
    // again and appear under the [Log] heading.
    pdevicelog->szFilePath[0] = '\0';
    pdevicelog->iLogType = log.iType;
    // The answer is not needed: the record was cleared just before, so a fetch that delivers
    // nothing leaves the heading without content.
    m_p->pdevdevice->GetLog(pdevicelog);
    str += log.szHeading + LogContent(*pdevicelog);
  }
  OSMEMFREE(pdevicelog->szBuffer);
  OSMEMFREE(pdevicelog);
  if (WriteWhole(szPath, str.data(), str.size()) != 0) {
    OSLOG(OS_LOG_ERROR, "Fail to open file %s", szPath);
    return DEV_STS_FAIL;
  }
  // The device's own reset replaces the two clearing steps below, and its answer becomes the
  // result.
  if (pdatabase->ConfigExists("eolreset", DB_CONFIGTARGET_COMMON)) return m_p->pdevdevice->EolReset(edbidfirmware);
  EDEVSTS edevsts = ClearLog("activity");
  if (edevsts != DEV_STS_SUCCESS) {
    SetLastErrorText(pdatabase->LabelGet("messageclearlogfailed", "failed", -1));
    return edevsts;
  }
  // Reached only once the activity log is cleared, so a failure here leaves the log already empty
  // and the meters as ClearMeters left them.
  edevsts = ClearMeters();
  if (edevsts != DEV_STS_SUCCESS) {
    SetLastErrorText(pdatabase->LabelGet("messageclearmetersfailed", "failed", -1));
    return edevsts;
  }
  return DEV_STS_SUCCESS;
}
