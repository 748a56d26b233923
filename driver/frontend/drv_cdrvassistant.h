// drv_cdrvassistant.h: the link of a driver session to the driver-assistant
// program. In this build the link only exists with the session: it starts no
// program and no thread and keeps nothing.
#pragma once

class CDatabase;
class CDriver;

// What the driver asks of the assistant.
enum EDRVASSISTANTACTION : int {
  DRV_ASSISTANTACTION_UNDEFINED = 0,
  DRV_ASSISTANTACTION_USERACTION = 4,  // record: a report the scan offers before it is queued
};
// The answer of an action the assistant took over (the report is dropped).
constexpr int DRV_ASSISTANT_TAKEN = 51;

class CDrvAssistant {
 public:
  // The session's database and driver (not owned); starts nothing.
  CDrvAssistant(CDatabase* a_pdatabase, CDriver* a_pdriver);
  ~CDrvAssistant() = default;
  CDrvAssistant(const CDrvAssistant&) = delete;
  CDrvAssistant& operator=(const CDrvAssistant&) = delete;

  // No assistant program runs in this build: every action is not taken
  // (0), so the caller goes on as without an assistant.
  int Action(EDRVASSISTANTACTION a_edrvassistantaction, void* a_pvRecord);
};
