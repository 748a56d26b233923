// drv_cdrvassistant.h: the link of a driver session to the driver-assistant
// program. In this build the link only exists with the session: it starts no
// program and no thread and keeps nothing.
#pragma once

class CDatabase;
class CDriver;

class CDrvAssistant {
 public:
  // The session's database and driver (not owned); starts nothing.
  CDrvAssistant(CDatabase* a_pdatabase, CDriver* a_pdriver);
  ~CDrvAssistant() = default;
  CDrvAssistant(const CDrvAssistant&) = delete;
  CDrvAssistant& operator=(const CDrvAssistant&) = delete;
};
