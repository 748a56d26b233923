// dev_types.h: the types the device layer shares with its callers: device
// statuses, caller kinds, dialogs and messages, and the procedures that the
// layer calls back.
#pragma once

#include "db_types.h"
#include "os_def.h"

// Status of every device operation; 0 is success.
enum EDEVSTS : int {
  DEV_STS_SUCCESS = 0,
  DEV_STS_FAIL = 1,
  DEV_STS_BADARG = 2,
  DEV_STS_BUSY = 3,
  DEV_STS_CALIBRATIONREQUIRED = 4,
  DEV_STS_CANCEL = 5,
  DEV_STS_CLEANGUIDES = 6,
  DEV_STS_COVEROPEN = 7,
  DEV_STS_CRITICALERROR = 8,
  DEV_STS_DISCONNECTED = 9,
  DEV_STS_DOUBLEDOCUMENT = 10,
  DEV_STS_ECDOCUSTOMLEARNFAIL = 11,
  DEV_STS_ENDOFJOB = 12,
  DEV_STS_ENDOFOUTPUT = 13,
  DEV_STS_LAMPSWARMINGUP = 14,
  DEV_STS_LOWMEMORY = 15,
  DEV_STS_NOFEEDERFOUND = 16,
  DEV_STS_NOIMAGEAVAILABLE = 17,
  DEV_STS_NOPRINTHEADFOUND = 18,
  DEV_STS_NOTCOMPLETE = 19,
  DEV_STS_NOTENOUGHCOLOR = 20,
  DEV_STS_NOTENOUGHPAGES = 21,
  DEV_STS_NOWHITEPATCHFOUND = 22,
  DEV_STS_PAPERJAM = 23,
  DEV_STS_PROCESSERROR = 24,
  DEV_STS_NOMEDIA = 25,
  DEV_STS_ENDOFSHEET = 26,
  DEV_STS_ENDOFMESSAGES = 27,
  DEV_STS_BLANKIMAGE = 28,
  DEV_STS_USERACTION = 29,
  DEV_STS_USERINPUT = 30,
  DEV_STS_NOTOWNER = 31,
  DEV_STS_LAST = 32,
};

// Kind of caller that opens the interface.
enum EDEVDRIVER : int {
  DEV_DRIVER_UNDEFINED = 0,
  DEV_DRIVER_NATIVE = 1,  // an ordinary caller
  DEV_DRIVER_WIA = 2,     // callers of the image-acquisition kind
  DEV_DRIVER_STI = 3,
};

// How the device library is asked to serve a caller of the image-acquisition kind.
enum EDEVWIAMODE : int {
  DEV_WIAMODE_NONE = 0,
  DEV_WIAMODE_LIBRARY = 1,
  DEV_WIAMODE_BOTH = 2,
  DEV_WIAMODE_FLATBED = 3,  // the interface open names the device file
};

// Kind of a meter command.
enum EDEVCMDTYPE : int {
  DEV_CMDTYPE_SET = 0,
  DEV_CMDTYPE_GET = 1,
};

// Dialogs and messages of the message procedure.
enum EDEVDLG : int {
  DEV_DLG_UNDEFINED = 0,
  DEV_DLG_CALIBRATION = 1,
  DEV_DLG_DIAGNOSTIC = 2,
  DEV_DLG_FIRMWAREDOWNLOAD = 3,
  DEV_DLG_SCANNING = 6,
};
enum EDEVMSG : int {
  DEV_MSG_UNDEFINED = 0,
  DEV_MSG_CLOSE = 3,
  DEV_MSG_CLEAR = 4,
  DEV_MSG_DEVICEBACK = 5,
  DEV_MSG_DISCONNECTED = 6,
  DEV_MSG_DOWNLOADINGFIRMWARE = 7,
  DEV_MSG_DOWNLOADFAILED = 8,
  DEV_MSG_SCANNING = 15,
  DEV_MSG_OPEN = 16,
  DEV_MSG_DOWNLOADCOMPLETED = 17,
  DEV_MSG_WAITFORPAPER = 18,
  DEV_MSG_LAMPSWARMING = 19,
};
enum EDEVBUTTONS : int {
  DEV_BUTTONS_NONE = 0,
};

// Driver events (posted through CDev::SetDriverEvent).
enum EDEVEVENT : int {
  DEV_EVENT_UNDEFINED = 0,
  DEV_EVENT_DEVICEBUTTON = 1,
  DEV_EVENT_DEVICEOFFLINE = 2,
  DEV_EVENT_DEVICEONLINE = 3,
  DEV_EVENT_IMAGEAVAILABLE = 4,
  DEV_EVENT_LAMPSWARMING = 5,
  DEV_EVENT_MULTIFEED = 6,
  DEV_EVENT_OPENCOMPLETE = 7,
  DEV_EVENT_PAPERJAM = 8,
  DEV_EVENT_UIBUTTON = 9,
  DEV_EVENT_IDMODIFIED = 10,
  DEV_EVENT_PNPCHANGE = 11,
  DEV_EVENT_LAST = 12,
};

// Kind of a scan stop request.
enum EDEVSTOPACTION : int {
  DEV_STOPACTION_UNDEFINED = 0,
  DEV_STOPACTION_STOPFEEDING = 1,
  DEV_STOPACTION_CANCEL = 2,
  DEV_STOPACTION_DISCONNECTED = 3,
};

// The state of the device as GetDeviceStatus answers it.
constexpr int DEV_DEVICESTATE_OFFLINE = 1;
constexpr int DEV_DEVICESTATE_ONLINE = 2;

// Procedures the device layer is given or hands out.
typedef void (*PFNDEVMESSAGEPROC)(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue,
                                  EDEVBUTTONS a_edevbuttons);
typedef EOSSTS (*PFNDEVCALLBACK)(void* a_pvArg);
// The one export of a device library: one task text in, one reply text out;
// the reply is the library's until its next call.
typedef const char* (*PFNSCANNERENTRY)(const char* a_szTask);

// Size of every task builder of the device layer.
constexpr unsigned int DEV_TASKSIZE = 65536;

// ---- Driver events ----------------------------------------------------------------------
// The record handed to the PnP-change procedure: the user pointer it was
// registered with and the <pnpchange> text (valid during the call only).
struct DevCallBackData {
  void* pvUser;
  const char* szText;
};
