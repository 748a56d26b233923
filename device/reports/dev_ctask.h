// dev_ctask.h: CTask, the handler of the root <task> of a device reply.
// Accepts it so that the reports below it are dispatched. No state.
#pragma once

#include "os_cosxml.h"

class CTask {
 public:
  CTask();
  ~CTask();
  CTask(const CTask&) = delete;
  CTask& operator=(const CTask&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterTask(OsXmlCallback* a_p);
  long ExitTask(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CTask_EnterTask(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CTask_ExitTask(OsXmlCallback* a_p);
};
