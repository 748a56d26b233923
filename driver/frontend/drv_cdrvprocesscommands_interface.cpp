// drv_cdrvprocesscommands_interface.cpp: interfaceopen with its arguments,
// the static-address probe of a network scanner, and interfaceclose.
//
// The open records who calls, its logging and simulation wishes and where
// the scanner is, opens the device layer and answers the name of the
// driver-event signal and the caller's profile folder. Runs on the caller's
// thread under the session's interface lock.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbversion.h"
#include "db_devicesimulation.h"
#include "dev_cdev.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_cosxmltask.h"

bool g_blIsRODA = false;

namespace {

constexpr EDBCONFIGTARGET kCommon = DB_CONFIGTARGET_COMMON;
constexpr const char* kDefaultCaller = "roda";

// The probe's task head: fixed id and reply; the bytes value is written
// once the text is complete.
constexpr const char* kProbeHead =
    "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000000'>";
constexpr size_t kProbeBytesAt = 13;  // the 20 digits after "<task bytes='"
constexpr size_t kProbeSize = 4096;

// The longest caller name that becomes a folder name.
constexpr size_t kCallerFolderSize = 256;

// An over-long text is refused whole; the log names the element.
void CopyOrLog(const OsXmlCallback* a_posxmlcallback, char* a_szField, size_t a_sizetField) {
  if (!DrvContentCopy(a_posxmlcallback, a_szField, a_sizetField))
    OSLOG(OS_LOG_ERROR, "value of <%s> too long, ignored...",
          a_posxmlcallback && a_posxmlcallback->szName ? a_posxmlcallback->szName : "");
}

// "off" becomes "on" when the driver key reads "true" in any case; an empty
// value is not "off".
void ForceImageSaving(char* a_szValue, size_t a_sizetValue, unsigned a_uTag) {
  if (strcmp(a_szValue, "off") != 0 || !g_poscfg) return;
  const char* szKey = g_poscfg->Get(DEV_CFGSECTION_IMAGES, a_uTag);
  if (szKey && !strcasecmp(szKey, "true")) COsString::SStrCpy(a_szValue, a_sizetValue, "on");
}

EDEVDRIVER CallerKind(const char* a_szCaller) {
  if (!strcmp(a_szCaller, "wia")) return DEV_DRIVER_WIA;
  if (!strcmp(a_szCaller, "sti")) return DEV_DRIVER_STI;
  return DEV_DRIVER_NATIVE;
}

// The probe's texts come from the caller: each is written so that it stays
// one value of its element. In a CDATA section only "]]>" must be split;
// elsewhere a value with markup characters goes into a section of its own.
class ProbeText {
 public:
  ProbeText(char* a_sz, size_t a_sizet) : m_sz(a_sz), m_sizet(a_sizet) { Put(kProbeHead); }
  void Put(const char* a_szText) { PutRaw(a_szText, strlen(a_szText)); }
  void PutCdataInside(const char* a_szValue) {
    for (const char* sz = strstr(a_szValue, "]]>"); sz; sz = strstr(a_szValue, "]]>")) {
      PutRaw(a_szValue, (size_t)(sz - a_szValue));
      Put("]]]]><![CDATA[>");
      a_szValue = sz + 3;
    }
    Put(a_szValue);
  }
  void PutValue(const char* a_szValue) {
    if (!strpbrk(a_szValue, "<>&")) {
      Put(a_szValue);
      return;
    }
    Put("<![CDATA[");
    PutCdataInside(a_szValue);
    Put("]]>");
  }
  // Writes the real length into the head; false when the text did not fit.
  bool Finish() {
    if (m_blOverflow) return false;
    char szBytes[21];
    COsString::SStrPrintf(szBytes, sizeof(szBytes), "%020zu", m_n);
    memcpy(m_sz + kProbeBytesAt, szBytes, 20);
    return true;
  }

 private:
  void PutRaw(const char* a_sz, size_t a_sizet) {
    if (m_blOverflow || a_sizet >= m_sizet - m_n) {
      m_blOverflow = true;
      return;
    }
    memcpy(m_sz + m_n, a_sz, a_sizet);
    m_n += a_sizet;
    m_sz[m_n] = 0;
  }
  char* m_sz;
  size_t m_sizet;
  size_t m_n = 0;
  bool m_blOverflow = false;
};

// The open task of the probe; false when it does not fit its buffer.
bool MakeProbeOpenTask(char* a_szTask, size_t a_sizetTask, CDatabase* a_pdatabase) {
  auto Item = [a_pdatabase](const char* a_szName) {
    const char* sz = a_pdatabase->ConfigGetString(a_szName, kCommon);
    return sz ? sz : "";
  };
  ProbeText text(a_szTask, a_sizetTask);
  text.Put("\n\t<interfaceopen>\n\t\t<callername>");
  text.PutValue(Item("callername"));
  text.Put("</callername>\n\t\t<staticip>\n\t\t\t<ipdns><![CDATA[");
  text.PutCdataInside(Item("ipdns"));
  text.Put("]]></ipdns>\n\t\t\t<lockportout>");
  text.PutValue(Item("lockportout"));
  text.Put("</lockportout>\n\t\t\t<lockportin>");
  text.PutValue(Item("lockportin"));
  text.Put("</lockportin>\n\t\t</staticip>\n\t</interfaceopen>\n</task>");
  return text.Finish();
}

typedef const char* (*PFNSCANNERENTRY)(const char* a_szTask);

// Loads the model's device library (SystemDirectory/ModelDirectoryReal/lib/
// device) into the object: its ScannerEntry, or null (logged; nothing stays
// loaded).
PFNSCANNERENTRY LoadScannerEntry(COsFile* a_posfile) {
  char szPath[512];
  const char* szSystem = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY) : "";
  const char* szModel = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL) : "";
  COsFile::PathSet(szPath, sizeof(szPath), szSystem);
  COsFile::PathAppend(szPath, sizeof(szPath), szModel);
  COsFile::PathAppend(szPath, sizeof(szPath), "lib");
  COsFile::PathAppend(szPath, sizeof(szPath), "device");
  COsFile::PathAppendDll(szPath, sizeof(szPath));
  if (a_posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SharedLibraryLoad failed...<%s>", szPath);
    return nullptr;
  }
  void* pv = a_posfile->SharedLibraryGetProc("ScannerEntry", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
  if (!pv) {
    OSLOG(OS_LOG_ERROR, "SharedLibraryGetProc failed...");
    a_posfile->SharedLibraryFree();
  }
  return (PFNSCANNERENTRY)pv;
}

// The text between the reply's reportdevicelist tags (a CDATA wrapper
// removed) into the buffer; "" without a reply, without a list, or for a
// list longer than the buffer.
void TakeDeviceList(const char* a_szReply, char* a_szList, size_t a_sizetList) {
  memset(a_szList, 0, a_sizetList);
  if (a_szReply)
    COsXml::GetContent(a_szReply, "<reportdevicelist>", "</reportdevicelist>", a_szList, a_sizetList, true, false);
}

}  // namespace

// ---- Arguments ------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::EnterInterfaceopen(OsXmlCallback*) {
  InitializeDatabase();
  m_pstate->m_u32Simflag = 0;
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetNumber("usenomedia", 0, kCommon);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenCallername(OsXmlCallback* a_posxmlcallback) {
  // The caller's name is kept only whole: it names the caller's folder.
  if (!DrvContentCopy(a_posxmlcallback, m_pstate->m_szItemId, sizeof(m_pstate->m_szItemId))) {
    OSLOG(OS_LOG_ERROR, "callername too long, ignored...");
    return OS_STS_SUCCESS;
  }
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetString("callername", m_pstate->m_szItemId, kCommon);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenVersioncallername(OsXmlCallback* a_posxmlcallback) {
  CDbVersion* pdbversion = m_pstate->m_pdatabase ? m_pstate->m_pdatabase->GetDbVersion() : nullptr;
  if (pdbversion) pdbversion->SetVersionCaller(DrvContent(a_posxmlcallback));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenDebugLogging(OsXmlCallback* a_posxmlcallback) {
  DbDebug* pdbdebug = m_pstate->m_pdbdebug;
  if (!pdbdebug) return OS_STS_SUCCESS;
  CopyOrLog(a_posxmlcallback, pdbdebug->szLogging, sizeof(pdbdebug->szLogging));
  if (DrvContentIs(a_posxmlcallback, "on") && g_poslog) g_poslog->SetDebugLevel(1);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenDebugLogginglevel(OsXmlCallback* a_posxmlcallback) {
  DbDebug* pdbdebug = m_pstate->m_pdbdebug;
  if (!pdbdebug) return OS_STS_SUCCESS;
  pdbdebug->lLogginglevel = (int32_t)atoi(DrvContent(a_posxmlcallback));
  // Only a "custom" logging given before it takes the level.
  if (!strcmp(pdbdebug->szLogging, "custom") && g_poslog) g_poslog->SetDebugLevel(pdbdebug->lLogginglevel);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenDebugImagesfromscanner(OsXmlCallback* a_posxmlcallback) {
  DbDebug* pdbdebug = m_pstate->m_pdbdebug;
  if (pdbdebug) CopyOrLog(a_posxmlcallback, pdbdebug->szImagesfromscanner, sizeof(pdbdebug->szImagesfromscanner));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenDebugImagestoapp(OsXmlCallback* a_posxmlcallback) {
  DbDebug* pdbdebug = m_pstate->m_pdbdebug;
  if (pdbdebug) CopyOrLog(a_posxmlcallback, pdbdebug->szImagestoapp, sizeof(pdbdebug->szImagestoapp));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenSimulateSimulation(OsXmlCallback* a_posxmlcallback) {
  DbDeviceSimulation* p = m_pstate->m_pdbsimulate;
  if (p) CopyOrLog(a_posxmlcallback, p->szSimulation, sizeof(p->szSimulation));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenSimulateSimmodel(OsXmlCallback* a_posxmlcallback) {
  DbDeviceSimulation* p = m_pstate->m_pdbsimulate;
  if (p) CopyOrLog(a_posxmlcallback, p->aszModel[0], sizeof(p->aszModel[0]));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenSimulateSimflatbed(OsXmlCallback* a_posxmlcallback) {
  DbDeviceSimulation* p = m_pstate->m_pdbsimulate;
  if (p) CopyOrLog(a_posxmlcallback, p->aszFlatbed[0], sizeof(p->aszFlatbed[0]));
  return OS_STS_SUCCESS;
}

// A simflag past the table's slots is ignored (logged), never written.
#define DRV_SIMFLAG_FIELD(handler, field)                                                    \
  EOSSTS CDrvProcessCommands::handler(OsXmlCallback* a_posxmlcallback) {                     \
    DbDeviceSimulation* p = m_pstate->m_pdbsimulate;                                         \
    if (!p) return OS_STS_SUCCESS;                                                           \
    if (m_pstate->m_u32Simflag >= (uint32_t)DB_SIMULATION_FLAGS) {                           \
      OSLOG(OS_LOG_ERROR, "no room for simflag %u, ignored...", m_pstate->m_u32Simflag + 1); \
      return OS_STS_SUCCESS;                                                                 \
    }                                                                                        \
    DbSimulationFlag& flag = p->adbsimulationflag[m_pstate->m_u32Simflag];                   \
    CopyOrLog(a_posxmlcallback, flag.field, sizeof(flag.field));                             \
    return OS_STS_SUCCESS;                                                                   \
  }
DRV_SIMFLAG_FIELD(EnterInterfaceopenSimulateSimflagId, szId)
DRV_SIMFLAG_FIELD(EnterInterfaceopenSimulateSimflagValue, szValue)
DRV_SIMFLAG_FIELD(EnterInterfaceopenSimulateSimflagText, szText)
#undef DRV_SIMFLAG_FIELD

EOSSTS CDrvProcessCommands::ExitInterfaceopenSimulateSimflag(OsXmlCallback*) {
  if (m_pstate->m_u32Simflag < (uint32_t)DB_SIMULATION_FLAGS) m_pstate->m_u32Simflag++;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterInterfaceopenUsenomedia(OsXmlCallback* a_posxmlcallback) {
  if (m_pstate->m_pdatabase)
    m_pstate->m_pdatabase->ConfigSetNumber("usenomedia", DrvContentIs(a_posxmlcallback, "true") ? 1 : 0, kCommon);
  return OS_STS_SUCCESS;
}

// Arguments that become one configuration item each; the later element wins.
#define DRV_CONFIG_ITEM(handler, item)                                                                              \
  EOSSTS CDrvProcessCommands::handler(OsXmlCallback* a_posxmlcallback) {                                            \
    if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetString(item, DrvContent(a_posxmlcallback), kCommon); \
    return OS_STS_SUCCESS;                                                                                          \
  }
DRV_CONFIG_ITEM(EnterInterfaceopenDevicefilename, "devicefilename")
DRV_CONFIG_ITEM(EnterInterfaceopenResourceDevicefilename, "devicefilename")
DRV_CONFIG_ITEM(EnterInterfaceopenResourceDevicefriendlyname, "devicefriendlyname")
DRV_CONFIG_ITEM(EnterInterfaceopenResourceSerialnumber, "serialnumber")
DRV_CONFIG_ITEM(ExitInterfaceopenStaticipIpdns, "ipdns")
DRV_CONFIG_ITEM(ExitInterfaceopenStaticipLockportout, "lockportout")
DRV_CONFIG_ITEM(ExitInterfaceopenStaticipLockportin, "lockportin")
#undef DRV_CONFIG_ITEM

// ---- The open ---------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::InitializeDatabase() {
  if (m_pstate->m_pdatabase)
    m_pstate->m_pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, "OsResourceGetLocal", false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitInterfaceopen(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  if (!pdatabase->ConfigExists("callername", kCommon))
    pdatabase->ConfigSetString("callername", kDefaultCaller, kCommon);
  if (pdatabase->ConfigExists("ipdns", kCommon)) return ProbeStaticAddress();
  return OpenInterface();
}

EOSSTS CDrvProcessCommands::OpenInterface() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  EDEVDRIVER edevdriver = CallerKind(m_pstate->m_szItemId);
  DbDebug* pdbdebug = m_pstate->m_pdbdebug;
  if (pdbdebug) {
    ForceImageSaving(pdbdebug->szImagesfromscanner, sizeof(pdbdebug->szImagesfromscanner), DEV_CFGTAG_DEVSAVE);
    ForceImageSaving(pdbdebug->szImagestoapp, sizeof(pdbdebug->szImagestoapp), DEV_CFGTAG_APPSAVE);
  }
  CDev* pdev = m_pstate->m_pdev;
  EDEVSTS edevsts = pdev ? pdev->InterfaceOpen(edevdriver) : DEV_STS_FAIL;
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "InterfaceOpen failed...%d", (int)edevsts);
    pdatabase->CreateTaskReportStatus(pdev ? pdev->GetLexiconStatus(edevsts) : "fail", nullptr, true);
    return OS_STS_FAIL;
  }
  char szEventName[64];
  const char* szName = pdev->GetDriverEventName();
  if (g_blIsRODA && strncasecmp(szName, "Global\\", 7) != 0 &&
      COsString::SStrPrintf(szEventName, sizeof(szEventName), "Global\\%s", szName) > 0)
    szName = szEventName;
  MakeProfileDirectory();
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reporteventname", 1);
  posxmltask->AddArgument("eventname", szName, false);
  posxmltask->FinalizeCommand("reporteventname");
  posxmltask->StartCommand("reportinterface", 1);
  posxmltask->AddArgumentSafe("profiledirectory", m_pstate->m_szItemId);
  posxmltask->FinalizeCommand("reportinterface");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

// The caller's name becomes one folder name only in its safe form: no
// separators, no leading dot, no "..", bounded; a name that cannot be made
// safe gives the default caller's folder.
void CDrvProcessCommands::MakeProfileDirectory() {
  char* szFolder = m_pstate->m_szItemId;
  szFolder[0] = 0;
  const char* szUser = m_pstate->m_pdatabase->ProfileGetUserProfileDirectory();
  if (!szUser || !szUser[0]) {
    OSLOG(OS_LOG_ERROR, "no user profile folder, no caller folder made...");
    return;
  }
  const char* szCaller = m_pstate->m_pdatabase->ConfigGetString("callername", kCommon);
  char szSafe[kCallerFolderSize];
  if (!COsCfg::GetSafeName(szSafe, sizeof(szSafe), szCaller)) {
    OSLOG(OS_LOG_ERROR, "callername cannot name a folder, using <%s>...", kDefaultCaller);
    COsString::SStrCpy(szSafe, sizeof(szSafe), kDefaultCaller);
  } else if (strcmp(szSafe, szCaller) != 0) {
    OSLOG(OS_LOG_INFO, "callername made safe for its folder: <%s>...", szSafe);
  }
  COsFile::PathSet(szFolder, sizeof(m_pstate->m_szItemId), szUser);
  COsFile::PathAppend(szFolder, sizeof(m_pstate->m_szItemId), szSafe);
  // Made through the chain of trust, as the file layer made folders (01777).
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, szFolder, OS_FSDIR_MAKE, 01777);
  if (iFd >= 0)
    close(iFd);
  else
    OSLOG(OS_LOG_ERROR, "folder refused...<%s> %s <%s>", szFolder, OsFsRefusedWhy(), OsFsRefusedFolder());
}

// ---- The static-address probe ---------------------------------------------------------------

EOSSTS CDrvProcessCommands::ProbeStaticAddress() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsFile* posfile = OSMEMNEW(COsFile);
  if (!posfile) return AnswerStatus("fail");
  PFNSCANNERENTRY pfnScannerEntry = LoadScannerEntry(posfile);
  char* szBuffer = pfnScannerEntry ? static_cast<char*>(calloc(1, kProbeSize)) : nullptr;
  if (szBuffer && !MakeProbeOpenTask(szBuffer, kProbeSize, pdatabase)) {
    OSLOG(OS_LOG_ERROR, "the probe task does not fit, nothing sent...");
    free(szBuffer);
    szBuffer = nullptr;
  }
  if (!szBuffer) {
    posfile->SharedLibraryFree();
    OSMEMDELETE(posfile);
    return AnswerStatus("fail");
  }
  const char* szReply = pfnScannerEntry(szBuffer);
  TakeDeviceList(szReply, szBuffer, kProbeSize);
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reportdevicelist", 1);
  posxmltask->AddPassThrough(szBuffer, 0, 0);
  posxmltask->FinalizeCommand("reportdevicelist");
  posxmltask->FinalizeTask(false);
  free(szBuffer);
  char szClose[160];
  ProbeText close(szClose, sizeof(szClose));
  close.Put("\n\t<interfaceclose>\n\t</interfaceclose>\n</task>");
  if (close.Finish()) pfnScannerEntry(szClose);
  posfile->SharedLibraryFree();
  OSMEMDELETE(posfile);
  return OS_STS_SUCCESS;
}

// ---- The close ---------------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::Cleanup() {
  if (m_pstate->m_pdrvgui) m_pstate->m_pdrvgui->Action(DRV_GUIACTION_STOP, nullptr);
  if (m_pstate->m_pdev) m_pstate->m_pdev->InterfaceClose();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitInterfaceclose(OsXmlCallback*) {
  Cleanup();
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->CreateTaskReportStatus("success", nullptr, true);
  return OS_STS_SUCCESS;
}
