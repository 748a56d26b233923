// os_cosusb_lockfile.cpp: a lock file shared by every user (the device's,
// the ping lock), opened through its folder held by the file layer's seam:
// its byte lock belongs to the open file, so it conflicts with the byte
// locks of every other process (and of other transport objects of this
// one), and closing some other descriptor of the file never drops it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_impl.h"
#include "os_fs.h"

namespace {

// Files whose byte this process holds (device, inode), so that the busy test
// leaves them alone.
std::mutex s_mutexHeld;
std::set<std::pair<unsigned long long, unsigned long long>> s_setHeld;

void Remember(const std::pair<unsigned long long, unsigned long long>& a_id, bool a_blHeld) {
  std::lock_guard<std::mutex> guard(s_mutexHeld);
  if (a_blHeld)
    s_setHeld.insert(a_id);
  else
    s_setHeld.erase(a_id);
}

// Sets (F_WRLCK) or drops (F_UNLCK) the open file's lock of byte 0.
int LockByte(int a_iFd, short a_sType) {
  struct flock flockByte;
  memset(&flockByte, 0, sizeof(flockByte));
  flockByte.l_type = a_sType;
  flockByte.l_whence = SEEK_SET;
  flockByte.l_len = 1;
  return fcntl(a_iFd, F_OFD_SETLK, &flockByte);
}

constexpr int kTryPauseMs = 100;

}  // namespace

void OsUsbLockFileName(char* a_szName, size_t a_sizetName, const char* a_szFolder, uint32_t a_u32Vid,
                       uint32_t a_u32Pid, const char* a_szSerial) {
  char szSerial[256] = "";
  size_t n = 0;
  for (const char* p = a_szSerial ? a_szSerial : ""; *p && n + 1 < sizeof(szSerial); p++)
    if (isalnum((unsigned char)*p) || *p == '_' || *p == '-') szSerial[n++] = *p;
  szSerial[n] = 0;
  // A name that does not fit stays empty (cut, it would be another lock).
  if (COsString::SStrPrintf(a_szName, a_sizetName, "%s/usb%04x%04x%s.lock", a_szFolder ? a_szFolder : "",
                            a_u32Vid & 0xffff, a_u32Pid & 0xffff, szSerial) < 0)
    a_szName[0] = 0;
}

EOSSTS OsUsbLockFileOpen(OsUsbLockFile* a_poslockfile, int a_iDir, const char* a_szName, const char* a_szPath) {
  COsString::SStrCpy(a_poslockfile->szName, sizeof(a_poslockfile->szName), a_szPath);
  const int iFd = a_iDir >= 0 ? OsFsOpenAt(a_iDir, a_szName, O_RDWR, OS_FSFILE_CREATE, 0666) : -EBADF;
  struct stat st;
  if (iFd < 0 || fstat(iFd, &st) != 0) {
    if (iFd >= 0) close(iFd);
    errno = iFd < 0 ? -iFd : errno;
    return OS_STS_FAIL;
  }
  // Another user's lock file could be removed and made anew by him while
  // held, so that two sessions hold two files: it is never locked on, and
  // the scanner counts as his.
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    close(iFd);
    return OS_STS_BUSY;
  }
  // Every user's process opens it for writing to lock it (its content is
  // never used); only its owner can set that mode.
  if (st.st_uid == geteuid()) fchmod(iFd, 0666);
  a_poslockfile->iFd = iFd;
  a_poslockfile->blOpen = true;
  a_poslockfile->id = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
  a_poslockfile->blHeld = false;
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbLockFileTry(OsUsbLockFile* a_poslockfile, const char* a_szLabel, int a_iTimeoutMs) {
  if (!a_poslockfile->blOpen) return OS_STS_FAIL;
  if (a_poslockfile->blHeld) return OS_STS_SUCCESS;
  for (int iBudget = a_iTimeoutMs < kTryPauseMs ? kTryPauseMs : a_iTimeoutMs;; iBudget -= kTryPauseMs) {
    if (LockByte(a_poslockfile->iFd, F_WRLCK) == 0) break;
    if (errno != EACCES && errno != EAGAIN) {
      OSLOG(OS_LOG_DEBUG, "We have a problem...");
      return OS_STS_FAIL;
    }
    if (iBudget <= kTryPauseMs) {
      OSLOG(OS_LOG_DEBUG, "File is already locked...<%s>", a_szLabel ? a_szLabel : "(not specified)");
      return OS_STS_BUSY;
    }
    COsTime::Sleep(kTryPauseMs);
  }
  a_poslockfile->blHeld = true;
  Remember(a_poslockfile->id, true);
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbLockFileRelease(OsUsbLockFile* a_poslockfile) {
  if (!a_poslockfile->blOpen || !a_poslockfile->blHeld) return OS_STS_SUCCESS;
  Remember(a_poslockfile->id, false);
  LockByte(a_poslockfile->iFd, F_UNLCK);
  a_poslockfile->blHeld = false;
  return OS_STS_SUCCESS;
}

void OsUsbLockFileClose(OsUsbLockFile* a_poslockfile) {
  if (!a_poslockfile->blOpen) return;
  OsUsbLockFileRelease(a_poslockfile);
  close(a_poslockfile->iFd);
  a_poslockfile->blOpen = false;
}

bool OsUsbLockFileHeldHere(unsigned long long a_ullDev, unsigned long long a_ullIno) {
  std::lock_guard<std::mutex> guard(s_mutexHeld);
  return s_setHeld.count({a_ullDev, a_ullIno}) != 0;
}
