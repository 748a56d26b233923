// sim_scenariowatch.cpp: whether the scenario file may have changed since
// the last look, answered without a look at the file on most tasks.
//
// A test writes the scenario and then sends a task that must find it read:
// every task asks. A stat of the path is a system call with a path walk on
// every task; instead the file's folder is watched (inotify) for what can
// change the file's time, size or identity under its name (a write, a
// truncation, a new time, a file renamed over it, created or removed), and a
// task reads the watch once: no event for the name, no change. The kernel
// queues an event before the call that caused it returns, so a change a
// writer has finished is seen by the next task, as with a stat.
// Where it cannot tell (the first look, a lost event, the folder moved or
// removed, a fork) the answer is "may have changed", and the caller looks at
// the file as before. A path that is a symbolic link, or a folder that
// cannot be watched, is looked at on every task.
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "sim_state.h"

namespace {

// What can change the stamp of a file of that name (sim_scenario.cpp).
constexpr uint32_t kNameEvents = IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE;
// The watch itself ends or no longer stands for the path's folder.
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

void CloseWatch(SimState& a_s) {
  if (a_s.m_iScenarioWatch >= 0) close(a_s.m_iScenarioWatch);
  a_s.m_iScenarioWatch = -1;
  // The event thread may wait on it.
  SimEventsWake(a_s);
}

// A forked child shares the parent's watch: its reads would take the
// parent's events. The child drops it and watches anew at its next task.
// No wake there: the parent's event thread is not the child's.
void DropWatchInChild() {
  SimState& s = SimGet();
  if (s.m_iScenarioWatch >= 0) close(s.m_iScenarioWatch);
  s.m_iScenarioWatch = -1;
}

const char* BaseName(const char* a_szPath) {
  const char* sz = strrchr(a_szPath, '/');
  return sz ? sz + 1 : a_szPath;
}

// Starts watching the scenario's folder; false when it cannot be (the
// file is then looked at on every task).
bool Watch(SimState& a_s) {
  static pthread_once_t s_once = PTHREAD_ONCE_INIT;
  pthread_once(&s_once, [] { pthread_atfork(nullptr, nullptr, DropWatchInChild); });
  const char* szPath = a_s.m_szScenarioPath;
  struct stat st;
  // A link's target may change in a folder that is not watched.
  if (!*szPath || (lstat(szPath, &st) == 0 && S_ISLNK(st.st_mode))) return false;
  const char* szName = BaseName(szPath);
  char szFolder[sizeof(a_s.m_szScenarioPath)];
  if (szName == szPath) {
    strcpy(szFolder, ".");
  } else {
    const size_t sizet = (size_t)(szName - szPath) - 1;
    memcpy(szFolder, szPath, sizet);
    szFolder[sizet] = 0;
    if (!sizet) strcpy(szFolder, "/");
  }
  const int iFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (iFd < 0) return false;
  if (inotify_add_watch(iFd, szFolder, kNameEvents | kWatchEnds | IN_ONLYDIR) < 0) {
    close(iFd);
    return false;
  }
  a_s.m_iScenarioWatch = iFd;
  return true;
}

}  // namespace

bool SimScenarioMayHaveChanged(SimState& a_s) {
  if (a_s.m_blScenarioUnwatched) return true;
  if (a_s.m_iScenarioWatch < 0) {
    // The first look after the watch starts is the file's own: a change
    // before the watch has no event.
    a_s.m_blScenarioUnwatched = !Watch(a_s);
    return true;
  }
  const char* szName = BaseName(a_s.m_szScenarioPath);
  bool blChanged = false;
  alignas(struct inotify_event) char achEvents[8192];
  for (;;) {
    const ssize_t sizetRead = read(a_s.m_iScenarioWatch, achEvents, sizeof(achEvents));
    if (sizetRead < 0 && errno != EAGAIN) {
      CloseWatch(a_s);
      return true;
    }
    if (sizetRead <= 0) break;
    for (ssize_t i = 0; i + (ssize_t)sizeof(struct inotify_event) <= sizetRead;) {
      const struct inotify_event* pevent = (const struct inotify_event*)(achEvents + i);
      if (pevent->mask & kWatchEnds) {
        CloseWatch(a_s);
        return true;
      }
      // A lost event may have been the file's.
      if ((pevent->mask & IN_Q_OVERFLOW) || (pevent->len && strcmp(pevent->name, szName) == 0)) blChanged = true;
      i += (ssize_t)sizeof(struct inotify_event) + pevent->len;
    }
    // A read that left room for another event took every queued one.
    if ((size_t)sizetRead + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof(achEvents)) break;
  }
  return blChanged;
}

void SimScenarioUnwatch(SimState& a_s) { CloseWatch(a_s); }
