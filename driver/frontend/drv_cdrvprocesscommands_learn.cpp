// drv_cdrvprocesscommands_learn.cpp: the automatic colour learning command.
// Learning runs an internal scan; it is offered only for the custom colour
// content, and any other content is answered without touching the device.
#include "db_cdatabase.h"
#include "db_def.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

namespace {
constexpr int DRV_AUTOCOLORCONTENT_CUSTOM = 5;
}  // namespace

EOSSTS CDrvProcessCommands::ExitAutocolorlearn(OsXmlCallback*) {
  if (m_pstate->m_pdatabase->GetCurrentLongFromId(DB_ID_AUTOCOLORCONTENT) != DRV_AUTOCOLORCONTENT_CUSTOM) {
    OSLOG(OS_LOG_ERROR, "autocolorlearn only supported for custom color content");
    AnswerStatus("notavailable");
    return OS_STS_FAIL;
  }
  // The learning scan itself needs the scan path of the session.
  return AnswerNotBuilt("autocolorlearn");
}
