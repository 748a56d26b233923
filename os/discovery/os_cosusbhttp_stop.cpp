// os_cosusbhttp_stop.cpp: COsUsbHttp::MonitorStop, the one tear-down of the
// monitor threads (also run by the destructor).
#include "os_cosfile.h"
#include "os_coslnk.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_cosusbhttp_state.h"

namespace {

// Gives the queued event texts back and empties the queue.
void DiscardEvents(COsLnk* a_poslnk) {
  if (!a_poslnk) return;
  for (OsUsbHttpEvent* p = (OsUsbHttpEvent*)a_poslnk->GetFirstAndLock("COsUsbHttp::MonitorStop", __FILE__, __LINE__,
                                                                     true, false);
       p; p = (OsUsbHttpEvent*)a_poslnk->GetNext(p)) {
    OSMEMFREE(p->szText);
    p->szText = nullptr;
  }
  a_poslnk->Remove(nullptr, true, false);
  a_poslnk->Unlock();
}

}  // namespace

void OsUsbHttpCancelRequests(OsUsbHttpState* a_p) {
  if (COsSocket* possocket = a_p->possocket.load()) possocket->HttpCancel(false);
  if (COsSocket* possocket = a_p->possocketPoll.load()) possocket->HttpCancel(false);
}

void COsUsbHttp::MonitorStop(bool a_blWithdraw) {
  if (!m_p) return;
  // Only the first of several concurrent calls tears down.
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (m_p->blStop.load()) {
    COsSync::SpinUnlock(&s_pvpLock);
    return;
  }
  m_p->blStop = true;
  COsSync::SpinUnlock(&s_pvpLock);
  // The running request (a held long poll too) ends now, not at its time-out.
  OsUsbHttpCancelRequests(m_p);
  // Nothing can be sent without a network client or a monitor thread. The
  // monitor thread still runs meanwhile: the withdrawal has a client of its
  // own.
  if (a_blWithdraw && (m_p->possocket.load() || m_p->posthreadMonitor)) {
    OsUsbHttpOwnClient ownclient;
    DeleteApiScannerEvent(false, false, true);
  }
  if (m_p->posthreadMonitor) m_p->posthreadMonitor->Stop(false, 70000);
  if (m_p->posfileButtons) m_p->posfileButtons->MonitorStop();
  if (m_p->posthreadEvent) m_p->posthreadEvent->Stop(false, 70000);
  UsbClose();
  DiscardEvents(m_p->poslnkEvents);
  delete m_p->possocket.exchange(nullptr);
  delete m_p->possocketPoll.exchange(nullptr);
  delete m_p->posfileButtons;
  m_p->posfileButtons = nullptr;
  delete m_p->posthreadEvent;
  m_p->posthreadEvent = nullptr;
  delete m_p->posthreadMonitor;
  m_p->posthreadMonitor = nullptr;
  delete m_p->poslnkEvents;
  m_p->poslnkEvents = nullptr;
  m_p->blStarted = false;
}
