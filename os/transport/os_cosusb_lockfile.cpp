// os_cosusb_lockfile.cpp: the device lock file. The byte lock is an
// open-file-description lock: it conflicts with the byte locks of every
// other process (and of other transport objects of this one), and closing
// some other descriptor of the file never drops it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"

namespace {

// Files whose byte this process holds (device, inode), so that the busy test
// leaves them alone.
std::mutex s_mutexHeld;
std::set<std::pair<unsigned long long, unsigned long long>> s_setHeld;

bool Identity(int a_iFd, std::pair<unsigned long long, unsigned long long>* a_pid) {
  struct stat st;
  if (fstat(a_iFd, &st) != 0) return false;
  *a_pid = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
  return true;
}

void Remember(int a_iFd, bool a_blHeld) {
  std::pair<unsigned long long, unsigned long long> id;
  if (!Identity(a_iFd, &id)) return;
  std::lock_guard<std::mutex> guard(s_mutexHeld);
  if (a_blHeld)
    s_setHeld.insert(id);
  else
    s_setHeld.erase(id);
}

int SetLock(int a_iFd, short a_sType) {
  struct flock fl;
  memset(&fl, 0, sizeof(fl));
  fl.l_type = a_sType;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(a_iFd, F_OFD_SETLK, &fl);
}

}  // namespace

void OsUsbLockFileName(char* a_szName, size_t a_sizetName, const char* a_szFolder, uint32_t a_u32Vid,
                       uint32_t a_u32Pid, const char* a_szSerial) {
  char szSerial[256] = "";
  size_t n = 0;
  for (const char* p = a_szSerial ? a_szSerial : ""; *p && n + 1 < sizeof(szSerial); p++)
    if (isalnum((unsigned char)*p) || *p == '_' || *p == '-') szSerial[n++] = *p;
  szSerial[n] = 0;
  a_szName[0] = 0;
  COsString::SStrPrintf(a_szName, a_sizetName, "%s/usb%04x%04x%s.lock", a_szFolder ? a_szFolder : "",
                        a_u32Vid & 0xffff, a_u32Pid & 0xffff, szSerial);
}

EOSSTS OsUsbLockFileOpen(OsUsbLockFile* a_poslockfile, const char* a_szName) {
  COsString::SStrCpy(a_poslockfile->szName, sizeof(a_poslockfile->szName), a_szName);
  // A link planted in the shared folder is refused, and so is anything but a
  // plain file (a fifo would block, a device would be written).
  int iFd = open(a_szName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (iFd < 0) return OS_STS_FAIL;
  struct stat st;
  if (fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(iFd);
    return OS_STS_FAIL;
  }
  // Every user's process must be able to open it for the lock.
  if (st.st_uid == geteuid()) fchmod(iFd, 0666);
  a_poslockfile->iFd = iFd;
  a_poslockfile->blHeld = false;
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbLockFileTry(OsUsbLockFile* a_poslockfile) {
  if (a_poslockfile->iFd < 0) return OS_STS_FAIL;
  if (a_poslockfile->blHeld) return OS_STS_SUCCESS;
  if (SetLock(a_poslockfile->iFd, F_WRLCK) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      OSLOG(OS_LOG_DEBUG, "File is already locked...<%s>", "devicelock");
      return OS_STS_BUSY;
    }
    return OS_STS_FAIL;
  }
  a_poslockfile->blHeld = true;
  Remember(a_poslockfile->iFd, true);
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbLockFileRelease(OsUsbLockFile* a_poslockfile) {
  if (a_poslockfile->iFd < 0 || !a_poslockfile->blHeld) return OS_STS_SUCCESS;
  Remember(a_poslockfile->iFd, false);
  SetLock(a_poslockfile->iFd, F_UNLCK);
  a_poslockfile->blHeld = false;
  return OS_STS_SUCCESS;
}

void OsUsbLockFileClose(OsUsbLockFile* a_poslockfile) {
  if (a_poslockfile->iFd < 0) return;
  OsUsbLockFileRelease(a_poslockfile);
  close(a_poslockfile->iFd);
  a_poslockfile->iFd = -1;
}

bool OsUsbLockFileHeldHere(unsigned long long a_ullDev, unsigned long long a_ullIno) {
  std::lock_guard<std::mutex> guard(s_mutexHeld);
  return s_setHeld.count({a_ullDev, a_ullIno}) != 0;
}
