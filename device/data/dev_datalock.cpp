// dev_datalock.cpp: a user's lock of his device data: data.lock in his own
// folder of the data directory, which keeps two of his holders (threads,
// objects or processes) from working in his device data at once.
#include "dev_datalock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_costime.h"
#include "os_fs.h"

namespace {

// How a waiter polls a lock held elsewhere: tries 100 ms apart.
constexpr int kLockPauseMs = 100;
const char s_szDataLockName[] = "data.lock";

}  // namespace

bool DevDataLockAt(DevDataLockHolder* a_pholder, int a_iDir, const char* a_szName, int a_iTries) {
  if (!a_pholder) return false;
  if (a_pholder->iFd >= 0) return true;
  // Only a regular file of the user's own, never reached through a link: the
  // folder is his alone, but nothing planted is ever locked on.
  const int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDWR, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0600);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s> %d", a_szName ? a_szName : "", -iFd);
    return false;
  }
  for (int i = 0; i < a_iTries; i++) {
    if (flock(iFd, LOCK_EX | LOCK_NB) == 0) {
      a_pholder->iFd = iFd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      OSLOG(OS_LOG_ERROR, "Lock failed...<%s> %d", a_szName, errno);
      break;
    }
    if (i + 1 < a_iTries) COsTime::Sleep(kLockPauseMs);
  }
  close(iFd);
  return false;
}

void DevDataUnlock(DevDataLockHolder* a_pholder) {
  if (!a_pholder || a_pholder->iFd < 0) return;
  // Closing the only descriptor of the open file gives the lock back.
  close(a_pholder->iFd);
  a_pholder->iFd = -1;
}

bool DevDataPlaceLock(const DevDataPlace& a_place, DevDataLockHolder* a_pholder, int a_iTries) {
  if (a_place.iOwn < 0) return false;
  return DevDataLockAt(a_pholder, a_place.iOwn, s_szDataLockName, a_iTries);
}

bool DevDataOwnLock(DevDataLockHolder* a_pholder, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                    int a_iTries) {
  if (!a_pholder) return false;
  if (a_pholder->iFd >= 0) return true;
  char szDataDir[1024];
  if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase)) {
    OSLOG(OS_LOG_ERROR, "no data directory...");
    return false;
  }
  DevDataPlace place;
  if (!DevDataPlaceOpen(szDataDir, nullptr, true, &place)) return false;
  const bool blLocked = DevDataPlaceLock(place, a_pholder, a_iTries);
  DevDataPlaceClose(&place);
  return blLocked;
}
