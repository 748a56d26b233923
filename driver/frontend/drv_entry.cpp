// drv_entry.cpp: DriverEntry, DataEntry and DeviceEvent: their one instance
// each, kept alive while callers are inside it, and the destroy path that
// ends an instance and returns the copy of its last reply.
#include "drv_entry.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "dev_cdevdata.h"
#include "drv_cdriver.h"
#include "drv_cdrvdeviceevent.h"
#include "drv_entry_instance.h"
#include "drv_entryservices.h"
#include "drv_replycopy.h"
#include "os_taskcommand.h"

namespace {

using EntryLock = std::unique_lock<std::mutex>;

// An entry point's one instance and the callers inside it (running a task,
// or waiting for the instance's own locks). Read and written under
// DrvOsServicesLock(). A caller counts itself in before it calls the
// instance and out after. The caller whose task ends the instance marks it
// ending, so that later tasks get the canned replies, waits until every
// other caller has left, and only then deletes it and gives back its count
// of the services.
template <class T>
struct EntrySlot {
  T* p;
  int iInside;
  bool blEnding;
};

EntrySlot<CDriver> s_slotDriver;
// The CDevData made inside the open driver session (the device layer writes
// it through the pointer the session is given); cleared as the session ends.
CDevData* s_pdevdataDriverEntry;
// The CDevData DataEntry works through: its own, or the session's.
EntrySlot<CDevData> s_slotDevData;
bool s_blUsingDriverEntryDevData;
// DataEntry has made a CDevData of its own; never cleared.
bool s_blDataEntryUsedFirst;
EntrySlot<CDrvDeviceEvent> s_slotDeviceEvent;
// A caller has left an instance (an ending one waits for that).
std::condition_variable s_condLeft;

// The calling thread's copies: the last reply of an instance it ended, and
// its last DataEntry and DeviceEvent replies (the instance that built them
// may be ended by another thread before this one reads them).
thread_local CDrvReplyCopy t_drvreplycopyDriver;
thread_local CDrvReplyCopy t_drvreplycopyDevData;
thread_local CDrvReplyCopy t_drvreplycopyDeviceEvent;

const char* Success() { return COsXmlTask::ReportStatusSuccess(); }
const char* Fail() { return COsXmlTask::ReportStatusFail(); }

// The answer where no instance takes the task (none open, or it is ending):
// a close (the task's command element) succeeds, anything else fails.
const char* Canned(const char* a_szTask) {
  return OsTaskCommandHolds(a_szTask, "interfaceclose") ? Success() : Fail();
}

// The last reply of an ending instance that gave none: it closed as asked,
// or it failed.
const char* NoReply(const char* a_szTask, const char* a_szLog) {
  OSLOG(OS_LOG_ASSERT, "%s", a_szLog);
  return Canned(a_szTask);
}

// Without an instance of its own, a task waits (the lock let go meanwhile)
// until no other entry point's instance is being ended: that end may stop
// the services an open would join. The caller looks at its slot again after.
void WaitUntilNoneEnding(EntryLock* a_plock) {
  s_condLeft.wait(*a_plock,
                  [] { return !s_slotDriver.blEnding && !s_slotDevData.blEnding && !s_slotDeviceEvent.blEnding; });
}

// Before an instance exists: a close is answered, an open counts the
// services up. True when the caller may create its instance; otherwise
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

// Runs the instance's task; an exception is answered as a missing reply, so
// that the caller still counts itself out.
template <class F>
bool RunInside(F a_f, const char** a_pszReply) {
  try {
    return a_f();
  } catch (...) {
    OSLOG(OS_LOG_ASSERT, "entry point threw an exception...");
    *a_pszReply = nullptr;
    return false;
  }
}

// Counts the caller into the slot's open instance and lets go of the lock.
template <class T>
T* Enter(EntrySlot<T>* a_pslot, EntryLock* a_plock) {
  a_pslot->iInside++;
  T* p = a_pslot->p;
  a_plock->unlock();
  return p;
}

enum ELEAVE {
  LEAVE_STAYS,  // the instance stays open
  LEAVE_ENDS,   // the caller's task ended it: the slot is marked ending
  LEAVE_ENDED,  // another caller ends it (or has ended it)
};

// Counts the caller out of a_p, the lock taken again.
template <class T>
ELEAVE Leave(EntrySlot<T>* a_pslot, T* a_p, bool a_blEnds, EntryLock* a_plock) {
  a_plock->lock();
  a_pslot->iInside--;
  s_condLeft.notify_all();
  if (a_pslot->blEnding || a_pslot->p != a_p) return LEAVE_ENDED;
  if (!a_blEnds) return LEAVE_STAYS;
  a_pslot->blEnding = true;
  return LEAVE_ENDS;
}

// The ending instance is deleted without the lock (its threads end first),
// then the slot is free again and the services are counted down.
template <class T>
void DeleteEnding(EntrySlot<T>* a_pslot, EntryLock* a_plock) {
  T* p = a_pslot->p;
  a_plock->unlock();
  OSMEMDELETE(p);
  a_plock->lock();
  a_pslot->p = nullptr;
  a_pslot->blEnding = false;
  DrvOsServicesStop();
  s_condLeft.notify_all();
}

// The driver session is marked ending. DataEntry lets go of its CDevData
// first: no DataEntry caller enters it any more, and those inside leave
// before the session deletes it.
const char* DestroyDriver(const char* a_szReply, const char* a_szTask, EntryLock* a_plock) {
  if (!a_szReply) a_szReply = NoReply(a_szTask, "a_szReply is null");
  const char* szCopy = t_drvreplycopyDriver.Keep(a_szReply);
  s_pdevdataDriverEntry = nullptr;
  s_condLeft.wait(*a_plock, [] { return s_slotDriver.iInside == 0 && s_slotDevData.iInside == 0; });
  DeleteEnding(&s_slotDriver, a_plock);
  return szCopy;
}

// DataEntry's instance ends: a borrowed CDevData is only let go (the driver
// session deletes it).
const char* DestroyDevData(const char* a_szReply, const char* a_szTask, EntryLock* a_plock) {
  if (!a_szReply) a_szReply = NoReply(a_szTask, "a_szReply is null");
  const char* szCopy = t_drvreplycopyDevData.Keep(a_szReply);
  if (s_blUsingDriverEntryDevData) {
    s_blUsingDriverEntryDevData = false;
    s_slotDevData.p = nullptr;
    s_slotDevData.blEnding = false;
    DrvOsServicesStop();
    s_condLeft.notify_all();
    return szCopy;
  }
  s_condLeft.wait(*a_plock, [] { return s_slotDevData.iInside == 0; });
  DeleteEnding(&s_slotDevData, a_plock);
  return szCopy;
}

const char* DestroyDeviceEvent(const char* a_szReply, const char* a_szTask, EntryLock* a_plock) {
  if (!a_szReply) a_szReply = NoReply(a_szTask, "a_szReplyTask is NULL...");
  const char* szCopy = t_drvreplycopyDeviceEvent.Keep(a_szReply);
  s_condLeft.wait(*a_plock, [] { return s_slotDeviceEvent.iInside == 0; });
  DeleteEnding(&s_slotDeviceEvent, a_plock);
  return szCopy;
}

// The first open: the services counted up and the session made, under the
// lock, so that a concurrent open finds the session and is answered as a
// duplicate open by it. False with *a_pszReply set when there is none.
bool OpenDriver(const char* a_szTask, const char** a_pszReply) {
  if (!MayOpen(a_szTask, a_pszReply)) return false;
  if (s_blDataEntryUsedFirst) {
    *a_pszReply = OpenFailed("Cannot use DriverEntry after DataEntry has been used...");
    return false;
  }
  CDriver* pdriver = DrvEntryNewInstance<CDriver>("CDriver", &s_pdevdataDriverEntry);
  // A session that could not be made whole is only deleted.
  if (pdriver && !pdriver->IsValid()) OSMEMDELETE(pdriver);
  if (!pdriver) {
    s_pdevdataDriverEntry = nullptr;
    *a_pszReply = OpenFailed("OsMemNew failed...");
    return false;
  }
  s_slotDriver.p = pdriver;
  return true;
}

const char* DriverEntryTask(const char* a_szTask) {
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return Fail();
  }
  EntryLock lock(DrvOsServicesLock());
  if (s_slotDriver.blEnding) return Canned(a_szTask);
  const char* szAnswer = nullptr;
  if (!s_slotDriver.p) WaitUntilNoneEnding(&lock);
  if (!s_slotDriver.p && !OpenDriver(a_szTask, &szAnswer)) return szAnswer;
  CDriver* pdriver = Enter(&s_slotDriver, &lock);
  // The session's reply is the calling thread's own copy: it outlives the session.
  const char* szReply = nullptr;
  const bool blEnds = RunInside([&] { return pdriver->DriverEntry(a_szTask, &szReply); }, &szReply);
  const ELEAVE eleave = Leave(&s_slotDriver, pdriver, blEnds, &lock);
  if (eleave == LEAVE_ENDS) return DestroyDriver(szReply, a_szTask, &lock);
  if (eleave == LEAVE_ENDED && blEnds) return Canned(a_szTask);
  if (!szReply) {
    OSLOG(OS_LOG_ASSERT, "DriverEntry returned null...");
    return Fail();
  }
  return szReply;
}

// DataEntry's instance: the driver session's CDevData when a session is
// open, else one of its own. False with *a_pszReply set when there is none.
bool OpenDevData(const char* a_szTask, const char** a_pszReply) {
  if (!MayOpen(a_szTask, a_pszReply)) return false;
  if (s_pdevdataDriverEntry) {
    s_slotDevData.p = s_pdevdataDriverEntry;
    s_blUsingDriverEntryDevData = true;
    return true;
  }
  s_slotDevData.p = DrvEntryNewInstance<CDevData>("CDevData", nullptr, nullptr);
  if (!s_slotDevData.p) {
    *a_pszReply = OpenFailed("OsMemNew failed...");
    return false;
  }
  s_blDataEntryUsedFirst = true;
  return true;
}

// The thread's copy of a DataEntry reply, made under the device data's own
// lock (its reply buffer is shared by every calling thread).
const char* KeepDevDataReply(const char* a_szReply) { return t_drvreplycopyDevData.Keep(a_szReply); }

const char* DataEntryTask(const char* a_szTask) {
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return Fail();
  }
  EntryLock lock(DrvOsServicesLock());
  if (s_slotDevData.blEnding) return Canned(a_szTask);
  if (s_blUsingDriverEntryDevData && !s_pdevdataDriverEntry) {
    OSLOG(OS_LOG_ASSERT, "DriverEntry was closed before DataEntry");
    DestroyDevData(nullptr, a_szTask, &lock);
    return Fail();
  }
  const char* szAnswer = nullptr;
  if (!s_slotDevData.p) WaitUntilNoneEnding(&lock);
  if (!s_slotDevData.p && !OpenDevData(a_szTask, &szAnswer)) return szAnswer;
  CDevData* pdevdata = Enter(&s_slotDevData, &lock);
  const char* szReply = nullptr;
  const bool blEnds = RunInside([&] { return pdevdata->DataEntry(a_szTask, &szReply, KeepDevDataReply); }, &szReply);
  const ELEAVE eleave = Leave(&s_slotDevData, pdevdata, blEnds, &lock);
  if (eleave == LEAVE_ENDS) return DestroyDevData(szReply, a_szTask, &lock);
  if (eleave == LEAVE_ENDED && blEnds) return Canned(a_szTask);
  if (!szReply) {
    OSLOG(OS_LOG_ASSERT, "DriverEntry returned null...");
    return Fail();
  }
  return szReply;
}

// DeviceEvent's forwarder, made and initialised under the lock. False with
// *a_pszReply set when there is none.
bool OpenDeviceEvent(const char* a_szTask, const char** a_pszReply) {
  if (!MayOpen(a_szTask, a_pszReply)) return false;
  CDrvDeviceEvent* pdrvdeviceevent = DrvEntryNewInstance<CDrvDeviceEvent>("CDrvDeviceEvent");
  if (!pdrvdeviceevent) {
    *a_pszReply = OpenFailed("OsMemNew failed...");
    return false;
  }
  if (pdrvdeviceevent->Init(a_szTask) != 0) {
    OSMEMDELETE(pdrvdeviceevent);
    *a_pszReply = OpenFailed("Init failed...");
    return false;
  }
  s_slotDeviceEvent.p = pdrvdeviceevent;
  return true;
}

const char* DeviceEventTask(const char* a_szTask) {
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szXmlTask is NULL...");
    return Fail();
  }
  EntryLock lock(DrvOsServicesLock());
  if (s_slotDeviceEvent.blEnding) return Canned(a_szTask);
  const char* szAnswer = nullptr;
  if (!s_slotDeviceEvent.p) WaitUntilNoneEnding(&lock);
  if (!s_slotDeviceEvent.p && !OpenDeviceEvent(a_szTask, &szAnswer)) return szAnswer;
  CDrvDeviceEvent* pdrvdeviceevent = Enter(&s_slotDeviceEvent, &lock);
  const char* szReply = nullptr;
  const bool blEnds =
      RunInside([&] { return pdrvdeviceevent->DeviceEvent(a_szTask, &szReply); }, &szReply);
  if (szReply) szReply = t_drvreplycopyDeviceEvent.Keep(szReply);
  const ELEAVE eleave = Leave(&s_slotDeviceEvent, pdrvdeviceevent, blEnds, &lock);
  if (eleave == LEAVE_ENDS) return DestroyDeviceEvent(szReply, a_szTask, &lock);
  if (eleave == LEAVE_ENDED && blEnds) return Canned(a_szTask);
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
