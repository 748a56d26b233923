// dev_cdevimpl_state.h: the state block of a CDevImpl; private to device/.
#pragma once

#include "dev_cimgqueue.h"
#include "dev_sessionguard.h"
#include "dev_types.h"

class CDatabase;
class CDev;
class CDevCalibrate;
class CDevData;
class CDevDzlog;
class CDevScan;
class CDevDevice;
class CDevTapir;
class CDriver;
class COsSync;
class COsThread;
class COsUsb;
class COsXmlTask;
struct DevEcdoWork;

constexpr int DEV_LASTERRORSIZE = 512;
constexpr int DEV_EVENTNAMESIZE = 512;
constexpr int DEV_EVENTSLOTS = 32;
constexpr int DEV_EVENTTEXTSIZE = 4096;

// One pending driver event; DEV_EVENT_UNDEFINED marks an empty slot.
struct DevEventSlot {
  EDEVEVENT edevevent;
  char szText[DEV_EVENTTEXTSIZE];
};

struct DevImplState {
  // Links (not owned).
  CDatabase* pdatabase;
  CDev* pdev;
  CDriver* pdriver;
  PFNDEVCALLBACK pfnAdfToFlatbed;
  CDevData** ppdevdataOut;
  // Owned objects.
  CDevDevice* pdevdevice;
  CDevTapir* pdevtapir;
  COsSync* possyncEvent;
  COsXmlTask* posxmltaskInquiry;
  CDevData* pdevdata;
  bool blDevDataBorrowed;
  // Session and device state.
  EDEVDRIVER edevdriver;
  EDBID_FIRMWARE edbidfirmwareSet;
  EDBID_FIRMWARE edbidfirmwareSetup;
  EDEVSTS edevstsCallback;
  char szLastError[DEV_LASTERRORSIZE];
  bool blUpdateMeters;
  bool blEventOpen;
  // A signal of the event failed (its block's lock was held past the
  // time-out): no more signals until the next scan begins. Guarded by the
  // signal mutex of dev_cdevimpl_events.cpp.
  bool blEventStuck;
  char szEventName[DEV_EVENTNAMESIZE];
  // Scan fields (the scan thread's own step fills the rest).
  int iImageCacheSize;
  int iFeederLoaded;
  int aiCountersDevice[4];
  int aiCountersTapir[4];
  // Session begin.
  PFNDEVMESSAGEPROC pfnmessage;
  // ---- Driver events (dev_cdevimpl_events.cpp); every field under the
  //      process-wide event slot lock. Occupied slots form a prefix.
  DevEventSlot aeventslot[DEV_EVENTSLOTS];
  bool blSkipSendingEvent;
  bool blAllowImageAvailable;
  bool blImageAvailableRaised;
  bool blSwitchToFlatbed;
  PFNDEVCALLBACK pfnPnpchange;
  void* pvPnpchangeUser;
  PFNDEVCALLBACK pfnFirstImage;
  void* pvFirstImageUser;
  // ---- Calibration and diagnostics (device/scan/dev_calibrate.h), owned.
  CDevCalibrate* pdevcalibrate;
  // ---- Scanning (dev_cdevimpl_scan.cpp): the scan of the open interface,
  //      made with the device front, owned.
  CDevScan* pdevscan;
  // ---- Diagnostic-log package (dev_cdevimpl_dzlog.cpp), owned; made at
  //      the first call on the caller's thread.
  CDevDzlog* pdevdzlog;
  // ---- The scanner's PnP-list registration when no device library is
  //      loaded (dev_cdevimpl_session.cpp), owned.
  COsUsb* posusbPnp;
  // ---- The guard the session's owner lent (dev_cdev_sessionguard.cpp);
  //      set before the threads that use it start.
  DevSessionGuard devsessionguard;
  // ---- The work area of the colour-dropout lists (dev_cdevimpl_ecdo.cpp),
  //      owned (malloc'd); made at the first fetch and kept.
  DevEcdoWork* pdevecdowork;
  // ---- The driver-assistant link's hand-off, given to every output queue
  //      (dev_cdevimpl_scan.cpp).
  PFNIMGQUEUEHANDOFF pfnOutputHandOff;
  void* pvOutputHandOffUser;
};
