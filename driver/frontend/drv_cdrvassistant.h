// drv_cdrvassistant.h: the link of a driver session to the driver-assistant
// program, which shows the operator the sheets of an interactive multifeed
// and asks what to do with the paper. The handle decides nothing itself: it
// forwards each action to its manager (whether the assistant is wanted, at
// most one program per scan) and gives every scan a fresh manager.
#pragma once

#include <mutex>

#include "dev_types.h"

class CDatabase;
class CDriver;
class CDrvAssistantMgr;

// What the driver asks of the assistant.
enum EDRVASSISTANTACTION : int {
  DRV_ASSISTANTACTION_UNDEFINED = 0,
  DRV_ASSISTANTACTION_SCANBEGIN = 1,
  DRV_ASSISTANTACTION_SCANEND = 2,
  DRV_ASSISTANTACTION_HIDE = 3,
  DRV_ASSISTANTACTION_USERACTION = 4,  // record: a report the scan offers before it is queued
  DRV_ASSISTANTACTION_LAST = 5,
};
// The actions' names, by value, ended by a null entry.
extern const char* const s_aszDrvAssistantAction[];
// The name of an action; "???" outside the table.
const char* DrvAssistantActionName(int a_iAction);

// The answers of an action (handle, manager and implementation alike).
enum : unsigned {
  DRV_ASSISTANT_DONE = 0,         // done, or not taken: the report goes on
  DRV_ASSISTANT_FAIL = 1,
  DRV_ASSISTANT_NOTREADY = 21,    // the program did not report ready in time
  DRV_ASSISTANT_NOASSISTANT = 49, // no program runs
  DRV_ASSISTANT_TAKEN = 51,       // the report was taken: it must not reach the caller
};

// The record passed with an action: its kind, the report's device status,
// the report text and a second text (the device's status text of a show).
struct CDrvAssistantAction {
  EDRVASSISTANTACTION edrvassistantaction;
  EDEVSTS edevsts;
  char* szText;
  char* szSecondText;
};

// The USERACTION form: copies of both texts (each in a block of its length
// plus 2 from g_posmem; null when absent or when the block cannot be had),
// freed with the record.
class CDrvAssistantActionUserAction : public CDrvAssistantAction {
 public:
  CDrvAssistantActionUserAction(EDEVSTS a_edevsts, const char* a_szText, const char* a_szSecondText);
  ~CDrvAssistantActionUserAction();
  CDrvAssistantActionUserAction(const CDrvAssistantActionUserAction&) = delete;
  CDrvAssistantActionUserAction& operator=(const CDrvAssistantActionUserAction&) = delete;
};

class CDrvAssistant {
 public:
  // The session's database and driver (not owned) and a first manager (null
  // when it cannot be had).
  CDrvAssistant(CDatabase* a_pdatabase, CDriver* a_pdriver);
  // Deletes the manager, which ends its program and threads.
  ~CDrvAssistant();
  CDrvAssistant(const CDrvAssistant&) = delete;
  CDrvAssistant& operator=(const CDrvAssistant&) = delete;

  // Forwards the action to the manager (DRV_ASSISTANT_*; 1 without one)
  // under the handle's lock; SCANEND replaces the manager under that lock
  // and ends the old one's link outside it.
  unsigned Action(EDRVASSISTANTACTION a_edrvassistantaction, CDrvAssistantAction* a_pdrvassistantaction);
  // The operator's answer is being handed out: hides the program (it waits
  // for the next multifeed) when it is started at scan begin, otherwise ends
  // it and takes a fresh manager. Database state 15 is cleared either way.
  void Bounce();

  // The output queue's hand-off (a_pvAssistant is the CDrvAssistant): offers
  // the report as a USERACTION; true when the link took it.
  static bool OutputHandOff(void* a_pvAssistant, EDEVSTS a_edevsts, const char* a_szText,
                            const char* a_szSecondText);

 private:
  // A fresh manager in place of the current one, under the lock; the old one
  // is returned for the caller to end outside the lock.
  // a_blScanOver: the scan has ended (the fresh manager waits for the next
  // scan begin before it starts a program).
  CDrvAssistantMgr* ReplaceManagerLocked(bool a_blScanOver);
  void EndManager(CDrvAssistantMgr* a_pdrvassistantmgr, EDRVASSISTANTACTION a_edrvassistantaction);

  CDrvAssistantMgr* m_pdrvassistantmgr;
  CDatabase* m_pdatabase;
  CDriver* m_pdriver;
  // Held for a whole USERACTION (which may wait for the program) and while
  // the manager is replaced: a sleeping lock, not a spin.
  std::mutex m_mutexLock;
};
