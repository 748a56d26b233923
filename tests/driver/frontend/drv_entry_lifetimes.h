// drv_entry_lifetimes.h: the steps of drv_entry_helper that end or make the
// DriverEntry instance while other threads of the process call it:
//   POLLCLOSE:N         N threads poll the event list; once each has been
//                       answered, this thread sends interfaceclose; the
//                       pollers go on until each has had 3 canned replies
//   SCANCLOSE:N         another thread scans (scanbegin, getoutput with an
//                       imageend for each image, scanend, again); once it
//                       has had N images, this thread sends interfaceclose;
//                       the scanner goes on until it has had 3 canned replies
//   OPENRACE:N          N threads, released at once, send the first
//                       interfaceopen of the process
// Their reply: "close=STATUS" (POLLCLOSE, SCANCLOSE) and counts: "own" the
// replies that answer their task (its ids), "canned" the canned replies
// (status fail, every id 0), "bad" any other reply (not a whole task, no
// status, someone else's ids), "changed" the replies whose text changed
// before the thread's own next call; OPENRACE: "success=S invalidstate=I
// other=O" by the status of each open's reply. A wait is bounded at 60 s
// against a hang only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drv_entry_threads.h"

namespace drvlifetimes {

using drvthreads::Attribute;
using drvthreads::Clock;
using drvthreads::EntryFunction;

constexpr auto kHangGuard = std::chrono::seconds(60);
constexpr const char kZeroId[] = "00000000000000000000";

inline std::string StatusOf(const std::string& a_str) {
  const size_t at = a_str.find("<status>");
  return at == std::string::npos ? "" : a_str.substr(at + 8, a_str.find("</status>", at) - at - 8);
}

inline std::string Element(const std::string& a_str, const std::string& a_strName) {
  size_t at = a_str.find("<" + a_strName + ">");
  if (at == std::string::npos) return "";
  at += a_strName.size() + 2;
  const size_t end = a_str.find("</" + a_strName + ">", at);
  std::string str = end == std::string::npos ? "" : a_str.substr(at, end - at);
  if (str.rfind("<![CDATA[", 0) == 0 && str.size() >= 12) str = str.substr(9, str.size() - 12);
  return str;
}

struct Tally {
  std::atomic<long> lOwn{0}, lCanned{0}, lBad{0}, lChanged{0};
  std::string Text() const {
    char sz[160];
    snprintf(sz, sizeof(sz), "own=%ld canned=%ld bad=%ld changed=%ld", lOwn.load(), lCanned.load(), lBad.load(),
             lChanged.load());
    return sz;
  }
};

// One thread's calls: each reply judged and kept beside its text until the
// thread's next call, when the text must still be what was answered.
class Caller {
 public:
  Caller(EntryFunction a_pfn, Tally* a_ptally) : m_pfn(a_pfn), m_ptally(a_ptally) {}
  ~Caller() { CheckLast(); }

  // The reply, "" for none; *a_pblCanned tells a canned reply.
  std::string Call(unsigned a_u32Id, const std::string& a_strBody, bool* a_pblCanned, bool a_blPoll = false) {
    CheckLast();
    char szId[24];
    snprintf(szId, sizeof(szId), "%020u", a_u32Id);
    const std::string strTask = std::string("<task id='") + szId + "' reply='" + (a_blPoll ? szId : kZeroId) + "'>" +
                                a_strBody + "</task>";
    const char* sz = m_pfn(strTask.c_str());
    m_szLast = sz;
    m_strLast = sz ? sz : "";
    const size_t sizetEnd = m_strLast.find_last_not_of("\r\n");
    const bool blWhole = m_strLast.rfind("<task ", 0) == 0 && sizetEnd != std::string::npos && sizetEnd >= 6 &&
                         m_strLast.compare(sizetEnd - 6, 7, "</task>") == 0 && !StatusOf(m_strLast).empty();
    const std::string strId = Attribute(m_strLast, "id"), strReply = Attribute(m_strLast, "reply");
    *a_pblCanned = blWhole && strId == kZeroId && strReply == kZeroId && StatusOf(m_strLast) == "fail";
    if (*a_pblCanned) {
      m_ptally->lCanned++;
    } else if (blWhole && strReply == szId && (!a_blPoll || strId == szId)) {
      m_ptally->lOwn++;
    } else if (m_ptally->lBad++ < 3) {
      fprintf(stderr, "task %s answered by: %.300s\n", strTask.c_str(), m_strLast.c_str());
    }
    return m_strLast;
  }

 private:
  void CheckLast() {
    if (m_szLast && m_strLast != m_szLast) m_ptally->lChanged++;
    m_szLast = nullptr;
  }
  EntryFunction m_pfn;
  Tally* m_ptally;
  const char* m_szLast = nullptr;
  std::string m_strLast;
};

inline const char kCloseTask[] =
    "<task id='00000000000000000900' reply='00000000000000000000'><interfaceclose></interfaceclose></task>";

// A count that the thread sending the close waits on asleep, woken by the
// very call that reaches it: spinning, it took a core from the threads it
// waited for.
class Counter {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_l++;
    m_cond.notify_all();
  }
  // Waits until the count reaches a_lAtLeast (true) or the hang guard ends.
  bool WaitFor(long a_lAtLeast) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, kHangGuard, [&] { return m_l >= a_lAtLeast; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  long m_l = 0;
};

inline std::string PollClose(EntryFunction a_pfn, int a_iThreads) {
  Tally tally;
  Counter answered;
  std::vector<std::thread> threads;
  for (int t = 0; t < a_iThreads; t++)
    threads.emplace_back([&, t] {
      Caller caller(a_pfn, &tally);
      const Clock::time_point deadline = Clock::now() + kHangGuard;
      int iCanned = 0;
      for (unsigned n = 0; iCanned < 3 && Clock::now() < deadline; n++) {
        bool blCanned = false;
        caller.Call(10000u + (unsigned)t * 1000000u + n, "<get><id>eventlist</id></get>", &blCanned, true);
        if (n == 0) answered.Add();
        if (blCanned) iCanned++;
      }
    });
  answered.WaitFor(a_iThreads);
  const char* sz = a_pfn(kCloseTask);
  const std::string strClose = std::string("close=") + (sz ? StatusOf(sz) : "(null)");
  for (std::thread& thread : threads) thread.join();
  return strClose + " " + tally.Text();
}

// Scans until the replies are canned: each getoutput's image is given back
// with imageend, the end of the output ends the scan and starts the next.
inline void ScanUntilCanned(EntryFunction a_pfn, Tally* a_ptally, Counter* a_pimages) {
  Caller caller(a_pfn, a_ptally);
  const Clock::time_point deadline = Clock::now() + kHangGuard;
  unsigned u32Id = 100;
  int iCanned = 0;
  bool blCanned = false;
  auto call = [&](const std::string& a_strBody) {
    const std::string str = caller.Call(u32Id++, a_strBody, &blCanned);
    if (blCanned) iCanned++;
    return str;
  };
  while (iCanned < 3 && Clock::now() < deadline) {
    call("<scanbegin></scanbegin>");
    while (!blCanned && Clock::now() < deadline) {
      const std::string str = call("<getoutput></getoutput>");
      const std::string strImage = Element(str, "imagefilename");
      if (!strImage.empty()) {
        a_pimages->Add();
        call("<imageend><imagefilename>" + strImage + "</imagefilename></imageend>");
      } else if (StatusOf(str) != "noimageready") {
        break;
      }
    }
    call("<scanend></scanend>");
  }
}

inline std::string ScanClose(EntryFunction a_pfn, int a_iImages) {
  Tally tally;
  Counter images;
  std::thread thread(ScanUntilCanned, a_pfn, &tally, &images);
  images.WaitFor(a_iImages);
  const char* sz = a_pfn(kCloseTask);
  const std::string strClose = std::string("close=") + (sz ? StatusOf(sz) : "(null)");
  thread.join();
  return strClose + " " + tally.Text();
}

inline std::string OpenRace(EntryFunction a_pfn, int a_iThreads) {
  std::atomic<int> iReady{0};
  std::atomic<long> lSuccess{0}, lInvalidState{0}, lOther{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < a_iThreads; t++)
    threads.emplace_back([&, t] {
      char szTask[200];
      snprintf(szTask, sizeof(szTask),
               "<task id='%020d' reply='00000000000000000000'><interfaceopen><callername>racetest</callername>"
               "</interfaceopen></task>",
               t + 1);
      // Released together: every thread spins until the last has arrived,
      // yielding meanwhile the cores the threads still being started need.
      iReady++;
      while (iReady.load() < a_iThreads) std::this_thread::yield();
      const char* sz = a_pfn(szTask);
      const std::string strStatus = sz ? StatusOf(sz) : "";
      (strStatus == "success" ? lSuccess : strStatus == "invalidstate" ? lInvalidState : lOther)++;
      if (strStatus != "success" && strStatus != "invalidstate") fprintf(stderr, "open answered: %.300s\n", sz);
    });
  for (std::thread& thread : threads) thread.join();
  char sz[120];
  snprintf(sz, sizeof(sz), "success=%ld invalidstate=%ld other=%ld", lSuccess.load(), lInvalidState.load(),
           lOther.load());
  return sz;
}

// The answer to a lifetime step, or false when a_strStep is not one.
inline bool Step(const std::string& a_strStep, EntryFunction a_pfnDriverEntry, std::string* a_pstrAnswer) {
  int i = 0;
  if (sscanf(a_strStep.c_str(), "POLLCLOSE:%d", &i) == 1) {
    *a_pstrAnswer = PollClose(a_pfnDriverEntry, i);
  } else if (sscanf(a_strStep.c_str(), "SCANCLOSE:%d", &i) == 1) {
    *a_pstrAnswer = ScanClose(a_pfnDriverEntry, i);
  } else if (sscanf(a_strStep.c_str(), "OPENRACE:%d", &i) == 1) {
    *a_pstrAnswer = OpenRace(a_pfnDriverEntry, i);
  } else {
    return false;
  }
  return true;
}

}  // namespace drvlifetimes
