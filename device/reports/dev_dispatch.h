// dev_dispatch.h: CDispatch, the parser of the device library's replies. A
// reply is a <task> holding report elements; each element goes to the
// handler of the report class that owns it (one object per class, bound by
// the report template), which writes what the device reports into the
// context given with the reply. The status word of the reply becomes a
// status number: 0 success, 1 fail, 2 busy, ... as dev_creportstatus.h
// numbers them.
//
// One CDispatch parses one reply at a time (no lock); it lives as long as
// its CDevDevice. Calling order: construct; SetupDispatchTemplate; when that
// succeeded SetupDispatchOutput (FreeDispatchTemplate when that fails); any
// number of Process calls; destroy.
#pragma once

#include "db_types.h"

struct CDispatchState;

class CDispatch {
 public:
  // Creates the two dispatchers and the report objects (each traced); loads nothing.
  CDispatch();
  // Deletes the dispatchers with what they hold, then the report objects.
  ~CDispatch();
  CDispatch(const CDispatch&) = delete;
  CDispatch& operator=(const CDispatch&) = delete;

  // Registers the report objects and loads the report template: 0, or the
  // failing code ("DispatchAddObject failed...<%d>" or "DispatchLoad
  // failed...<%d>" logged); what was registered before a failure stays.
  long SetupDispatchTemplate();
  // The same for the output template (the task and the second status object).
  long SetupDispatchOutput();
  // Free what the respective dispatcher has loaded.
  void FreeDispatchTemplate();
  void FreeDispatchOutput();

  // Parses one reply with the report template. a_pvUser is the context the
  // handlers write into: the CDatabase, the DeviceLog of a log request, or
  // null for a reply that carries only a status. a_blInterfaceopen marks the
  // reply to the device library's interfaceopen; a_edbidfirmware names the
  // library that answered. Both reach only the inquiry report.
  // Returns the reply's status number. The status is FAIL at the start of
  // every call, so a reply without <reportstatus>/<status>, with another root
  // than <task>, that is not XML, or whose handler stopped it answers 1
  // (never an earlier reply's number); a null reply logs "Xml task is empty".
  long Process(const char* a_szReply, void* a_pvUser, bool a_blInterfaceopen, EDBID_FIRMWARE a_edbidfirmware);
  // The same with the output template: the status only.
  long ProcessOutput(const char* a_szReply, void* a_pvUser);
  // The status number of the last Process / ProcessOutput call.
  long GetStatus();
  long GetOutputStatus();

 private:
  CDispatchState* m_p;
};
