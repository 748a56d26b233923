// drv_cdrvassistant_mgr.cpp: the driver-assistant link's manager: whether
// the program is wanted for a scan, which program, and what becomes of the
// offered reports when none runs.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cfgkeys.h"
#include "drv_cdriver.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "drv_programfile.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "private/drv_cdrvassistant_impl.h"

namespace {

// A key of the driver's section as a whole number (base 0: "0x" hexadecimal,
// a leading 0 octal); an unset key reads as its default.
long KeyNumber(unsigned int a_uTag, const char* a_szDefault) {
  // A null or an empty value falls back to the default, so the caller's text must itself be a
  // number. A set value that starts with no number reads as 0, the same as an explicit "0".
  const char* sz = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, a_uTag) : nullptr;
  if (!sz || !sz[0]) sz = a_szDefault;
  return strtol(sz, nullptr, 0);
}

// An unset key or an absent configuration gives "" and never null, so the callers can search and
// copy the result unchecked.
const char* Key(unsigned int a_uSection, unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return sz ? sz : "";
}

// A variable that names a program to start: ignored in a process that runs
// with raised privileges, whose environment its caller controls.
void FromVariable(const char* a_szName, char* a_szPath, size_t a_sizetPath) {
  // An unset variable and raised privileges both give null here. It becomes an empty path, which
  // ChooseProgram takes as the sign to try the next place.
  const char* sz = secure_getenv(a_szName);
  COsString::SStrCpy(a_szPath, a_sizetPath, sz ? sz : "");
}

// The places the program's path is taken from, in order of precedence; the
// first non-empty one wins.
enum EPlace { PLACE_VARIABLE, PLACE_KEY };
// A row uses either szVariable or the uSection and uTag pair, as eplace says; the other members
// are filler.
struct ProgramPlace {
  EPlace eplace;
  const char* szVariable;
  unsigned int uSection;
  unsigned int uTag;
  const char* szLog;
};
// The row order is the precedence, so both variables beat both keys. Each szLog goes to the log as
// a format with the path as its one argument, so a new row needs exactly one %s.
const ProgramPlace s_aprogramplace[] = {
    {PLACE_VARIABLE, "QVM_FORCEGUIDEPOST", 0, 0, "assistant>>> QVM_FORCEGUIDEPOST...<%s>"},
    {PLACE_VARIABLE, "QVM_FORCEGUI", 0, 0, "assistant>>> QVM_FORCEGUI...<%s>"},
    {PLACE_KEY, nullptr, DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEGUIDEPOST,
     "assistant>>> DRV_CFGTAGLOCAL_FORCE_GUIDEPOST...<%s>"},
    {PLACE_KEY, nullptr, OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUI, "assistant>>> OS_CFGTAG_FORCE_GUI...<%s>"},
};

constexpr size_t kUserAction = 256;
constexpr size_t kImageName = 512;
constexpr size_t kUserInputText = 512;

}  // namespace

// A manager built after the scan is over may not start the program at once: m_blCreateImpl stays
// false until a SCANBEGIN arms it.
CDrvAssistantMgr::CDrvAssistantMgr(CDatabase* a_pdatabase, CDriver* a_pdriver, bool a_blScanOver)
    : m_pdrvassistantimpl(nullptr),
      m_pdatabase(a_pdatabase),
      m_pdriver(a_pdriver),
      m_blCreateImpl(!a_blScanOver),
      m_blUserAction(false),
      m_blScanOver(a_blScanOver) {}

// The manager owns the implementation, which exists only if CreateDrvAssistantImpl got through all
// its checks.
CDrvAssistantMgr::~CDrvAssistantMgr() {
  if (!m_pdrvassistantimpl) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdrvassistantimpl);
  delete m_pdrvassistantimpl;
}

// Decides first whether this action may start the program, then hands the action to the
// implementation if there is one. Without one, only USERACTION needs an answer, because it carries
// a report; the other actions are simply done.
unsigned CDrvAssistantMgr::Action(EDRVASSISTANTACTION a_edrvassistantaction,
                                  CDrvAssistantAction* a_pdrvassistantaction) {
  bool blCreate = false;
  // Until a report with DEV_STS_USERACTION arrives, reports are turned away with DONE, even when
  // the implementation exists. A null action counts as DEV_STS_SUCCESS and is turned away too.
  if (a_edrvassistantaction == DRV_ASSISTANTACTION_USERACTION && !m_blUserAction) {
    const EDEVSTS edevsts = a_pdrvassistantaction ? a_pdrvassistantaction->edevsts : DEV_STS_SUCCESS;
    if (edevsts != DEV_STS_USERACTION) {
      OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> status=%d", (int)edevsts);
      return DRV_ASSISTANT_DONE;
    }
    // From here until the next scan begin, scan end or hide, a USERACTION passes whatever its
    // status, so the reports that follow the first one get through as well.
    m_blUserAction = true;
    blCreate = true;
  } else {
    switch (a_edrvassistantaction) {
      case DRV_ASSISTANTACTION_SCANBEGIN:
        m_blUserAction = false;
        // Arms a manager that was built after a scan was over. Clearing m_blScanOver afterwards
        // keeps later scan begins from arming it again once the attempt is spent.
        if (m_blScanOver) m_blCreateImpl = true;
        m_blScanOver = false;
        // An early start is only for the interactive multifeed; otherwise the program waits for
        // the first user action.
        blCreate = NeedUi() && StartUiAtScanBegin();
        break;
      case DRV_ASSISTANTACTION_SCANEND:
      case DRV_ASSISTANTACTION_HIDE:
        m_blUserAction = false;
        break;
      case DRV_ASSISTANTACTION_USERACTION:
        blCreate = true;
        break;
      default:
        break;
    }
  }
  // OkToRunUi is asked last. If it refuses, m_blCreateImpl stays set and a later action asks
  // again.
  if (blCreate && m_blCreateImpl && OkToRunUi()) {
    OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> CreateDrvAssistantImpl triggered...%s",
          DrvAssistantActionName(a_edrvassistantaction));
    // Cleared before the attempt, so a failed start is not repeated for each report; those reports
    // then go to AnswerWithout.
    m_blCreateImpl = false;
    CreateDrvAssistantImpl();
  }
  OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> object=%p", (void*)m_pdrvassistantimpl);
  if (m_pdrvassistantimpl) return m_pdrvassistantimpl->Action(a_edrvassistantaction, a_pdrvassistantaction);
  if (a_edrvassistantaction != DRV_ASSISTANTACTION_USERACTION) return DRV_ASSISTANT_DONE;
  return AnswerWithout(m_pdriver, a_pdrvassistantaction);
}

bool CDrvAssistantMgr::NeedUi() {
  // The order of the tests matters: a null database ends them at once, and the current value is
  // read only when its id is supported.
  return m_pdatabase && m_pdatabase->ConfigExists("interactivemultifeed", DB_CONFIGTARGET_COMMON) &&
         m_pdatabase->IsIdSupported(DB_ID_MULTIFEEDRESPONSE) &&
         m_pdatabase->GetCurrentLongFromId(DB_ID_MULTIFEEDRESPONSE) == 9;
}

bool CDrvAssistantMgr::OkToRunUi() {
  // An unset key reads as 1 and allows the program without a look at the database. Only a value
  // that reads as 0 lets the indicator settings below decide.
  if (KeyNumber(DEV_CFGTAG_FORCESHOWDRIVERASSISTANT, "1") != 0) return true;
  if (!m_pdatabase) return false;
  CDbDatum* pdbdatumMode = m_pdatabase->Find(DB_ID_INDICATORSMODE);
  if (m_pdatabase->Find(DB_ID_INDICATORS) &&
      m_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORS) == DB_ID_INDICATORS_ENUM_TRUE && pdbdatumMode &&
      (m_pdatabase->EnumHasCurrentItem(pdbdatumMode, DB_ID_INDICATORSMODE_ENUM_INFO) ||
       m_pdatabase->EnumHasCurrentItem(pdbdatumMode, DB_ID_INDICATORSMODE_ENUM_WARNING)))
    return true;
  return m_pdatabase->Find(DB_ID_INDICATORSWARMUP) &&
         m_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORSWARMUP) == DB_ID_INDICATORSWARMUP_ENUM_TRUE;
}

// An unset key reads as 2 and allows the early start; only the value 1 holds the program back
// until a user action.
bool CDrvAssistantMgr::StartUiAtScanBegin() { return KeyNumber(DEV_CFGTAG_FORCEDRIVERASSISTANTBOUNCE, "2") != 1; }

// Leaves either a path or the word "none" in a_szPath. With the first variable unset and
// QVM_FORCEGUI set to "/tmp/gui", the second row wins and neither key is read.
void CDrvAssistantMgr::ChooseProgram(char* a_szPath, size_t a_sizetPath) {
  a_szPath[0] = 0;
  for (const ProgramPlace& programplace : s_aprogramplace) {
    if (programplace.eplace == PLACE_VARIABLE)
      FromVariable(programplace.szVariable, a_szPath, a_sizetPath);
    else
      COsString::SStrCpy(a_szPath, a_sizetPath, Key(programplace.uSection, programplace.uTag));
    OSLOG(OS_LOG_DEBUG, programplace.szLog, a_szPath);
    if (a_szPath[0]) return;
  }
  // Reached only when no place named a program, so a variable or key still overrides this
  // exception.
  if (strstr(Key(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION), "TwainDirect.OnTwain.exe")) {
    OSLOG(OS_LOG_DEBUG, "assistant>>> TwainDirect.OnTwain.exe detected, turning the Driver Assistant off...");
    COsString::SStrCpy(a_szPath, a_sizetPath, "none");
    return;
  }
  COsFile::PathSet(a_szPath, a_sizetPath, Key(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY));
  COsFile::PathAppend(a_szPath, a_sizetPath, "guidepost");
  COsFile::PathAppendExe(a_szPath, a_sizetPath);
  OSLOG(OS_LOG_DEBUG, "assistant>>> guidepost --> <%s>", a_szPath);
}

// Every early return leaves m_pdrvassistantimpl null, which Action reads as having no program.
void CDrvAssistantMgr::CreateDrvAssistantImpl() {
  char szPath[512];
  ChooseProgram(szPath, sizeof(szPath));
  // The comparison ignores case, so "None" in a variable or key turns the program off too.
  if (!szPath[0] || !strcasecmp(szPath, "none")) {
    OSLOG(OS_LOG_DEBUG, "assistant>>> Driver Assistant set to 'none'...");
    return;
  }
  char szFound[sizeof(szPath)];
  if (!DrvProgramFind(szPath, szFound, sizeof(szFound))) {
    OSLOG(OS_LOG_ERROR, "assistant>>> Driver Assistant executable (%s) not found! Driver Assistant will not be loaded",
          szPath);
    return;
  }
  COsString::SStrCpy(szPath, sizeof(szPath), szFound);
  CDrvAssistantImpl* pdrvassistantimpl = new (std::nothrow) CDrvAssistantImpl(m_pdatabase, m_pdriver, szPath);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pdrvassistantimpl, (int)sizeof(CDrvAssistantImpl),
        "CDrvAssistantImpl");
  // An implementation without its state could do nothing: it counts as none.
  if (pdrvassistantimpl && !pdrvassistantimpl->IsValid()) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pdrvassistantimpl);
    delete pdrvassistantimpl;
    pdrvassistantimpl = nullptr;
  }
  m_pdrvassistantimpl = pdrvassistantimpl;
}

// Also called by CDrvAssistantImpl once its program has failed, so a report is treated alike in
// both cases. It returns TAKEN on every path, even when nothing could be pushed.
unsigned CDrvAssistantMgr::AnswerWithout(CDriver* a_pdriver, CDrvAssistantAction* a_pdrvassistantaction) {
  const char* szText = a_pdrvassistantaction ? a_pdrvassistantaction->szText : nullptr;
  if (!szText) return DRV_ASSISTANT_TAKEN;
  // With nobody to show the image to, it is ended at once by pushing its file name, the same push
  // the program's imageend task leads to.
  if (strstr(szText, "<reportimage>")) {
    char szName[kImageName];
    if (COsXml::GetContent(szText, "<imagefilename>", "</imagefilename>", szName, sizeof(szName), true, false))
      DrvAssistantPush(a_pdriver, false, DEV_STS_SUCCESS, szName);
    return DRV_ASSISTANT_TAKEN;
  }
  const char* szSecond = a_pdrvassistantaction->szSecondText ? a_pdrvassistantaction->szSecondText : szText;
  // An action that begins with "show" is taken without an answer; any other one is sent back as if
  // the operator had chosen it.
  if (!strstr(szSecond, "<useraction>") || strstr(szSecond, "<useraction>show")) return DRV_ASSISTANT_TAKEN;
  char szUserAction[kUserAction];
  if (!COsXml::GetContent(szSecond, "<useraction>", "</useraction>", szUserAction, sizeof(szUserAction), false,
                          false))
    return DRV_ASSISTANT_TAKEN;
  char szUserInput[kUserInputText];
  // A report with <useraction>continue</useraction> thus becomes a userinput element holding the
  // same "continue".
  COsString::SStrPrintf(szUserInput, sizeof(szUserInput),
                        "\t<userinput>\n\t\t<useraction>%s</useraction>\n</userinput>\n", szUserAction);
  OSLOG(OS_LOG_DEBUG, "assistant: send user action");
  DrvAssistantPush(a_pdriver, true, DEV_STS_USERINPUT, szUserInput);
  return DRV_ASSISTANT_TAKEN;
}
