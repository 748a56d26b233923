// os_cosmonitorcache_init.cpp: COsMonitorCache's library connection: the
// initialisation on the device-event or the device library, and its undoing.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitorcache.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_coseventjson.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_types.h"
#include "os_cosmonitorcache_state.h"

namespace {

// The model family whose buttons are watched only over USB.
constexpr char kUsbOnlyFolder[] = "simusbonly";

// Leaves the task element open: the code that uses it appends one command and the closing </task>.
constexpr char kEnvelope[] =
    "<task bytes='00000000000000000000' id='00000000000000000000' reply='00000000000000000000'>\n";

// kTaskBytes sizes the task buffers of both initialisation paths, terminating zero included.
// kAttempts and kPauseMs go with each DeviceEntry call made here while connecting; the clean-up
// passes 1 instead of kAttempts, so that taking things down does not wait on retries.
enum : int { kTaskBytes = 2048, kAttempts = 5, kPauseMs = 1000 };

// How an initialisation ends: its answer and whether it cleans up.
struct InitEnd {
  // The answer of InitializeButtonMonitoring. True does not mean that buttons are being watched: a
  // library that fails to load answers true as well.
  bool blResult;
  // When true, CleanupButtonMonitoring runs once the connection lock has been released.
  bool blCleanup;
};

// The model's library folder; empty when it does not fit (cut, it would be
// another folder, and code is loaded from it).
void LibraryFolder(const char* a_szFolder, char* a_szPath, size_t a_sizetPath) {
  char szSystem[512];
  OsUsbCfgCopy(OS_CFGTAG_SYSTEMDIRECTORY, szSystem, sizeof(szSystem));
  // A negative result is taken as a path that did not fit. With the system directory "/sys" and
  // the folder "sim1" the path is "/sys/sim1/lib".
  if (COsString::SStrPrintf(a_szPath, a_sizetPath, "%s/%s/lib", szSystem, a_szFolder) < 0) a_szPath[0] = 0;
}

// The language of the session: DefaultLanguage without "l_", else the
// current language's word when the open reply offers it, else "en_usa".
void SessionLanguage(const char* a_szOpenReply, char* a_szLanguage, size_t a_sizetLanguage) {
  // Set first, so that the early return below and a failed match both leave a usable language.
  COsString::SStrCpy(a_szLanguage, a_sizetLanguage, "en_usa");
  char szDefault[64];
  OsUsbCfgCopy(OS_CFGTAG_DEFAULTLANGUAGE, szDefault, sizeof(szDefault));
  if (szDefault[0]) {
    // The prefix is compared without regard to case: "l_fr_fra" and "L_fr_fra" both give "fr_fra",
    // while "fr_fra" is taken as it stands.
    COsString::SStrCpy(a_szLanguage, a_sizetLanguage, strncasecmp(szDefault, "l_", 2) == 0 ? szDefault + 2 : szDefault);
    return;
  }
  const char* szWord = g_poslocale ? g_poslocale->GetLanguageLexicon((EOSLANGUAGE)0) : nullptr;
  if (!szWord || !szWord[0] || !a_szOpenReply) return;
  char szValue[128];
  // The word is searched for with its tags, so that it must be a whole value: "fr" does not match
  // "<value>fr_ca</value>".
  COsString::SStrPrintf(szValue, sizeof(szValue), "<value>%s</value>", szWord);
  if (strstr(a_szOpenReply, szValue)) COsString::SStrCpy(a_szLanguage, a_sizetLanguage, szWord);
}

}  // namespace

// A task text built into the cache's task buffer of 2048 bytes.
#define OSMC_TASK(buffer, ...) COsString::SStrPrintf(buffer, sizeof(buffer), __VA_ARGS__)

// Picks the library and the way to talk to it, and runs the matching initialisation under the
// connection lock. The lambda turns each early exit into an InitEnd, so the exit log and the
// clean-up decision stay in one place. a_piWait may be null; a local then takes the value.
bool COsMonitorCache::InitializeButtonMonitoring(int* a_piWait) {
  if (!m_pstate) return true;
  COsMonitorCacheState& s = *m_pstate;
  int iWaitDummy = 0;
  int& iWait = a_piWait ? *a_piWait : iWaitDummy;
  // The wait stays -1 unless a path below sets it: 1000 while the installer check holds monitoring
  // back, 0 once InitUsb has got as far as the resource lock.
  iWait = -1;
  InitEnd end = {true, true};
  {
    // The mutex has to be recursive: InitUsb calls UpdateOcp and InitDeviceEvent calls
    // MonitorUserChanged, and both lock it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(s.mtxConnection);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: enter...<%s>", s.szEntry);
    end = [&]() -> InitEnd {
      char szWire[32] = "";
      OsMcElement(s.szEntry, "wire", szWire, sizeof(szWire));
      // An entry of this family that is not wired as "usb" loads no library, and neither does a
      // WIA configuration. Both end with true and a clean-up, which also drops a library left from
      // before.
      if ((strcmp(s.szFolder, kUsbOnlyFolder) == 0 && strcmp(szWire, "usb") != 0) || COsCfg::IsWia())
        return {true, true};
      char szPifilterset[512];
      if (g_pfnOsMonitorCacheInstaller()) {
        OsMcFilterFile(s.szFolder, ".pifilterset", szPifilterset, sizeof(szPifilterset));
        // While the installer check answers true, monitoring goes on only if the model's
        // .pifilterset file is there. Otherwise the answer is false with a wait of 1000, and no
        // clean-up, so an existing connection is left alone.
        if (!szPifilterset[0] || !OsUsbServiceHasFile(szPifilterset)) {
          OSLOG(OS_LOG_DEBUG,
                "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: skip monitoring while gladewright is "
                "running...<%s>",
                szPifilterset);
          iWait = 1000;
          return {false, false};
        }
        OSLOG(OS_LOG_DEBUG,
              "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: .filterset detected while gladewright is "
              "running...<%s>",
              szPifilterset);
      }
      if (!s.szFolder[0]) return {true, true};
      char szFolder[512];
      LibraryFolder(s.szFolder, szFolder, sizeof(szFolder));
      // An empty library folder or a path that is too long leaves szLibraryPath empty rather than
      // cut short, so that no other file is loaded by mistake.
      if (!szFolder[0] ||
          COsString::SStrPrintf(s.szLibraryPath, sizeof(s.szLibraryPath), "%s/deviceevent.so", szFolder) < 0)
        s.szLibraryPath[0] = 0;
      char* szConfig = COsUsb::DeviceConfig(s.szLibraryPath, false);
      // This word in the library's configuration decides the path: with it the device-event
      // library is used, without it, or without a configuration, InitUsb. The result is kept as a
      // bool because the text is freed on the next line.
      const bool blDeviceEvent = szConfig && strstr(szConfig, "BULKOUTINTERRUPT");
      OSMEMFREE(szConfig);
      bool blCleanup = false;
      const bool blResult = blDeviceEvent ? InitDeviceEvent(&iWait, &blCleanup) : InitUsb(&iWait, &blCleanup);
      return {blResult, blCleanup};
    }();
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: exit...%d", end.blResult);
  }
  // Runs after the block above has released mtxConnection. The clean-up stops the buttons watch
  // and waits for its handler, which needs that mutex; holding it here could leave both waiting
  // for each other.
  if (end.blCleanup) CleanupButtonMonitoring(nullptr);
  return end.blResult;
}

// Replaces the held library by the one at szLibraryPath. a_szFailure is used as a format and must
// hold exactly one %s, for the path. The clean-up flag is set to true on success too, so the
// caller has to clear it once its whole initialisation has worked.
bool COsMonitorCache::LoadLibrary(const char* a_szFailure, bool* a_pblCleanup) {
  COsMonitorCacheState& s = *m_pstate;
  *a_pblCleanup = true;
  // A library left from an earlier initialisation is unloaded before its object is deleted.
  if (s.posfileLibrary) {
    s.posfileLibrary->SharedLibraryFree();
    delete s.posfileLibrary;
  }
  s.posfileLibrary = new (std::nothrow) COsFile();
  if (!s.posfileLibrary) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: OsMemNew failed...");
    return false;
  }
  // On failure the object stays in posfileLibrary; the clean-up that the caller then asks for
  // deletes it.
  if (s.posfileLibrary->SharedLibraryLoad(s.szLibraryPath, OS_FILEOPEN_CREATE, nullptr, 1) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, a_szFailure, s.szLibraryPath);
    return false;
  }
  return true;
}

// Connects through DeviceEventHttp: waits until the library is free, loads it, opens the
// interface, begins monitoring and passes on the logged-in user. Failures answer true and ask for
// the clean-up, which closes whatever was begun. The wait is not touched and keeps the caller's
// -1.
bool COsMonitorCache::InitDeviceEvent(int* a_piWait, bool* a_pblCleanup) {
  COsMonitorCacheState& s = *m_pstate;
  *a_pblCleanup = true;
  (void)a_piWait;
  // Another user of the library in this process must let it go first.
  for (int i = 0;; i++) {
    COsFile osfileCheck;
    // This probe opens the library only if it is loaded already, so a failure is the good case and
    // ends the loop. A probe that succeeds has taken a hold of its own, which must be released at
    // once or the library would never become free.
    if (osfileCheck.SharedLibraryLoad(s.szLibraryPath, OS_FILEOPEN_EXISTING, nullptr, 1) != OS_STS_SUCCESS) break;
    osfileCheck.SharedLibraryFree();
    // The probes run from i = 0 to i = 10, eleven in all, with ten pauses of up to 1000 ms between
    // them, so giving up takes about ten seconds.
    if (i >= 10) {
      OSLOG(OS_LOG_ERROR,
            "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: Device LoadLibrary <%s>, already loaded...",
            s.szLibraryPath);
      return true;
    }
    // On the reconnection thread the pause waits for the thread's event instead of sleeping, so
    // that a command can cut it short.
    if (COsThread* posthread = t_posthreadOsMcReconnection) {
      posthread->WaitForEvent(1000, __FILE__, __LINE__);
      // Any command ends the initialisation here, without a clean-up from this side.
      if (posthread->GetCommand() != OS_THREADCMD_NONE) {
        *a_pblCleanup = false;
        return true;
      }
    } else {
      g_pfnOsMonitorCacheSleep(1000);
    }
  }
  if (!LoadLibrary("usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: Device LoadLibrary <%s>, could not find "
                   "or load DLL file...",
                   a_pblCleanup))
    return true;
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitorCache::InitializeButtonMonitoring: Loaded DeviceEvent <%s>...",
        s.szLibraryPath);
  s.pfnEntry = (PFNOSMONITORCACHEENTRY)s.posfileLibrary->SharedLibraryGetProc("DeviceEventHttp",
                                                                             OS_SHAREDLIBRARY_OWNHANDLE,
                                                                             OS_FILEMANGLE_NONE);
  // CleanupButtonMonitoring compares this name to choose between monitorend and sessionend, so it
  // must match the entry that was looked up.
  COsString::SStrCpy(s.szEntryName, sizeof(s.szEntryName), "DeviceEventHttp");
  if (!s.pfnEntry) {
    OSLOG(OS_LOG_ERROR,
          "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: Unabled to load the DeviceEventHttp for the library");
    return true;
  }
  char szTask[kTaskBytes];
  // Set before the call, so that the clean-up sends interfaceclose even when interfaceopen fails
  // part way.
  s.blInterfaceOpen = true;
  OsMcPlainTask("interfaceopen", szTask, sizeof(szTask));
  const char* szReply = DeviceEntry(szTask, sizeof(szTask), kAttempts, kPauseMs);
  if (!OsMcSuccess(szReply)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: interfaceopen failed...<%s>", szReply);
    return true;
  }
  // The content of the entry's device element, at most 2047 characters.
  char szDevice[2048];
  if (!OsMcElement(s.szEntry, "device", szDevice, sizeof(szDevice))) COsString::SStrCpy(szDevice, sizeof(szDevice), "");
  // Set before monitorbegin for the same reason: the clean-up then sends monitorend.
  // MonitorUserChanged also sends nothing to the library until this is true.
  s.blMonitoring = true;
  std::string strTask = std::string(kEnvelope) + "\t<monitorbegin>\n\t    <devicelist>\n\t        <device>\n" + szDevice +
                        "\t        </device>\n\t    </devicelist>\n\t</monitorbegin>\n</task>";
  std::string strBuffer = strTask;
  // DeviceEntry gets a writable buffer and its full size, hence the + 1 for the terminating zero.
  szReply = DeviceEntry(&strBuffer[0], strBuffer.size() + 1, kAttempts, kPauseMs);
  if (!OsMcSuccess(szReply)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: monitorbegin failed...<%s>", szReply);
    return true;
  }
  bool blLoggedIn;
  {
    // The flag is copied out and mtxUser released before the next step: MonitorUserChanged locks
    // this mutex itself, and it is not recursive.
    std::lock_guard<std::mutex> lock(s.mtxUser);
    blLoggedIn = strcmp(s.szLoggedIn, "true") == 0;
  }
  // Three nulls keep the stored user and send it again, so that a library loaded after the login
  // learns of it.
  if (blLoggedIn) MonitorUserChanged(nullptr, nullptr, nullptr);
  *a_pblCleanup = false;
  return true;
}

// Connects through ScannerEntry for scanners on USB: opens the interface, takes the resource lock,
// begins a session, pushes the panel buttons, registers the callbacks and unlocks. Up to the
// resource lock a failure asks for the clean-up; later failures are logged, and the unlock still
// follows.
bool COsMonitorCache::InitUsb(int* a_piWait, bool* a_pblCleanup) {
  COsMonitorCacheState& s = *m_pstate;
  *a_pblCleanup = true;
  // An entry without a usb element needs no library here; it answers true and leaves the state as
  // it is.
  if (!strstr(s.szEntry, "<usb>")) {
    OSLOG(OS_LOG_PROTOCOL,
          "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: not loading the driver (it's only used for USB "
          "buttons)...");
    *a_pblCleanup = false;
    return true;
  }
  s.blSession = false;
  s.blInterfaceOpen = false;
  char* pszName = strstr(s.szLibraryPath, "deviceevent");
  // Cuts "event" out of the file name in place: "deviceevent.so" becomes "device.so". The 4 bytes
  // of ".so" with its zero move from offset 11 to offset 6; memmove is used because the ranges may
  // overlap.
  if (pszName) memmove(pszName + 6, pszName + 11, strlen(pszName + 11) + 1);
  if (!LoadLibrary("usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: Device LoadLibrary <%s>, could not find or "
                   "load DLL file...",
                   a_pblCleanup))
    return true;
  OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: Loaded Device <%s>...",
        s.szLibraryPath);
  s.pfnEntry = (PFNOSMONITORCACHEENTRY)s.posfileLibrary->SharedLibraryGetProc("ScannerEntry", OS_SHAREDLIBRARY_OWNHANDLE,
                                                                             OS_FILEMANGLE_NONE);
  COsString::SStrCpy(s.szEntryName, sizeof(s.szEntryName), "ScannerEntry");
  if (!s.pfnEntry) {
    OSLOG(OS_LOG_ERROR,
          "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: Unabled to load the ScannerEntry for the library");
    return true;
  }
  char szTask[kTaskBytes];
  char szDeviceFileName[64];
  OsMcElement(s.szEntry, "devicefilename", szDeviceFileName, sizeof(szDeviceFileName));
  // A CDATA section cannot hold its own end.
  if (strstr(szDeviceFileName, "]]>")) szDeviceFileName[0] = 0;
  // Set ahead of the call, so that a failed interfaceopen is still followed by interfaceclose.
  s.blInterfaceOpen = true;
  OSMC_TASK(szTask,
            "%s\t<interfaceopen>\n\t\t<callername>%s</callername>\n\t\t<versioncallername>%s</versioncallername>\n"
            "\t\t<devicefilename><![CDATA[%s]]></devicefilename>\n\t\t<debug>\n\t\t\t<imagesfromscanner>off</"
            "imagesfromscanner>\n\t\t</debug>\n\t\t<simulate>\n\t\t\t<simulation>false</simulation>\n\t\t\t<simmodel></"
            "simmodel>\n\t\t\t<simflatbed></simflatbed>\n\t\t</simulate>\n\t</interfaceopen>\n</task>",
            kEnvelope, "zpscannerservice", COsCfg::GetVersion() ? COsCfg::GetVersion() : "", szDeviceFileName);
  const char* szReply = DeviceEntry(szTask, sizeof(szTask), kAttempts, kPauseMs);
  if (!OsMcSuccess(szReply)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: interfaceopen failed...<%s>", szReply);
    return true;
  }
  char szLanguage[32];
  // Must come before the next DeviceEntry call, while szReply is still the interfaceopen reply
  // that lists the languages.
  SessionLanguage(szReply, szLanguage, sizeof(szLanguage));
  OsMcPlainTask("resourcelock", szTask, sizeof(szTask));
  szReply = DeviceEntry(szTask, sizeof(szTask), kAttempts, kPauseMs);
  if (!OsMcSuccess(szReply)) {
    // Answers false with a wait of 0. The clean-up flag is still true, so the interface is closed
    // and the library unloaded.
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: resourcelock failed...<%s>", szReply);
    *a_piWait = 0;
    return false;
  }
  // Set before sessionbegin, so that the clean-up sends sessionend whatever the reply was.
  s.blSession = true;
  OSMC_TASK(szTask,
            "%s\t<sessionbegin>\n\t\t<monitorbuttonevents>true</monitorbuttonevents>\n\t\t<eolmode>none</eolmode>\n"
            "\t\t<language>%s</language>\n\t</sessionbegin>\n</task>",
            kEnvelope, szLanguage);
  szReply = DeviceEntry(szTask, sizeof(szTask), kAttempts, kPauseMs);
  if (!OsMcSuccess(szReply)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: sessionbegin failed...<%s>", szReply);
    *a_piWait = 0;
  } else {
    // False because the resource lock is already held here. A failed push is logged and the
    // callbacks are registered all the same.
    if (!UpdateOcp(false))
      OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: UpdateOcp failed...");
    const struct {
      const char* szName;
      EOSSTS (*pfn)(void*, void*);
    } s_acallbacks[] = {{"buttonevent", ButtonEventLaunchpad}, {"connectionchange", ConnectionChangeLaunchpad}};
    for (const auto& callback : s_acallbacks) {
      // The addresses travel as text printed with %p. The library calls through them later, so it
      // must be unloaded before the code or this object goes away.
      OSMC_TASK(szTask,
                "%s\t<registercallback>\n\t\t<callbackname>%s</callbackname>\n\t\t<functionptr>%p</functionptr>\n"
                "\t\t<userargumentptr>%p</userargumentptr>\n\t</registercallback>\n</task>",
                kEnvelope, callback.szName, (void*)callback.pfn, (void*)this);
      szReply = DeviceEntry(szTask, sizeof(szTask), kAttempts, kPauseMs);
      if (!OsMcSuccess(szReply)) {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: registercallback failed...<%s>",
              szReply);
        *a_piWait = 0;
        // A failed registration skips the ones after it, but control still reaches the unlock
        // below.
        break;
      }
    }
  }
  OsMcPlainTask("resourceunlock", szTask, sizeof(szTask));
  for (int i = 0; i < 2; i++) {
    char szCopy[kTaskBytes];
    // Each pass sends its own copy, so the second does not depend on what DeviceEntry left in the
    // buffer.
    memcpy(szCopy, szTask, sizeof(szCopy));
    szReply = DeviceEntry(szCopy, sizeof(szCopy), kAttempts, kPauseMs);
    if (!OsMcSuccess(szReply))
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: resourceunlock failed...<%s>",
            szReply);
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitorCache::InitializeButtonMonitoring: exit button init successful...");
  *a_piWait = 0;
  char szButtons[512], szEvents[512];
  // The record is written only for a model that has a buttons file and an .events path that could
  // be built.
  if (OsMcFilterFile(s.szFolder, ".buttons", szButtons, sizeof(szButtons)) && OsUsbServiceHasFile(szButtons) &&
      OsMcListFile(s.szFolder, ".events", szEvents, sizeof(szEvents))) {
    COsEventJsonObject record;
    char szTime[32];
    COsString::SStrPrintf(szTime, sizeof(szTime), "%lld", (long long)COsTime::GetTimeStamp());
    record.Add("timestamp", szTime);
    {
      std::lock_guard<std::mutex> lock(s.mtxUser);
      record.Add("username", s.szUserName);
    }
    record.Add("EventSeqNum", "skip");
    // Not a number, so StartRecordedPress turns this record down and no program is started by it.
    record.Add("Event", "monitoring");
    OsUsbServiceWriteFile(szEvents, record.Text().c_str(), false);
  }
  *a_pblCleanup = false;
  return true;
}

// Undoes either initialisation, and may be called when nothing is loaded. A null a_posusbfind
// cleans up unconditionally; otherwise the vendor and product must both be this cache's, or the
// answer is false and nothing is touched.
bool COsMonitorCache::CleanupButtonMonitoring(const OsUsbFind* a_posusbfind) {
  if (!m_pstate) return true;
  COsMonitorCacheState& s = *m_pstate;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitorCache::CleanupButtonMonitoring: enter...<%s>", s.szLibraryPath);
  if (a_posusbfind && (a_posusbfind->lVid != s.u32Vid || a_posusbfind->lPid != s.u32Pid)) return false;
  // Waits for a clean-up in progress however long it takes: going on without
  // the lock would free the library under the other one.
  std::lock_guard<std::mutex> lockCleanup(s.mtxCleanup);
  // The buttons watch goes first, outside the connection lock: its handler
  // takes that lock, and stopping the watch waits for a handler running.
  COsFile* posfileButtons = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mtxConnection);
    // The pointer is taken out under the lock, so that no other caller can find a watch that is
    // about to be deleted.
    posfileButtons = s.posfileButtons;
    s.posfileButtons = nullptr;
  }
  if (posfileButtons) {
    posfileButtons->MonitorStop();
    delete posfileButtons;
  }
  std::lock_guard<std::recursive_mutex> lock(s.mtxConnection);
  if (!s.posfileLibrary) return true;
  if (s.pfnEntry) {
    const bool blDeviceEvent = strcmp(s.szEntryName, "DeviceEventHttp") == 0;
    // The order matters: monitoring or the session ends before the interface that carries it is
    // closed.
    const struct {
      const char* szCommand;
      std::atomic<bool>* pbl;
    } s_asteps[] = {{blDeviceEvent ? "monitorend" : "sessionend", blDeviceEvent ? &s.blMonitoring : &s.blSession},
                    {"interfaceclose", &s.blInterfaceOpen}};
    for (const auto& step : s_asteps) {
      // Reads and clears the flag in one step, so a command is sent once and just for something
      // that was begun. A failed reply is logged and not tried again.
      if (!step.pbl->exchange(false)) continue;
      char szTask[1024];
      OsMcPlainTask(step.szCommand, szTask, sizeof(szTask));
      const char* szReply = DeviceEntry(szTask, sizeof(szTask), 1, kPauseMs);
      if (!OsMcSuccess(szReply))
        OSLOG(OS_LOG_ERROR, "usbpnp>>> COsMonitorCache::CleanupButtonMonitoring: %s failed...<%s>", step.szCommand,
              szReply);
    }
  }
  OSLOG(OS_LOG_DEBUG, "event>>> COsMonitorCache::CleanupButtonMonitoring: Unloaded DeviceEvent <%p>...",
        (void*)s.posfileLibrary);
  // Cleared before the library is freed, because the address points into its code.
  s.pfnEntry = nullptr;
  s.posfileLibrary->SharedLibraryFree();
  delete s.posfileLibrary;
  s.posfileLibrary = nullptr;
  s.szLibraryPath[0] = 0;
  // Also covers a library whose entry was never found, where the steps above were skipped.
  s.blSession = false;
  s.blInterfaceOpen = false;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitorCache::CleanupButtonMonitoring: exit...%d", 1);
  return true;
}

#undef OSMC_TASK
