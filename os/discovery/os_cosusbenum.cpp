// os_cosusbenum.cpp: the USB devices attached now, from the sysfs USB tree or
// from lsusb's output (the program run from an argument vector).
#include "os_cosusbenum.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosusbsysfs.h"

namespace {

constexpr size_t kOutput = 65536;

}  // namespace

class COsUsbEnumImpl {
 public:
  COsUsbEnumImpl() : m_oslnk(sizeof(OsUsbFind), 32) {}
  void Clear() {
    m_oslnk.Remove(nullptr, true, true);
    m_iCount = 0;
    m_posusbfindCursor = nullptr;
  }
  // Appends (once: an equal record is not added again); false when full.
  bool Add(const OsUsbFind* a_posusbfind, bool a_blOnce) {
    if (m_iCount >= kOsUsbEnumMax) return false;
    if (a_blOnce) {
      bool blSeen = false;
      for (OsUsbFind* p = (OsUsbFind*)m_oslnk.GetFirstAndLock("COsUsbEnumImpl::UpdateList", __FILE__, __LINE__, true,
                                                              false);
           p && !blSeen; p = (OsUsbFind*)m_oslnk.GetNext(p))
        blSeen = p->lVid == a_posusbfind->lVid && p->lPid == a_posusbfind->lPid &&
                 !strcmp(p->szSerialNumber, a_posusbfind->szSerialNumber);
      m_oslnk.Unlock();
      if (blSeen) return true;
    }
    if (!m_oslnk.Add(a_posusbfind)) return false;
    m_iCount++;
    return true;
  }
  void WalkSysfs(const char* a_szFolder);
  void RunLsusb(const char* a_szLsusb);

  COsLnk m_oslnk;
  int m_iCount = 0;
  OsUsbFind* m_posusbfindCursor = nullptr;
};

void COsUsbEnumImpl::WalkSysfs(const char* a_szFolder) {
  OsUsbSysfsWalk(
      a_szFolder,
      [](uint32_t a_u32Vid, uint32_t a_u32Pid, const char* a_szSerial, void* a_pv) {
        OsUsbFind osusbfind;
        memset(&osusbfind, 0, sizeof(osusbfind));
        osusbfind.lVid = a_u32Vid;
        osusbfind.lPid = a_u32Pid;
        COsString::SStrCpy(osusbfind.szSerialNumber, sizeof(osusbfind.szSerialNumber), a_szSerial);
        return ((COsUsbEnumImpl*)a_pv)->Add(&osusbfind, true);
      },
      this);
}

void COsUsbEnumImpl::RunLsusb(const char* a_szLsusb) {
  std::vector<char> vOutput(kOutput, '\0');
  COsThread osthread;
  if (osthread.Spawn(OS_SPAWNFLAGS_STDIO, a_szLsusb, a_szLsusb, nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> lsusb failed...<%s>", a_szLsusb);
    return;
  }
  // The output as it comes, line by line (a longer line in pieces), up to
  // 65,535 bytes; done when the program has ended and nothing more is ready,
  // or after 10 s of silence.
  size_t sizetRead = 0;
  char szLine[4096];
  for (int iSilent = 0; sizetRead < kOutput - 1 && iSilent < 100;) {
    size_t sizetLine = 0;
    const EOSSTS eossts = osthread.SpawnReadLine(szLine, sizeof(szLine), &sizetLine, 100);
    if (eossts == OS_STS_TIMEOUT) {
      if (!osthread.SpawnIsRunning()) {
        // A last line without a line feed is still buffered: take it too.
        if (osthread.SpawnRead(szLine, sizeof(szLine) - 1, &sizetLine, 0) != OS_STS_SUCCESS || !sizetLine) break;
      } else {
        iSilent++;
        continue;
      }
    } else if (eossts != OS_STS_SUCCESS) {
      break;
    }
    iSilent = 0;
    const size_t sizetTake = sizetLine < kOutput - 1 - sizetRead ? sizetLine : kOutput - 1 - sizetRead;
    memcpy(&vOutput[sizetRead], szLine, sizetTake);
    sizetRead += sizetTake;
  }
  vOutput[sizetRead] = 0;
  osthread.SpawnStop(1000);
  OsUsbEnumParseLsusb(vOutput.data(),
                      [](const OsUsbFind* a_p, void* a_pv) { return ((COsUsbEnumImpl*)a_pv)->Add(a_p, false); },
                      this);
}

void OsUsbEnumParseLsusb(const char* a_szOutput, bool (*a_pfnAdd)(const OsUsbFind*, void*), void* a_pvUser) {
  for (const char* p = a_szOutput; p && *p;) {
    const size_t sizetLine = strcspn(p, "\r\n");
    char szLine[512];
    const size_t sizetCopy = sizetLine < sizeof(szLine) - 1 ? sizetLine : sizeof(szLine) - 1;
    memcpy(szLine, p, sizetCopy);
    szLine[sizetCopy] = 0;
    p += sizetLine;
    p += strspn(p, "\r\n");
    char* szState = nullptr;
    for (char* szWord = strtok_r(szLine, " \t", &szState); szWord; szWord = strtok_r(nullptr, " \t", &szState)) {
      if (strlen(szWord) <= 8 || szWord[4] != ':') continue;
      OsUsbFind osusbfind;
      memset(&osusbfind, 0, sizeof(osusbfind));
      osusbfind.lVid = COsString::StrToFastHex(szWord);
      osusbfind.lPid = COsString::StrToFastHex(szWord + 5);
      if (!a_pfnAdd(&osusbfind, a_pvUser)) return;
    }
  }
}

static const char kSysfsDefault[] = "/sys/bus/usb/devices";
static const char kLsusbDefault[] = "/usr/bin/lsusb";
const char* COsUsbEnum::s_szSysfsDevices = kSysfsDefault;
const char* COsUsbEnum::s_szLsusb = kLsusbDefault;

COsUsbEnum::COsUsbEnum() : m_posusbenumimpl(new (std::nothrow) COsUsbEnumImpl()) {
  if (!m_posusbenumimpl) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

COsUsbEnum::~COsUsbEnum() { delete m_posusbenumimpl; }

// ---- Paths moved by the override file ----
// The override file in force for this process (beside the module, or
// inherited) moves the fixed paths as its root= moves the folders: the keys
// "sysfsusbdevices" and "lsusb" of [main], absolute paths only. A path a
// caller set keeps its value.
static std::string OverridePath(const char* a_szSet, const char* a_szDefault, const char* a_szKey) {
  if (a_szSet != a_szDefault || !g_poscfg) return a_szSet;
  const char* szIni = getenv("QVM_OVERRIDEINI");
  char szValue[512] = "";
  if (!szIni || !szIni[0] ||
      OsUsbTrustedIniGet(szIni, "main", a_szKey, szValue, sizeof(szValue)) != OS_STS_SUCCESS || szValue[0] != '/')
    return a_szSet;
  return szValue;
}
// ---- end of the paths moved by the override file ----

void COsUsbEnum::UpdateList() {
  if (OSSTATEMISSING(m_posusbenumimpl, OS_LOG_ASSERT, "m_posusbenumimpl is null...")) return;
  m_posusbenumimpl->Clear();
  char szForce[32];
  OsUsbCfgCopy(OS_CFGTAG_FORCE_USELSUSB, szForce, sizeof(szForce));
  const std::string strLsusb = OverridePath(s_szLsusb, kLsusbDefault, "lsusb");
  if (strtol(szForce, nullptr, 0) != 0 && OsUsbIsProgram(strLsusb.c_str()))
    m_posusbenumimpl->RunLsusb(strLsusb.c_str());
  else
    m_posusbenumimpl->WalkSysfs(OverridePath(s_szSysfsDevices, kSysfsDefault, "sysfsusbdevices").c_str());
}

OsUsbFind* COsUsbEnum::GetFirst(const char* a_szCaller, const char* a_szFile, int a_iLine) {
  if (OSSTATEMISSING(m_posusbenumimpl, OS_LOG_ASSERT, "m_posusbenumimpl is null...")) return nullptr;
  COsLnk& oslnk = m_posusbenumimpl->m_oslnk;
  OsUsbFind* p = (OsUsbFind*)oslnk.GetFirstAndLock(a_szCaller, a_szFile, a_iLine, true, false);
  if (a_szCaller && a_szCaller[0] && a_szFile && a_szFile[0] && a_iLine) oslnk.Unlock();
  m_posusbenumimpl->m_posusbfindCursor = p;
  return p;
}

OsUsbFind* COsUsbEnum::GetNext() {
  if (OSSTATEMISSING(m_posusbenumimpl, OS_LOG_ASSERT, "m_posusbenumimpl is null...")) return nullptr;
  OsUsbFind*& p = m_posusbenumimpl->m_posusbfindCursor;
  if (p) p = (OsUsbFind*)m_posusbenumimpl->m_oslnk.GetNext(p);
  return p;
}

void COsUsbEnum::CleanStatic() {}
