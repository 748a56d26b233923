// dev_cdevimpl_events.cpp: the driver events: the slots that events are
// posted into, the list the caller collects them with, the flags that
// filter posting, the device library's image and button callbacks, the
// operator-panel button query and the hot-plug forwarding.
//
// Every event field of the state block is guarded by one process-wide spin
// lock, so posting threads (caller, scan, calibration, UI bridge, device
// library callbacks) and the collecting caller never see half a change.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevdevice_state.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosxmltask.h"

namespace {

OsSpinLockWord s_vpvLock;

// One signal of the driver event at a time, outside the spin lock: a signal
// waits for the event block's lock, which another process may hold for as
// long as that lock's time-out.
std::mutex s_mutexSignal;

// Log names of EDEVEVENT, by value.
const char* const s_aszEdevent[] = {"DEV_EVENT_UNDEFINED",    "DEV_EVENT_DEVICEBUTTON",   "DEV_EVENT_DEVICEOFFLINE",
                                    "DEV_EVENT_DEVICEONLINE", "DEV_EVENT_IMAGEAVAILABLE", "DEV_EVENT_LAMPSWARMING",
                                    "DEV_EVENT_MULTIFEED",    "DEV_EVENT_OPENCOMPLETE",   "DEV_EVENT_PAPERJAM",
                                    "DEV_EVENT_UIBUTTON",     "DEV_EVENT_IDMODIFIED",     "DEV_EVENT_PNPCHANGE",
                                    "DEV_EVENT_LAST"};

// Protocol words of the events the list can carry, by value (1-11).
const char* const s_aszEventWord[] = {
    "",          "devicebutton", "deviceoffline", "deviceonline", "imageavailable", "lampswarming",
    "multifeed", "opencomplete", "paperjam",      "uibutton",     "idmodified",     "pnpchange"};

constexpr int DEV_EVENTNAMEDLAST = DEV_EVENT_PNPCHANGE;

class CEventLock {
 public:
  CEventLock() { COsSync::SpinLock(&s_vpvLock); }
  ~CEventLock() { Release(); }
  // Gives the lock up before the end of the scope (once).
  void Release() {
    if (m_blHeld) COsSync::SpinUnlock(&s_vpvLock);
    m_blHeld = false;
  }
  CEventLock(const CEventLock&) = delete;
  CEventLock& operator=(const CEventLock&) = delete;

 private:
  bool m_blHeld = true;
};

// Events that report a change of the device or of the operator: they are
// posted even while the driver scans internally.
bool IsStateChange(EDEVEVENT a_edevevent) {
  return a_edevevent == DEV_EVENT_DEVICEBUTTON || a_edevevent == DEV_EVENT_DEVICEOFFLINE ||
         a_edevevent == DEV_EVENT_DEVICEONLINE || a_edevevent == DEV_EVENT_UIBUTTON;
}

bool IsNamed(EDEVEVENT a_edevevent) { return a_edevevent >= 1 && a_edevevent <= DEV_EVENTNAMEDLAST; }

int FirstEmptySlot(const DevEventSlot* a_aslot) {
  for (int i = 0; i < DEV_EVENTSLOTS; i++)
    if (a_aslot[i].edevevent == DEV_EVENT_UNDEFINED) return i;
  return -1;
}

// Removes slot a_iSlot, moving every later occupied slot down by one.
void RemoveSlot(DevEventSlot* a_aslot, int a_iSlot) {
  int iLast = a_iSlot;
  while (iLast + 1 < DEV_EVENTSLOTS && a_aslot[iLast + 1].edevevent != DEV_EVENT_UNDEFINED) iLast++;
  if (iLast > a_iSlot) memmove(&a_aslot[a_iSlot], &a_aslot[a_iSlot + 1], sizeof(DevEventSlot) * (iLast - a_iSlot));
  a_aslot[iLast].edevevent = DEV_EVENT_UNDEFINED;
  a_aslot[iLast].szText[0] = 0;
}

// A full table gives up repeated image-available events: one of them tells
// the caller all it needs. Returns whether a slot came free.
bool DropRepeatedImageAvailable(DevEventSlot* a_aslot) {
  bool blSeen = false;
  bool blFreed = false;
  for (int i = 0; i < DEV_EVENTSLOTS && a_aslot[i].edevevent != DEV_EVENT_UNDEFINED;) {
    if (a_aslot[i].edevevent != DEV_EVENT_IMAGEAVAILABLE) {
      i++;
    } else if (!blSeen) {
      blSeen = true;
      i++;
    } else {
      RemoveSlot(a_aslot, i);
      blFreed = true;
    }
  }
  return blFreed;
}

bool IsConnectionChange(EDEVEVENT a_edevevent) {
  return a_edevevent == DEV_EVENT_DEVICEOFFLINE || a_edevevent == DEV_EVENT_DEVICEONLINE;
}

// A full table gives up the pending connection changes: the one being
// posted states where the device is now, which is all the caller needs.
// Returns whether a slot came free.
bool DropConnectionChanges(DevEventSlot* a_aslot) {
  bool blFreed = false;
  for (int i = 0; i < DEV_EVENTSLOTS && a_aslot[i].edevevent != DEV_EVENT_UNDEFINED;) {
    if (IsConnectionChange(a_aslot[i].edevevent)) {
      RemoveSlot(a_aslot, i);
      blFreed = true;
    } else {
      i++;
    }
  }
  return blFreed;
}

bool HasEvent(const DevEventSlot* a_aslot, EDEVEVENT a_edevevent) {
  for (int i = 0; i < DEV_EVENTSLOTS && a_aslot[i].edevevent != DEV_EVENT_UNDEFINED; i++)
    if (a_aslot[i].edevevent == a_edevevent) return true;
  return false;
}

// Starts a_posxmltask as the plain failure reply.
void ReplyFail(COsXmlTask* a_posxmltask) {
  a_posxmltask->Clear();
  a_posxmltask->StartTask(0, 0, "fail");
  a_posxmltask->FinalizeTask(false);
}

// Adds one <eventitem>; a change list travels as XML after an empty value,
// any other text as a value that cannot break the element.
void AddEventItem(COsXmlTask* a_posxmltask, const DevEventSlot& a_slot, const char* a_szFolder) {
  a_posxmltask->StartCommand("eventitem", 2);
  a_posxmltask->AddArgument("event", s_aszEventWord[a_slot.edevevent], false);
  a_posxmltask->AddArgumentCheck("folder", a_szFolder);
  if (a_slot.edevevent == DEV_EVENT_PNPCHANGE) {
    a_posxmltask->AddArgument("value", "", false);
    a_posxmltask->AddPassThrough(a_slot.szText, 0, 0);
  } else {
    a_posxmltask->AddArgumentCheck("value", a_slot.szText);
  }
  a_posxmltask->FinalizeCommand("eventitem");
}

}  // namespace

// ---- Posting ---------------------------------------------------------------------------

EDEVSTS CDevImpl::SetDriverEvent(EDEVEVENT a_edevevent, const char* a_szText) {
  if (a_edevevent == DEV_EVENT_IMAGEAVAILABLE) {
    bool blSwitch;
    {
      CEventLock lock;
      blSwitch = m_p->blSwitchToFlatbed;
    }
    if (blSwitch) {
      if (m_p->pfnAdfToFlatbed) m_p->pfnAdfToFlatbed(m_p->pdriver);
      return DEV_STS_SUCCESS;
    }
  }
  if (a_edevevent >= DEV_EVENT_UNDEFINED && a_edevevent <= DEV_EVENT_LAST)
    OSLOG(OS_LOG_DEBUG, "callback>>> SetDriverEvent(%s,%s)", s_aszEdevent[a_edevevent], a_szText ? a_szText : "null");
  else
    OSLOG(OS_LOG_ASSERT, "callback>>> SetDriverEvent(%d,%s)", (int)a_edevevent, a_szText ? a_szText : "null");
  // An event the list cannot name would stop every later collection.
  if (!IsNamed(a_edevevent)) return DEV_STS_FAIL;
  CEventLock lock;
  if (m_p->blSkipSendingEvent && !IsStateChange(a_edevevent)) return DEV_STS_SUCCESS;
  DevEventSlot* aslot = m_p->aeventslot;
  if (a_edevevent == DEV_EVENT_IMAGEAVAILABLE) {
    if (!m_p->blAllowImageAvailable) return DEV_STS_SUCCESS;
    m_p->blImageAvailableRaised = true;
  }
  int iSlot = FirstEmptySlot(aslot);
  if (iSlot < 0) {
    // Full: a repeated image-available is merged into the pending one and a
    // connection change replaces the pending ones (the last state wins);
    // otherwise room is made from repeated image-availables only, so that
    // no pending change of the device is ever thrown away.
    if (a_edevevent == DEV_EVENT_IMAGEAVAILABLE && HasEvent(aslot, DEV_EVENT_IMAGEAVAILABLE)) {
      lock.Release();
      SignalDriverEvent();
      return DEV_STS_SUCCESS;
    }
    if ((IsConnectionChange(a_edevevent) && DropConnectionChanges(aslot)) || DropRepeatedImageAvailable(aslot))
      iSlot = FirstEmptySlot(aslot);
  }
  if (iSlot < 0) {
    OSLOG(OS_LOG_DEBUG, "No more empty slot for event %d...", (int)a_edevevent);
    return DEV_STS_FAIL;
  }
  DevEventSlot& slot = aslot[iSlot];
  memset(slot.szText, 0, sizeof(slot.szText));
  // A text that does not fit leaves the slot's text empty.
  if (a_szText) COsString::SStrCpy(slot.szText, sizeof(slot.szText), a_szText);
  slot.edevevent = a_edevevent;
  lock.Release();
  SignalDriverEvent();
  return DEV_STS_SUCCESS;
}

void CDevImpl::SignalDriverEvent() {
  std::lock_guard<std::mutex> guard(s_mutexSignal);
  if (!m_p->possyncEvent || !m_p->blEventOpen || m_p->blEventStuck) return;
  if (m_p->possyncEvent->SimpleEventSet() == OS_STS_SUCCESS) return;
  // The slots still collect the events; only the signal is left out, so
  // that one stuck block costs a scan one wait, not one per image.
  OSLOG(OS_LOG_ERROR, "EventSet failed, the driver event is not signalled until the next scan...<%s>",
        m_p->szEventName);
  m_p->blEventStuck = true;
}

void CDevImpl::RearmDriverEvent() {
  std::lock_guard<std::mutex> guard(s_mutexSignal);
  m_p->blEventStuck = false;
}

void CDevImpl::CloseDriverEvent() {
  std::lock_guard<std::mutex> guard(s_mutexSignal);
  if (m_p->possyncEvent && m_p->blEventOpen) m_p->possyncEvent->SimpleEventClose();
  m_p->blEventOpen = false;
}

void CDevImpl::SkipSendingEvent(bool a_blSkip) {
  CEventLock lock;
  m_p->blSkipSendingEvent = a_blSkip;
}

void CDevImpl::AllowNotifyImageAvailable(bool a_blAllow) {
  CEventLock lock;
  m_p->blAllowImageAvailable = a_blAllow;
}

// ---- Collecting ------------------------------------------------------------------------

EDEVSTS CDevImpl::GetDriverEvent(COsXmlTask* a_posxmltask) {
  if (!a_posxmltask) {
    OSLOG(OS_LOG_ASSERT, "a_posxmltask is null...");
    return DEV_STS_FAIL;
  }
  // Read before the lock: nothing else is done while it is held.
  const char* szFolder = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL) : nullptr;
  const char* szInquiry = GetReportInquiry();
  CEventLock lock;
  DevEventSlot* aslot = m_p->aeventslot;
  if (aslot[0].edevevent == DEV_EVENT_UNDEFINED) {
    OSLOG(OS_LOG_DEBUG, "No event in the queue");
    ReplyFail(a_posxmltask);
    return DEV_STS_FAIL;
  }
  bool blOffline = HasEvent(aslot, DEV_EVENT_DEVICEOFFLINE);
  bool blOpenComplete = false;
  a_posxmltask->StartTask(0, 0, "success");
  a_posxmltask->StartCommand("reporteventlist", 1);
  int iCount = 0;
  for (; iCount < DEV_EVENTSLOTS && aslot[iCount].edevevent != DEV_EVENT_UNDEFINED; iCount++) {
    const DevEventSlot& slot = aslot[iCount];
    // Images of a device that went off line are not announced.
    if (slot.edevevent == DEV_EVENT_IMAGEAVAILABLE && blOffline) continue;
    if (!IsNamed(slot.edevevent)) {
      OSLOG(OS_LOG_ASSERT, "Unrecognized the event %d...", (int)slot.edevevent);
      ReplyFail(a_posxmltask);
      return DEV_STS_FAIL;
    }
    AddEventItem(a_posxmltask, slot, szFolder ? szFolder : "");
    if (slot.edevevent == DEV_EVENT_OPENCOMPLETE) blOpenComplete = true;
  }
  a_posxmltask->FinalizeCommand("reporteventlist");
  if (blOpenComplete && szInquiry) a_posxmltask->AddPassThrough(szInquiry, 0, 0);
  a_posxmltask->FinalizeTask(false);
  while (iCount-- > 0) RemoveSlot(aslot, 0);
  return DEV_STS_SUCCESS;
}

const char* CDevImpl::GetDriverEventName() { return m_p->szEventName; }

// ---- Registered procedures ---------------------------------------------------------------

EDEVSTS CDevImpl::RegisterPnpchangeProc(PFNDEVCALLBACK a_pfn, void* a_pvUser) {
  CEventLock lock;
  m_p->pfnPnpchange = a_pfn;
  m_p->pvPnpchangeUser = a_pvUser;
  return DEV_STS_SUCCESS;
}

EDEVSTS CDevImpl::ScanRegisterFirstImageCallback(PFNDEVCALLBACK a_pfn, void* a_pvUser) {
  CEventLock lock;
  m_p->pfnFirstImage = a_pfn;
  m_p->pvFirstImageUser = a_pvUser;
  return DEV_STS_SUCCESS;
}

void CDevImpl::PnpChange(const char* a_szText) {
  DevCallBackData devcallbackdata;
  PFNDEVCALLBACK pfn;
  {
    CEventLock lock;
    pfn = m_p->pfnPnpchange;
    devcallbackdata.pvUser = m_p->pvPnpchangeUser;
  }
  devcallbackdata.szText = a_szText;
  if (pfn) pfn(&devcallbackdata);
}

// ---- Scanning: the marks the scan reads and sets ---------------------------------------

void CDevImpl::SetSwitchToFlatbed(bool a_blSwitch) {
  CEventLock lock;
  m_p->blSwitchToFlatbed = a_blSwitch;
}

void CDevImpl::ClearImageAvailableRaised() {
  CEventLock lock;
  m_p->blImageAvailableRaised = false;
}

bool CDevImpl::IsImageAvailableRaised() {
  CEventLock lock;
  return m_p->blImageAvailableRaised;
}

void CDevImpl::GetFirstImageCallback(PFNDEVCALLBACK* a_ppfn, void** a_ppvUser) {
  CEventLock lock;
  *a_ppfn = m_p->pfnFirstImage;
  *a_ppvUser = m_p->pvFirstImageUser;
}
