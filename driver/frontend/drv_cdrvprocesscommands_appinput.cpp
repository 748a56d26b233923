// drv_cdrvprocesscommands_appinput.cpp: sortappconfig and appinput hand the
// application's text, unchanged, to the device library (wrapped for its
// device manager) and answer with the status word of the library's answer.
#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"

namespace {

typedef EDEVSTS (CDev::*PfnDevText)(const char*);

// The device's status word for one text ("fail" without a device layer).
const char* SendToDevice(CDev* a_pdev, PfnDevText a_pfn, const OsXmlCallback* a_posxmlcallback) {
  if (!a_pdev) return "fail";
  return a_pdev->GetLexiconStatus((a_pdev->*a_pfn)(DrvContent(a_posxmlcallback)));
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterSortappconfig(OsXmlCallback* a_posxmlcallback) {
  if (!m_pstate->m_pdatabase) return OS_STS_FAIL;
  AnswerStatus(SendToDevice(m_pstate->m_pdev, &CDev::Sortappconfig, a_posxmlcallback));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterAppinput(OsXmlCallback* a_posxmlcallback) {
  if (!m_pstate->m_pdatabase) return OS_STS_FAIL;
  AnswerStatus(SendToDevice(m_pstate->m_pdev, &CDev::Appinput, a_posxmlcallback));
  return OS_STS_SUCCESS;
}
