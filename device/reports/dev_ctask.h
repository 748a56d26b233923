// dev_ctask.h: CTask, the handler of the root <task> of a device reply.
// Accepts it so that the reports below it are dispatched. No state.
#pragma once

#include "dev_reporthandler.h"

class CTask {
 public:
  CTask();
  ~CTask();
  CTask(const CTask&) = delete;
  CTask& operator=(const CTask&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CTask, EnterTask)
  DEV_REPORT_DECLARE_HANDLER(CTask, ExitTask)
};
