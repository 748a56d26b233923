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

void EventThread(SimState* a_ps) {
  SimState& s = *a_ps;
  static char s_szText[8192];  // used by this thread only
  std::unique_lock<std::mutex> lock(s.m_mutex);
  while (!s.m_blThreadStop) {
    SimScenarioRefresh(s);
    SimCallback callback;
    if (!TakeDueEvent(s, &callback, s_szText, sizeof(s_szText))) {
      s.m_cv.wait_for(lock, std::chrono::milliseconds(20));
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
  a_s.m_cv.notify_all();
  return true;
}

bool SimCallbackRegistered(const SimState& a_s, const char* a_szName) { return FindCallback(a_s, a_szName) != nullptr; }

bool SimEventQueue(SimState& a_s, const SimEvent& a_event) {
  if (a_s.m_sizetEvents >= SIM_MAX_EVENTS) return false;
  a_s.m_aevents[a_s.m_sizetEvents++] = a_event;
  a_s.m_cv.notify_all();
  return true;
}

void SimEventsStart(SimState& a_s) {
  std::lock_guard<std::mutex> lock(a_s.m_mutex);
  if (a_s.m_thread.joinable()) return;
  a_s.m_blThreadStop = false;
  a_s.m_thread = std::thread(EventThread, &a_s);
}

void SimEventsStop(SimState& a_s) {
  std::thread thread;
  {
    std::unique_lock<std::mutex> lock(a_s.m_mutex);
    a_s.m_sizetCallbacks = 0;
    a_s.m_blThreadStop = true;
    a_s.m_cv.notify_all();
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
