// os_cosusb_lockfile.cpp: the device lock file, a lock file shared by every
// user (COsFile::OpenLockFile): its byte lock belongs to the open file, so it
// conflicts with the byte locks of every other process (and of other
// transport objects of this one), and closing some other descriptor of the
// file never drops it.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "os_cosfile.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"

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

EOSSTS OsUsbLockFileOpen(OsUsbLockFile* a_poslockfile, const char* a_szName) {
  COsString::SStrCpy(a_poslockfile->szName, sizeof(a_poslockfile->szName), a_szName);
  COsFile* posfile = new (std::nothrow) COsFile();
  if (!posfile || posfile->OpenLockFile(a_szName) != OS_STS_SUCCESS) {
    delete posfile;
    return OS_STS_FAIL;
  }
  // The file just opened (no link was followed): its identity for the busy test.
  struct stat st;
  if (lstat(a_szName, &st) == 0) a_poslockfile->id = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
  a_poslockfile->posfile = posfile;
  a_poslockfile->blHeld = false;
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbLockFileTry(OsUsbLockFile* a_poslockfile, const char* a_szLabel) {
  if (!a_poslockfile->posfile) return OS_STS_FAIL;
  if (a_poslockfile->blHeld) return OS_STS_SUCCESS;
  const EOSSTS eossts = a_poslockfile->posfile->Lock(0, 1, 0, a_szLabel, true, false);
  if (eossts != OS_STS_SUCCESS) return eossts == OS_STS_BUSY ? OS_STS_BUSY : OS_STS_FAIL;
  a_poslockfile->blHeld = true;
  Remember(a_poslockfile->id, true);
  return OS_STS_SUCCESS;
}

EOSSTS OsUsbLockFileRelease(OsUsbLockFile* a_poslockfile) {
  if (!a_poslockfile->posfile || !a_poslockfile->blHeld) return OS_STS_SUCCESS;
  Remember(a_poslockfile->id, false);
  a_poslockfile->posfile->Unlock(0, 1);
  a_poslockfile->blHeld = false;
  return OS_STS_SUCCESS;
}

void OsUsbLockFileClose(OsUsbLockFile* a_poslockfile) {
  if (!a_poslockfile->posfile) return;
  OsUsbLockFileRelease(a_poslockfile);
  delete a_poslockfile->posfile;
  a_poslockfile->posfile = nullptr;
}

bool OsUsbLockFileHeldHere(unsigned long long a_ullDev, unsigned long long a_ullIno) {
  std::lock_guard<std::mutex> guard(s_mutexHeld);
  return s_setHeld.count({a_ullDev, a_ullIno}) != 0;
}
