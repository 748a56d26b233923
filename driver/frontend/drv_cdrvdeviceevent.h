// drv_cdrvdeviceevent.h: the device-event forwarder behind the DeviceEvent
// entry point. It loads the device-event library "deviceevent" from the
// driver library's own folder, hands it every task of the caller (an
// <interfaceopen> with "<inherit>true</inherit>" added after each
// "<interfaceopen>") and returns its reply unchanged. The library serves the
// caller on the caller's thread, one call at a time.
#pragma once

typedef const char* (*PFNDRVDEVICEEVENT)(const char* a_szTask);

class COsFile;

class CDrvDeviceEvent {
 public:
  // Zeroes the members; loads nothing.
  CDrvDeviceEvent();
  // Cleanup.
  ~CDrvDeviceEvent();
  CDrvDeviceEvent(const CDrvDeviceEvent&) = delete;
  CDrvDeviceEvent& operator=(const CDrvDeviceEvent&) = delete;

  // Creates the library's data folder beside the log folder, loads the
  // library beside the driver library and binds its "DeviceEvent". 0 on
  // success, 1 on failure (logged; what was loaded is unloaded). The task is
  // not used.
  int Init(const char* a_szTask);
  // Forwards one task under the process-wide forwarding spin lock (blocks
  // while another thread forwards). *a_pszReply receives the library's reply
  // (valid until the library's next call), or a constant status reply when
  // there is none or the task could not be forwarded. True when the instance
  // is to end: the task's command element (its start tag ending within the
  // first 256 characters) is interfaceclose, or it is interfaceopen and was
  // answered "<status>fail</status>", or the library gave no reply.
  bool DeviceEvent(const char* a_szTask, const char** a_pszReply);
  // Unloads the library, once (under the cleanup spin lock).
  void Cleanup();

 private:
  COsFile* m_posfile;
  PFNDRVDEVICEEVENT m_pfndeviceevent;
  bool m_blCleanedUp;
};
