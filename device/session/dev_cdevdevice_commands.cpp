// dev_cdevdevice_commands.cpp: the device commands that build one task, send
// it to one library and dispatch the reply: setup, configuration, meters,
// calibration, diagnostics, downloads and device features.
#include <unistd.h>

#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice_state.h"
#include "dev_devicelog.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

using A = DevDeviceAccess;

namespace {

// One child of a command: a text, a text in CDATA, or a pass-through.
enum EArgKind { ARG_TEXT, ARG_CDATA, ARG_PASSTHROUGH };
// Borrows its pointers: Send reads them while it builds the task and frees none, so they need to
// live only until Send returns.
struct Arg {
  EArgKind eargkind;
  // Not read for ARG_PASSTHROUGH, where the text brings its own markup; callers pass null there.
  const char* szName;
  // A null or empty pass-through is left out. The other two kinds are handed to the task
  // unchecked, so callers whose own argument may be null put "" in its place.
  const char* szValue;
};

// What every command of this file shares: trace the name, build
// <command> with its children (wrapped in "passthroughdevicemanager" when
// asked), send it and dispatch the reply into a_pvContext (not dispatched
// when a_blDispatch is false: the result is then 0).
EDEVSTS Send(CDevDevice* a_pdevdevice, EDBID_FIRMWARE a_edbidfirmware, const char* a_szCommand, const Arg* a_parg,
             int a_iArgs, bool a_blWrapped, void* a_pvContext, bool a_blDispatch = true) {
  // Logged before the state check, so a refused command still leaves its name in the trace.
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::%s()", a_szCommand);
  DevDeviceState* p = A::State(a_pdevdevice);
  // Thin commands such as EolReset and DownloadRun make no check of their own and rely on this
  // one; it also comes before a_pvContext is used.
  if (!p || !p->blValid) return DEV_STS_FAIL;
  // From here on there is no early return, so the task taken always reaches KeepTask below. A new
  // exit in between would have to give it back as well.
  COsXmlTask* posxmltask = A::TakeTask(p, OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  // Depth of the command's own element; its children sit one deeper. Unwrapped, the command is at
  // 1 and a pass-through at 2; wrapped, the manager element takes 1, the command 2 and a
  // pass-through 3.
  unsigned int u32Depth = 1;
  if (a_blWrapped) {
    A::Begin(posxmltask, "passthroughdevicemanager");
    posxmltask->StartCommand(a_szCommand, ++u32Depth);
  } else {
    A::Begin(posxmltask, a_szCommand);
  }
  // The children go out in array order.
  for (int i = 0; i < a_iArgs; i++) {
    const Arg& arg = a_parg[i];
    // CDATA is for values such as folder paths, where a character like & or < would otherwise
    // break the markup.
    if (arg.eargkind == ARG_TEXT)
      posxmltask->AddArgument(arg.szName, arg.szValue, false);
    else if (arg.eargkind == ARG_CDATA)
      posxmltask->AddArgumentSafe(arg.szName, arg.szValue);
    else if (arg.szValue && arg.szValue[0])
      posxmltask->AddPassThrough(arg.szValue, 0, (int)u32Depth + 1);
  }
  // Elements close in the reverse of the order they were opened: the command first, then its
  // wrapper.
  if (a_blWrapped) {
    posxmltask->FinalizeCommand(a_szCommand);
    A::End(posxmltask, "passthroughdevicemanager");
  } else {
    A::End(posxmltask, a_szCommand);
  }
  // A null reply needs no test here, because Dispatch turns it into DEV_STS_FAIL.
  const char* szReply = a_pdevdevice->ScannerEntry(a_edbidfirmware, posxmltask);
  EDEVSTS edevsts = a_blDispatch ? a_pdevdevice->Dispatch(szReply, a_pvContext, false, a_edbidfirmware)
                                 : DEV_STS_SUCCESS;
  // Gives back what TakeTask handed out, and only once the reply has been dispatched.
  A::KeepTask(p, posxmltask);
  return edevsts;
}

// Booleans travel as words in the commands that use this; getlog is different and writes its flags
// as "1" and "0".
const char* TrueFalse(bool a_bl) { return a_bl ? "true" : "false"; }

// The lexicon of a setting and of its current value, or null (logged with
// a_szWhat) when either is missing.
bool SettingLexicons(CDatabase* a_pdatabase, int a_iId, const char* a_szWhat, const char** a_pszSetting,
                     const char** a_pszValue) {
  // The path is id to datum, datum to lookup table (whose lexicon names the setting), then current
  // value to the table entry whose lexicon names the value. The out parameters are written only on
  // success, so a caller must not read them after false.
  CDbDatum* pdbdatum = a_pdatabase->Find(a_iId);
  if (!pdbdatum) {
    OSLOG(OS_LOG_ERROR, "Unrecognized %s...%d", a_szWhat, a_iId);
    return false;
  }
  DbLookup2* pdblookup2 = a_pdatabase->LookupGet(pdbdatum);
  DbLookup2Enum* pdblookup2enum =
      pdblookup2 ? a_pdatabase->LookupDbEnum(pdblookup2, a_pdatabase->GetCurrentLong(pdbdatum)) : nullptr;
  // Covers two cases at once: without a table the entry is null too, so pdblookup2 can be read
  // safely below this test.
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ERROR, "Unable to lookup for the lexicon enum %s...%d", a_szWhat, a_iId);
    return false;
  }
  *a_pszSetting = pdblookup2->szLexicon;
  *a_pszValue = pdblookup2enum->szLexicon;
  return true;
}

}  // namespace

// Expands to two arguments, the array and its element count, so an array of two gives "aarg, 2".
// It needs a real array: on a pointer sizeof would measure the pointer and the count would be
// wrong.
#define ARGS(a) a, (int)(sizeof(a) / sizeof(a[0]))

// Needs no state check here: Send refuses an invalid object before it touches the database passed
// as context.
EDEVSTS CDevDevice::SetupBegin(EDBID_FIRMWARE a_edbidfirmware, bool a_blSetupScan) {
  const Arg aarg[] = {{ARG_TEXT, "setupscan", TrueFalse(a_blSetupScan)}};
  return Send(this, a_edbidfirmware, "setupbegin", ARGS(aarg), false, GetDatabase());
}

EDEVSTS CDevDevice::SetupEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blCancel) {
  const Arg aarg[] = {{ARG_TEXT, "cancel", TrueFalse(a_blCancel)}};
  return Send(this, a_edbidfirmware, "setupend", ARGS(aarg), false, GetDatabase());
}

// Only the setting's name goes out, so unlike SettingLexicons this does not need a lookup entry
// for the current value.
EDEVSTS CDevDevice::GetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  DbLookup2* pdblookup2 = m_p->pdatabase->LookupGet(m_p->pdatabase->Find(a_iId));
  if (!pdblookup2 || !pdblookup2->szLexicon) {
    OSLOG(OS_LOG_ERROR, "Unrecognized a_edbid...%d", a_iId);
    return DEV_STS_FAIL;
  }
  const Arg aarg[] = {{ARG_TEXT, "id", pdblookup2->szLexicon}};
  return Send(this, a_edbidfirmware, "getconfig", ARGS(aarg), false, m_p->pdatabase);
}

// Sent wrapped, so the nesting is passthroughdevicemanager, getmeter, devicetype. A null type goes
// out as an empty devicetype rather than being refused.
EDEVSTS CDevDevice::GetMeter(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDeviceType) {
  const Arg aarg[] = {{ARG_TEXT, "devicetype", a_szDeviceType ? a_szDeviceType : ""}};
  return Send(this, a_edbidfirmware, "getmeter", ARGS(aarg), true, GetDatabase());
}

EDEVSTS CDevDevice::GetSerialNumber(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDeviceType) {
  const Arg aarg[] = {{ARG_TEXT, "devicetype", a_szDeviceType ? a_szDeviceType : ""}};
  return Send(this, a_edbidfirmware, "getserialnumber", ARGS(aarg), true, GetDatabase());
}

// ---- Calibration ------------------------------------------------------------------------

EDEVSTS CDevDevice::CalibrateBegin() {
  // Checked here as well as in Send, because the database is read through m_p before Send is
  // reached.
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  CDbDatum* pdbdatum = pdatabase->Find(DB_ID_CALIBRATIONTYPE);
  if (!pdbdatum) {
    OSLOG(OS_LOG_ERROR, "Unrecognized DB_ID_CALIBRATIONTYPE...");
    return DEV_STS_FAIL;
  }
  // Only container type 2 gets through to SettingLexicons, which reads the setting's current value
  // as a single long.
  if (pdatabase->GetContainerType(pdbdatum) != 2) {
    OSLOG(OS_LOG_ERROR, "Wrong container type...%d", pdatabase->GetContainerType(pdbdatum));
    return DEV_STS_FAIL;
  }
  const char *szSetting, *szValue;
  // The pair becomes the first child of the command: the setting's lexicon is the element name and
  // the value's lexicon its text.
  if (!SettingLexicons(pdatabase, DB_ID_CALIBRATIONTYPE, "DB_ID_CALIBRATIONTYPE", &szSetting, &szValue))
    return DEV_STS_FAIL;
  const char* szDirectory = pdatabase->GetCurrentStringFromId(DB_ID_CALIBRATIONDIRECTORY);
  // Only a stored 2 counts as yes; any other value sends "false".
  bool blSave = pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATEKEEPIMAGE) == 2;
  const Arg aarg[] = {{ARG_TEXT, szSetting, szValue},
                      {ARG_TEXT, "calibrationsavedata", TrueFalse(blSave)},
                      {ARG_CDATA, "calibrationdirectory", szDirectory}};
  // The directory is last in the array so that it can be dropped by count: a null or empty one
  // gives 2 and Send never looks at the third entry. A new optional child has to keep that order.
  int iArgs = szDirectory && szDirectory[0] ? 3 : 2;
  return Send(this, A::CurrentFirmware(pdatabase), "calibratebegin", aarg, iArgs, false, pdatabase);
}

// Has no children: the save flag and the directory are sent only with calibratebegin.
EDEVSTS CDevDevice::CalibrateRun() {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  return Send(this, A::CurrentFirmware(m_p->pdatabase), "calibraterun", nullptr, 0, false, m_p->pdatabase);
}

// Names the type from the database's current value, as CalibrateBegin does, so changing the
// setting between the two calls changes which type is reset.
EDEVSTS CDevDevice::CalibrateReset() {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  const char *szSetting, *szValue;
  if (!SettingLexicons(m_p->pdatabase, DB_ID_CALIBRATIONTYPE, "DB_ID_CALIBRATIONTYPE", &szSetting, &szValue))
    return DEV_STS_FAIL;
  const Arg aarg[] = {{ARG_TEXT, szSetting, szValue}};
  return Send(this, A::CurrentFirmware(m_p->pdatabase), "calibratereset", ARGS(aarg), false, m_p->pdatabase);
}

EDEVSTS CDevDevice::CalibrateEnd() {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  return Send(this, A::CurrentFirmware(m_p->pdatabase), "calibrateend", nullptr, 0, false, m_p->pdatabase);
}

// ---- Diagnostics ------------------------------------------------------------------------

EDEVSTS CDevDevice::DiagnosticBegin(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  // Without this configuration entry the command goes out bare; with it, the library is also told
  // which device is meant.
  if (!pdatabase->ConfigExists("usedevicetypecommandset", DB_CONFIGTARGET_COMMON))
    return Send(this, a_edbidfirmware, "diagnosticbegin", nullptr, 0, false, pdatabase);
  // The type follows the database's current firmware, while a_edbidfirmware picks the library, and
  // the two may differ. With the flatbed current and 1 passed in, the scanner's library is told
  // "flatbedviaadf".
  bool blAdf = A::CurrentFirmware(pdatabase) == DB_ID_FIRMWARE_ENUM_ADF;
  const Arg aarg[] = {{ARG_TEXT, "devicetype", blAdf ? "adf" : "flatbedviaadf"}};
  return Send(this, a_edbidfirmware, "diagnosticbegin", ARGS(aarg), false, pdatabase);
}

EDEVSTS CDevDevice::DiagnosticRun(EDBID_FIRMWARE a_edbidfirmware, int a_iId) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  CDbDatum* pdbdatum = pdatabase->Find(a_iId);
  // A missing datum is let through on purpose of the order: SettingLexicons below logs it and
  // refuses.
  if (pdbdatum && pdatabase->GetContainerType(pdbdatum) != 2) {
    OSLOG(OS_LOG_ERROR, "Wrong container type...%d", pdatabase->GetContainerType(pdbdatum));
    return DEV_STS_FAIL;
  }
  const char *szSetting, *szValue;
  if (!SettingLexicons(pdatabase, a_iId, "a_edbid", &szSetting, &szValue)) return DEV_STS_FAIL;
  const Arg aarg[] = {{ARG_TEXT, "diagnostictype", szSetting}, {ARG_TEXT, "diagnosticvalue", szValue}};
  // Held for the whole exchange, so the DiagnosticRun forms never overlap on one object; a second
  // caller spins until the library has answered the first. Everything that can fail early is done
  // before the lock, since a return while holding it would block later diagnostics.
  COsSync::SpinLock(&m_p->lDiagnosticLock);
  EDEVSTS edevsts = Send(this, a_edbidfirmware, "diagnosticrun", ARGS(aarg), false, pdatabase);
  COsSync::SpinUnlock(&m_p->lDiagnosticLock);
  return edevsts;
}

// Takes the value from the argument, not from the database: a_iValue is matched against the
// setting's lookup entries and the stored current value is neither read nor changed. The library
// is that of the current firmware.
EDEVSTS CDevDevice::DiagnosticRun(int a_iId, int a_iValue) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  DbLookup2* pdblookup2 = pdatabase->LookupEdbid(a_iId);
  if (!pdblookup2) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL...%d", a_iId);
    return DEV_STS_FAIL;
  }
  // A value that has no entry in the table is refused here, so nothing is sent without a lexicon
  // for it.
  DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(pdblookup2, a_iValue);
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ERROR, "pdblookupenum is NULL...%d", a_iValue);
    return DEV_STS_FAIL;
  }
  const Arg aarg[] = {{ARG_TEXT, "diagnostictype", pdblookup2->szLexicon},
                      {ARG_TEXT, "diagnosticvalue", pdblookup2enum->szLexicon}};
  COsSync::SpinLock(&m_p->lDiagnosticLock);
  EDEVSTS edevsts = Send(this, A::CurrentFirmware(pdatabase), "diagnosticrun", ARGS(aarg), false, pdatabase);
  COsSync::SpinUnlock(&m_p->lDiagnosticLock);
  return edevsts;
}

EDEVSTS CDevDevice::DiagnosticEnd(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  int iEndTime = (int)m_p->pdatabase->ConfigGetNumber("diagendtime", DB_CONFIGTARGET_COMMON);
  // The limit itself does not count: 2000 shows no dialog, while 2001 opens one and hands 2001 to
  // the message procedure.
  bool blDialog = iEndTime > 2000;
  if (blDialog) MessageProc(DEV_DLG_DIAGNOSTIC, DEV_MSG_OPEN, nullptr, iEndTime);
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::DiagnosticEnd()");
  // Built by hand because Send dispatches before it returns, which would leave no point between
  // the answer and its parsing at which to close the dialog.
  COsXmlTask* posxmltask = A::NewTask(OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "diagnosticend");
  A::End(posxmltask, "diagnosticend");
  const char* szReply = ScannerEntry(a_edbidfirmware, posxmltask);
  // ScannerEntry blocks until the library answers, so the dialog spans just that wait and is gone
  // before the reply is parsed.
  if (blDialog) MessageProc(DEV_DLG_DIAGNOSTIC, DEV_MSG_CLOSE, nullptr, 0);
  EDEVSTS edevsts = Dispatch(szReply, m_p->pdatabase, false, a_edbidfirmware);
  A::DeleteTask(posxmltask);
  return edevsts;
}

// Gives Dispatch no context, so what counts is the status word and not any report in the reply.
EDEVSTS CDevDevice::EolReset(EDBID_FIRMWARE a_edbidfirmware) {
  return Send(this, a_edbidfirmware, "eolreset", nullptr, 0, false, nullptr);
}

EDEVSTS CDevDevice::ClearLog(const char* a_szLogType) {
  // Runs before the null check, hence the substitute: printing a null pointer with %s is
  // undefined. Send traces the command name again, so a sent clearlog leaves two lines.
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::ClearLog(%s)", a_szLogType ? a_szLogType : "");
  if (!m_p || !m_p->blValid || !a_szLogType) return DEV_STS_FAIL;
  const Arg aarg[] = {{ARG_TEXT, "logtype", a_szLogType}};
  return Send(this, A::CurrentFirmware(m_p->pdatabase), "clearlog", ARGS(aarg), false, m_p->pdatabase);
}

// ---- Logs and named diagnostics ---------------------------------------------------------

namespace {

// Types whose run carries no value.
bool DiagnosticWithoutValue(const char* a_szType) {
  // Matched exactly, case included. For these DiagnosticRun passes a count of 1, which drops
  // diagnosticvalue even when the caller supplied a value.
  static const char* const s_asz[] = {"diagclearflash", "diaggetrasters", "diagimagetest", "diaglockcamera",
                                      "diaggetinputs"};
  for (const char* sz : s_asz)
    if (strcmp(sz, a_szType) == 0) return true;
  return false;
}

// The answer to a diagnostic the model does not have: success, and with a
// record an empty result file named by a diagnostic report; null when the
// file cannot be written or no task can be had.
const char* DiagnosticRunUnsupported(DeviceLog* a_pdevicelog, COsXmlTask** a_pposxmltask) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::DiagnosticRunUnsupported()");
  // With no record there is no file to name, so a fixed reply will do. *a_pposxmltask is left
  // untouched, and the caller's null then tells it that there is no task to delete.
  if (!a_pdevicelog) return COsXmlTask::ReportStatusSuccess();
  // Replaced by an empty file in its folder held by the chain of trust.
  OsFsCallerDir cd;
  // A zero return means cd.iDir is open and has to be closed here, whether or not the replacement
  // works.
  int iRc = OsFsOpenCallerDir(a_pdevicelog->szFilePath, 0, &cd);
  if (iRc == 0) {
    iRc = OsFsReplaceAt(cd.iDir, cd.szName, "", 0);
    close(cd.iDir);
  }
  // iRc holds the failure of either step, so one test covers a folder that could not be opened and
  // a file that could not be replaced.
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "Failed to Open file %d <%s>...", (int)OsFsStatus(iRc), a_pdevicelog->szFilePath);
    return nullptr;
  }
  // Keeps the record in step with the empty file. The buffer is terminated only if it has at least
  // one byte to hold the terminator.
  a_pdevicelog->i32DataSize = 0;
  if (a_pdevicelog->szBuffer && a_pdevicelog->u32BufferSize) a_pdevicelog->szBuffer[0] = 0;
  // Builds the text in the form of a library's reply, with a status and then reportdiagnostic
  // holding datafile with size 0 and offset 0, so that Dispatch can parse it like any other. If no
  // task can be had, the file has already been emptied.
  COsXmlTask* posxmltask = A::NewTask(OS_LOG_ERROR);
  if (!posxmltask) return nullptr;
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->AddStatus("success");
  posxmltask->StartCommand("reportdiagnostic", 1);
  posxmltask->StartCommand("datafile", 2);
  posxmltask->AddArgumentSafe("filename", a_pdevicelog->szFilePath);
  posxmltask->AddArgument("datasize", 0, false);
  posxmltask->AddArgument("dataoffset", 0, false);
  posxmltask->FinalizeCommand("datafile");
  posxmltask->FinalizeCommand("reportdiagnostic");
  posxmltask->FinalizeTask(true);
  *a_pposxmltask = posxmltask;
  // The text returned lies in the task's buffer, which is why the task is handed out too: the
  // caller owns it and must keep it until the text has been parsed.
  return posxmltask->GetTaskBuffer();
}

}  // namespace

EDEVSTS CDevDevice::DiagnosticRun(const char* a_szType, const char* a_szValue, DeviceLog* a_pdevicelog) {
  if (!m_p || !m_p->blValid || !a_szType) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  const EDBID_FIRMWARE edbidfirmware = A::CurrentFirmware(pdatabase);
  // Decides whose list of diagnostic types is searched; any firmware other than the flatbed's uses
  // the scanner's.
  const EDBCONFIGTARGET edbconfigtarget =
      edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
  // The casts are needed because the two pointer types have no common type for the conditional
  // operator.
  void* pvContext = a_pdevicelog ? (void*)a_pdevicelog : (void*)pdatabase;
  // Taken before the type is looked up, so the answer for an unlisted type, which rewrites the
  // result file, is covered by the lock as well.
  COsSync::SpinLock(&m_p->lDiagnosticLock);
  EDEVSTS edevsts;
  if (pdatabase->ConfigEnumExists("diagnostictype", a_szType, edbconfigtarget)) {
    const Arg aarg[] = {{ARG_TEXT, "diagnostictype", a_szType},
                        {ARG_TEXT, "diagnosticvalue", a_szValue ? a_szValue : ""}};
    // A count of 1 sends diagnostictype alone, 2 sends the value with it.
    edevsts = Send(this, edbidfirmware, "diagnosticrun", aarg, DiagnosticWithoutValue(a_szType) ? 1 : 2, false,
                   pvContext);
  } else {
    COsXmlTask* posxmltask = nullptr;
    const char* szReply = DiagnosticRunUnsupported(a_pdevicelog, &posxmltask);
    if (!szReply) {
      OSLOG(OS_LOG_ERROR, "Return task is NULL for 'unsupported' diagnostic...%s", a_szType);
      edevsts = DEV_STS_FAIL;
    } else {
      // Called for what it stores in the context. Its result is not used: once the answer exists,
      // an unlisted type counts as success.
      Dispatch(szReply, pvContext, false, edbidfirmware);
      edevsts = DEV_STS_SUCCESS;
    }
    // Must stay after Dispatch, since szReply may point into this task. It is null when the fixed
    // reply was used or when building failed early.
    if (posxmltask) A::DeleteTask(posxmltask);
  }
  COsSync::SpinUnlock(&m_p->lDiagnosticLock);
  return edevsts;
}

EDEVSTS CDevDevice::GetLog(DeviceLog* a_pdevicelog) {
  if (!m_p || !m_p->blValid || !a_pdevicelog) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  DbLookup2* pdblookup2 = pdatabase->LookupEdbid(DB_ID_LOG);
  // Both the lookup table and a datum in the machine bin must exist, although the log type itself
  // is then taken from the record.
  if (!pdblookup2 || !pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_LOG)) {
    OSLOG(OS_LOG_ERROR, "Unable to get hdbdatum of DB_ID_LOG...");
    return DEV_STS_FAIL;
  }
  DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(pdblookup2, a_pdevicelog->iLogType);
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ERROR, "Unable to find the lookup for logtype...");
    return DEV_STS_FAIL;
  }
  // The record chooses the library here, not the database's current firmware, and the language
  // below is asked for the same one.
  const EDBID_FIRMWARE edbidfirmware = a_pdevicelog->edbidfirmware;
  // The second child takes its element name from the lookup table. The record's flags go out as
  // digits: a first but not last log gives firstlog 1 and lastlog 0. keeplog and mode are the same
  // for every call.
  const Arg aarg[] = {{ARG_TEXT, "language", A::Language(pdatabase, edbidfirmware)},
                      {ARG_TEXT, pdblookup2->szLexicon, pdblookup2enum->szLexicon},
                      {ARG_TEXT, "firstlog", a_pdevicelog->blFirstLog ? "1" : "0"},
                      {ARG_TEXT, "lastlog", a_pdevicelog->blLastLog ? "1" : "0"},
                      {ARG_TEXT, "keeplog", "1"},
                      {ARG_TEXT, "pfscannerlogs", a_pdevicelog->blPfScannerLogs ? "1" : "0"},
                      {ARG_TEXT, "mode", "getlog"}};
  // The record is the context, so the reply's reports land there and not in the database.
  return Send(this, edbidfirmware, "getlog", ARGS(aarg), false, a_pdevicelog);
}

// Uses the library of the database's current firmware; the record's own firmware field is not
// consulted, unlike in GetLog.
EDEVSTS CDevDevice::GetDebugLog(DeviceLog* a_pdevicelog) {
  if (!m_p || !m_p->blValid || !a_pdevicelog) return DEV_STS_FAIL;
  return Send(this, A::CurrentFirmware(m_p->pdatabase), "getdebuglog", nullptr, 0, false, a_pdevicelog);
}

// ---- Downloads and device features -------------------------------------------------------

EDEVSTS CDevDevice::DownloadBegin(EDBID_FIRMWARE a_edbidfirmware, const char* a_szFilename, unsigned int a_u32Size) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::DownloadBegin()");
  if (!m_p || !m_p->blValid || !a_szFilename) return DEV_STS_FAIL;
  // Built by hand because Arg describes only direct children, and this command nests its values
  // inside a datafile element.
  COsXmlTask* posxmltask = A::NewTask(OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "downloadbegin");
  // Depth 2, since downloadbegin itself sits at 1.
  posxmltask->StartCommand("datafile", 2);
  posxmltask->AddArgumentSafe("filename", a_szFilename);
  // Only the name and the size are sent; the file is not opened or measured here, so a_u32Size
  // must be right when it arrives. A size of 1000 gives datasize 1000 and dataoffset 0.
  posxmltask->AddArgument("datasize", a_u32Size, false);
  posxmltask->AddArgument("dataoffset", 0, false);
  posxmltask->FinalizeCommand("datafile");
  A::End(posxmltask, "downloadbegin");
  EDEVSTS edevsts = A::SendAndDispatch(this, a_edbidfirmware, posxmltask, m_p->pdatabase);
  A::DeleteTask(posxmltask);
  return edevsts;
}

// Carries neither name nor size: those go out only with downloadbegin.
EDEVSTS CDevDevice::DownloadRun(EDBID_FIRMWARE a_edbidfirmware) {
  return Send(this, a_edbidfirmware, "downloadrun", nullptr, 0, false, GetDatabase());
}

EDEVSTS CDevDevice::DownloadEnd(EDBID_FIRMWARE a_edbidfirmware) {
  return Send(this, a_edbidfirmware, "downloadend", nullptr, 0, false, GetDatabase());
}

EDEVSTS CDevDevice::MessageRelay(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  // Has to stay ahead of Send, whose Dispatch parses the reply into this same database; run
  // afterwards, it would act on the new answer.
  m_p->pdatabase->SetData(nullptr, false);
  // A null or empty text is not refused: Send skips it and messagerelay goes out without children.
  const Arg aarg[] = {{ARG_PASSTHROUGH, nullptr, a_szText}};
  return Send(this, a_edbidfirmware, "messagerelay", ARGS(aarg), false, m_p->pdatabase);
}

EDEVSTS CDevDevice::SetOcpButtons(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText) {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  // The language is that of the firmware being addressed and comes before the caller's text.
  // Without a text the language goes out alone.
  const Arg aarg[] = {{ARG_TEXT, "language", A::Language(m_p->pdatabase, a_edbidfirmware)},
                      {ARG_PASSTHROUGH, nullptr, a_szText}};
  return Send(this, a_edbidfirmware, "setocpbuttons", ARGS(aarg), false, nullptr);
}

EDEVSTS CDevDevice::GetOcpButton(EDBID_FIRMWARE a_edbidfirmware) {
  return Send(this, a_edbidfirmware, "getocpbutton", nullptr, 0, false, GetDatabase());
}

EDEVSTS CDevDevice::GetCartridgeDetected() {
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  return Send(this, A::CurrentFirmware(m_p->pdatabase), "getcartridgedetected", nullptr, 0, false, m_p->pdatabase);
}

// The commands that pass a caller's text to the scanner's library and refuse
// a missing one with a_szNullText.
static EDEVSTS SendText(CDevDevice* a_pdevdevice, const char* a_szCommand, const char* a_szText,
                        const char* a_szNullText, bool a_blWrapped) {
  // Only null is refused; an empty text still sends the command, without children. The object's
  // state is left for Send to check.
  if (!a_szText) {
    OSLOG(OS_LOG_ASSERT, "%s is null...", a_szNullText);
    return DEV_STS_FAIL;
  }
  const Arg aarg[] = {{ARG_PASSTHROUGH, nullptr, a_szText}};
  return Send(a_pdevdevice, DB_ID_FIRMWARE_ENUM_ADF, a_szCommand, ARGS(aarg), a_blWrapped,
              a_pdevdevice->GetDatabase());
}

EDEVSTS CDevDevice::SetConsumableMeter(const char* a_szText) {
  return SendText(this, "setconsumablemeter", a_szText, "a_pszSetconsumablemeter", false);
}

EDEVSTS CDevDevice::ResetConsumableMeter(const char* a_szText) {
  return SendText(this, "resetconsumablemeter", a_szText, "a_pszResetconsumablemeter", false);
}

// Wrapped, so the caller's text lands at depth 3, below passthroughdevicemanager and
// sortappconfig. The consumable meter commands are unwrapped and put theirs at depth 2.
EDEVSTS CDevDevice::Sortappconfig(const char* a_szText) {
  return SendText(this, "sortappconfig", a_szText, "a_szSortappconfigString", true);
}

EDEVSTS CDevDevice::Appinput(const char* a_szText) { return SendText(this, "appinput", a_szText, "a_szAppinput", true); }

EDEVSTS CDevDevice::SetSortingFeature(int, const char* a_szXml) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::SetSortingFeature()");
  if (!a_szXml) {
    OSLOG(OS_LOG_ASSERT, "a_szXml is null...");
    return DEV_STS_FAIL;
  }
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = A::NewTask(OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  posxmltask->StartTask(0, 0, nullptr);
  // The text stands at depth 1, where other tasks have their command element, so it must bring
  // that element itself; no name is added around it.
  posxmltask->AddPassThrough(a_szXml, 0, 1);
  posxmltask->FinalizeTask(false);
  EDEVSTS edevsts = A::SendAndDispatch(this, DB_ID_FIRMWARE_ENUM_ADF, posxmltask, m_p->pdatabase);
  A::DeleteTask(posxmltask);
  return edevsts;
}

EDEVSTS CDevDevice::GetConsumableMeters(char** a_pszOut) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::GetConsumableMeters()");
  if (!a_pszOut) {
    OSLOG(OS_LOG_ASSERT, "a_pszReportconsumablemeters is null...");
    return DEV_STS_FAIL;
  }
  *a_pszOut = nullptr;
  // *a_pszOut is already null at this point, so the failure returns from here down to the
  // allocation leave the caller with nothing to free.
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = A::NewTask(OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "getconsumablemeters");
  A::End(posxmltask, "getconsumablemeters");
  const char* szReply = ScannerEntry(DB_ID_FIRMWARE_ENUM_ADF, posxmltask);
  A::DeleteTask(posxmltask);
  if (!szReply) {
    OSLOG(OS_LOG_ASSERT, "ScannerEntry failed...");
    return DEV_STS_FAIL;
  }
  // What lies between the tags is part of the reply, so the reply's own length plus the terminator
  // is always enough: 500 characters give a block of 501 bytes.
  size_t sizetReply = strlen(szReply) + 1;
  char* szOut = (char*)OSMEMALLOC(sizetReply, "consumablemeters");
  if (!szOut) return DEV_STS_FAIL;
  COsXml::GetContent(szReply, "<reportconsumablemeters>", "</reportconsumablemeters>", szOut, sizetReply, false,
                     false);
  *a_pszOut = szOut;
  // The block has been handed over by now, so the caller must free it even when the status
  // returned here is a failure.
  return Dispatch(szReply, m_p->pdatabase, false, DB_ID_FIRMWARE_ENUM_ADF);
}

#undef ARGS
