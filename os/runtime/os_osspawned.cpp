// os_osspawned.cpp: the registry of the children the library started.
#include "os_osspawned.h"

#include <errno.h>
#include <sys/wait.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::mutex s_mutexSpawned;

std::vector<pid_t>* s_pvecSpawned = nullptr;  // guarded by s_mutexSpawned

// Made at the first child; the caller holds s_mutexSpawned.
std::vector<pid_t>* Spawned() {
  if (!s_pvecSpawned) s_pvecSpawned = new (std::nothrow) std::vector<pid_t>;
  return s_pvecSpawned;
}

// Freed when the library is unloaded (or the process ends): a library loaded
// and unloaded again must not leave it behind.
__attribute__((destructor)) void FreeSpawned() {
  std::lock_guard<std::mutex> lock(s_mutexSpawned);
  delete s_pvecSpawned;
  s_pvecSpawned = nullptr;
}

// The caller holds s_mutexSpawned. 1 reaped, 0 running, -1 gone (reaped by
// a waiter outside the library: it is forgotten).
int ReapLocked(std::vector<pid_t>* a_pvec, std::vector<pid_t>::iterator a_it, int* a_piStatus) {
  int iStatus = 0;
  pid_t pid;
  do {
    pid = waitpid(*a_it, &iStatus, WNOHANG);
  } while (pid < 0 && errno == EINTR);
  if (pid == 0) return 0;
  a_pvec->erase(a_it);
  if (pid < 0) return -1;
  if (a_piStatus) *a_piStatus = iStatus;
  return 1;
}

}  // namespace

void OsSpawnedAdd(pid_t a_pid) {
  if (a_pid <= 0) return;
  std::lock_guard<std::mutex> lock(s_mutexSpawned);
  std::vector<pid_t>* pvec = Spawned();
  if (pvec && std::find(pvec->begin(), pvec->end(), a_pid) == pvec->end()) pvec->push_back(a_pid);
}

int OsSpawnedReap(pid_t a_pid, int* a_piStatus) {
  if (a_pid <= 0) return -1;
  std::lock_guard<std::mutex> lock(s_mutexSpawned);
  std::vector<pid_t>* pvec = Spawned();
  if (!pvec) return -1;
  auto it = std::find(pvec->begin(), pvec->end(), a_pid);
  if (it == pvec->end()) return -1;
  return ReapLocked(pvec, it, a_piStatus);
}

int OsSpawnedReapEnded() {
  std::lock_guard<std::mutex> lock(s_mutexSpawned);
  std::vector<pid_t>* pvec = Spawned();
  if (!pvec) return 0;
  int iReaped = 0;
  for (size_t i = 0; i < pvec->size();) {
    const int iReap = ReapLocked(pvec, pvec->begin() + (long)i, nullptr);
    if (iReap == 0) {
      i++;
      continue;
    }
    if (iReap == 1) iReaped++;
  }
  return iReaped;
}
