// drv_cdrvprocesscommands_session.cpp: sessionbegin with its arguments,
// sessionend and sessionbounce.
//
// sessionbegin takes the application's capabilities and preferences into
// the model configuration, may start the UI program, begins the device
// session and answers the device's inquiry report. Runs on the caller's
// thread under the session's interface lock; only the first-image callback
// comes from the scan thread.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coscfg.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

constexpr EDBCONFIGTARGET kCommonCfg = DB_CONFIGTARGET_COMMON;

// The UI's message procedure, handed to the device layer in its own shape.
// The UI bridge's procedure is one static function, so one slot serves
// every session.
std::atomic<PFNDRVGUIMESSAGE> s_pfndrvguimessage{nullptr};

void DevMessageToGui(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue, EDEVBUTTONS a_edevbuttons) {
  PFNDRVGUIMESSAGE pfn = s_pfndrvguimessage.load();
  if (pfn) pfn((int)a_edevdlg, (int)a_edevmsg, a_szText, a_iValue, (int)a_edevbuttons);
}

}  // namespace

// ---- Arguments ------------------------------------------------------------------------

// A flag argument adds its configuration item only for exactly "true".
#define DRV_CONFIG_FLAG(handler, item)                                   \
  EOSSTS CDrvProcessCommands::handler(OsXmlCallback* a_posxmlcallback) { \
    if (m_pstate->m_pdatabase && DrvContentIs(a_posxmlcallback, "true")) \
      m_pstate->m_pdatabase->ConfigAdd(item, kCommonCfg);                \
    return OS_STS_SUCCESS;                                               \
  }
DRV_CONFIG_FLAG(EnterSessionbeginMonitorbuttonevents, "monitorbuttonevents")
DRV_CONFIG_FLAG(EnterSessionbeginSkipresourceunlock, "skipresourceunlock")
DRV_CONFIG_FLAG(EnterSessionbeginUsesheetheight, "usesheetheight")
#undef DRV_CONFIG_FLAG

EOSSTS CDrvProcessCommands::EnterSessionbeginLanguage(OsXmlCallback* a_posxmlcallback) {
  if (!m_pstate->m_pdatabase || !g_poslocale) return OS_STS_SUCCESS;
  const char* szLanguage = DrvContent(a_posxmlcallback);
  EOSLANGUAGE eoslanguage = szLanguage[0] ? g_poslocale->GetLanguageId(szLanguage) : (EOSLANGUAGE)0;
  if (!eoslanguage) {
    eoslanguage = COsLocale::DefaultLanguage();
    OSLOG(OS_LOG_ERROR, "Unknown language <%s>, using the default language %s (%d)...", szLanguage,
          g_poslocale->GetLanguageLexicon(eoslanguage), (int)eoslanguage);
  }
  m_pstate->m_pdatabase->SetCurrentLongFromId(DB_ID_LANGUAGE, (int)eoslanguage, true);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSessionbeginUi(OsXmlCallback* a_posxmlcallback) {
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetString("ui", DrvContent(a_posxmlcallback), kCommonCfg);
  m_pstate->m_blAppUi =
      DrvContentCopy(a_posxmlcallback, m_pstate->m_szAppUi, sizeof(m_pstate->m_szAppUi));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSessionbeginProfileitemValue(OsXmlCallback* a_posxmlcallback) {
  if (!DrvContentCopy(a_posxmlcallback, m_pstate->m_szItemId, sizeof(m_pstate->m_szItemId))) {
    OSLOG(OS_LOG_ERROR, "profileitem too long, ignored...");
    return OS_STS_SUCCESS;
  }
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigSetString("profileitem", m_pstate->m_szItemId, kCommonCfg);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSessionbeginCompressionallowed(OsXmlCallback* a_posxmlcallback) {
  if (m_pstate->m_pdatabase)
    m_pstate->m_pdatabase->ConfigEnumAdd("compressionallowed", DrvContent(a_posxmlcallback), kCommonCfg);
  return OS_STS_SUCCESS;
}

// The enumerations of an enum in setsupport are named from its id in the
// id field of the get/set block: "app_<id>" and "app_<id>_action".
EOSSTS CDrvProcessCommands::EnterSessionbeginSetsupportEnumId(OsXmlCallback* a_posxmlcallback) {
  char* szId = m_pstate->getset.m_szId;
  // A name that does not fit names no enumeration.
  if (COsString::SStrPrintf(szId, sizeof(m_pstate->getset.m_szId), "app_%s", DrvContent(a_posxmlcallback)) < 0)
    szId[0] = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSessionbeginSetsupportEnumAction(OsXmlCallback* a_posxmlcallback) {
  const char* szId = m_pstate->getset.m_szId;
  char* szAction = m_pstate->m_szItemId;
  if (!szId[0] || COsString::SStrPrintf(szAction, sizeof(m_pstate->m_szItemId), "%s_action", szId) < 0) {
    OSLOG(OS_LOG_ERROR, "setsupport action without an id, ignored...");
    return OS_STS_SUCCESS;
  }
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigEnumAdd(szAction, DrvContent(a_posxmlcallback), kCommonCfg);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSessionbeginSetsupportEnumValue(OsXmlCallback* a_posxmlcallback) {
  const char* szId = m_pstate->getset.m_szId;
  if (!szId[0]) {
    OSLOG(OS_LOG_ERROR, "setsupport value without an id, ignored...");
    return OS_STS_SUCCESS;
  }
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->ConfigEnumAdd(szId, DrvContent(a_posxmlcallback), kCommonCfg);
  return OS_STS_SUCCESS;
}

// ---- Session begin ------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::StartGui() {
  OSLOG(OS_LOG_DEBUG, "StartGui() called (check the setting of ForceGuiDelay)...");
  int iResult = m_pstate->m_pdrvgui ? m_pstate->m_pdrvgui->Action(DRV_GUIACTION_START, nullptr) : DRV_GUI_NOGUI;
  if (iResult != 0) {
    OSLOG(OS_LOG_ERROR, "Failed to launch the GUI...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// 0: the UI bridge starts the program when an action needs it; 2: only on a
// single processor without the scan bridge; anything else: now.
bool CDrvProcessCommands::WantGuiAtSessionBegin() {
  if (!g_poscfg) return false;
  const char* szDelay = g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEGUIDELAY);
  long lDelay = strtol(szDelay ? szDelay : "0", COsCfg::GetThrowAwayPointer(), 0);
  if (lDelay == 0) return false;
  if (lDelay != 2) return true;
  const char* szBridge = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION);
  return COsCfg::InfoGetLong(OS_CFGINFO_CPU_TOTAL, 0, false) <= 1 &&
         strtol(szBridge ? szBridge : "0", COsCfg::GetThrowAwayPointer(), 0) == 0;
}

EOSSTS CDrvProcessCommands::OpenDevice() {
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = DRV_GUIACTION_DISPLAYMESSAGEMANAGER;
  PFNDRVGUIMESSAGE pfn = nullptr;
  if (m_pstate->m_pdrvgui && m_pstate->m_pdrvgui->Action(DRV_GUIACTION_DISPLAYMESSAGEMANAGER, &drvguibase) == 0)
    pfn = (PFNDRVGUIMESSAGE)(uintptr_t)drvguibase.u64Slot;
  s_pfndrvguimessage.store(pfn);
  CDev* pdev = m_pstate->m_pdev;
  EDEVSTS edevsts = pdev ? pdev->SessionBegin(pfn ? DevMessageToGui : nullptr) : DEV_STS_FAIL;
  switch (edevsts) {
    case DEV_STS_SUCCESS:
    case DEV_STS_NOTCOMPLETE:
      return OS_STS_SUCCESS;
    case DEV_STS_BUSY:
      AnswerStatus("busy");
      return DRV_STS_BUSY;
    case DEV_STS_NOTOWNER:
      AnswerStatus("notowner");
      return DRV_STS_NOTOWNER;
    default:
      AnswerStatus(pdev ? pdev->GetLexiconStatus(edevsts) : "fail");
      return OS_STS_FAIL;
  }
}

// Makes the session's language (setting LANGUAGE, "auto" the system's)
// the process language and loads its labels, which also names every setting
// and value in the lookup table; after the device is open, so that its
// colour-dropout names are there too. The language setting's rule does the
// same whenever the language changes.
static void LoadSessionLabels(CDatabase* a_pdatabase) {
  if (!g_poslocale) return;
  const int iLanguage = a_pdatabase->GetCurrentLongFromId(DB_ID_LANGUAGE);
  if (g_poslocale->SetLanguage((EOSLANGUAGE)iLanguage) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetLanguage failed...%d", iLanguage);
    return;
  }
  if (a_pdatabase->UpdateLabels() != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "UpdateLabels failed...");
}

EOSSTS CDrvProcessCommands::ExitSessionbegin(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  if (WantGuiAtSessionBegin()) {
    EOSSTS eossts = StartGui();
    if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "StartGui failed...%d", (int)eossts);
  }
  EOSSTS eossts = OpenDevice();
  // The application's choice of UI wins over the model's configuration,
  // which the device's open has just loaded.
  if (m_pstate->m_blAppUi) pdatabase->ConfigSetString("ui", m_pstate->m_szAppUi, kCommonCfg);
  m_pstate->m_blAppUi = false;
  if (eossts != OS_STS_SUCCESS) {
    // The failure is the reply and the dispatch status, so the session stays
    // open and unbegun: the interface remains open for another sessionbegin
    // or the interfaceclose.
    OSLOG(OS_LOG_ERROR, "Unable to open device...");
    if (m_pstate->m_pdrvgui) m_pstate->m_pdrvgui->Action(DRV_GUIACTION_STOP, nullptr);
    return eossts;
  }
  m_pstate->m_pdev->RegisterFirstImageCallback(FirstImageCallbackProc, this);
  LoadSessionLabels(pdatabase);
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->AddPassThrough(m_pstate->m_pdev->GetReportInquiry(), 0, 0);
  posxmltask->FinalizeTask(false);
  if (OSLOGDEBUG() && g_posmem) g_posmem->DumpSystem("QvmMemOpen.txt");
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::FirstImageCallbackProc(void* a_pvObject) {
  CDrvProcessCommands* p = static_cast<CDrvProcessCommands*>(a_pvObject);
  return p && p->m_pstate ? p->FirstImageCallback() : OS_STS_FAIL;
}

EOSSTS CDrvProcessCommands::FirstImageCallback() {
  if (m_pstate->m_pdev) m_pstate->m_pdev->SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  return OS_STS_SUCCESS;
}

// ---- Session end and bounce ------------------------------------------------------------------

EOSSTS CDrvProcessCommands::ExitSessionend(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  // A running scan is ended first; its reply gives way to this one.
  if (m_pstate->m_pdev && m_pstate->m_pdev->ScanIsScanning()) ExitScanend(a_posxmlcallback);
  if (m_pstate->m_pdrvgui) m_pstate->m_pdrvgui->Action(DRV_GUIACTION_STOP, nullptr);
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reportsessionend", 1);
  const char* szProfileItem = pdatabase->ProfileItem(2);
  if (szProfileItem && szProfileItem[0]) posxmltask->AddPassThrough(szProfileItem, 0, 0);
  posxmltask->FinalizeCommand("reportsessionend");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSessionbounce(OsXmlCallback*) {
  if (m_pstate->m_pdev) m_pstate->m_pdev->SessionBounce();
  if (m_pstate->m_pdatabase) AnswerStatus("success");
  return OS_STS_SUCCESS;
}
