// sim_events.cpp: the procedures the driver registers and the thread of the
// library that calls them.
//
// The driver registers a procedure with "registercallback" (callbackname,
// functionptr and userargumentptr, pointers as 16 lower-case hexadecimal
// digits). The thread calls a procedure with one XML text:
//   <name>\n\t<callbackname>name</callbackname>\n
//   \t<userargumentptr>16 digits</userargumentptr>\n\t<element>value</element>...</name>
// never holding the state lock, so the procedure may send tasks back.
// "connectionchange" also moves the scanner on or off line ("deviceonline"
// exactly "true" is on line). Each call is traced once it has returned. No procedure is called after "interfaceclose"
// has returned: closing drops the registrations and waits for a call in
// progress.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sim_state.h"

// The type the driver's procedures have: EOSSTS (*)(void*). The status type
// is declared as the driver declares it (an int-sized enumeration of that
// name at global scope), so a call through the pointer has the procedure's
// own type.
enum EOSSTS : int;

namespace {

const SimCallback* FindCallback(const SimState& a_s, const char* a_szName) {
  for (size_t i = 0; i < a_s.m_sizetCallbacks; i++)
    if (strcmp(a_s.m_acallbacks[i].m_szName, a_szName) == 0) return &a_s.m_acallbacks[i];
  return nullptr;
}

// Takes the first event that is due and has a procedure; builds its text.
bool TakeDueEvent(SimState& a_s, SimCallback* a_pcallback, char* a_szText, size_t a_sizetText) {
  for (size_t i = 0; i < a_s.m_sizetEvents; i++) {
    SimEvent& event = a_s.m_aevents[i];
    if (event.m_szAfter[0]) continue;
    const SimCallback* pcallback = FindCallback(a_s, event.m_szCallback);
    if (!pcallback) continue;
    *a_pcallback = *pcallback;
    peer::Reply text(a_szText, a_sizetText);
    text.Append("<%s>\n\t<callbackname>%s</callbackname>\n\t<userargumentptr>%016llx</userargumentptr>\n",
                event.m_szCallback, event.m_szCallback, pcallback->m_u64User);
    for (int j = 0; j < event.m_iArgs; j++)
      text.Append("\t<%s>%s</%s>\n", event.m_aszName[j], event.m_aszValue[j], event.m_aszName[j]);
    text.Append("</%s>\n", event.m_szCallback);
    if (strcmp(event.m_szCallback, "connectionchange") == 0) {
      for (int j = 0; j < event.m_iArgs; j++) {
        if (strcmp(event.m_aszName[j], "deviceonline") != 0) continue;
        a_s.m_blOnline = strcmp(event.m_aszValue[j], "true") == 0;
        if (event.m_iFlips > 0)
          snprintf(event.m_aszValue[j], sizeof(event.m_aszValue[j]), "%s", a_s.m_blOnline ? "false" : "true");
      }
    }
    if (event.m_iFlips > 0) {
      event.m_iFlips--;
      return true;
    }
    memmove(&a_s.m_aevents[i], &a_s.m_aevents[i + 1], (a_s.m_sizetEvents - i - 1) * sizeof(SimEvent));
    a_s.m_sizetEvents--;
    return true;
  }
  return false;
}

// Until a change the thread looks for (lock held, released meanwhile): with
// the scenario's folder watched, a wait on the watch and the wake event,
// which every change of the events, the procedures, the watch or the stop
// writes; without, the scenario is looked at again every 20 ms.
void WaitForWork(SimState& a_s, std::unique_lock<std::mutex>& a_lock) {
  if (a_s.m_iEventWake < 0 || a_s.m_iScenarioWatch < 0) {
    a_s.m_cv.wait_for(a_lock, std::chrono::milliseconds(20));
    return;
  }
  // What was written before now is seen already (the lock was held since).
  uint64_t u64 = 0;
  if (read(a_s.m_iEventWake, &u64, sizeof(u64)) < 0) u64 = 0;
  struct pollfd apollfd[2];
  apollfd[0].fd = a_s.m_iScenarioWatch;
  apollfd[1].fd = a_s.m_iEventWake;
  apollfd[0].events = apollfd[1].events = POLLIN;
  apollfd[0].revents = apollfd[1].revents = 0;
  a_lock.unlock();
  poll(apollfd, 2, -1);
  a_lock.lock();
}

void EventThread(SimState* a_ps) {
  SimState& s = *a_ps;
  static char s_szText[8192];  // used by this thread only
  std::unique_lock<std::mutex> lock(s.m_mutex);
  while (!s.m_blThreadStop) {
    SimScenarioRefresh(s);
    SimCallback callback;
    if (!TakeDueEvent(s, &callback, s_szText, sizeof(s_szText))) {
      WaitForWork(s, lock);
      continue;
    }
    s.m_blRaising = true;
    const bool blService = SimServiceCaller(s);
    char szSerial[SIM_NAME];
    memcpy(szSerial, s.m_szSerialNumber, sizeof(szSerial));
    lock.unlock();
    SimServiceRaise(blService, szSerial, callback.m_u64Function, s_szText);
    lock.lock();
    char szMark[32];
    snprintf(szMark, sizeof(szMark), "!!! %llu", ++s.m_u64Raised);
    SimTrace(szMark, s_szText, nullptr);
    s.m_blRaising = false;
    s.m_cv.notify_all();
  }
}

}  // namespace

bool SimCallbackRegister(SimState& a_s, const char* a_szName, unsigned long long a_u64Function,
                         unsigned long long a_u64User) {
  SimCallback* pcallback = (SimCallback*)FindCallback(a_s, a_szName);
  if (!pcallback) {
    if (a_s.m_sizetCallbacks >= SIM_MAX_CALLBACKS) {
      a_s.m_u32Dropped++;
      return false;
    }
    pcallback = &a_s.m_acallbacks[a_s.m_sizetCallbacks++];
  }
  snprintf(pcallback->m_szName, sizeof(pcallback->m_szName), "%s", a_szName);
  pcallback->m_u64Function = a_u64Function;
  pcallback->m_u64User = a_u64User;
  SimEventsWake(a_s);
  return true;
}

bool SimCallbackRegistered(const SimState& a_s, const char* a_szName) { return FindCallback(a_s, a_szName) != nullptr; }

bool SimEventQueue(SimState& a_s, const SimEvent& a_event) {
  if (a_s.m_sizetEvents >= SIM_MAX_EVENTS) return false;
  a_s.m_aevents[a_s.m_sizetEvents++] = a_event;
  SimEventsWake(a_s);
  return true;
}

void SimEventsWake(SimState& a_s) {
  a_s.m_cv.notify_all();
  const uint64_t u64One = 1;
  if (a_s.m_iEventWake >= 0 && write(a_s.m_iEventWake, &u64One, sizeof(u64One)) < 0) {
    // The counter is full: the thread is woken already.
  }
}

void SimEventsStart(SimState& a_s) {
  std::lock_guard<std::mutex> lock(a_s.m_mutex);
  if (a_s.m_thread.joinable()) return;
  a_s.m_blThreadStop = false;
  // Kept for the library's life: a thread left to end by itself may still wait on it.
  if (a_s.m_iEventWake < 0) a_s.m_iEventWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  a_s.m_thread = std::thread(EventThread, &a_s);
}

void SimEventsStop(SimState& a_s) {
  std::thread thread;
  {
    std::unique_lock<std::mutex> lock(a_s.m_mutex);
    a_s.m_sizetCallbacks = 0;
    a_s.m_blThreadStop = true;
    SimEventsWake(a_s);
    if (!a_s.m_thread.joinable()) return;
    if (a_s.m_thread.get_id() == std::this_thread::get_id()) {
      // Closed from inside a procedure: the thread ends when it returns.
      a_s.m_thread.detach();
      return;
    }
    thread = std::move(a_s.m_thread);
  }
  thread.join();
}
