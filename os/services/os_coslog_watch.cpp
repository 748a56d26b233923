// os_coslog_watch.cpp: the log writer's watch on the name of its file (an
// inotify instance and a thread that reads it).
#include "os_coslog_watch.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "os_fs.h"

namespace {

// Forks so far: a child has none of its parent's threads, and its copy of
// the parent's inotify instance is the parent's own (the same queue).
std::atomic<unsigned> s_uForks{0};
std::once_flag s_onceAtFork;

void CountFork() { s_uForks.fetch_add(1, std::memory_order_relaxed); }

// What changes the file the name names: of the folder, for the name, and
// the folder itself; of the file itself.
constexpr uint32_t kDirMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kDirSelf = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFileMask = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

// The watch of the object open at a_iFd, wherever its name went; -1 when
// none.
int WatchFd(int a_iInotify, int a_iFd, uint32_t a_u32Mask) {
  const int iWatch = OsFsWatchAt(a_iInotify, a_iFd, nullptr, a_u32Mask);
  return iWatch < 0 ? -1 : iWatch;
}

}  // namespace

COsLogWatch::COsLogWatch(void (*a_pfnTold)(void*), void* a_pvContext) : m_pfnTold(a_pfnTold), m_pvContext(a_pvContext) {}

COsLogWatch::~COsLogWatch() {
  Stop();
  if (m_iInotify >= 0) close(m_iInotify);
  if (m_iStop >= 0) close(m_iStop);
}

void COsLogWatch::Stop() {
  m_blArmed = false;
  // A forked child has no thread to stop.
  if (m_blThread && m_uEpoch == s_uForks.load(std::memory_order_relaxed)) {
    const uint64_t u64One = 1;
    if (write(m_iStop, &u64One, sizeof u64One) == (ssize_t)sizeof u64One) pthread_join(m_thread, nullptr);
  }
  m_blThread = false;
  m_blFailed = true;
}

bool COsLogWatch::Armed() const {
  return m_blArmed.load(std::memory_order_acquire) && m_uEpoch == s_uForks.load(std::memory_order_relaxed);
}

bool COsLogWatch::Usable() const {
  return !m_blFailed && (!m_blThread || m_uEpoch == s_uForks.load(std::memory_order_relaxed));
}

bool COsLogWatch::Start() {
  std::call_once(s_onceAtFork, [] { pthread_atfork(nullptr, nullptr, CountFork); });
  m_uEpoch = s_uForks.load(std::memory_order_relaxed);
  m_iInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  m_iStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_iInotify < 0 || m_iStop < 0) return false;
  // The thread takes none of the host's signals.
  sigset_t sigsetAll, sigsetOld;
  sigfillset(&sigsetAll);
  pthread_sigmask(SIG_SETMASK, &sigsetAll, &sigsetOld);
  m_blThread = pthread_create(&m_thread, nullptr, Run, this) == 0;
  pthread_sigmask(SIG_SETMASK, &sigsetOld, nullptr);
  return m_blThread;
}

void COsLogWatch::Prepare() {
  if (Usable() && !m_blThread && !Start()) m_blFailed = true;
}

bool COsLogWatch::Arm(int a_iDir, const char* a_szName, int a_iFile) {
  Prepare();
  if (!Usable() || !m_blThread || !a_szName || strlen(a_szName) >= sizeof m_szName) return false;
  const int wdDir = WatchFd(m_iInotify, a_iDir, kDirMask);
  const int wdFile = WatchFd(m_iInotify, a_iFile, kFileMask);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A watch left behind tells nothing more (its removal is passed over).
  if (m_wdDir >= 0 && m_wdDir != wdDir && m_wdDir != wdFile) inotify_rm_watch(m_iInotify, m_wdDir);
  if (m_wdFile >= 0 && m_wdFile != wdFile && m_wdFile != wdDir) inotify_rm_watch(m_iInotify, m_wdFile);
  m_wdDir = wdDir;
  m_wdFile = wdDir >= 0 ? wdFile : -1;
  memcpy(m_szName, a_szName, strlen(a_szName) + 1);
  m_blArmed.store(m_wdFile >= 0, std::memory_order_release);
  return m_wdFile >= 0;
}

void* COsLogWatch::Run(void* a_pv) {
  static_cast<COsLogWatch*>(a_pv)->Loop();
  return nullptr;
}

void COsLogWatch::Tell() {
  if (m_pfnTold) m_pfnTold(m_pvContext);
  m_u32Told.fetch_add(1, std::memory_order_acq_rel);
}

void COsLogWatch::Loop() {
  alignas(struct inotify_event) char achEvents[16384];
  for (;;) {
    struct pollfd apfd[2] = {{m_iInotify, POLLIN, 0}, {m_iStop, POLLIN, 0}};
    if (poll(apfd, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (apfd[1].revents) return;
    const ssize_t n = read(m_iInotify, achEvents, sizeof achEvents);
    if (n <= 0) continue;
    bool blTold = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (ssize_t i = 0; i + (ssize_t)sizeof(struct inotify_event) <= n;) {
        const struct inotify_event* pev = reinterpret_cast<const struct inotify_event*>(achEvents + i);
        i += (ssize_t)sizeof(struct inotify_event) + pev->len;
        if (pev->mask & IN_Q_OVERFLOW) blTold = true;
        if (pev->mask & IN_IGNORED) continue;
        if (pev->wd == m_wdFile) blTold = true;
        if (pev->wd == m_wdDir && ((pev->mask & kDirSelf) || (pev->len && strcmp(pev->name, m_szName) == 0)))
          blTold = true;
      }
    }
    if (blTold) Tell();
  }
}
