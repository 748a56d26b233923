// dev_cdevdevice_session.cpp: the interface and the session of a device
// library: interface open and close, session begin with the completion of
// the open, session end and bounce, callback registration and the on-line
// notification.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbversion.h"
#include "db_def.h"
#include "db_devicesimulation.h"
#include "dev_cdev.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossync.h"
#include "os_costime.h"
#include "os_cosxmltask.h"

using A = DevDeviceAccess;

// The firmwares of a set, scanner first.
static bool Has(EDBID_FIRMWARE a_edbidfirmware, int a_iLibrary) { return ((int)a_edbidfirmware & a_iLibrary) != 0; }

// The text, or a_szEmpty when it is absent or empty.
static const char* TextOr(const char* a_sz, const char* a_szEmpty) { return a_sz && a_sz[0] ? a_sz : a_szEmpty; }

// The simulation the caller asked for at interface open ("" when none).
static const char* SimulationText(CDatabase* a_pdatabase) {
  const DbDeviceSimulation* p = a_pdatabase->GetDeviceSimulation(false);
  // An absent record reads as "", so the strcmp() in AddSessionBegin always gets a real string.
  return p ? p->szSimulation : "";
}

// The simulated model: the first one marked as selected, else the first.
static const char* SimulatedModel(const DbDeviceSimulation* a_p) {
  // The list ends at its first empty name, so a selected mark beyond that point is not seen. With
  // "m1", "m2", "" and only the second marked, the result is "m2"; with no mark it is "m1"; an
  // empty list yields the empty first entry.
  for (int i = 0; i < DB_SIMULATION_MODELS && a_p->aszModel[i][0]; i++)
    if (a_p->auchModelSelected[i]) return a_p->aszModel[i];
  return a_p->aszModel[0];
}

// What the interface open tells the library about debugging and simulation,
// from the records the caller's own interface open filled. The texts come
// from the caller, so any markup in them travels as one value.
static void AddSimulate(COsXmlTask* a_posxmltask, CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware) {
  // Either record may be missing. The library then still gets complete "debug" and "simulate"
  // elements holding "off", "false" and empty model names, with no "simflag" children.
  const DbDebug* pdbdebug = a_pdatabase->GetDebug();
  const DbDeviceSimulation* p = a_pdatabase->GetDeviceSimulation(false);
  a_posxmltask->StartCommand("debug", 2);
  a_posxmltask->AddArgumentCheck("imagesfromscanner", TextOr(pdbdebug ? pdbdebug->szImagesfromscanner : "", "off"));
  a_posxmltask->FinalizeCommand("debug");
  a_posxmltask->StartCommand("simulate", 2);
  a_posxmltask->AddArgumentCheck("simulation", TextOr(p ? p->szSimulation : "", "false"));
  const char* szFlatbed = p ? p->aszFlatbed[0] : "";
  // Each library finds its own simulated model under "simmodel". The scanner's library is also
  // told the flatbed's model, under "simflatbed".
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED) {
    a_posxmltask->AddArgumentCheck("simmodel", szFlatbed);
  } else {
    a_posxmltask->AddArgumentCheck("simmodel", p ? SimulatedModel(p) : "");
    a_posxmltask->AddArgumentCheck("simflatbed", szFlatbed);
  }
  // The flags are packed from index 0, so the first empty id ends them. The test of p stands in
  // the loop condition because the record may be absent.
  for (int i = 0; p && i < DB_SIMULATION_FLAGS && p->adbsimulationflag[i].szId[0]; i++) {
    const DbSimulationFlag& flag = p->adbsimulationflag[i];
    a_posxmltask->StartCommand("simflag", 3);
    a_posxmltask->AddArgumentCheck("id", flag.szId);
    a_posxmltask->AddArgumentCheck("value", flag.szValue);
    a_posxmltask->AddArgumentCheck("text", flag.szText);
    a_posxmltask->FinalizeCommand("simflag");
  }
  a_posxmltask->FinalizeCommand("simulate");
}

// Builds the "interfaceopen" command, hands it to the library through ScannerEntry and lets
// Dispatch turn the reply into the status. The library has to be loaded first; LoadLibraries calls
// Load just before this and unloads the library again when this fails.
EDEVSTS CDevDevice::InterfaceOpen(EDBID_FIRMWARE a_edbidfirmware) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::InterfaceOpen()");
  if (!m_p || !m_p->blValid || !m_p->posxmltaskGeneral) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = m_p->posxmltaskGeneral;
  CDatabase* pdatabase = m_p->pdatabase;
  A::Begin(posxmltask, "interfaceopen");
  const char* szCaller = A::ConfigText(pdatabase, "callername", DB_CONFIGTARGET_COMMON);
  // Caller name and caller version are optional: a missing or empty text leaves the argument out
  // instead of sending an empty one.
  if (szCaller && szCaller[0]) posxmltask->AddArgument("callername", szCaller, false);
  CDbVersion* pdbversion = pdatabase->GetDbVersion();
  const char* szVersion = pdbversion ? pdbversion->GetVersionCaller() : nullptr;
  if (szVersion && szVersion[0]) posxmltask->AddArgument("versioncallername", szVersion, false);
  const char* szFile = A::ConfigText(pdatabase, "devicefilename", DB_CONFIGTARGET_COMMON);
  // The scanner's library gets the device file name whenever one is configured. The flatbed's
  // library gets it only in DEV_WIAMODE_FLATBED, the mode ChooseLibrarySet picks when the flatbed
  // is the default and is loaded alone; in the other modes that name is not passed to it.
  if (szFile && (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF || m_p->edevwiamode == DEV_WIAMODE_FLATBED))
    posxmltask->AddArgumentSafe("devicefilename", szFile);
  AddSimulate(posxmltask, pdatabase, a_edbidfirmware);
  A::End(posxmltask, "interfaceopen");
  const char* szReply = ScannerEntry(a_edbidfirmware, posxmltask);
  return Dispatch(szReply, pdatabase, true, a_edbidfirmware);
}

void CDevDevice::InterfaceClose(EDBID_FIRMWARE a_edbidfirmware) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::InterfaceClose()");
  if (!m_p || !m_p->blValid || !m_p->posxmltaskGeneral) return;
  // One document serves both libraries. The set is tested bit by bit, 1 for the scanner and 2 for
  // the flatbed, and the replies are not dispatched, so a failing close goes unreported to the
  // caller.
  A::Begin(m_p->posxmltaskGeneral, "interfaceclose");
  A::End(m_p->posxmltaskGeneral, "interfaceclose");
  if (Has(a_edbidfirmware, 1)) ScannerEntry(DB_ID_FIRMWARE_ENUM_ADF, m_p->posxmltaskGeneral);
  if (Has(a_edbidfirmware, 2)) ScannerEntry(DB_ID_FIRMWARE_ENUM_FLATBED, m_p->posxmltaskGeneral);
}

// The children of "sessionbegin".
static void AddSessionBegin(COsXmlTask* a_posxmltask, CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware) {
  // A simulated scanner has no buttons to watch.
  bool blMonitor = a_pdatabase->ConfigExists("monitorbuttonevents", DB_CONFIGTARGET_COMMON) &&
                   strcmp(SimulationText(a_pdatabase), "true") != 0;
  a_posxmltask->AddArgument("monitorbuttonevents", blMonitor ? "true" : "false", false);
  const char* szEol = a_pdatabase->ConfigEnumGetFirst("eolmode", DB_CONFIGTARGET_COMMON);
  // The library is always given an end-of-line mode: a missing or empty setting becomes "none".
  a_posxmltask->AddArgument("eolmode", szEol && szEol[0] ? szEol : "none", false);
  a_posxmltask->AddArgument("language", A::Language(a_pdatabase, a_edbidfirmware), false);
  // The arguments above go to either library; the "resource" element below describes the flatbed
  // to the scanner's library only.
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_ADF) return;
  const char* szModel = A::ConfigText(a_pdatabase, "model", DB_CONFIGTARGET_FLATBED);
  const char* szType = A::ConfigText(a_pdatabase, "devicetypeflatbed", DB_CONFIGTARGET_COMMON);
  const char* szFile = A::ConfigText(a_pdatabase, "devicefilenameflatbed", DB_CONFIGTARGET_COMMON);
  // The flatbed is described completely or not at all: one absent text out of the three drops the
  // whole element.
  if (!szModel || !szType || !szFile) return;
  a_posxmltask->StartCommand("resource", 2);
  a_posxmltask->AddArgument("model", szModel, false);
  a_posxmltask->AddArgument("devicetype", szType, false);
  a_posxmltask->AddArgumentSafe("devicefilename", szFile);
  a_posxmltask->FinalizeCommand("resource");
}

// Begins the session of one library and, when the library answers with success at once, finishes
// the open through CompleteOpen. The caller therefore gets the status of the whole open, not just
// that of the "sessionbegin" command.
EDEVSTS CDevDevice::SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, EDBID_FIRMWARE a_edbidfirmware,
                                 PFNDEVCALLBACK a_pfncomplete, void* a_pvComplete) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::SessionBegin()");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  // Exactly one library per call. The value also indexes ablSessionBegun further down, so a
  // combined set or NONE must not get past this test.
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_ADF && a_edbidfirmware != DB_ID_FIRMWARE_ENUM_FLATBED) {
    OSLOG(OS_LOG_ASSERT, "Unrecognize a_edbidfirmware %d...", (int)a_edbidfirmware);
    return DEV_STS_FAIL;
  }
  // The procedures are stored before the command goes out, so whatever runs while it is being sent
  // or dispatched finds the new ones.
  m_p->pfnmessage = a_pfnmessage;
  m_p->pfncomplete = a_pfncomplete;
  m_p->pvComplete = a_pvComplete;
  m_p->pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, a_edbidfirmware, false);
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "sessionbegin");
  AddSessionBegin(posxmltask, m_p->pdatabase, a_edbidfirmware);
  A::End(posxmltask, "sessionbegin");
  EDEVSTS edevsts = A::SendAndDispatch(this, a_edbidfirmware, posxmltask, m_p->pdatabase);
  // The task is handed back before the status is looked at, because CompleteOpen takes a task for
  // its own commands.
  A::KeepTask(m_p, posxmltask);
  switch (edevsts) {
    case DEV_STS_SUCCESS:
      // Marked before CompleteOpen runs: even if the completion fails, the library has begun a
      // session, and SessionEnd sends "sessionend" only where this mark is set.
      m_p->ablSessionBegun[a_edbidfirmware] = true;
      return CompleteOpen(false, a_edbidfirmware);
    case DEV_STS_NOTCOMPLETE:
      // The session counts as begun although the open is not finished, so SessionEnd will still
      // end it. CompleteOpen is not run on this path.
      m_p->ablSessionBegun[a_edbidfirmware] = true;
      return edevsts;
    // Another user holding the scanner is an ordinary outcome: it is passed on without an error
    // entry, and no session is marked as begun.
    case DEV_STS_BUSY:
    case DEV_STS_NOTOWNER:
      return edevsts;
    default:
      OSLOG(OS_LOG_ERROR, "Report status failed from <sessionbegin>...%d", (int)edevsts);
      return edevsts;
  }
}

// Waits (20 ms steps, 10 s at most) for the flatbed to report on line.
static void WaitForFlatbed(DevDeviceState* a_p) {
  OSLOG(OS_LOG_DEBUG, "CompleteOpen: adf is waiting for the flatbed...");
  unsigned int u32Waited = 0;
  // At 20 ms a step this makes at most 500 rounds. Running out of time is not reported to the
  // caller: CompleteOpen carries on either way, and the state of the flatbed is looked at again
  // later.
  while (u32Waited < 10000) {
    // The lock covers just the one read and is free during the sleep, so the code that records the
    // flatbed's state can get in between two rounds.
    COsSync::SpinLock(&DevDeviceAccess::s_lDeviceStateLock);
    int iOnline = a_p->aiOnline[2];
    COsSync::SpinUnlock(&DevDeviceAccess::s_lDeviceStateLock);
    if (iOnline) break;
    COsTime::Sleep(20, __FILE__, __LINE__);
    u32Waited += 20;
  }
  OSLOG(OS_LOG_DEBUG, "CompleteOpen: adf is done waiting for the flatbed...%u", u32Waited);
}

// Steps of the completion after the lock: the version, the supported
// features and the connection callbacks.
static EDEVSTS CompleteOpenLocked(CDevDevice* a_pdevdevice, DevDeviceState* a_p, COsXmlTask* a_posxmltask,
                                  EDBID_FIRMWARE a_edbidfirmware) {
  // The two commands differ only in name and in the level their failure is logged at. Both must
  // succeed, in this order; the first failure ends the completion before any callback is
  // registered.
  static const struct {
    const char* szCommand;
    int iLevel;
  } s_astep[] = {{"getversionuser", OS_LOG_ASSERT}, {"querysupport", OS_LOG_ERROR}};
  for (const auto& step : s_astep) {
    A::Begin(a_posxmltask, step.szCommand);
    A::End(a_posxmltask, step.szCommand);
    EDEVSTS edevsts = A::SendAndDispatch(a_pdevdevice, a_edbidfirmware, a_posxmltask, a_p->pdatabase);
    if (edevsts != DEV_STS_SUCCESS) {
      OSLOG(step.iLevel, "CompleteOpen: exiting, Report status failed from <%s>...", step.szCommand);
      return edevsts;
    }
  }
  bool blFlatbed = a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED;
  // Each library gets its own function for connection changes, so a report can be told apart by
  // its source. Passing the object as user argument makes RegisterCallback enter it in the
  // registry. "pnpchange" is registered with the scanner's library alone.
  EDEVSTS edevsts = a_pdevdevice->RegisterCallback(
      a_edbidfirmware, "connectionchange",
      blFlatbed ? CDevDevice::CallBackSetDeviceStatusFlatbed : CDevDevice::CallBackSetDeviceStatusAdf, a_pdevdevice);
  if (edevsts == DEV_STS_SUCCESS && !blFlatbed)
    edevsts = a_pdevdevice->RegisterCallback(a_edbidfirmware, "pnpchange", CDevDevice::CallBackPnpChange, a_pdevdevice);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "CompleteOpen: exiting, Report status failed from <registercallback>...");
    return edevsts;
  }
  // Both states are read under one lock so that they belong together. With a single library the
  // model configuration is applied at once; with both it waits until both are on line. If the
  // scanner completes while the flatbed is still off line, the step is skipped here, and the
  // flatbed's own completion can do it.
  COsSync::SpinLock(&DevDeviceAccess::s_lDeviceStateLock);
  bool blBothOnline = a_p->aiOnline[1] && a_p->aiOnline[2];
  COsSync::SpinUnlock(&DevDeviceAccess::s_lDeviceStateLock);
  // A later session of the same open finds the model applied already: the
  // store keeps it, and applying it again can only fail.
  if (a_p->pdatabase->ConfigIsReportInquiryProcessed()) {
    OSLOG(OS_LOG_DEBUG, "CompleteOpen: the model configuration is applied already...");
  } else if (a_pdevdevice->GetFirmware() != DB_ID_FIRMWARE_ENUM_BOTH || blBothOnline) {
    if (!A::ProcessReportInquiry(a_p->pdatabase, a_p->pdev)) {
      OSLOG(OS_LOG_ASSERT, "CompleteOpen: exiting, ConfigProcessReportInquiry failed...");
      return DEV_STS_FAIL;
    }
  }
  CDatabase* pdatabase = a_p->pdatabase;
  // Two things keep the "murabent" profiles: the value among the "flatbedtype" entries, or a
  // configured flatbed directory together with the flatbed model name. Only when both are missing
  // are the profiles filtered out. szModel may be null, so it is tested before strcmp().
  const char* szModel = A::ConfigText(pdatabase, "model", DB_CONFIGTARGET_FLATBED);
  bool blAccessory = pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON) && szModel &&
                     !strcmp(szModel, "Murabent");
  if (!pdatabase->ConfigEnumExists("flatbedtype", "murabent", DB_CONFIGTARGET_COMMON) && !blAccessory) {
    OSLOG(OS_LOG_DEBUG, "Murabent Flatbed Not Detected");
    A::FilterProfilesByType(pdatabase, "murabent");
  }
  return DEV_STS_SUCCESS;
}

// Finishes an open once the library has accepted the session: it waits for the flatbed if needed,
// records the device as on line, then runs the queries and registrations in CompleteOpenLocked.
// a_blFlag is only logged.
EDEVSTS CDevDevice::CompleteOpen(bool a_blFlag, EDBID_FIRMWARE a_edbidfirmware) {
  OSLOG(OS_LOG_DEBUG, "CompleteOpen: %p %d %d", (void*)this, (int)a_blFlag, (int)a_edbidfirmware);
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF &&
      m_p->pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON))
    WaitForFlatbed(m_p);
  // Taken after the wait, not before. The flatbed's completion needs this same lock before it
  // reaches SetDeviceStatus, so waiting with the lock held could keep the flatbed from coming on
  // line for the full 10 seconds.
  COsSync::SpinLock(&m_p->lOpenLock);
  OSLOG(OS_LOG_DEBUG, "CompleteOpen: past the lock...");
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_NONE)
    m_p->pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, a_edbidfirmware, false);
  // With DB_ID_FIRMWARE_ENUM_NONE the setting was left alone and this picks up whichever library
  // is current; otherwise it reads back the one just set.
  EDBID_FIRMWARE edbidfirmware = A::CurrentFirmware(m_p->pdatabase);
  // This runs for the task that begins the session: the state goes into the
  // settings at once.
  SetDeviceStatus(edbidfirmware, 1);
  ApplyDeviceStatus();
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ASSERT);
  // The failure stands if no task can be had. From the lock on there is no early return, since the
  // lock is released only at the end.
  EDEVSTS edevsts = DEV_STS_FAIL;
  if (!posxmltask) {
    OSLOG(OS_LOG_ASSERT, "CompleteOpen: OsMemNew failed...");
  } else {
    edevsts = CompleteOpenLocked(this, m_p, posxmltask, edbidfirmware);
    if (edevsts == DEV_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "CompleteOpen: exiting...");
    A::KeepTask(m_p, posxmltask);
  }
  COsSync::SpinUnlock(&m_p->lOpenLock);
  return edevsts;
}

void CDevDevice::SessionEnd(EDBID_FIRMWARE a_edbidfirmware, CDevData* a_pdevdata) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::SessionEnd()");
  if (!m_p || !m_p->blValid) return;
  // Others may take the scanner once its online file is gone.
  if (a_pdevdata)
    for (int i = 1; i <= 2; i++)
      if (Has(a_edbidfirmware, i)) a_pdevdata->DestroyOnlineFile((EDBID_FIRMWARE)i);
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return;
  // The same document goes to each library whose session was begun, and its reply is not examined.
  A::Begin(posxmltask, "sessionend");
  A::End(posxmltask, "sessionend");
  for (int i = 1; i <= 2; i++) {
    if (!Has(a_edbidfirmware, i) || !m_p->ablSessionBegun[i]) continue;
    ScannerEntry((EDBID_FIRMWARE)i, posxmltask);
    // Clearing the mark makes a repeated SessionEnd harmless: the second call sends the library
    // nothing until another session has begun.
    m_p->ablSessionBegun[i] = false;
  }
  A::KeepTask(m_p, posxmltask);
}

// Sends "sessionbounce" to the scanner's library only. Nothing happens when the firmware setting
// does not offer the scanner; otherwise that setting is switched to the scanner and stays there
// after the call.
void CDevDevice::SessionBounce() {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::SessionBounce()");
  if (!m_p || !m_p->blValid) return;
  if (!m_p->pdatabase->EnumHasCurrentItem(m_p->pdatabase->Find(DB_ID_FIRMWARE), DB_ID_FIRMWARE_ENUM_ADF)) return;
  m_p->pdatabase->SetCurrentLongFromId(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_ADF, false);
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return;
  A::Begin(posxmltask, "sessionbounce");
  A::End(posxmltask, "sessionbounce");
  ScannerEntry(DB_ID_FIRMWARE_ENUM_ADF, posxmltask);
  A::KeepTask(m_p, posxmltask);
}

// Asks a library to call a_pfn with a_pvUser on the named event. The object is entered in the
// registry before the command is sent, so a callback arriving while the command is still under way
// is honoured too.
EDEVSTS CDevDevice::RegisterCallback(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, PFNDEVCALLBACK a_pfn,
                                     void* a_pvUser) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::RegisterCallback(%s)", a_szName ? a_szName : "");
  if (!m_p || !m_p->blValid || !a_szName || !a_pfn) return DEV_STS_FAIL;
  // Callbacks that name this object are honoured from now on.
  if (a_pvUser == this && !DevRegistryAdd(this)) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "registercallback");
  posxmltask->AddArgument("callbackname", a_szName, false);
  // Both pointers travel as hexadecimal text within the document. The library calls back through
  // these raw addresses, so the function and the user object must outlive the registration.
  posxmltask->AddArgumentHexPtr("functionptr", (const void*)a_pfn);
  posxmltask->AddArgumentHexPtr("userargumentptr", a_pvUser);
  A::End(posxmltask, "registercallback");
  EDEVSTS edevsts = A::SendAndDispatch(this, a_edbidfirmware, posxmltask, m_p->pdatabase);
  A::KeepTask(m_p, posxmltask);
  return edevsts;
}

// Tells one library whether the device is on line and returns the status dispatched from its
// reply.
EDEVSTS CDevDevice::NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::NotifyDeviceStatusDeviceOnline(%d)", (int)a_blOnline);
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = A::TakeTask(m_p, OS_LOG_ERROR);
  if (!posxmltask) return DEV_STS_FAIL;
  A::Begin(posxmltask, "notifydevicestatus");
  posxmltask->AddArgument("deviceonline", a_blOnline ? "true" : "false", false);
  const char* szFile = A::ConfigText(m_p->pdatabase, "devicefilename", DB_CONFIGTARGET_COMMON);
  // Only the scanner's library is told which device file is meant, and only if a name is
  // configured.
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF && szFile) posxmltask->AddArgumentSafe("devicefilename", szFile);
  A::End(posxmltask, "notifydevicestatus");
  EDEVSTS edevsts = A::SendAndDispatch(this, a_edbidfirmware, posxmltask, m_p->pdatabase);
  A::KeepTask(m_p, posxmltask);
  return edevsts;
}
