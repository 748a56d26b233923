// Fuzz target: arbitrary task texts sent to DriverEntry on one thread while
// another thread polls the event list of the open, begun session, or, for one input
// in kLifeEvery (picked by a hash of its text, so an input always takes the
// same way), opens the session, begins it, polls it and closes it, over the
// simulated scanner. driver.so and the scanner are installed once, at the
// start, as a model's lib folder below a temporary root, and the library is
// loaded into this process from there. LogCollector's open holds a count of
// the services, so that the session can be opened again after any close.
// The session stays open from one input to the next (opening, beginning and
// closing it took a quarter of a second of processor time an input, so the
// target made one or two executions a second); each input starts by opening
// it, which must either make a new one or be refused as a second open (no
// close, open or task on the other thread may leave the process without a
// session). An input that closes or ends the session makes the next open
// or begin as costly again: of the inputs naming the close or the end, one
// in kEndEvery (by the same hash) is sent and the others are dropped unsent,
// and the whole life is rarer too, so that opening and beginning again are
// not most of the run's time (they were, at a few inputs a second). Every
// reply must be a whole reply with a status. The scanner library is held
// loaded, so that a close never unloads code whose coverage counters the
// fuzzer reads. Inputs naming files are not sent (they could write or
// delete any file of the machine). The other thread is made once and given
// each input's task (a thread made and joined for each input was about a
// tenth of the run: the sanitizers map and unmap each thread's stacks).
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "drv_siminstall.h"
#include "os_osservices.h"
#include "testpaths.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>fuzz</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
const char kPoll[] = "<task id='00000000000000000003' reply='00000000000000000003'><get><id>eventlist</id></get></task>";
const char kClose[] = "<task id='00000000000000000091' reply='00000000000000000000'><interfaceclose></interfaceclose></task>";

DrvEntryProc s_pfnDriverEntry;

// A whole reply with a status (its text read on the calling thread before
// that thread's next call).
void Check(const char* a_szReply) {
  if (!a_szReply || strncmp(a_szReply, "<task ", 6) != 0 || !strstr(a_szReply, "<status>") ||
      !strstr(a_szReply, "</task>"))
    abort();
}

bool Succeeded(const char* a_szReply) { return a_szReply && strstr(a_szReply, "<status>success</status>"); }

// One input in this many races the session's whole life (the hash's low
// byte zero), and one in kEndEvery of those naming the close or the end is
// sent (the next six bits zero); a seed of each kind takes its way.
constexpr uint32_t kLifeEvery = 256;
constexpr uint32_t kEndEvery = 64;

// The input's text hashed (FNV-1a).
uint32_t Hash(const std::string& a_str) {
  uint32_t u = 2166136261u;
  for (unsigned char c : a_str) u = (u ^ c) * 16777619u;
  return u;
}

// The session is open: the one open already (a second open is refused as
// invalid in that state), or a new one, which is begun (the inputs meet a
// begun session unless they or the whole life ended it).
void Open() {
  const char* szReply = s_pfnDriverEntry(kOpen);
  if (Succeeded(szReply)) Check(s_pfnDriverEntry(kBegin));
  else if (!szReply || !strstr(szReply, "<status>invalidstate</status>")) abort();
}

void SetUp() {
  std::string strLib;
  s_pfnDriverEntry = DrvFuzzLoadDriver("qvmthreadsfuzz", testsupport::FuzzDriverSo(), testsupport::PeerSimscanner(), &strLib);
  void* pvDriver = dlopen((strLib + "/driver.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  DrvEntryProc pfnLogCollector = pvDriver ? (DrvEntryProc)dlsym(pvDriver, "LogCollector") : nullptr;
  if (!pfnLogCollector) abort();
  // The first open starts the services; LogCollector joins them and keeps
  // them running across the sessions' closes.
  if (!Succeeded(s_pfnDriverEntry(kOpen))) abort();
  if (!Succeeded(pfnLogCollector("<task><interfaceopen></interfaceopen></task>"))) abort();
  if (!Succeeded(s_pfnDriverEntry(kClose))) abort();
}

// Whether a task text names the close or the session's end (in any case:
// whether the driver reads it so is its own matter).
bool NamesEnd(const std::string& a_strTask) {
  std::string str = a_strTask;
  for (char& c : str) c = (char)tolower((unsigned char)c);
  return str.find("interfaceclose") != std::string::npos || str.find("sessionend") != std::string::npos;
}

// Inputs that write, copy or delete the files they name (exports, imports,
// data files, which are deleted once read, stamp graphics) could reach any
// path of the machine: not this target's.
bool NamesFiles(const std::string& a_strTask) {
  for (const char* sz : {"filename", "export", "import", "datafile", "stampgraphic"})
    if (a_strTask.find(sz) != std::string::npos) return true;
  return false;
}

// The other thread of the inputs: made once, it sends each input's task,
// a poll and the task again, while the fuzzer's thread sends its own calls.
// It lives as long as the process (never deleted: it waits for the next task
// while the process exits).
class TaskThread {
 public:
  TaskThread() { std::thread([this] { Run(); }).detach(); }
  // The thread starts on the task (read until Wait returns).
  void Start(const char* a_szTask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_szTask = a_szTask;
    m_blDone = false;
    m_cond.notify_all();
  }
  // Returns once the thread has sent the task's calls.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_blDone; });
  }

 private:
  void Run() {
    for (;;) {
      const char* szTask = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_szTask != nullptr; });
        szTask = m_szTask;
        m_szTask = nullptr;
      }
      Check(s_pfnDriverEntry(szTask));
      Check(s_pfnDriverEntry(kPoll));
      Check(s_pfnDriverEntry(szTask));
      std::lock_guard<std::mutex> lock(m_mutex);
      m_blDone = true;
      m_cond.notify_all();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_cond;
  const char* m_szTask = nullptr;
  bool m_blDone = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  static TaskThread* const s_ptaskthread = new TaskThread;
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  if (NamesFiles(strTask)) return 0;
  const uint32_t u32Hash = Hash(strTask);
  if (NamesEnd(strTask) && (u32Hash / kLifeEvery) % kEndEvery != 0) return 0;
  const char* szTask = strTask.c_str();
  // The session of this input: nothing may have been left broken.
  Open();
  const bool blLife = u32Hash % kLifeEvery == 0;
  s_ptaskthread->Start(szTask);
  if (blLife) {
    // The begin lets the input meet a begun session, or the close, or
    // neither; the session is then made again.
    Check(s_pfnDriverEntry(kBegin));
    Check(s_pfnDriverEntry(kPoll));
    Check(s_pfnDriverEntry(kPoll));
    Check(s_pfnDriverEntry(kClose));
  } else {
    Check(s_pfnDriverEntry(kPoll));
    Check(s_pfnDriverEntry(kPoll));
  }
  s_ptaskthread->Wait();
  // An open among the inputs may have made a session after the close.
  if (blLife) Check(s_pfnDriverEntry(kClose));
  return 0;
}
