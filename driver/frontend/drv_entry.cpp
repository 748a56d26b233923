// drv_entry.cpp: DriverEntry, DataEntry and DeviceEvent: their one instance
// each, and the destroy path that ends an instance and returns the copy of
// its last reply.
#include "drv_entry.h"

#include <cerrno>

#include "dev_cdevdata.h"
#include "drv_cdriver.h"
#include "drv_cdrvdeviceevent.h"
#include "drv_entry_instance.h"
#include "drv_entryservices.h"
#include "drv_replycopy.h"
#include "os_taskcommand.h"

namespace {

CDriver* s_pdriver;
// The CDevData made inside the open driver session (the device layer writes
// it through the pointer the session is given).
CDevData* s_pdevdataDriverEntry;
// The CDevData DataEntry works through: its own, or the session's.
CDevData* s_pdevdata;
bool s_blUsingDriverEntryDevData;
// DataEntry has made a CDevData of its own; never cleared.
bool s_blDataEntryUsedFirst;
CDrvDeviceEvent* s_pdrvdeviceevent;

CDrvReplyCopy s_drvreplycopyDriver;
CDrvReplyCopy s_drvreplycopyDevData;
CDrvReplyCopy s_drvreplycopyDeviceEvent;

const char* Success() { return COsXmlTask::ReportStatusSuccess(); }
const char* Fail() { return COsXmlTask::ReportStatusFail(); }

// The last reply of an ending instance that gave none: it closed as asked,
// or it failed.
const char* NoReply(const char* a_szTask, const char* a_szLog) {
  OSLOG(OS_LOG_ASSERT, "%s", a_szLog);
  return OsTaskCommandHolds(a_szTask, "interfaceclose") ? Success() : Fail();
}

// Before an instance exists: a close (the task's command element) is
// answered, an open counts the services up. True when the caller may create its instance; otherwise
// *a_pszReply holds the answer.
bool MayOpen(const char* a_szTask, const char** a_pszReply) {
  if (OsTaskCommandHolds(a_szTask, "interfaceclose")) {
    *a_pszReply = Success();
    return false;
  }
  if (!DrvEntryHolds(a_szTask, "<interfaceopen>") || !DrvOsServicesStart(a_szTask)) {
    *a_pszReply = Fail();
    return false;
  }
  return true;
}

// An open that could not make its instance: the services are counted down again.
const char* OpenFailed(const char* a_szLog) {
  OSLOG(OS_LOG_ASSERT, "%s", a_szLog);
  DrvOsServicesStop();
  return Fail();
}

const char* DestroyDriver(const char* a_szReply, CDriver** a_ppdriver, const char* a_szTask) {
  if (!*a_ppdriver) return Success();
  if (!a_szReply) a_szReply = NoReply(a_szTask, "a_szReply is null");
  const char* szCopy = s_drvreplycopyDriver.Keep(a_szReply);
  s_pdevdataDriverEntry = nullptr;
  OSMEMDELETE(*a_ppdriver);
  DrvOsServicesStop();
  return szCopy;
}

const char* DestroyDevData(const char* a_szReply, CDevData** a_ppdevdata, const char* a_szTask) {
  if (!*a_ppdevdata) return Success();
  if (!a_szReply) a_szReply = NoReply(a_szTask, "a_szReply is null");
  const char* szCopy = s_drvreplycopyDevData.Keep(a_szReply);
  if (s_blUsingDriverEntryDevData) {
    // Borrowed from the driver session, which deletes it.
    *a_ppdevdata = nullptr;
    s_blUsingDriverEntryDevData = false;
  } else {
    OSMEMDELETE(*a_ppdevdata);
  }
  DrvOsServicesStop();
  return szCopy;
}

const char* DestroyDeviceEvent(const char* a_szReply, CDrvDeviceEvent** a_ppdrvdeviceevent, const char* a_szTask) {
  if (!a_szReply) a_szReply = NoReply(a_szTask, "a_szReplyTask is NULL...");
  const char* szCopy = s_drvreplycopyDeviceEvent.Keep(a_szReply);
  if (!a_ppdrvdeviceevent || !*a_ppdrvdeviceevent) return szCopy;
  OSMEMDELETE(*a_ppdrvdeviceevent);
  DrvOsServicesStop();
  return szCopy;
}

const char* DriverEntryTask(const char* a_szTask) {
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return Fail();
  }
  if (!s_pdriver) {
    const char* szAnswer = nullptr;
    if (!MayOpen(a_szTask, &szAnswer)) return szAnswer;
    if (s_blDataEntryUsedFirst) return OpenFailed("Cannot use DriverEntry after DataEntry has been used...");
    s_pdriver = DrvEntryNewInstance<CDriver>("CDriver", &s_pdevdataDriverEntry);
    // A session that could not be made whole is only deleted.
    if (s_pdriver && !s_pdriver->IsValid()) OSMEMDELETE(s_pdriver);
    if (!s_pdriver) {
      s_pdevdataDriverEntry = nullptr;
      return OpenFailed("OsMemNew failed...");
    }
  }
  const char* szReply = nullptr;
  if (s_pdriver->DriverEntry(a_szTask, &szReply)) return DestroyDriver(szReply, &s_pdriver, a_szTask);
  if (!szReply) {
    OSLOG(OS_LOG_ASSERT, "DriverEntry returned null...");
    return Fail();
  }
  return szReply;
}

const char* DataEntryTask(const char* a_szTask) {
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return Fail();
  }
  if (s_blUsingDriverEntryDevData && !s_pdevdataDriverEntry) {
    OSLOG(OS_LOG_ASSERT, "DriverEntry was closed before DataEntry");
    DestroyDevData(nullptr, &s_pdevdata, a_szTask);
    return Fail();
  }
  if (!s_pdevdata) {
    const char* szAnswer = nullptr;
    if (!MayOpen(a_szTask, &szAnswer)) return szAnswer;
    if (s_pdevdataDriverEntry) {
      s_pdevdata = s_pdevdataDriverEntry;
      s_blUsingDriverEntryDevData = true;
    } else {
      s_pdevdata = DrvEntryNewInstance<CDevData>("CDevData", nullptr, nullptr);
      if (!s_pdevdata) return OpenFailed("OsMemNew failed...");
      s_blDataEntryUsedFirst = true;
    }
  }
  const char* szReply = nullptr;
  if (s_pdevdata->DataEntry(a_szTask, &szReply)) return DestroyDevData(szReply, &s_pdevdata, a_szTask);
  if (!szReply) {
    OSLOG(OS_LOG_ASSERT, "DriverEntry returned null...");
    return Fail();
  }
  return szReply;
}

const char* DeviceEventTask(const char* a_szTask) {
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szXmlTask is NULL...");
    return Fail();
  }
  if (!s_pdrvdeviceevent) {
    const char* szAnswer = nullptr;
    if (!MayOpen(a_szTask, &szAnswer)) return szAnswer;
    s_pdrvdeviceevent = DrvEntryNewInstance<CDrvDeviceEvent>("CDrvDeviceEvent");
    if (!s_pdrvdeviceevent) return OpenFailed("OsMemNew failed...");
    if (s_pdrvdeviceevent->Init(a_szTask) != 0) {
      OSLOG(OS_LOG_ASSERT, "Init failed...");
      OSMEMDELETE(s_pdrvdeviceevent);
      DrvOsServicesStop();
      return Fail();
    }
  }
  const char* szReply = nullptr;
  if (s_pdrvdeviceevent->DeviceEvent(a_szTask, &szReply))
    return DestroyDeviceEvent(szReply, &s_pdrvdeviceevent, a_szTask);
  return szReply ? szReply : Fail();
}

}  // namespace

extern "C" const char* DriverEntry(const char* a_szTask) {
  errno = 0;
  return DrvEntryGuarded(DriverEntryTask, a_szTask);
}

extern "C" const char* DataEntry(const char* a_szTask) {
  errno = 0;
  return DrvEntryGuarded(DataEntryTask, a_szTask);
}

extern "C" const char* DeviceEvent(const char* a_szTask) {
  errno = 0;
  return DrvEntryGuarded(DeviceEventTask, a_szTask);
}
