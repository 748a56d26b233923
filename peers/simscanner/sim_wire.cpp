// sim_wire.cpp: the simulated scanner as a device library on a wire.
//
// With a scenario line "transport simulation|usb|net [<lockout> <lockin>]"
// the library behaves as a device library of a real scanner does: at
// "interfaceopen" it makes a transport object through driver.so's exported
// COsUsb operations (found by name in the driver.so already loaded, as the
// per-model libraries find them), initialises it for the wire, finds the
// scanner (usb: the first of the bus, group "models"; net: 127.0.0.1 at the
// given lock ports; simulation: a record of its own, the requests answered by
// SimulationCallback), reads its open description and opens it with its
// device lock. On USB it then reads the scanner's device descriptor with a
// control request (checking its vendor and product) and asks for its pipes
// to be reset (a crashed session may have left one halted). Every task then crosses the wire: usb and net stand-ins loop
// what is written back, so the task is written and read back (or answered by
// the stand-in itself, as the USB one answers lock tasks), answered from the
// scanner's state, and the reply written and read back; in simulation the
// task is written and SimulationCallback's reply read. An interrupt packet
// becomes a "buttonevent" (its first byte the button), a connection change a
// "connectionchange"; when the scanner is back after going away the library
// says it is ready again (DeviceIsReady), and a transfer that failed because
// it went away is made again once it is back (within 10 seconds); the session
// end, the close and the scan stop of a scanner that is away do not cross the
// wire (there is nobody to tell), and the stop ends at once the wait of a
// transfer held for the scanner's return (which then fails: the caller wants
// the scan over, so nobody waits for the scanner any more). The bytes of each
// image handed out (its "imagesize") are read from the image pipe (usb and
// net). "interfaceclose" closes the
// transport after its reply. The trace gets "~~~ wire ..." lines: the open
// (mode, connection name, lock file name), the control request and its
// answer, the bulk-in read time-out on the network, each connection change
// and, at the close, the count of transfers made, of image bytes read and of
// reconnections.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os_cosusb_types.h"
#include "sim_state.h"

extern "C" const char* ScannerEntry(const char* a_szTask);
extern "C" int SimulationCallback(uint32_t, unsigned long, void*, unsigned long, void*, unsigned long, unsigned long*,
                                  unsigned long, void*, void*);

// The members are called through pointers of plain functions taking the
// object first: the same call on this platform's ABI, which clang's
// function-type check cannot see across the library boundary.
#if defined(__clang__)
#define SIM_MEMBER_CALLS __attribute__((no_sanitize("function")))
#else
#define SIM_MEMBER_CALLS
#endif

namespace {

// COsUsb's members as driver.so exports them (the object comes first).
typedef void (*PfnConstruct)(void*, void*, const char*, const char*, const char*, bool, EOSUSBMONITORMODE,
                             const char*, const char*, int (*)(const char*, void*), const void*, bool, char*,
                             unsigned long, bool);
typedef void (*PfnDestruct)(void*);
typedef EOSSTS (*PfnInit)(void*, int, const char*, const char*, void*);
typedef EOSSTS (*PfnFind)(void*, OsUsbFind*, const char*);
typedef EOSSTS (*PfnLoadOpen)(void*, const char*, OsUsbOpen*);
typedef EOSSTS (*PfnOpenAndLock)(void*, OsUsbOpen*, bool);
typedef EOSSTS (*PfnIoctl)(void*, EOSUSBIOCTL, unsigned char*, unsigned long, unsigned char*, unsigned long,
                           unsigned long*, unsigned int);
typedef EOSSTS (*PfnRegister)(void*, EOSUSBPIPE, EOSUSBCALLBACK, EOSSTS (*)(void*), void*);
typedef void (*PfnClose)(void*, bool, const char*, long);
typedef const char* (*PfnGetWire)(void*, OsUsbFind*);
typedef EOSSTS (*PfnReady)(void*);

struct Procs {
  PfnConstruct pfnConstruct;
  PfnDestruct pfnDestruct;
  PfnInit pfnInit;
  PfnFind pfnFind;
  PfnLoadOpen pfnLoadOpen;
  PfnOpenAndLock pfnOpenAndLock;
  PfnIoctl pfnIoctl;
  PfnRegister pfnRegister;
  PfnClose pfnClose;
  PfnGetWire pfnGetWire;
  PfnReady pfnReady;
};

// The exported names, one line per member (the table is the binding).
struct Binding {
  size_t sizetOffset;
  const char* szName;
};
const Binding s_abindings[] = {
    {offsetof(Procs, pfnConstruct), "_ZN6COsUsbC1EP11COsResourcePKcS3_S3_b17EOSUSBMONITORMODES3_S3_PFiS3_PvEPKvbPcmb"},
    {offsetof(Procs, pfnDestruct), "_ZN6COsUsbD1Ev"},
    {offsetof(Procs, pfnInit), "_ZN6COsUsb4InitEiPKcS1_P7COsFile"},
    {offsetof(Procs, pfnFind), "_ZN6COsUsb18FindFirstConnectedEP9OsUsbFindPKc"},
    {offsetof(Procs, pfnLoadOpen), "_ZN6COsUsb13LoadOsUsbOpenEPKcP9OsUsbOpen"},
    {offsetof(Procs, pfnOpenAndLock), "_ZN6COsUsb11OpenAndLockEP9OsUsbOpenb"},
    {offsetof(Procs, pfnIoctl), "_ZN6COsUsb5IoctlE11EOSUSBIOCTLPhmS1_mPmj"},
    {offsetof(Procs, pfnRegister), "_ZN6COsUsb16RegisterCallbackE10EOSUSBPIPE14EOSUSBCALLBACKPF6EOSSTSPvES3_"},
    {offsetof(Procs, pfnClose), "_ZN6COsUsb5CloseEbPKcl"},
    {offsetof(Procs, pfnGetWire), "_ZN6COsUsb7GetWireEP9OsUsbFind"},
    {offsetof(Procs, pfnReady), "_ZN6COsUsb13DeviceIsReadyEv"},
};

// The open descriptions: bulk pipes and the interrupt pipe; the network
// scanner's lock pipes besides.
const char s_szUsbOpen[] =
    "<osusbopen><configuration>1</configuration><interface>0</interface><alternate>0</alternate>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe><endpoint>2</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_IMAGEFRONT</eosusbpipe><endpoint>129</endpoint></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_INTERRUPT</eosusbpipe><endpoint>131</endpoint>"
    "<flag>OS_USBPIPEFLAGS_PAUSE</flag></pipe></osusbopen>";
const char s_szNetOpen[] =
    "<osusbopen>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKIN</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_LOCKOUT</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_IMAGEFRONT</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_INTERRUPT</eosusbpipe><flag>OS_USBPIPEFLAGS_PAUSE</flag></pipe>"
    "</osusbopen>";
const char s_szSimulationOpen[] =
    "<osusbopen><pipe><eosusbpipe>OS_USBPIPE_BULKIN</eosusbpipe></pipe>"
    "<pipe><eosusbpipe>OS_USBPIPE_BULKOUT</eosusbpipe></pipe></osusbopen>";

enum : unsigned long { kPiece = 16384 };          // bytes a task's request carries at most
enum : unsigned long { kImagePiece = 1048576 };   // bytes an image request asks for
enum : int { kReadsMax = 4096 };           // reads of one message (a guard)

struct Wire {
  std::mutex mutex;  // one exchange at a time; never taken under the state lock
  Procs procs;
  alignas(16) unsigned char au8Object[64];  // the COsUsb (one pointer wide)
  bool blObject;
  bool blOpen;
  bool blSimulation;
  OsUsbFind find;
  OsUsbOpen open;
  unsigned long long u64Transfers;
  unsigned long long u64ImageBytes;
  std::vector<unsigned char> vImage;  // where image bytes are read (they are only counted)
  // The armed interrupt reader fills this while the wire is open.
  unsigned char au8Interrupt[8];
  // Connection changes (told on the transport's thread): times the scanner
  // came back, and whether it is away now; and whether a scan stop came while
  // it is away (no transfer waits for its return then). Own lock: an exchange
  // waits for them under the wire's lock, and the stop is told without it.
  std::mutex mutexOnline;
  std::condition_variable cvOnline;
  unsigned long long u64Returns;
  bool blAway;
  bool blStopped;
};

Wire& TheWire() {
  static Wire* s_pwire = new Wire();  // lives as long as the library
  return *s_pwire;
}

thread_local bool t_blInside;      // this thread answers a task that crossed the wire
thread_local bool t_blStopEvents;  // ...and that task closed the interface

void WireTrace(const char* a_szFormat, const char* a_sz1, const char* a_sz2, const char* a_sz3) {
  char sz[512];
  snprintf(sz, sizeof(sz), a_szFormat, a_sz1, a_sz2, a_sz3);
  SimTrace("~~~", sz, nullptr);
}

bool Bind(Procs* a_pprocs) {
  void* pvDriver = dlopen("driver.so", RTLD_NOW | RTLD_NOLOAD);
  if (!pvDriver) return false;
  bool blAll = true;
  for (const Binding& b : s_abindings) {
    void* pv = dlsym(pvDriver, b.szName);
    memcpy((char*)a_pprocs + b.sizetOffset, &pv, sizeof(pv));
    blAll = blAll && pv;
  }
  // The driver stays loaded while it uses this library: the count is dropped.
  dlclose(pvDriver);
  return blAll;
}

// Waits (up to 10 s) until the scanner has come back more often than
// a_u64Returns; true when it has, false at once when a scan stop came while
// it is away.
bool WaitReturn(Wire& a_w, unsigned long long a_u64Returns) {
  std::unique_lock<std::mutex> lock(a_w.mutexOnline);
  a_w.cvOnline.wait_for(lock, std::chrono::seconds(10),
                        [&a_w, a_u64Returns] { return a_w.u64Returns > a_u64Returns || a_w.blStopped; });
  return a_w.u64Returns > a_u64Returns;
}

// One request on the open transport, counted; made again once when it failed
// because the scanner went away (offline, or aborted with it) and it is back.
SIM_MEMBER_CALLS EOSSTS Io(Wire& a_w, EOSUSBIOCTL a_code, unsigned char* a_pu8,
                                                   unsigned long a_ul, unsigned long* a_pulDone) {
  unsigned long long u64Returns = 0;
  {
    std::lock_guard<std::mutex> lock(a_w.mutexOnline);
    u64Returns = a_w.u64Returns;
  }
  a_w.u64Transfers++;
  *a_pulDone = 0;
  EOSSTS eossts = a_w.procs.pfnIoctl(a_w.au8Object, a_code, nullptr, 0, a_pu8, a_ul, a_pulDone, 0);
  if ((eossts == OS_STS_DISCONNECTED || eossts == OS_STS_CANCEL) && !a_w.blSimulation && WaitReturn(a_w, u64Returns)) {
    a_w.u64Transfers++;
    *a_pulDone = 0;
    eossts = a_w.procs.pfnIoctl(a_w.au8Object, a_code, nullptr, 0, a_pu8, a_ul, a_pulDone, 0);
  }
  return eossts;
}

bool Send(Wire& a_w, const std::string& a_str) {
  for (size_t at = 0; at < a_str.size();) {
    unsigned long ulDone = 0;
    const unsigned long ul = a_str.size() - at < kPiece ? (unsigned long)(a_str.size() - at) : kPiece;
    if (Io(a_w, OS_USBIOCTL_BULKOUT, (unsigned char*)const_cast<char*>(a_str.data()) + at, ul, &ulDone) !=
            OS_STS_SUCCESS ||
        ulDone == 0)
      return false;
    at += ulDone;
  }
  return true;
}

// Reads until nothing more waits (simulation: the reply).
bool Receive(Wire& a_w, std::string* a_pstr) {
  a_pstr->clear();
  unsigned char au8[kPiece];
  for (int i = 0; i < kReadsMax; i++) {
    unsigned long ulDone = 0;
    const EOSSTS eossts = Io(a_w, OS_USBIOCTL_BULKIN, au8, kPiece, &ulDone);
    if (eossts != OS_STS_SUCCESS) return eossts == OS_STS_TIMEOUT && !a_pstr->empty();
    a_pstr->append((const char*)au8, ulDone);
  }
  return false;
}

// What crossing the wire did to a text.
enum ECross { CROSS_FAILED, CROSS_LOOPED, CROSS_ANSWERED };

// Writes a text and reads the same bytes back (the stand-ins loop them). A
// scanner that answers the text itself (the USB stand-in answers lock tasks)
// sends back other bytes: its answer is read and left, and the text counts as
// delivered.
ECross Cross(Wire& a_w, const std::string& a_strOut) {
  if (!Send(a_w, a_strOut)) return CROSS_FAILED;
  std::string strBack;
  unsigned char au8[kPiece];
  for (int i = 0; i < kReadsMax && strBack.size() < a_strOut.size(); i++) {
    const size_t sizetLeft = a_strOut.size() - strBack.size();
    unsigned long ulDone = 0;
    if (Io(a_w, OS_USBIOCTL_BULKIN, au8, sizetLeft < kPiece ? (unsigned long)sizetLeft : kPiece, &ulDone) !=
            OS_STS_SUCCESS ||
        ulDone == 0)
      return CROSS_FAILED;
    if (a_strOut.compare(strBack.size(), ulDone, (const char*)au8, ulDone) != 0) {
      WireTrace("wire the scanner answered %s itself%s%s", a_strOut.substr(0, 80).c_str(), "", "");
      return CROSS_ANSWERED;
    }
    strBack.append((const char*)au8, ulDone);
  }
  return strBack == a_strOut ? CROSS_LOOPED : CROSS_FAILED;
}

// The bytes of an image handed out cross the image pipe: the network scanner
// is asked for them first (its stream command); the USB one streams them.
bool Page(Wire& a_w, const std::string& a_strReply) {
  const size_t sizetAt = a_strReply.find("<imagesize>");
  if (sizetAt == std::string::npos) return true;
  const unsigned long long u64Size = strtoull(a_strReply.c_str() + sizetAt + 11, nullptr, 10);
  if (a_w.find.eosusbwire == OS_USBWIRE_ETHER) {
    char szAsk[96];
    snprintf(szAsk, sizeof(szAsk), "!image front %llu %lu", u64Size, kImagePiece);
    unsigned long ulDone = 0;
    if (Io(a_w, OS_USBIOCTL_BULKOUT, (unsigned char*)szAsk, strlen(szAsk), &ulDone) != OS_STS_SUCCESS) return false;
  }
  a_w.vImage.resize(kImagePiece);
  for (unsigned long long u64Left = u64Size; u64Left > 0;) {
    unsigned long ulDone = 0;
    const unsigned long ulAsk = u64Left < kImagePiece ? (unsigned long)u64Left : kImagePiece;
    if (Io(a_w, OS_USBIOCTL_IMAGEFRONT, a_w.vImage.data(), ulAsk, &ulDone) != OS_STS_SUCCESS || ulDone == 0) return false;
    u64Left -= ulDone < u64Left ? ulDone : u64Left;
    a_w.u64ImageBytes += ulDone;
  }
  return true;
}

// Interrupt packets and connection changes become the scanner's events.
SIM_MEMBER_CALLS EOSSTS OnTransportEvent(void* a_pv) {
  const OsUsbCallback* p = (const OsUsbCallback*)a_pv;
  SimEvent event{};
  if (p->eosusbcallback == OS_USBCALLBACK_INTERRUPTDATA) {
    if (!p->pvData || p->u64Data == 0 || p->u32Final) return OS_STS_SUCCESS;
    snprintf(event.m_szCallback, sizeof(event.m_szCallback), "buttonevent");
    snprintf(event.m_aszName[0], sizeof(event.m_aszName[0]), "button");
    snprintf(event.m_aszValue[0], sizeof(event.m_aszValue[0]), "%u", (unsigned)((const unsigned char*)p->pvData)[0]);
  } else {
    Wire& w = TheWire();
    const bool blBack = p->eosusbconnection == OS_USBCONNECTION_CONNECTED;
    const bool blLost = p->eosusbconnection == OS_USBCONNECTION_NOTCONNECTED;
    WireTrace("wire connection %s%s%s", blBack ? "back (the scanner is ready again)" : blLost ? "lost" : "still there",
              "", "");
    if (blBack) w.procs.pfnReady(w.au8Object);
    {
      std::lock_guard<std::mutex> lock(w.mutexOnline);
      if (blBack && w.blAway) w.u64Returns++;
      w.blAway = blLost;
      if (!blLost) w.blStopped = false;
    }
    w.cvOnline.notify_all();
    snprintf(event.m_szCallback, sizeof(event.m_szCallback), "connectionchange");
    snprintf(event.m_aszName[0], sizeof(event.m_aszName[0]), "deviceonline");
    snprintf(event.m_aszValue[0], sizeof(event.m_aszValue[0]), "%s",
             p->eosusbconnection == OS_USBCONNECTION_NOTCONNECTED ? "false" : "true");
  }
  event.m_iArgs = 1;
  SimState& s = SimGet();
  std::lock_guard<std::mutex> lock(s.m_mutex);
  SimEventQueue(s, event);
  return OS_STS_SUCCESS;
}

SIM_MEMBER_CALLS void Close(Wire& a_w) {
  if (a_w.blOpen) {
    char sz[32], szImage[32];
    snprintf(sz, sizeof(sz), "%llu", a_w.u64Transfers);
    snprintf(szImage, sizeof(szImage), "%llu", a_w.u64ImageBytes);
    char szReturns[32];
    {
      std::lock_guard<std::mutex> lock(a_w.mutexOnline);
      snprintf(szReturns, sizeof(szReturns), " reconnections %llu", a_w.u64Returns);
    }
    WireTrace("wire close transfers %s image bytes %s%s", sz, szImage, szReturns);
    a_w.procs.pfnClose(a_w.au8Object, false, "simscanner", __LINE__);
  }
  if (a_w.blObject) a_w.procs.pfnDestruct(a_w.au8Object);
  a_w.blOpen = a_w.blObject = false;
}

// The record of the scanner on the wire, and the description of its open.
bool Locate(Wire& a_w, const char* a_szSerial, const char* a_szMode, const int* a_aiPorts, const char** a_pszOpen) {
  OsUsbFind& f = a_w.find;
  memset(&f, 0, sizeof(f));
  if (strcmp(a_szMode, "usb") == 0) {
    *a_pszOpen = s_szUsbOpen;
    return a_w.procs.pfnFind(a_w.au8Object, &f, "models") == OS_STS_SUCCESS;
  }
  f.lVid = 0x7a50;
  f.lPid = 0x5d01;
  snprintf(f.szGroup, sizeof(f.szGroup), "models");
  snprintf(f.szSerialNumber, sizeof(f.szSerialNumber), "%s", a_szSerial);
  if (a_w.blSimulation) {
    f.eosusbwire = OS_USBWIRE_USB;
    f.eosusbversion = OS_USBVERSION_20;
    *a_pszOpen = s_szSimulationOpen;
    return true;
  }
  f.eosusbwire = OS_USBWIRE_ETHER;
  f.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  snprintf(f.szAddress, sizeof(f.szAddress), "127.0.0.1");
  snprintf(f.szLockPortOut, sizeof(f.szLockPortOut), "%d", a_aiPorts[0]);
  snprintf(f.szLockPortIn, sizeof(f.szLockPortIn), "%d", a_aiPorts[1]);
  *a_pszOpen = s_szNetOpen;
  return a_aiPorts[0] > 0 && a_aiPorts[1] > 0;
}

// The device descriptor over the control pipe (GET_DESCRIPTOR), which must
// name the scanner found; then the pipes' halts cleared (resetall).
SIM_MEMBER_CALLS bool ReadDescriptor(Wire& a_w) {
  unsigned char au8Setup[8] = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 18, 0};
  unsigned char au8Desc[18] = {};
  unsigned long ulDone = 0;
  a_w.u64Transfers++;
  const EOSSTS eossts = a_w.procs.pfnIoctl(a_w.au8Object, OS_USBIOCTL_CONTROL, au8Setup, 8, au8Desc, 18, &ulDone, 0);
  const unsigned uVid = au8Desc[8] | (au8Desc[9] << 8), uPid = au8Desc[10] | (au8Desc[11] << 8);
  char szAnswer[96];
  snprintf(szAnswer, sizeof(szAnswer), "status %d, %lu bytes, vendor 0x%04x product 0x%04x", (int)eossts, ulDone, uVid,
           uPid);
  WireTrace("wire control GET_DESCRIPTOR(device) -> %s%s%s", szAnswer, "", "");
  if (eossts != OS_STS_SUCCESS || ulDone != 18 || uVid != a_w.find.lVid || uPid != a_w.find.lPid) return false;
  a_w.u64Transfers++;
  const EOSSTS eosstsReset = a_w.procs.pfnIoctl(a_w.au8Object, OS_USBIOCTL_RESETALL, nullptr, 0, nullptr, 0, &ulDone, 0);
  snprintf(szAnswer, sizeof(szAnswer), "status %d", (int)eosstsReset);
  WireTrace("wire resetall -> %s%s%s", szAnswer, "", "");
  return eosstsReset == OS_STS_SUCCESS;
}

// The bulk-in pipe's read time-out as the transport took it from the
// network scanner, traced: read back (which sets the pipe's default) and
// given again.
SIM_MEMBER_CALLS void TraceReadTimeout(Wire& a_w) {
  int32_t i32Taken = 0, i32Default = 0;
  unsigned long ulDone = 0;
  if (a_w.procs.pfnIoctl(a_w.au8Object, OS_USBIOCTL_TIMEOUTBULKIN, nullptr, 0, (unsigned char*)&i32Taken, 4, &ulDone,
                         0) != OS_STS_SUCCESS)
    return;
  a_w.procs.pfnIoctl(a_w.au8Object, OS_USBIOCTL_TIMEOUTBULKIN, (unsigned char*)&i32Taken, 4,
                     (unsigned char*)&i32Default, 4, &ulDone, 0);
  char sz[32];
  snprintf(sz, sizeof(sz), "%d", (int)i32Taken);
  WireTrace("wire bulk-in read time-out %s ms%s%s", sz, "", "");
}

SIM_MEMBER_CALLS bool Open(Wire& a_w, const char* a_szSerial, const char* a_szMode,
                                                   const int* a_aiPorts) {
  if (!Bind(&a_w.procs)) {
    WireTrace("wire %s: driver.so's transport not found%s%s", a_szMode, "", "");
    return false;
  }
  memset(a_w.au8Object, 0, sizeof(a_w.au8Object));
  a_w.procs.pfnConstruct(a_w.au8Object, nullptr, nullptr, nullptr, nullptr, false, OS_USBMONITORMODE_NONE, nullptr,
                         nullptr, nullptr, nullptr, false, nullptr, 0, false);
  a_w.blObject = true;
  a_w.blSimulation = strcmp(a_szMode, "simulation") == 0;
  a_w.u64Transfers = a_w.u64ImageBytes = 0;
  {
    std::lock_guard<std::mutex> lock(a_w.mutexOnline);
    a_w.u64Returns = 0;
    a_w.blAway = a_w.blStopped = false;
  }
  const int iWire = strcmp(a_szMode, "net") == 0 ? OS_USBWIRE_ETHER : OS_USBWIRE_USB;
  const char* szOpen = nullptr;
  memset(&a_w.open, 0, sizeof(a_w.open));
  bool blOk = a_w.procs.pfnInit(a_w.au8Object, iWire, nullptr,
                                a_w.blSimulation ? "<simulation>true</simulation>" : nullptr, nullptr) == OS_STS_SUCCESS;
  if (blOk && a_w.blSimulation)
    blOk = a_w.procs.pfnRegister(a_w.au8Object, OS_USBPIPE_PIPELAST, OS_USBCALLBACK_SIMULATION,
                                 (EOSSTS(*)(void*))(void*)&SimulationCallback, nullptr) == OS_STS_SUCCESS;
  blOk = blOk && Locate(a_w, a_szSerial, a_szMode, a_aiPorts, &szOpen) &&
         a_w.procs.pfnLoadOpen(a_w.au8Object, szOpen, &a_w.open) == OS_STS_SUCCESS;
  if (blOk) {
    a_w.open.pvHandle = &a_w.find;
    a_w.open.osusbfind = a_w.find;
    blOk = a_w.procs.pfnOpenAndLock(a_w.au8Object, &a_w.open, true) == OS_STS_SUCCESS;
  }
  if (!blOk) {
    WireTrace("wire %s: the scanner did not open%s%s", a_szMode, "", "");
    Close(a_w);
    return false;
  }
  a_w.blOpen = true;
  if (strcmp(a_szMode, "usb") == 0 && !ReadDescriptor(a_w)) {
    Close(a_w);
    return false;
  }
  if (a_w.find.eosusbwire == OS_USBWIRE_ETHER) TraceReadTimeout(a_w);
  if (!a_w.blSimulation) {
    // Buttons and connection changes; the interrupt reader armed once.
    a_w.procs.pfnRegister(a_w.au8Object, OS_USBPIPE_INTERRUPT, OS_USBCALLBACK_INTERRUPTDATA, OnTransportEvent, nullptr);
    a_w.procs.pfnRegister(a_w.au8Object, OS_USBPIPE_UNDEFINED, OS_USBCALLBACK_CONNECTIONCHANGED, OnTransportEvent,
                          nullptr);
    unsigned long ulDone = 0;
    Io(a_w, OS_USBIOCTL_INTERRUPT, a_w.au8Interrupt, sizeof(a_w.au8Interrupt), &ulDone);
  }
  char szLock[sizeof(a_w.find.szSerialNumber) + 32];
  snprintf(szLock, sizeof(szLock), "usb%04x%04x%s.lock", (unsigned)a_w.find.lVid & 0xffff,
           (unsigned)a_w.find.lPid & 0xffff, a_w.find.szSerialNumber);
  WireTrace("wire open %s %s lock %s", a_szMode, a_w.procs.pfnGetWire(a_w.au8Object, nullptr), szLock);
  return true;
}

// The tasks that end what the library holds: the session, the interface,
// the scan.
bool IsEnd(const char* a_szCommand) {
  return strcmp(a_szCommand, "sessionend") == 0 || strcmp(a_szCommand, "interfaceclose") == 0 ||
         strcmp(a_szCommand, "scanrequeststop") == 0;
}

// A scan stop while the scanner is away: a transfer held for its return
// (another thread's, under the wire's lock) gives up now, and so does any
// until the scanner is back. Told without the wire's lock, which that
// transfer holds.
void StopWaiting(Wire& a_w) {
  {
    std::lock_guard<std::mutex> lock(a_w.mutexOnline);
    if (!a_w.blAway || a_w.blStopped) return;
    a_w.blStopped = true;
  }
  WireTrace("wire scan stop while the scanner is away: no transfer waits for it%s%s%s", "", "", "");
  a_w.cvOnline.notify_all();
}

// The scanner went away (a connection change said so) and has not come back.
bool Away(Wire& a_w) {
  std::lock_guard<std::mutex> lock(a_w.mutexOnline);
  return a_w.blAway;
}

}  // namespace

bool SimWireInside() { return t_blInside; }

void SimWireStopEventsLater() { t_blStopEvents = true; }

bool SimWireEntry(const char* a_szSerial, const char* a_szTask, const char* a_szCommand, const char* a_szMode,
                  const int* a_aiPorts, std::string* a_pstrReply) {
  Wire& w = TheWire();
  const bool blOpenTask = strcmp(a_szCommand, "interfaceopen") == 0 && !strstr(a_szTask, "<staticip>");
  bool blOk = true, blLoopback = false;
  if (strcmp(a_szCommand, "scanrequeststop") == 0) StopWaiting(w);
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.blOpen && blOpenTask && !Open(w, a_szSerial, a_szMode, a_aiPorts)) return false;
    t_blInside = true;
    if (!w.blOpen || (IsEnd(a_szCommand) && Away(w))) {
      // Nothing opened (yet): a staticip question, or a task before the open;
      // or an end while the scanner is away: the library ends what it holds
      // without a scanner to tell.
      const char* szReply = ScannerEntry(a_szTask);
      *a_pstrReply = szReply ? szReply : "";
    } else if (w.blSimulation) {
      // SimulationCallback answers the task as it is written.
      blOk = Send(w, a_szTask) && Receive(w, a_pstrReply);
    } else {
      blOk = Cross(w, a_szTask) != CROSS_FAILED;
      blLoopback = blOk;
    }
    t_blInside = false;
  }
  if (blLoopback) {
    // Answered outside the wire's lock: other threads' tasks may cross meanwhile.
    t_blInside = true;
    const char* szReply = ScannerEntry(a_szTask);
    const std::string strReply = szReply ? szReply : "";
    t_blInside = false;
    std::lock_guard<std::mutex> lock(w.mutex);
    blOk = w.blOpen && Cross(w, strReply) != CROSS_FAILED;
    *a_pstrReply = strReply;
    if (blOk && strcmp(a_szCommand, "getoutput") == 0) blOk = Page(w, strReply);
  }
  if (strcmp(a_szCommand, "interfaceclose") == 0) {
    std::lock_guard<std::mutex> lock(w.mutex);
    Close(w);
  }
  // The event thread is stopped with no lock of the wire held: a procedure
  // it is calling may be sending a task.
  if (t_blStopEvents) {
    t_blStopEvents = false;
    SimEventsStop(SimGet());
  }
  return blOk;
}

#undef SIM_MEMBER_CALLS
