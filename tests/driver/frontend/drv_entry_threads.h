// drv_entry_threads.h: the threaded steps of drv_entry_helper, which drive
// DriverEntry from several threads of one process as a front end does:
//   ONLINE:MS          sends gets until one is not answered "disconnected"
//                      (the scanner's on-line report has landed), at most MS
//   THREADS:N:MS[:CALLS]
//                      N threads send gets and event-list polls for MS, or
//                      until they have made CALLS calls when it is given
//   POLLS:N:MS[:CALLS] N threads send event-list polls only, as long
//   CHURN:N            N threads one after another (never two at once), each
//                      sending one get and one poll, then ending
//   FLAP:N:MS[:CALLS]  as THREADS, while another thread rewrites the
//                      scanner's scenario so that it goes off and on line;
//                      with CALLS, until the polls have also listed the
//                      scanner going off line kFlapsSeen times
//   DATATHREADS:N:MS[:CALLS]
//                      N threads send DataEntry tasks (debug inquiries and
//                      history queries in turn), as long
//   RSS                the process's resident size in KB
// A workload's reply counts every call, the replies whose reply attribute
// is not the task's id (for a poll its id attribute too), the empty ones,
// the ones whose text changed before the thread's own next call, the polls
// that listed the scanner going off line, and the growth of the resident size in KB (THREADS: from the end of its first
// fifth; CHURN: from before the first thread).
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drvthreads {

typedef const char* (*EntryFunction)(const char*);
using Clock = std::chrono::steady_clock;

inline long RssKb() {
  long lPages = 0, lResident = 0;
  FILE* pfile = fopen("/proc/self/statm", "r");
  if (!pfile) return -1;
  if (fscanf(pfile, "%ld %ld", &lPages, &lResident) != 2) lResident = -1;
  fclose(pfile);
  return lResident < 0 ? -1 : lResident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline std::string Attribute(const std::string& a_str, const char* a_szName) {
  const std::string strKey = std::string(" ") + a_szName + "='";
  size_t at = a_str.find(strKey);
  if (at == std::string::npos) return "";
  at += strKey.size();
  return a_str.substr(at, a_str.find('\'', at) - at);
}

struct Counts {
  std::atomic<long> lCalls{0}, lWrongId{0}, lEmpty{0}, lChanged{0}, lOffline{0};
  std::string Text(long a_lGrowthKb) const {
    char sz[200];
    snprintf(sz, sizeof(sz), "calls=%ld wrongid=%ld empty=%ld changed=%ld offline=%ld growthkb=%ld", lCalls.load(),
             lWrongId.load(), lEmpty.load(), lChanged.load(), lOffline.load(), a_lGrowthKb);
    return sz;
  }
};

// The settings the gets ask for, in turn.
const char* const kGetIds[] = {"imageformat", "windowenabled", "supported", "outputimagecount"};

// What a call asks: a get (DriverEntry), an event-list poll (DriverEntry),
// or a DataEntry history query whose reply is a bare status.
enum class Ask { kGet, kPoll, kData };

// One call: its task built with a_u32Id, its reply checked and then kept
// beside the text until just before the thread's next call (*a_pstrLast),
// when the text must still be what was answered.
class Caller {
 public:
  Caller(EntryFunction a_pfn, Counts* a_pcounts) : m_pfn(a_pfn), m_pcounts(a_pcounts) {}
  ~Caller() { CheckLast(); }

  void Call(unsigned a_u32Id, Ask a_ask) {
    CheckLast();
    const bool blPoll = a_ask == Ask::kPoll;
    char szId[24];
    snprintf(szId, sizeof(szId), "%020u", a_u32Id);
    // DataEntry: a long reply and a bare status in turn.
    const char* szData = a_u32Id % 2 ? "<debuginquiry></debuginquiry>" : "<manageget><id>nohistory</id></manageget>";
    const std::string strBody = a_ask == Ask::kData ? std::string(szData)
                                                    : std::string("<get><id>") +
                                                          (blPoll ? "eventlist" : kGetIds[a_u32Id % 4]) + "</id></get>";
    std::string strTask = std::string("<task id='") + szId + "' reply='" + (blPoll ? szId : "00000000000000000000") +
                          "'>" + strBody + "</task>";
    const char* sz = m_pfn(strTask.c_str());
    m_pcounts->lCalls++;
    m_szLast = sz;
    m_strLast = sz ? sz : "";
    if (m_strLast.empty()) {
      m_pcounts->lEmpty++;
      return;
    }
    if (m_strLast.find("<event>deviceoffline</event>") != std::string::npos) m_pcounts->lOffline++;
    if (Attribute(m_strLast, "reply") != szId || (blPoll && Attribute(m_strLast, "id") != szId)) {
      if (m_pcounts->lWrongId++ < 3) fprintf(stderr, "task %s answered by: %.200s\n", strTask.c_str(), sz);
    }
  }

 private:
  void CheckLast() {
    if (m_szLast && m_strLast != m_szLast) m_pcounts->lChanged++;
    m_szLast = nullptr;
  }
  EntryFunction m_pfn;
  Counts* m_pcounts;
  const char* m_szLast = nullptr;
  std::string m_strLast;
};

inline std::string Online(EntryFunction a_pfn, int a_iMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(a_iMs);
  for (unsigned u = 1; Clock::now() < deadline; u++) {
    char szTask[160];
    snprintf(szTask, sizeof(szTask), "<task id='%020u' reply='0'><get><id>imageformat</id></get></task>", 900000000u + u);
    const char* sz = a_pfn(szTask);
    if (sz && !strstr(sz, "<status>disconnected</status>")) return "online";
    usleep(10 * 1000);
  }
  return "still off line";
}

// How often the polls of a FLAP workload ended by its calls must have
// listed the scanner going off line: each time the scanner's state changed
// under the gets.
constexpr long kFlapsSeen = 10;

// The end of a workload's calls: its time, or, when a count of calls is
// given, that many calls (and the flaps seen), whichever comes first. The
// workload's own thread waits for it asleep, so that it takes no core from
// the callers.
class Finish {
 public:
  Finish(long a_lCalls, bool a_blFlaps) : m_lCalls(a_lCalls), m_blFlaps(a_blFlaps) {}
  // After each call: ends the workload once it has made its calls.
  void Check(const Counts& a_counts) {
    if (m_lCalls <= 0 || m_blDone.load() || a_counts.lCalls.load() < m_lCalls) return;
    if (m_blFlaps && a_counts.lOffline.load() < kFlapsSeen) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blDone = true;
    m_cond.notify_all();
  }
  // Waits until a_tp or the end of the calls; true once the calls are made.
  bool WaitUntil(Clock::time_point a_tp) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_until(lock, a_tp, [&] { return m_blDone.load(); });
  }

 private:
  const long m_lCalls;
  const bool m_blFlaps;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::atomic<bool> m_blDone{false};
};

// Each thread alternates gets and polls (only polls without a_blGets; only
// DataEntry queries with a_blData) until the time is up, or until they have
// made a_lCalls calls when it is above 0; with a scenario file given, one
// more thread makes the scanner go off and on line.
inline std::string Threads(EntryFunction a_pfn, int a_iThreads, int a_iMs, long a_lCalls, bool a_blGets,
                           const char* a_szScenario, bool a_blData = false) {
  Counts counts;
  Finish finish(a_lCalls, a_szScenario != nullptr);
  std::atomic<bool> blStop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < a_iThreads; t++)
    threads.emplace_back([&, t] {
      Caller caller(a_pfn, &counts);
      for (unsigned n = 0; !blStop.load(); n++) {
        const Ask ask = a_blData ? Ask::kData : !a_blGets || n % 2 ? Ask::kPoll : Ask::kGet;
        caller.Call(1000u + (unsigned)t * 100000000u + n % 99999999u, ask);
        finish.Check(counts);
      }
    });
  if (a_szScenario) {
    threads.emplace_back([&] {
      // Replaced whole, so the scanner reads each version once.
      const std::string strTemp = std::string(a_szScenario) + ".flap";
      for (int n = 0; !blStop.load(); n++) {
        FILE* pfile = fopen(strTemp.c_str(), "w");
        if (pfile) {
          fputs(n % 2 ? "online\n" : "offline\nonline\noffline\n", pfile);
          fclose(pfile);
          rename(strTemp.c_str(), a_szScenario);
        }
        // The scanner looks at its scenario every 20 ms.
        usleep(25 * 1000);
      }
    });
  }
  const Clock::time_point start = Clock::now();
  finish.WaitUntil(start + std::chrono::milliseconds(a_iMs / 5));
  const long lRssStart = RssKb();
  finish.WaitUntil(start + std::chrono::milliseconds(a_iMs));
  const long lRssEnd = RssKb();
  blStop = true;
  for (std::thread& thread : threads) thread.join();
  return counts.Text(lRssEnd - lRssStart);
}

inline std::string Churn(EntryFunction a_pfn, int a_iThreads) {
  Counts counts;
  const long lRssStart = RssKb();
  for (int t = 0; t < a_iThreads; t++) {
    std::thread thread([&, t] {
      Caller caller(a_pfn, &counts);
      caller.Call(2000u + 2u * (unsigned)t, Ask::kGet);
      caller.Call(2001u + 2u * (unsigned)t, Ask::kPoll);
    });
    thread.join();
  }
  return counts.Text(RssKb() - lRssStart);
}

// The answer to a threaded step, or false when a_strStep is not one.
inline bool Step(const std::string& a_strStep, EntryFunction a_pfnDriverEntry, EntryFunction a_pfnDataEntry,
                 std::string* a_pstrAnswer) {
  int i1 = 0, i2 = 0;
  long l3 = 0;
  if (a_strStep == "RSS") {
    *a_pstrAnswer = std::to_string(RssKb());
  } else if (sscanf(a_strStep.c_str(), "ONLINE:%d", &i1) == 1) {
    *a_pstrAnswer = Online(a_pfnDriverEntry, i1);
  } else if (sscanf(a_strStep.c_str(), "THREADS:%d:%d:%ld", &i1, &i2, &l3) >= 2) {
    *a_pstrAnswer = Threads(a_pfnDriverEntry, i1, i2, l3, true, nullptr);
  } else if (sscanf(a_strStep.c_str(), "POLLS:%d:%d:%ld", &i1, &i2, &l3) >= 2) {
    *a_pstrAnswer = Threads(a_pfnDriverEntry, i1, i2, l3, false, nullptr);
  } else if (sscanf(a_strStep.c_str(), "FLAP:%d:%d:%ld", &i1, &i2, &l3) >= 2) {
    const char* szScenario = getenv("QVM_SIMSCANNER_SCENARIO");
    *a_pstrAnswer = szScenario ? Threads(a_pfnDriverEntry, i1, i2, l3, true, szScenario) : "no scenario";
  } else if (sscanf(a_strStep.c_str(), "DATATHREADS:%d:%d:%ld", &i1, &i2, &l3) >= 2) {
    *a_pstrAnswer = Threads(a_pfnDataEntry, i1, i2, l3, false, nullptr, true);
  } else if (sscanf(a_strStep.c_str(), "CHURN:%d", &i1) == 1) {
    *a_pstrAnswer = Churn(a_pfnDriverEntry, i1);
  } else {
    return false;
  }
  return true;
}

}  // namespace drvthreads
