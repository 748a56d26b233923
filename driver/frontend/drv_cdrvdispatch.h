// drv_cdrvdispatch.h: the task dispatcher. It walks one task of DriverEntry
// through the command template: the task element's handler checks the
// command against the state machine, then the command's element handlers
// run in document order. Runs on the entry point's thread under the
// session's interface lock; no lock of its own.
#pragma once

#include "os_cosxml.h"
#include "os_def.h"

class CDatabase;
class CDev;
class CDriver;
class CDrvGui;
class CDrvCommandFsm;
class CDrvProcessCommands;

class CDrvDispatchImpl {
 public:
  CDrvDispatchImpl();
  ~CDrvDispatchImpl();
  CDrvDispatchImpl(const CDrvDispatchImpl&) = delete;
  CDrvDispatchImpl& operator=(const CDrvDispatchImpl&) = delete;

  // The task element: takes its id as the reply id, advances the task id
  // and asks the state machine. OS_STS_FAIL stops the task with a
  // status-only reply ("fail" for an unreadable id, "invalidstate" for a
  // refused command).
  EOSSTS EnterTask(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS CDrvDispatchImpl_EnterTask(OsXmlCallback* a_posxmlcallback);

  COsXml* m_posxml;
  const char* m_pszTemplate;
  CDrvCommandFsm* m_pdrvcommandfsm;
  CDrvProcessCommands* m_pdrvprocesscommands;
  CDatabase* m_pdatabase;
};

class CDrvDispatch {
 public:
  CDrvDispatch();
  ~CDrvDispatch();
  CDrvDispatch(const CDrvDispatch&) = delete;
  CDrvDispatch& operator=(const CDrvDispatch&) = delete;

  // Makes the handler object and loads the template: OS_STS_SUCCESS, or the
  // failing status (OS_STS_FAIL without the handler object).
  EOSSTS Init(CDrvCommandFsm* a_pdrvcommandfsm, CDatabase* a_pdatabase, CDev* a_pdev, CDrvGui* a_pdrvgui,
              CDriver* a_pdriver);
  // Dispatches one task: OS_STS_SUCCESS, OS_STS_XMLNOTLOADED for a text that
  // is not a loadable document, or the first non-zero handler status. A
  // setmany that fails after it began restores every setting and answers
  // "badvalue".
  EOSSTS Process(const char* a_szTask);

 private:
  CDrvDispatchImpl* m_pdrvdispatchimpl;
};
