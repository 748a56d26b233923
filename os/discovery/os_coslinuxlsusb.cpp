// os_coslinuxlsusb.cpp: the snapshot of plugged-in USB scanners, from the
// sysfs USB tree or from "lsusb -v" (run from an argument vector).
#include "os_coslinuxlsusb.h"


#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosprogrampath.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb_folders.h"
#include "os_cosusbenum.h"
#include "os_cosusbsysfs.h"

namespace {

constexpr int kDepth = 128;
constexpr size_t kLine = 65536 + 1;
constexpr int kLineWaitMs = 5000;
constexpr int kPollMs = 100;
constexpr char kTag[] = "COsLinuxLsUsb::GetFirstAndLock";

// Copies a text field cut at a carriage return or line feed.
void CopyCut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  COsString::SStrCpy(a_szDst, a_sizetDst, a_szSrc);
  a_szDst[strcspn(a_szDst, "\r\n")] = 0;
}

// The "0x" hexadecimal number after a_szKey in the line (0 without one).
unsigned long HexAfter(const char* a_szLine, const char* a_szKey) {
  const char* p = strstr(a_szLine, a_szKey);
  if (!p || !(p = strstr(p + strlen(a_szKey), "0x"))) return 0;
  return strtoul(p, nullptr, 16);
}

// The USB version a maximum packet size stands for.
EOSUSBVERSION SpeedOfPacketSize(unsigned long a_ulSize) {
  if (a_ulSize > 1023) return OS_USBVERSION_3X;
  if (a_ulSize >= 512) return OS_USBVERSION_20;
  if (a_ulSize < 64)
    OSLOG(OS_LOG_ERROR,
          "usbpnp>>> COsUsbMonitor::MonitorThread: Invalid uReadDataAlignment, assuming 64 (USB 1.1)...%d",
          (int)a_ulSize);
  return OS_USBVERSION_11;
}

}  // namespace

class COsLinuxLsUsbImpl {
 public:
  explicit COsLinuxLsUsbImpl(COsDeviceList* a_posdevicelist)
      : m_posdevicelistConfigured(a_posdevicelist), m_oslnk(sizeof(OsUsbOpen), 32) {}

  // Appends a copy of the record inside a zeroed OsUsbOpen; with a_blOnce a
  // record of the same vid, pid and serial number is not added again. False
  // when the snapshot is full or memory is short.
  bool Add(const OsUsbOpen* a_posusbopen, bool a_blOnce);
  // Matches against the configured list and merges its record; true when
  // the device belongs in the snapshot.
  bool Match(OsUsbFind* a_posusbfind, const char* a_szTag);
  void WalkSysfs(const char* a_szFolder);
  bool RunLsusb(COsLinuxLsUsb* a_poslinuxlsusb);
  void Clear() {
    m_oslnk.Remove(nullptr, true, true);
    m_iCount = 0;
  }

  COsDeviceList* m_posdevicelistConfigured;
  COsLnk m_oslnk;
  int m_iCount = 0;
  bool m_blInDevice = false;
  int m_iInterface = -1;
  int m_iEndpoint = -1;
};

bool COsLinuxLsUsbImpl::Add(const OsUsbOpen* a_posusbopen, bool a_blOnce) {
  if (m_iCount >= kOsUsbEnumMax) return false;
  if (a_blOnce) {
    bool blSeen = false;
    const OsUsbFind& k = a_posusbopen->osusbfind;
    for (OsUsbOpen* p = (OsUsbOpen*)m_oslnk.GetFirstAndLock(kTag, __FILE__, __LINE__, true, false); p && !blSeen;
         p = (OsUsbOpen*)m_oslnk.GetNext(p))
      blSeen = p->osusbfind.lVid == k.lVid && p->osusbfind.lPid == k.lPid &&
               !strcmp(p->osusbfind.szSerialNumber, k.szSerialNumber);
    m_oslnk.Unlock();
    if (blSeen) return true;
  }
  if (!m_oslnk.Add(a_posusbopen)) return false;
  m_iCount++;
  return true;
}

bool COsLinuxLsUsbImpl::Match(OsUsbFind* a_posusbfind, const char* a_szTag) {
  if (!m_posdevicelistConfigured) return true;
  OsUsbFind* p = m_posdevicelistConfigured->FindAndLock(a_szTag, __FILE__, __LINE__, a_posusbfind, false, false);
  if (p) COsDeviceList::Update(a_posusbfind, p);
  m_posdevicelistConfigured->LinkUnlock();
  return p != nullptr;
}

void COsLinuxLsUsbImpl::WalkSysfs(const char* a_szFolder) {
  OsUsbSysfsWalk(
      a_szFolder,
      [](uint32_t a_u32Vid, uint32_t a_u32Pid, const char* a_szSerial, void* a_pv) {
        COsLinuxLsUsbImpl* pimpl = (COsLinuxLsUsbImpl*)a_pv;
        OsUsbOpen osusbopen;
        memset(&osusbopen, 0, sizeof(osusbopen));
        OsUsbFind& f = osusbopen.osusbfind;
        f.lVid = a_u32Vid;
        f.lPid = a_u32Pid;
        COsString::SStrCpy(f.szSerialNumber, sizeof(f.szSerialNumber), a_szSerial);
        f.eosusbwire = OS_USBWIRE_USB;
        f.u32Pnp = OS_USBMONITORACTION_ADDED;
        return !pimpl->Match(&f, kTag) || pimpl->Add(&osusbopen, true);
      },
      this);
}

bool COsLinuxLsUsbImpl::RunLsusb(COsLinuxLsUsb* a_poslinuxlsusb) {
  char szLsusb[512];
  COsProgramPath::Get(OS_PROGRAMPATH_LSUSB, szLsusb, sizeof(szLsusb));
  COsThread* posthread = new (std::nothrow) COsThread();
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  if (!szLsusb[0] || posthread->Spawn(OS_SPAWNFLAGS_STDIO, szLsusb, szLsusb, "-v", nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Spawn failed...<%s>", szLsusb);
    delete posthread;
    return false;
  }
  OsUsbOpen osusbopen;
  memset(&osusbopen, 0, sizeof(osusbopen));
  // Any line fits (a longer one than the reader's own buffer comes in pieces).
  std::vector<char> vLine(kLine);
  size_t sizetLine = 0;
  bool blOk = true;
  // Lines as they come; done when the program has ended and nothing more is
  // ready (not a 5 s wait after its end), or after 5 s without a line.
  bool blEnded = false;
  for (int iSilentMs = 0; blOk && iSilentMs < kLineWaitMs;) {
    const EOSSTS eossts = posthread->SpawnReadLine(vLine.data(), vLine.size(), &sizetLine, blEnded ? 0 : kPollMs);
    if (eossts == OS_STS_TIMEOUT) {
      // Once ended, what it wrote just before is still read (no wait).
      if (blEnded) break;
      blEnded = !posthread->SpawnIsRunning();
      if (!blEnded) iSilentMs += kPollMs;
      continue;
    }
    if (eossts != OS_STS_SUCCESS) break;
    iSilentMs = 0;
    if (!a_poslinuxlsusb->ParseLine(&osusbopen, vLine.data())) continue;
    if (!Add(&osusbopen, false)) {
      OSLOG(OS_LOG_ERROR, "Add failed...");
      blOk = false;
    }
    memset(&osusbopen, 0, sizeof(osusbopen));
  }
  posthread->SpawnStop(0);
  delete posthread;
  if (!blOk) Clear();
  return blOk;
}

COsLinuxLsUsb::COsLinuxLsUsb(COsDeviceList* a_posdevicelistConfigured)
    : m_poslinuxlsusbimpl(new (std::nothrow) COsLinuxLsUsbImpl(a_posdevicelistConfigured)) {
  if (!m_poslinuxlsusbimpl) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

COsLinuxLsUsb::~COsLinuxLsUsb() { delete m_poslinuxlsusbimpl; }

OsUsbOpen* COsLinuxLsUsb::GetFirstAndLock() {
  if (!m_poslinuxlsusbimpl) return nullptr;
  COsLinuxLsUsbImpl& impl = *m_poslinuxlsusbimpl;
  impl.Clear();
  char szForce[32];
  OsUsbCfgCopy(OS_CFGTAG_FORCE_USELSUSB, szForce, sizeof(szForce));
  if (strtol(szForce, nullptr, 0) != 0) {
    if (!impl.RunLsusb(this)) return nullptr;
  } else {
    char szSysfs[512];
    if (!COsProgramPath::Get(OS_PROGRAMPATH_SYSFSUSB, szSysfs, sizeof(szSysfs))) return nullptr;
    impl.WalkSysfs(szSysfs);
  }
  return (OsUsbOpen*)impl.m_oslnk.GetFirstAndLock(kTag, __FILE__, __LINE__, true, false);
}

OsUsbOpen* COsLinuxLsUsb::GetNext(OsUsbOpen* a_posusbopen) {
  return m_poslinuxlsusbimpl ? (OsUsbOpen*)m_poslinuxlsusbimpl->m_oslnk.GetNext(a_posusbopen) : nullptr;
}

void COsLinuxLsUsb::Unlock() {
  if (!m_poslinuxlsusbimpl) return;
  // Emptied under the lock the caller holds, then released.
  m_poslinuxlsusbimpl->m_oslnk.Remove(nullptr, true, false);
  m_poslinuxlsusbimpl->m_iCount = 0;
  m_poslinuxlsusbimpl->m_oslnk.Unlock();
}

bool COsLinuxLsUsb::ParseLine(OsUsbOpen* a_posusbopen, const char* a_szLine) {
  if (!m_poslinuxlsusbimpl || !a_posusbopen || !a_szLine) return false;
  COsLinuxLsUsbImpl& impl = *m_poslinuxlsusbimpl;
  OsUsbFind& f = a_posusbopen->osusbfind;
  if (!strncmp(a_szLine, "Bus ", 4)) {
    impl.m_blInDevice = false;
    const char* pszId = strstr(a_szLine, " ID ");
    if (!pszId) return false;
    char* pszEnd = nullptr;
    f.lVid = (uint32_t)strtoul(pszId + 4, &pszEnd, 16);
    f.lPid = pszEnd && *pszEnd == ':' ? (uint32_t)strtoul(pszEnd + 1, nullptr, 16) : 0;
    if (!f.lVid || !f.lPid) return false;
    f.eosusbwire = OS_USBWIRE_USB;
    f.u32Pnp = OS_USBMONITORACTION_ADDED;
    if (!impl.Match(&f, "COsLinuxLsUsb::ParseLine")) return false;
    impl.m_blInDevice = true;
    impl.m_iInterface = impl.m_iEndpoint = -1;
    return false;
  }
  if (!impl.m_blInDevice) return false;
  if (strlen(a_szLine) <= 2) {
    impl.m_blInDevice = false;
    return true;
  }
  if (strstr(a_szLine, "iSerial")) {
    const char* pszLast = strrchr(a_szLine, ' ');
    CopyCut(f.szSerialNumber, sizeof(f.szSerialNumber), pszLast ? pszLast + 1 : "");
    CopyCut(f.szUsbSerialNumber, sizeof(f.szUsbSerialNumber), f.szSerialNumber);
  } else if (strstr(a_szLine, "Interface Descriptor:")) {
    if (impl.m_iInterface < kDepth) impl.m_iInterface++;
    impl.m_iEndpoint = -1;
  } else if (impl.m_iInterface <= 1) {
    if (strstr(a_szLine, "Endpoint Descriptor:")) {
      if (impl.m_iEndpoint < kOsUsbPipes) impl.m_iEndpoint++;
    } else if (strstr(a_szLine, "bEndpointAddress")) {
      // The pipe table bounds the endpoints kept.
      if (impl.m_iEndpoint >= 0 && impl.m_iEndpoint < kOsUsbPipes)
        a_posusbopen->aosusbopenpipe[impl.m_iEndpoint].u8Endpoint =
            (unsigned char)HexAfter(a_szLine, "bEndpointAddress");
    } else if (strstr(a_szLine, "wMaxPacketSize")) {
      const EOSUSBVERSION eosusbversion = SpeedOfPacketSize(HexAfter(a_szLine, "wMaxPacketSize"));
      if (f.eosusbversion < eosusbversion) f.eosusbversion = eosusbversion;
    }
  }
  return false;
}
