// drv_cdriver.h: the driver session behind DriverEntry, one per open
// instance. It owns every object of the session (settings database,
// dispatcher, device facade, UI bridge, assistant link, command state
// machine) and processes each task of the caller on the caller's thread.
#pragma once

#include "os_def.h"

class CDevData;
class CDrvAssistant;
struct DeviceLog;
struct DrvSessionState;

class CDriver {
 public:
  // Allocates the zeroed state block and creates the session objects.
  // *a_ppdevdata is where the device layer stores the CDevData it makes for
  // the session (DataEntry may borrow it). IsValid() is false when the block
  // or any object could not be had; such a driver must only be deleted.
  explicit CDriver(CDevData** a_ppdevdata);
  ~CDriver();
  CDriver(const CDriver&) = delete;
  CDriver& operator=(const CDriver&) = delete;

  // True when the session was created whole.
  bool IsValid() const;

  // Processes one task; *a_pszReply is always set and stays valid until the
  // next call. True when the session is to end (the task holds
  // "<interfaceclose>", or an "<interfaceopen>" answered status 1). Takes
  // the GUI interface lock for the call, except for the driver-event
  // short-cut; blocks while a UI command holds it.
  bool DriverEntry(const char* a_szTask, const char** a_pszReply);
  // The driver-event short-cut: true when the task was a <get> of eventlist
  // and *a_pszReply is its answer. Takes no lock.
  bool CheckForGetEvent(const char* a_szTask, const char** a_pszReply);

  CDrvAssistant* GetDrvAssistant();
  // The current scan has handed out an image.
  bool GotImage();
  void SetGotImage();
  // The log-request record shared by the command and UI handlers.
  DeviceLog* GetDeviceLog();

 private:
  DrvSessionState* m_pstate;
};
