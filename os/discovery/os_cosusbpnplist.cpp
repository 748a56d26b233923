// os_cosusbpnplist.cpp: COsUsbPnpList, the pnp.list slot file: opening, the
// file and slot locks, reading with the clearing of abandoned slots, adding
// and removing this object's entry, the change report, the questions and the
// file monitor.
#include "os_cosusbpnplist.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosxml.h"
#include "os_fs.h"

namespace {

// Keeps a file of fixed-size slots in which processes publish device entries, and reports how the
// entries change. Slot 0 holds the header; an entry fills one or more later slots, and its owner
// holds a lock on each of them. FileRead, called under the file lock, loads the slots into an
// image, keeps the former image for comparison and erases entries whose lock nobody holds. Add and
// Remove write and erase this object's own entry, while Poll compares the two images and produces
// the change text.
constexpr uint32_t kSlotSize = 4096;
// Each slot is preceded by its lock bytes, so with these sizes slot n starts at n * 4104 and its
// data 8 bytes later. Existing files use the sizes in their own header instead.
constexpr uint32_t kLockSize = 8;
// Zero bytes kept behind the last slot of an image, so that string functions reading a completely
// filled last slot still meet a terminator.
constexpr size_t kSpare = 65536;
constexpr int kListMax = 256;
const char kDevice[] = "<device>";

// An empty slot fails this test, and so does a later slot of a long entry unless its text happens
// to begin with the tag. The loops over slots use it to visit each entry once.
bool IsEntry(const char* a_sz) { return strncmp(a_sz, kDevice, 8) == 0; }

// The device an entry names: its model and the first non-empty of device
// file, mDNS name and host.
struct EntryKey {
  char szModel[64];
  char szFile[256];
  char szMdns[256];
  char szHost[256];
  bool blValid;
};

void PnpValue(const char* a_szText, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  char szOpen[40], szClose[40];
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName);
  // Emptied first, so an element that GetContent does not fill in reads as an empty string.
  a_szOut[0] = 0;
  COsXml::GetContent(a_szText, szOpen, szClose, a_szOut, (unsigned long)a_sizetOut, true, false);
}

EntryKey KeyOf(const char* a_szText) {
  EntryKey k;
  PnpValue(a_szText, "model", k.szModel, sizeof(k.szModel));
  PnpValue(a_szText, "devicefilename", k.szFile, sizeof(k.szFile));
  PnpValue(a_szText, "mdnsname", k.szMdns, sizeof(k.szMdns));
  PnpValue(a_szText, "ipdns", k.szHost, sizeof(k.szHost));
  // FileCompare lists an entry without a valid key neither as removed nor as added, since it could
  // not be matched with another entry.
  k.blValid = k.szModel[0] && (k.szFile[0] || k.szMdns[0] || k.szHost[0]);
  if (!k.blValid)
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> missing modelname or (devicefilename and mdnsname and ipdns)...<%.200s>",
          a_szText);
  return k;
}

// Same model, and the key element chosen for a_k1 equal in both.
bool SameDevice(const EntryKey& a_k1, const EntryKey& a_k2) {
  if (!a_k1.blValid || !a_k2.blValid || strcmp(a_k1.szModel, a_k2.szModel) != 0) return false;
  // The first argument picks the element, so the order matters. If a_k1 has a device file and a_k2
  // has only the same mDNS name, the answer is no; with the two swapped, the mDNS names are
  // compared and it is yes.
  if (a_k1.szFile[0]) return !strcmp(a_k1.szFile, a_k2.szFile);
  if (a_k1.szMdns[0]) return !strcmp(a_k1.szMdns, a_k2.szMdns);
  return !strcmp(a_k1.szHost, a_k2.szHost);
}

// A bounded list of slot numbers.
struct SlotList {
  // Only the first n numbers are set. Code that appends must test n against kListMax first.
  unsigned au[kListMax];
  int n = 0;
  bool Has(unsigned a_u) const {
    for (int i = 0; i < n; i++)
      if (au[i] == a_u) return true;
    return false;
  }
};

// A decimal header value; -1 when missing, negative or not fitting 31 bits.
long HeaderNumber(const char* a_szHeader, const char* a_szName) {
  char sz[32];
  PnpValue(a_szHeader, a_szName, sz, sizeof(sz));
  char* pEnd = nullptr;
  // strtol reports overflow through errno but does not reset it on success, so an old value would
  // look like a failure.
  errno = 0;
  const long l = strtol(sz, &pEnd, 10);
  // Text without digits gives 0, which passes here and is refused by the range checks in
  // ReadHeader.
  if (!sz[0] || errno || l < 0 || l > 0x7fffffff) return -1;
  return l;
}

// Tries to set or release a one-byte lock without waiting. Such a lock belongs to the open file
// description, not to the process: two objects in one process exclude each other, and the kernel
// drops the lock when the description is closed, even after a crash. Asking again through the same
// descriptor succeeds, so a lock test says nothing about this object's own slots.
int OfdLock(int a_iFd, uint64_t a_u64Offset, short a_sType) {
  struct flock fl;
  // Open file description locks require l_pid to be 0, which this clearing provides.
  memset(&fl, 0, sizeof(fl));
  fl.l_type = a_sType;
  fl.l_whence = SEEK_SET;
  fl.l_start = (off_t)a_u64Offset;
  fl.l_len = 1;
  return fcntl(a_iFd, F_OFD_SETLK, &fl);
}

// The monotonic clock keeps the lock timeout right when the wall clock is changed.
uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// The slot file as found at a_szName of the held folder a_iDir: kept when it
// is a regular file of this user or root, or, in a process of another user,
// of anyone (every user's processes take slots in it); -1 with errno
// otherwise (ENOENT missing).
int OpenFound(int a_iDir, const char* a_szName) {
  const int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDWR, 0);
  if (iFd < 0) {
    // OsFsOpenAt returns a negative error number; Open looks at errno to tell a missing file from
    // one to be replaced.
    errno = -iFd;
    return -1;
  }
  struct stat st;
  // For effective user 0 the last test is false, so the owner must be root. For user 1000 it is
  // true and the owner does not matter.
  if (fstat(iFd, &st) == 0 && (st.st_uid == 0 || st.st_uid == geteuid() || geteuid() != 0)) return iFd;
  close(iFd);
  // Set after close, which may change errno itself.
  errno = EACCES;
  return -1;
}

// A new slot file renamed over whatever holds a_szName (a link as a link):
// its descriptor or -1.
int Replace(int a_iDir, const char* a_szName) {
  unsigned char au8[8];
  char szTemp[64];
  // Eight random bytes give 16 hex digits, which makes a clash with an existing temporary name
  // very unlikely.
  if (getrandom(au8, sizeof(au8), 0) != (ssize_t)sizeof(au8)) return -1;
  COsString::SStrPrintf(szTemp, sizeof(szTemp), ".%s.%02x%02x%02x%02x%02x%02x%02x%02x", a_szName, au8[0], au8[1],
                        au8[2], au8[3], au8[4], au8[5], au8[6], au8[7]);
  const int iFd = OsFsOpenAt(a_iDir, szTemp, O_RDWR, OS_FSFILE_NEW, 0666);
  // The file is created under the temporary name and then renamed, so the real name is switched in
  // one step. The descriptor refers to the file and not to its name, so it stays usable
  // afterwards.
  const int iRc = iFd < 0 ? iFd : OsFsRenameAt(a_iDir, szTemp, a_iDir, a_szName);
  if (iRc) {
    if (iFd >= 0) {
      OsFsRemoveAt(a_iDir, szTemp);
      close(iFd);
    }
    errno = -iRc;
    return -1;
  }
  return iFd;
}

}  // namespace

// a_szEntry selects one of three uses. A text is added as this object's entry, an empty string
// just opens the file, and null reads the file once as the baseline for later Polls. A failure in
// any of them deletes the object and returns null.
COsUsbPnpList* COsUsbPnpList::Create(COsUsb* a_posusb, const char* a_szEntry, const char* /*a_szExtra*/) {
  COsUsbPnpList* p = new (std::nothrow) COsUsbPnpList();
  if (!p) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return nullptr;
  }
  p->m_posusb = a_posusb;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbPnpList timeout...%u", p->m_u32LockTimeout);
  // pnp.list lies directly in the shared root (an absolute folder).
  char szPath[1024], szRoot[1024];
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szRoot, sizeof(szRoot));
  COsString::SStrCpy(szPath, sizeof(szPath), szRoot);
  COsFile::PathAppend(szPath, sizeof(szPath), "pnp.list");
  // A relative root would depend on the current directory, so it counts as a failure.
  EOSSTS eossts = szRoot[0] == '/' ? p->Open(szPath) : OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Open failed...<%s>", szPath);
  } else if (a_szEntry) {
    if (a_szEntry[0] && (eossts = p->Add(a_szEntry, nullptr, false)) != OS_STS_SUCCESS)
      OSLOG(OS_LOG_ERROR, "usbpnp>>> mdns add failed...");
  } else if ((eossts = p->FileLock()) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Lock failed...");
  } else {
    // Passing true makes both images equal, so an entry that disappears before the first Poll can
    // be reported as removed.
    if ((eossts = p->FileRead(true)) != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "usbpnp>>> FileRead failed...");
    p->FileUnlock();
  }
  if (eossts != OS_STS_SUCCESS) {
    delete p;
    return nullptr;
  }
  return p;
}

COsUsbPnpList::~COsUsbPnpList() {
  // Needs the open descriptor to erase the entry. If it fails, the close below still drops the
  // slot locks, and the next FileRead by another object treats the entry as abandoned.
  Remove();
  MonitorStop();
  if (m_iFd >= 0) close(m_iFd);
  OSMEMFREE(m_szImage);
  OSMEMFREE(m_szPrevious);
}

EOSSTS COsUsbPnpList::Open(const char* a_szPath) {
  COsString::SStrCpy(m_szPath, sizeof(m_szPath), a_szPath);
  const char* pcSlash = strrchr(m_szPath, '/');
  // The path needs a slash and a name after it, because the folder is opened first and the file is
  // then reached relative to it.
  if (!pcSlash || !pcSlash[1]) return OS_STS_FAIL;
  // For a file directly under the root the part before the slash would be empty, so the folder is
  // given as a single slash.
  const std::string strFolder = pcSlash == m_szPath ? "/" : std::string(m_szPath, (size_t)(pcSlash - m_szPath));
  // Only in a folder nobody else can rearrange, held from here on.
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
  if (iDir < 0) {
    // (taken first: the log's own reach of its file may walk too)
    const std::string strWhy = OsFsRefusedWhy(), strRefused = OsFsRefusedFolder();
    OSLOG(OS_LOG_ERROR, "usbpnp>>> folder not trusted (%s <%s>)...<%s>", strWhy.c_str(), strRefused.c_str(),
          strFolder.c_str());
    return OS_STS_FAIL;
  }
  const char* szName = pcSlash + 1;
  // Another round happens only when the file was missing at the open but existed at the exclusive
  // creation, meaning another process made it in between. The next round then opens that file.
  for (int iTry = 0; iTry < 3 && m_iFd < 0; iTry++) {
    m_iFd = OpenFound(iDir, szName);
    if (m_iFd >= 0) break;
    if (errno == ENOENT) {
      m_iFd = OsFsOpenAt(iDir, szName, O_RDWR, OS_FSFILE_NEW, 0666);
      if (m_iFd == -EEXIST) continue;
      if (m_iFd < 0) m_iFd = -1;
      break;
    }
    // A link, something not a regular file, or (for root's service) another
    // user's file: replaced, never opened through.
    OSLOG(OS_LOG_ERROR, "usbpnp>>> replacing what holds the name...<%s>", m_szPath);
    m_iFd = Replace(iDir, szName);
    break;
  }
  close(iDir);
  // After three lost races the member still holds -EEXIST; the other methods and the destructor
  // expect -1 or a valid descriptor.
  if (m_iFd < 0) m_iFd = -1;
  return m_iFd >= 0 ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// ---- Locks and positions ----------------------------------------------------

EOSSTS COsUsbPnpList::FileLock() {
  // The lock call does not wait, so this loop retries every 5 ms until the timeout in milliseconds
  // has passed. At least one attempt is made, even with a timeout of 0. A timeout returns busy,
  // another error returns failure at once.
  const uint64_t u64Deadline = MonotonicMs() + m_u32LockTimeout;
  for (;;) {
    if (OfdLock(m_iFd, 0, F_WRLCK) == 0) return OS_STS_SUCCESS;
    if (errno != EAGAIN && errno != EACCES) break;
    if (MonotonicMs() >= u64Deadline) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> filelock pnplist.full     failed...");
      return OS_STS_BUSY;
    }
    const struct timespec ts = {0, 5 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  OSLOG(OS_LOG_ERROR, "usbpnp>>> filelock pnplist.full     failed...");
  return OS_STS_FAIL;
}

void COsUsbPnpList::FileUnlock() { OfdLock(m_iFd, 0, F_UNLCK); }

// Tries once, without waiting; busy means that another open description holds the slot. The sizes
// must be known, so FileRead has to come first. With the default sizes slot 2 is locked at byte
// 8208. Slot 0 would be byte 0, which is the file lock, so slot numbers start at 1.
EOSSTS COsUsbPnpList::SlotLock(unsigned a_uSlot) {
  if (OfdLock(m_iFd, (uint64_t)a_uSlot * (m_u32SlotSize + m_u32LockSize), F_WRLCK) == 0) return OS_STS_SUCCESS;
  if (errno == EAGAIN || errno == EACCES) return OS_STS_BUSY;
  OSLOG(OS_LOG_ERROR, "usbpnp>>> filelock pnplist.slotlock failed...");
  return OS_STS_FAIL;
}

void COsUsbPnpList::SlotUnlock(unsigned a_uSlot) {
  OfdLock(m_iFd, (uint64_t)a_uSlot * (m_u32SlotSize + m_u32LockSize), F_UNLCK);
}

uint64_t COsUsbPnpList::SlotData(unsigned a_uSlot) const {
  // With the default sizes the data of slot 2 starts at 8 + 2 * 4104 = 8216.
  return m_u32LockSize + (uint64_t)a_uSlot * (m_u32SlotSize + m_u32LockSize);
}

// First slot 3 with count 2 covers slots 3 and 4. Callers need this because locking an own slot
// again succeeds, which would make it look abandoned or free.
bool COsUsbPnpList::IsOwn(unsigned a_uSlot) const {
  return m_u32OwnCount && a_uSlot >= m_u32OwnFirst && a_uSlot < m_u32OwnFirst + m_u32OwnCount;
}

const char* COsUsbPnpList::Slot(const char* a_szImage, unsigned a_uSlot) const {
  // Images leave out the lock bytes: slot 2 is at 8192 in memory but at 8216 in the file. An entry
  // spanning several slots can therefore be read as one string.
  return a_szImage + (size_t)a_uSlot * m_u32SlotSize;
}

// Makes a block hold at least a_sizetNeeded zero-filled bytes (the old
// content kept when asked). 0, or 2 without memory.
EOSSTS COsUsbPnpList::Reserve(char** a_pszImage, size_t* a_psizetImage, size_t a_sizetNeeded, bool a_blKeep) {
  // A block that is large enough is returned as it is, not cleared, so callers zero what they
  // need.
  if (*a_pszImage && *a_psizetImage >= a_sizetNeeded) return OS_STS_SUCCESS;
  char* sz = (char*)OSMEMALLOC(a_sizetNeeded, "COsUsbPnpList");
  if (!sz) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemAlloc failed...<%u>", (unsigned)a_sizetNeeded);
    return OS_STS_NOMEMORY;
  }
  memset(sz, 0, a_sizetNeeded);
  // The old block is smaller than the new one at this point, so it fits whole, and the bytes
  // behind it stay zero.
  if (a_blKeep && *a_pszImage) memcpy(sz, *a_pszImage, *a_psizetImage);
  OSMEMFREE(*a_pszImage);
  *a_pszImage = sz;
  *a_psizetImage = a_sizetNeeded;
  return OS_STS_SUCCESS;
}

// ---- Reading ----------------------------------------------------------------

EOSSTS COsUsbPnpList::ReadHeader(uint64_t a_u64Size) {
  m_u32SlotSize = kSlotSize;
  m_u32LockSize = kLockSize;
  if (a_u64Size == 0) {
    // A new file: the header slot and one byte, the header at byte 8.
    char szHeader[128];
    COsString::SStrPrintf(szHeader, sizeof(szHeader),
                          "<header><version>%d</version><slotsize>%d</slotsize><locksize>%d</locksize></header>", 1,
                          (int)kSlotSize, (int)kLockSize);
    // The size becomes 4097 bytes, which FileRead counts as one slot, so the first entry goes to
    // slot 1.
    if (ftruncate(m_iFd, kSlotSize + 1) != 0) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> SetEndOfFile failed...");
      // A slot size of 0 means that the header has not been read, so the next FileRead tries
      // again.
      m_u32SlotSize = 0;
      return OS_STS_FAIL;
    }
    // The terminating zero is written too, hence the + 1.
    if (pwrite(m_iFd, szHeader, strlen(szHeader) + 1, kLockSize) != (ssize_t)strlen(szHeader) + 1) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Write failed...");
      m_u32SlotSize = 0;
      return OS_STS_FAIL;
    }
    m_u32Version = 0;
    return OS_STS_SUCCESS;
  }
  char szHeader[512];
  memset(szHeader, 0, sizeof(szHeader));
  // One byte less than the zeroed buffer is read, so the text is always terminated.
  const ssize_t s = pread(m_iFd, szHeader, sizeof(szHeader) - 1, kLockSize);
  m_u32SlotSize = 0;
  if (s < 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Read failed...");
    return OS_STS_FAIL;
  }
  if (strlen(szHeader) < 33) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Can't find the header...");
    return OS_STS_FAIL;
  }
  const long lVersion = HeaderNumber(szHeader, "version");
  const long lSlotSize = HeaderNumber(szHeader, "slotsize");
  const long lLockSize = HeaderNumber(szHeader, "locksize");
  // Sizes outside these bounds would make the slot arithmetic and the images
  // unreasonable: the file is refused.
  if (lVersion <= 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Bad version...<%s>", szHeader);
  } else if (lSlotSize < 512 || lSlotSize > 65536) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Bad slotsize...<%s>", szHeader);
  } else if (lLockSize < 8 || lLockSize > 4096) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Bad locksize...<%s>", szHeader);
  } else {
    // The sizes are stored together, after the three checks have passed, so the slot arithmetic
    // never uses a refused value.
    m_u32Version = (uint32_t)lVersion;
    m_u32SlotSize = (uint32_t)lSlotSize;
    m_u32LockSize = (uint32_t)lLockSize;
    return OS_STS_SUCCESS;
  }
  return OS_STS_FAIL;
}

EOSSTS COsUsbPnpList::ClearAbandoned() {
  std::vector<char> vZero;
  // Starts at 1 because slot 0 holds the header, which has no owner and must not be erased.
  for (unsigned i = 1; i < m_u32SlotCount; i++) {
    char* sz = m_szImage + (size_t)i * m_u32SlotSize;
    if (IsOwn(i) || !sz[0]) continue;
    // If the lock can be taken, no open description holds it, so the owner has closed the file or
    // ended without Remove. The slots of a long entry are tested one by one.
    const EOSSTS eossts = SlotLock(i);
    if (eossts != OS_STS_SUCCESS) continue;  // owned by a live holder (or logged)
    // Releasing before the write is possible because callers hold the file lock, and FileAddEntry
    // claims slots under that same lock.
    SlotUnlock(i);
    // The image is cleared along with the file, so FileCompare sees the entry as gone.
    memset(sz, 0, m_u32SlotSize);
    vZero.resize(m_u32SlotSize);
    if (pwrite(m_iFd, vZero.data(), m_u32SlotSize, (off_t)SlotData(i)) != (ssize_t)m_u32SlotSize) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Write failed...");
      return OS_STS_FAIL;
    }
  }
  return OS_STS_SUCCESS;
}

// The caller must hold the file lock. The current image becomes the previous one, then the file is
// read into the current image. With a_blCopy the result is also copied to the previous image, so
// no difference remains between them.
EOSSTS COsUsbPnpList::FileRead(bool a_blCopy) {
  if (m_szImage) {
    EOSSTS eossts = Reserve(&m_szPrevious, &m_sizetPrevious, (size_t)m_u32SlotCount * m_u32SlotSize + kSpare, false);
    if (eossts != OS_STS_SUCCESS) return eossts;
    memcpy(m_szPrevious, m_szImage, (size_t)m_u32SlotCount * m_u32SlotSize);
    // Slots beyond the old count must read as empty when the file has grown since.
    memset(m_szPrevious + (size_t)m_u32SlotCount * m_u32SlotSize, 0,
           m_sizetPrevious - (size_t)m_u32SlotCount * m_u32SlotSize);
    m_u32PreviousCount = m_u32SlotCount;
  }
  struct stat st;
  if (fstat(m_iFd, &st) != 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Size failed...");
    return OS_STS_FAIL;
  }
  uint64_t u64Size = (uint64_t)st.st_size;
  // The header is read once per object; later calls keep its sizes.
  if (m_u32SlotSize == 0) {
    const EOSSTS eossts = ReadHeader(u64Size);
    if (eossts != OS_STS_SUCCESS) return eossts;
    // The size was taken before ReadHeader extended the empty file.
    if (u64Size == 0) u64Size = kSlotSize + 1;
  }
  // Whole slots, a partly written last one included; slots past the last
  // that can carry an entry are not read.
  const uint64_t u64Unit = m_u32SlotSize + m_u32LockSize;
  // Rounds up. With the default sizes 4097 bytes give 8200 / 4104 = 1 slot, and 8208 bytes, the
  // end of slot 1, give 12311 / 4104 = 2.
  uint64_t u64Count = (u64Size + u64Unit - 1) / u64Unit;
  if (u64Count > kOsUsbPnpListSlots) u64Count = kOsUsbPnpListSlots;
  if (u64Count == 0) u64Count = 1;
  m_u32SlotCount = (uint32_t)u64Count;
  const size_t sizetData = (size_t)m_u32SlotCount * m_u32SlotSize;
  EOSSTS eossts = Reserve(&m_szImage, &m_sizetImage, sizetData + kSpare, false);
  // FileCompare uses the same slot numbers in both images, so the previous one is extended with
  // empty slots. After a first read without a_blCopy it is wholly empty, and the entries found
  // count as new.
  if (eossts == OS_STS_SUCCESS && m_u32SlotCount > m_u32PreviousCount) {
    eossts = Reserve(&m_szPrevious, &m_sizetPrevious, sizetData + kSpare, true);
    m_u32PreviousCount = m_u32SlotCount;
  }
  if (eossts != OS_STS_SUCCESS) return eossts;
  // A short read, as at a partly written last slot, is accepted below, so the bytes it does not
  // fill must already be zero.
  memset(m_szImage, 0, m_sizetImage);
  for (unsigned i = 0; i < m_u32SlotCount; i++) {
    if (pread(m_iFd, m_szImage + (size_t)i * m_u32SlotSize, m_u32SlotSize, (off_t)SlotData(i)) < 0) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Read failed...");
      return OS_STS_FAIL;
    }
  }
  // Runs before the copy below, so that abandoned entries do not enter the baseline.
  if ((eossts = ClearAbandoned()) != OS_STS_SUCCESS) return eossts;
  if (a_blCopy) {
    memcpy(m_szPrevious, m_szImage, sizetData);
    m_u32PreviousCount = m_u32SlotCount;
  }
  return OS_STS_SUCCESS;
}

// ---- Adding and removing ----------------------------------------------------

EOSSTS COsUsbPnpList::FileAddEntry(const char* a_szEntry, int* a_piSlot, bool a_blKeep) {
  const size_t sizetEntry = strlen(a_szEntry);
  // Rounds up: 5000 characters in slots of 4096 give 9095 / 4096 = 2, exactly 4096 give 1, and an
  // empty text gives 0 and is refused.
  const unsigned uSlots = (unsigned)((m_u32SlotSize - 1 + sizetEntry) / m_u32SlotSize);
  if (uSlots == 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> empty entry...");
    return OS_STS_FAIL;
  }
  // Slot 0 is never free, so 0 can stand for none found. The search below takes the slot's lock as
  // part of its test and keeps it; that lock is what later marks the entry as alive.
  unsigned uFirst = 0;
  // One slot: the lowest free one; longer entries go to the end of the file.
  for (unsigned j = 1; uSlots == 1 && j < m_u32SlotCount && !uFirst; j++)
    if (!IsOwn(j) && !Slot(m_szImage, j)[0] && SlotLock(j) == OS_STS_SUCCESS) uFirst = j;
  if (!uFirst) {
    uFirst = m_u32SlotCount;
    if (uFirst + uSlots > kOsUsbPnpListSlots) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> pnp.list is full...%u %u", uFirst, uSlots);
      return OS_STS_FAIL;
    }
    // This may move the image, so pointers into it are taken afterwards.
    const EOSSTS eossts =
        Reserve(&m_szImage, &m_sizetImage, (size_t)(uFirst + uSlots) * m_u32SlotSize + kSpare, true);
    if (eossts != OS_STS_SUCCESS) return eossts;
    m_u32SlotCount = uFirst + uSlots;
    for (unsigned j = uFirst; j < uFirst + uSlots; j++) {
      if (SlotLock(j) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> SlotLock failed...");
        // Gives back the slots already locked, because the entry needs the whole run.
        for (unsigned k = uFirst; k < j; k++) SlotUnlock(k);
        return OS_STS_FAIL;
      }
    }
  }
  char* szFirst = m_szImage + (size_t)uFirst * m_u32SlotSize;
  // Clears leftovers, so the unused end of the last slot is zero and terminates the text.
  memset(szFirst, 0, (size_t)uSlots * m_u32SlotSize);
  memcpy(szFirst, a_szEntry, sizetEntry);
  for (unsigned j = uFirst; j < uFirst + uSlots; j++) {
    if (pwrite(m_iFd, Slot(m_szImage, j), m_u32SlotSize, (off_t)SlotData(j)) != (ssize_t)m_u32SlotSize) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Write failed...");
      // The slots are released without being recorded as own, so the next FileRead finds a partly
      // written entry abandoned and erases it.
      for (unsigned k = uFirst; k < uFirst + uSlots; k++) SlotUnlock(k);
      return OS_STS_FAIL;
    }
  }
  // Blanks the entry in the image but not in the file. Until the next FileRead,
  // PnpGetSerialNumbers does not list it.
  if (!a_blKeep) memset(szFirst, 0, (size_t)uSlots * m_u32SlotSize);
  // One run of slots can be recorded, so an object looks after one entry at a time. IsOwn and
  // Remove depend on these two values.
  m_u32OwnFirst = uFirst;
  m_u32OwnCount = uSlots;
  if (a_piSlot) *a_piSlot = (int)uFirst;
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbPnpList::Add(const char* a_szEntry, int* a_piSlot, bool a_blKeep) {
  if (!a_szEntry) return OS_STS_FAIL;
  EOSSTS eossts = FileLock();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Lock failed...");
    return eossts;
  }
  // The read has to come first: it supplies the slot sizes and count and frees abandoned slots for
  // reuse. The slot locks taken by FileAddEntry stay held after the file lock is released.
  if ((eossts = FileRead(false)) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> FileRead failed...");
  else if ((eossts = FileAddEntry(a_szEntry, a_piSlot, a_blKeep)) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> FileAddEntry failed...");
  FileUnlock();
  return eossts;
}

void COsUsbPnpList::Remove() {
  if (!m_u32OwnFirst || !m_u32OwnCount) {
    m_u32OwnFirst = m_u32OwnCount = 0;
    return;
  }
  if (FileLock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Lock failed...");
    // The own range is kept on a failure, so Remove can be called again.
    return;
  }
  std::vector<char> vZero(m_u32SlotSize);
  for (unsigned j = m_u32OwnFirst; j < m_u32OwnFirst + m_u32OwnCount; j++) {
    if (pwrite(m_iFd, vZero.data(), m_u32SlotSize, (off_t)SlotData(j)) != (ssize_t)m_u32SlotSize) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Write failed...");
      FileUnlock();
      return;
    }
  }
  // Unlocked after all the slots have been zeroed, so a slot is empty by the time its lock is
  // free. The image is left alone and still shows the entry until the next FileRead.
  for (unsigned j = m_u32OwnFirst; j < m_u32OwnFirst + m_u32OwnCount; j++) SlotUnlock(j);
  m_u32OwnFirst = m_u32OwnCount = 0;
  FileUnlock();
}

// ---- The change report ------------------------------------------------------

EOSSTS COsUsbPnpList::FileCompare(char* a_szText, unsigned a_uSize) {
  a_szText[0] = 0;
  EOSSTS eossts = FileRead(false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> FileRead failed...");
    return eossts;
  }
  const unsigned uCount = m_u32SlotCount;
  const size_t sizetSlot = m_u32SlotSize;
  SlotList events, removals, additions;
  std::vector<EntryKey> vCurrent(uCount);
  std::vector<bool> vKeyed(uCount, false);
  // Parses a slot's key on first use and keeps it, since the loops below compare the same slots
  // repeatedly. The vector has its full size from the start, so returned references stay valid.
  auto CurrentKey = [&](unsigned a_u) -> const EntryKey& {
    if (!vKeyed[a_u]) vCurrent[a_u] = KeyOf(Slot(m_szImage, a_u)), vKeyed[a_u] = true;
    return vCurrent[a_u];
  };
  auto Unchanged = [&](unsigned a_u) { return !memcmp(Slot(m_szImage, a_u), Slot(m_szPrevious, a_u), sizetSlot); };
  // First pass: looks at slots that held an entry before and differ now, and sorts them into event
  // changes and removals.
  for (unsigned i = 1; i < uCount; i++) {
    const char* szPrev = Slot(m_szPrevious, i);
    const char* szCur = Slot(m_szImage, i);
    if (!IsEntry(szPrev) || Unchanged(i)) continue;
    const char* pPe = strstr(szPrev, "<events>");
    const char* pCe = strstr(szCur, "<events>");
    if (szCur[0] && (pPe || pCe)) {
      const char* pPd = strstr(szPrev, "</device>");
      const char* pCd = strstr(szCur, "</device>");
      // Compares the text up to a position in the current entry. It is evaluated only after that
      // position was found equal to the one in the previous entry.
      auto EqualBefore = [&](const char* a_pCur) { return !memcmp(szPrev, szCur, (size_t)(a_pCur - szCur)); };
      // Only the events part went away: "<device>A<events>..." became "<device>A</device>", with
      // both positions at 9 and equal text before them. This is no removal, but the slot did
      // change, so the second pass can still list it as added.
      if (pPe && !pCe && pCd && pCd - szCur == pPe - szPrev && EqualBefore(pCd)) continue;
      const bool blAdded = pCe && !pPe && pPd && pCe - szCur == pPd - szPrev && EqualBefore(pCe);
      const bool blChanged = pCe && pPe && pCe - szCur == pPe - szPrev && EqualBefore(pCe);
      if (blAdded || blChanged) {
        if (blChanged) m_au8Announced[i] = 1;
        if (events.n < kListMax)
          events.au[events.n++] = i;
        else
          OSLOG(OS_LOG_ERROR, "usbpnp>>> Overflowed the events buffer...");
        // The device itself is the same, so the slot is neither a removal here nor an addition in
        // the second pass.
        continue;
      }
    }
    const EntryKey k = KeyOf(szPrev);
    if (!k.blValid) continue;
    // A device is not gone while another slot still names it unchanged, and several vanished slots
    // of one device give one removal. If slots 2 and 5 name the same scanner and 5 is emptied,
    // nothing is reported; if both are emptied, slot 2 is.
    bool blStays = false;
    for (unsigned j = 1; j < uCount && !blStays; j++)
      blStays = IsEntry(Slot(m_szImage, j)) && Unchanged(j) && SameDevice(k, CurrentKey(j));
    for (int r = 0; r < removals.n && !blStays; r++) blStays = SameDevice(KeyOf(Slot(m_szPrevious, removals.au[r])), k);
    if (blStays) continue;
    if (removals.n >= kListMax) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Overflowed the removal buffer...");
      break;
    }
    m_au8Announced[i] = 0;
    removals.au[removals.n++] = i;
  }
  // Second pass: lists current entries that are new, changed or not announced yet, once for each
  // device.
  for (unsigned i = 1; i < uCount; i++) {
    if (events.Has(i) || !IsEntry(Slot(m_szImage, i))) continue;
    // An unchanged slot that was not announced still goes on, which is how entries already in the
    // baseline get reported.
    if (Unchanged(i) && m_au8Announced[i]) continue;
    const EntryKey& k = CurrentKey(i);
    if (!k.blValid) continue;
    bool blSeen = false;
    for (int a = 0; a < additions.n && !blSeen; a++) blSeen = SameDevice(k, CurrentKey(additions.au[a]));
    if (blSeen) continue;
    if (additions.n >= kListMax) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Overflowed the addition buffer...");
      break;
    }
    m_au8Announced[i] = 1;
    additions.au[additions.n++] = i;
  }
  // The text stays empty, so success with an empty string means no change.
  if (!events.n && !removals.n && !additions.n) return OS_STS_SUCCESS;
  COsString::SStrCat(a_szText, a_uSize, "<pnpchange>\n");
  auto Element = [&](const char* a_szHead, const char* a_szEntry, bool a_blEvents) {
    // Skips the 8 characters of the entry's own opening tag, because the head brings one with the
    // pnp element behind it.
    std::string str = std::string(a_szHead) + (a_szEntry + 8);
    // The closing tag is 9 characters long, so an entry that already ends with it is unchanged.
    if (a_blEvents && str.size() >= 9) str.replace(str.size() - 9, 9, "</device>");
    COsString::SStrCat(a_szText, a_uSize, str.c_str());
  };
  // Removals come first and take their text from the previous image, as the current slot may be
  // empty or hold another device.
  for (int r = 0; r < removals.n; r++) Element("<device><pnp>removed</pnp>", Slot(m_szPrevious, removals.au[r]), false);
  for (int a = 0; a < additions.n; a++) Element("<device><pnp>added</pnp>", Slot(m_szImage, additions.au[a]), false);
  for (int e = 0; e < events.n; e++) Element("<device><pnp>events</pnp>", Slot(m_szImage, events.au[e]), true);
  COsString::SStrCat(a_szText, a_uSize, "</pnpchange>");
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> pnpchange: %s", a_szText);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbPnpList::Poll(char* a_szText, unsigned a_uSize) {
  if (!a_szText || !a_uSize) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> bad argument...");
    return OS_STS_FAIL;
  }
  a_szText[0] = 0;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> pnp.list update detected, trying to get a lock...");
  EOSSTS eossts = FileLock();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Lock failed...");
    return eossts;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> lock succeeded...");
  if ((eossts = FileCompare(a_szText, a_uSize)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> FileCompare failed...");
  } else {
    struct stat st;
    if (fstat(m_iFd, &st) != 0) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> GetFileTimes failed...");
      eossts = OS_STS_FAIL;
    } else {
      // Counts in units of 100 ns: 2 s and 500 ns give 20000005. The time is read under the file
      // lock, so it belongs to the content just compared.
      m_u64Modified = (uint64_t)st.st_mtim.tv_sec * 10000000ull + (uint64_t)st.st_mtim.tv_nsec / 100;
    }
  }
  FileUnlock();
  return eossts;
}

// ---- Questions --------------------------------------------------------------

EOSSTS COsUsbPnpList::IsResourceAvailable(const char* a_szDeviceFileName) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> IsResourceAvailable: enter...");
  if (FileLock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> IsResourceAvailable: exit (FileLock failed)...");
    return OS_STS_BUSY;
  }
  // This read also replaces the previous image, so the next Poll compares with the state seen
  // here.
  if (FileRead(false) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> IsResourceAvailable: exit (FileRead failed)...");
    FileUnlock();
    return OS_STS_BUSY;
  }
  const char* szWanted = a_szDeviceFileName ? a_szDeviceFileName : "";
  bool blFound = false, blBusy = false;
  for (unsigned i = 1; i < m_u32SlotCount; i++) {
    const char* sz = Slot(m_szImage, i);
    if (!IsEntry(sz)) continue;
    char szValue[512];
    PnpValue(sz, "devicefilename", szValue, sizeof(szValue));
    // An entry that has the name as its own device file makes it found; an entry that has it as
    // its resource makes it busy. Both flags build up over the slots, so the order of entries does
    // not matter.
    blFound = blFound || !strcmp(szValue, szWanted);
    PnpValue(sz, "resourcedevicefilename", szValue, sizeof(szValue));
    blBusy = blBusy || !strcmp(szValue, szWanted);
  }
  FileUnlock();
  // Not found takes precedence: a name that appears only as a resource is reported as missing, not
  // as busy.
  if (!blFound) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> IsResourceAvailable: exit (not found)...");
    return OS_STS_FILENOTFOUND;
  }
  OSLOG(OS_LOG_DEBUG, blBusy ? "usbpnp>>> IsResourceAvailable: exit (busy)..."
                             : "usbpnp>>> IsResourceAvailable: exit (success)...");
  return blBusy ? OS_STS_BUSY : OS_STS_SUCCESS;
}

// Works on the image of the last read, without the file lock or a new read. Before a first read
// the result is empty.
EOSSTS COsUsbPnpList::PnpGetSerialNumbers(char* a_szText, unsigned a_uSize) {
  if (!a_szText || !a_uSize) return OS_STS_SUCCESS;
  memset(a_szText, 0, a_uSize);
  for (unsigned i = 1; m_szImage && i < m_u32SlotCount; i++) {
    const char* sz = Slot(m_szImage, i);
    if (!IsEntry(sz)) continue;
    char szSerial[256];
    PnpValue(sz, "serialnumber", szSerial, sizeof(szSerial));
    COsString::SStrCat(a_szText, a_uSize, szSerial);
    // SStrCat appends at the first zero, so the serial numbers are joined with a visible mark that
    // is turned into zeros at the end. "A1~B2~" becomes two terminated strings, and the cleared
    // rest of the buffer ends the list.
    COsString::SStrCat(a_szText, a_uSize, "~");
  }
  for (unsigned i = 0; i < a_uSize && a_szText[i]; i++)
    if (a_szText[i] == '~') a_szText[i] = 0;
  return OS_STS_SUCCESS;
}

// ---- The file monitor -------------------------------------------------------

EOSSTS COsUsbPnpList::MonitorStart(EOSSTS (*a_pfnCallback)(void*), void* a_pvUser) {
  if (m_iFd < 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> no pnp.list file object...");
    return OS_STS_FAIL;
  }
  if (m_posfileMonitor) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> pnp.list file monitor is already running...");
    return OS_STS_FAIL;
  }
  m_posfileMonitor = new (std::nothrow) COsFile();
  if (!m_posfileMonitor) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return OS_STS_FAIL;
  }
  if (m_posfileMonitor->MonitorStart("COsUsbPnpList::MonitorStart(pnp.list)", m_szPath, a_pfnCallback, a_pvUser) !=
      OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
    // Reset to null after a failure, so a later start is not refused as already running.
    delete m_posfileMonitor;
    m_posfileMonitor = nullptr;
    return OS_STS_FAIL;
  }
  // Called once directly, in the caller's thread, to cover changes made before the monitor began.
  // Its argument is the COsFile object and not a_pvUser.
  if (a_pfnCallback) a_pfnCallback(m_posfileMonitor);
  return OS_STS_SUCCESS;
}

void COsUsbPnpList::MonitorStop() {
  if (!m_posfileMonitor) return;
  // The monitor is stopped before its object is deleted, because the callback is handed that
  // object.
  m_posfileMonitor->MonitorStop();
  delete m_posfileMonitor;
  m_posfileMonitor = nullptr;
}
