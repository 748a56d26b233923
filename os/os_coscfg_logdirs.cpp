// os_coscfg_logdirs.cpp: the log-directory manager's thread, stopped at
// services stop.
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_costhread.h"

void COsCfg::StopManageLogDirectories() {
  if (!m_poscfgimpl || !m_poscfgimpl->m_pvManageLogDirectoriesThread) return;
  COsThread* posthread = static_cast<COsThread*>(m_poscfgimpl->m_pvManageLogDirectoriesThread);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posthread);
  // Deleting the thread object stops and joins the thread.
  delete posthread;
  m_poscfgimpl->m_pvManageLogDirectoriesThread = nullptr;
}
