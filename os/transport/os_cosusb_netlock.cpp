// os_cosusb_netlock.cpp: the sockets of a network scanner's pipes: the lock
// pipes connected before the lock task, the pipes the lock reply reports
// connected after it (in the reply's order), each echo tested; and their
// release.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_impl.h"

// Gives each pipe of a network scanner its own socket and takes those sockets down again.
// ConnectLockPipes and ConnectReportedPipes pick the pipes and ports, and both leave the work to
// ConnectPipe, which finds the settings in a table row, replaces the socket in
// posusbinfo->apossocket and may send an echo over the new stream. FreeSockets undoes both,
// walking the reported order backwards and then sweeping up the rest. The pipe number is the index
// into the pipe table, sockets, time-outs, pending data and read-ahead alike, so these must stay
// in step.
#define LOCKMSG "usb>>> COsUsbImpl::DeviceLock: "

namespace {

// One network pipe: its labels, configuration keys (with defaults, ms) and
// the word and name of its messages. A label's shared form is used when the
// pipe's port equals its partner's.
struct NetPipe {
  EOSUSBPIPE eosusbpipe;
  const char* szLabel;
  const char* szLabelShared;
  // Used as an index only when szLabelShared is set; rows without a shared label hold
  // OS_USBPIPE_UNDEFINED here and never reach the comparison.
  EOSUSBPIPE eosusbpipePartner;
  unsigned uTimeoutTag;
  long lTimeoutDefault;
  unsigned uConnectTag;
  long lConnectDefault;
  // A configured value of 0 skips the echo test for the pipes using this tag, even while the
  // process-wide switch is on.
  unsigned uEchoTag;
  long lEchoDefault;
  const char* szWord;
  const char* szName;
};

// Rows are found by pipe number, so their order is free. Several rows share tags: control uses the
// lockin keys, while both image pipes and the interrupt pipe use the bulkin keys, so configuring
// one of them changes the others too.
const NetPipe s_anetpipe[] = {
    {OS_USBPIPE_LOCKOUT, "UsbPipeLockOut", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTWRITE, 0,
     OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTCONNECT, 10000, OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTCONNECTECHO, 20000, "lockout",
     "LockOut"},
    {OS_USBPIPE_LOCKIN, "UsbPipeLockIn", "UsbPipeLockInOut", OS_USBPIPE_LOCKOUT, OS_CFGTAG_FORCE_NETTIMEOUTLOCKINREAD,
     10000, OS_CFGTAG_FORCE_NETTIMEOUTLOCKINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTLOCKINCONNECTECHO, 20000,
     "lockin", "LockIn"},
    {OS_USBPIPE_CONTROL, "UsbPipeControl", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTLOCKINREAD, 10000,
     OS_CFGTAG_FORCE_NETTIMEOUTLOCKINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTLOCKINCONNECTECHO, 20000, "control",
     "Control"},
    {OS_USBPIPE_BULKIN, "UsbPipeBulkIn", "UsbPipeBulkInOut", OS_USBPIPE_BULKOUT, OS_CFGTAG_FORCE_NETTIMEOUTBULKINREAD,
     10000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECTECHO, 20000,
     "bulkin", "BulkIn"},
    {OS_USBPIPE_BULKOUT, "UsbPipeBulkOut", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTWRITE, 0,
     OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTCONNECTECHO, 20000, "bulkout",
     "BulkOut"},
    {OS_USBPIPE_IMAGEFRONT, "UsbPipeImageFront", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTBULKINREAD,
     10000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECTECHO, 20000,
     "imagefront", "ImageFront"},
    {OS_USBPIPE_IMAGEREAR, "UsbPipeImageRear", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTBULKINREAD,
     10000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECTECHO, 20000,
     "imagerear", "ImageRear"},
    {OS_USBPIPE_INTERRUPT, "UsbPipeInterrupt", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTBULKINREAD,
     10000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTBULKINCONNECTECHO, 20000,
     "interrupt", "Interrupt"},
    {OS_USBPIPE_MGRIN, "UsbPipeMgrIn", "UsbPipeMgrInOut", OS_USBPIPE_MGROUT, OS_CFGTAG_FORCE_NETTIMEOUTMGRINREAD,
     120000, OS_CFGTAG_FORCE_NETTIMEOUTMGRINCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTMGRINCONNECTECHO, 20000, "mgrin",
     "MgrIn"},
    {OS_USBPIPE_MGROUT, "UsbPipeMgrOut", nullptr, OS_USBPIPE_UNDEFINED, OS_CFGTAG_FORCE_NETTIMEOUTMGROUTWRITE, 0,
     OS_CFGTAG_FORCE_NETTIMEOUTMGROUTCONNECT, 20000, OS_CFGTAG_FORCE_NETTIMEOUTMGROUTCONNECTECHO, 20000, "mgrout",
     "MgrOut"},
};

const NetPipe* FindPipe(uint32_t a_u32Pipe) {
  // Gives null for a pipe without a row, such as OS_USBPIPE_BULKINTERRUPT. ConnectLockPipes
  // dereferences the result directly, so the rows for lockout and lockin must stay in the table.
  for (const NetPipe& e : s_anetpipe)
    if (e.eosusbpipe == a_u32Pipe) return &e;
  return nullptr;
}

// Read pipes whose time-out the scanner's read time-out may raise.
bool TakesReadTimeout(uint32_t a_u32Pipe) {
  // Lockin and control are left out although their rows use a read time-out: they keep the
  // configured value whatever the scanner asks for.
  return a_u32Pipe == OS_USBPIPE_BULKIN || a_u32Pipe == OS_USBPIPE_IMAGEFRONT || a_u32Pipe == OS_USBPIPE_IMAGEREAR ||
         a_u32Pipe == OS_USBPIPE_INTERRUPT || a_u32Pipe == OS_USBPIPE_MGRIN;
}

// The echo switch, read once per process (the environment wins).
int EchoSwitch() {
  // -1 marks "not read yet". Threads that meet it together each work out the value and store it,
  // so no lock is taken.
  static int s_iForceNetConnectEcho = -1;
  int i = __atomic_load_n(&s_iForceNetConnectEcho, __ATOMIC_ACQUIRE);
  if (i < 0) {
    i = (int)OsUsbCfgLong(OS_CFGTAG_FORCE_NETCONNECTECHO, 1);
    const char* sz = getenv("QVM_NETCONNECTECHO");
    // An empty variable leaves the configured value in place, while text without digits reads as 0
    // and turns the echo off.
    if (sz && sz[0]) i = atoi(sz);
    // A negative result would look like "not read yet" and be worked out again on each call, so it
    // becomes 0, which is off.
    if (i < 0) i = 0;
    __atomic_store_n(&s_iForceNetConnectEcho, i, __ATOMIC_RELEASE);
  }
  return i;
}

}  // namespace

// Writes the echo text with its terminator and reads it back (at most 32
// bytes, and no more than the echo: a message the scanner sends right
// behind it stays for the pipe's reads); 0 when it came back whole, else 4
// (logged as a busy).
EOSSTS OsUsbEchoTest(COsSocket* a_possocket, const char* a_szEcho, unsigned a_uTimeout, const char* a_szWord) {
  // The terminator travels with the text: "ping" is sent, and awaited, as 5 bytes.
  const size_t sizetEcho = strlen(a_szEcho) + 1;
  size_t sizetDone = 0;
  EOSSTS eossts = a_possocket->Write(a_szEcho, sizetEcho, &sizetDone, a_uTimeout, 0, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "write echo failed: %s, we're changing this to a busy...%d <%s> %d", a_szWord,
          (int)eossts, a_szEcho, (int)sizetDone);
    return OS_STS_BUSY;
  }
  // One byte more than the 32 that can be read, and cleared, so the text compared below ends in a
  // zero whatever comes back.
  char szBack[33];
  memset(szBack, 0, sizeof(szBack));
  size_t sizetBack = 0;
  const size_t sizetWant = sizetEcho < 32 ? sizetEcho : 32;
  // The stream may deliver the echo in pieces. Each turn asks only for what is still due, and the
  // time-out applies to each read, not to the whole echo.
  while (sizetBack < sizetWant) {
    size_t sizetRead = 0;
    eossts = a_possocket->Read(szBack + sizetBack, sizetWant - sizetBack, &sizetRead, a_uTimeout, 0, nullptr, nullptr,
                               true);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "read echo failed: %s, we're changing this to a busy...%d <%s> %d", a_szWord,
            (int)eossts, a_szEcho, (int)sizetBack);
      return OS_STS_BUSY;
    }
    sizetBack += sizetRead;
  }
  if (strcmp(szBack, a_szEcho) != 0) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "echo compare failed(%s,%s): %s, we're changing this to a busy...", szBack, a_szEcho,
          a_szWord);
    return OS_STS_BUSY;
  }
  return OS_STS_SUCCESS;
}

// Lets Ping use the same cached switch, as EchoSwitch is visible only inside this source.
int OsUsbNetEchoSwitch() { return EchoSwitch(); }

namespace {

// Makes, connects (up to a_iAttempts times, 1 s apart, while the connect
// fails) and echo tests the socket of one pipe on a port. 0; 1 no socket
// object; 4 connect or echo failure (busy).
EOSSTS ConnectPipe(OsUsbState* a_p, const NetPipe& a_e, uint32_t a_u32Pipe, int a_iPort, int a_iAttempts,
                   int a_iReadTimeoutMs) {
  OsUsbOpenPipe& entry = a_p->aosusbpipe[a_u32Pipe];
  OSLOG(OS_LOG_DEBUG, "%s: port %s -> %d", a_e.szName, entry.szSocketPort, a_iPort);
  // The port text is written back to the pipe table because Connect and the shared-label test
  // below both read it from there. It replaces whatever port the open description gave.
  snprintf(entry.szSocketPort, sizeof(entry.szSocketPort), "%d", a_iPort);
  OsUsbInfo* pinfo = a_p->posusbinfo;
  // A new stream: nothing of the old one is read on.
  a_p->aosnetpending[a_u32Pipe] = OsUsbNetPending{};
  OsUsbNetReadAheadDrop(&a_p->aosnetreadahead[a_u32Pipe]);
  // A reconnect discards the old socket object here; for an empty slot the delete does nothing.
  delete pinfo->apossocket[a_u32Pipe];
  pinfo->apossocket[a_u32Pipe] = new (std::nothrow) COsSocket();
  COsSocket* possocket = pinfo->apossocket[a_u32Pipe];
  if (!possocket) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  int iTimeout = (int)OsUsbCfgLong(a_e.uTimeoutTag, a_e.lTimeoutDefault);
  // The larger value wins: with 10000 configured, a scanner value of 30000 gives 30000, while 5000
  // leaves 10000. ConnectLockPipes passes 0, which raises nothing.
  if (TakesReadTimeout(a_u32Pipe) && a_iReadTimeoutMs > iTimeout) iTimeout = a_iReadTimeoutMs;
  a_p->aiTimeout[a_u32Pipe] = iTimeout;
  const char* szLabel = a_e.szLabel;
  // Compares port texts, so the partner's entry counts as it stands now: its described port, or
  // the one written when the partner was connected earlier.
  if (a_e.szLabelShared && strcmp(entry.szSocketPort, a_p->aosusbpipe[a_e.eosusbpipePartner].szSocketPort) == 0)
    szLabel = a_e.szLabelShared;
  const OsUsbFind& f = pinfo->osusbfind;
  // The DNS name is preferred; the address serves only when no name is known.
  const char* szAddress = f.szIpDns[0] ? f.szIpDns : f.szAddress;
  const int iConnect = (int)OsUsbCfgLong(a_e.uConnectTag, a_e.lConnectDefault);
  EOSSTS eossts = OS_STS_FAIL;
  for (int iTry = 0; iTry < a_iAttempts; iTry++) {
    if (iTry) g_pfnOsUsbSleep(1000);
    eossts = possocket->Connect(szAddress, entry.szSocketPort, szLabel, 0, true, iConnect, true, false,
                                (EOSSOCKETTLS)f.u32Tls);
    // Only OS_STS_FAIL and OS_STS_GONE lead to another try; any other error ends the loop at once.
    // The Close below readies the same object for the next Connect. Three attempts mean at most
    // two pauses.
    if (eossts == OS_STS_SUCCESS || (eossts != OS_STS_FAIL && eossts != OS_STS_GONE)) break;
    possocket->Close(false);
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, LOCKMSG "Connect failed: %s, we're changing this to a busy...", a_e.szWord);
    return OS_STS_BUSY;
  }
  const long lEcho = OsUsbCfgLong(a_e.uEchoTag, a_e.lEchoDefault);
  if (EchoSwitch() && lEcho) {
    char szEcho[33];
    // The tick makes the text differ from one connect to another, so an old reply does not pass
    // for this one. A 64-bit number has at most 20 digits and fits the 32 bytes the echo test
    // reads.
    snprintf(szEcho, sizeof(szEcho), "%llu", (unsigned long long)OsTimeGetPerformanceTick());
    if (OsUsbEchoTest(possocket, szEcho, (unsigned)lEcho, a_e.szWord) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "socket echo test failed: %s...(ref=%d)", a_e.szWord, a_p->iLockCount);
      return OS_STS_BUSY;
    }
  }
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS COsUsbImpl::ConnectLockPipes() {
  OsUsbState* p = m_p;
  const int aiPort[2] = {p->iLockPortOut, p->iLockPortIn};
  const uint32_t au32Pipe[2] = {OS_USBPIPE_LOCKOUT, OS_USBPIPE_LOCKIN};
  for (int i = 0; i < 2; i++) {
    // A lock pipe without a port, or absent from the open description, is passed over and does not
    // count as a failure.
    if (!aiPort[i] || !p->aosusbpipe[au32Pipe[i]].eosusbpipe) continue;
    // Lockout gets three attempts and lockin one.
    const EOSSTS eossts = ConnectPipe(p, *FindPipe(au32Pipe[i]), au32Pipe[i], aiPort[i], i == 0 ? 3 : 1, 0);
    if (eossts != OS_STS_SUCCESS) {
      // A failure on lockin also gives up the lockout socket connected just before, so the caller
      // never holds half a lock channel.
      FreeSockets();
      return eossts;
    }
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbImpl::ConnectReportedPipes() {
  OsUsbState* p = m_p;
  // The list ends at its first 0 or after 13 entries.
  for (int i = 0; i < 13 && p->aiPipeOrder[i]; i++) {
    uint32_t u32Pipe = (uint32_t)p->aiPipeOrder[i];
    // Read before the pipe number is changed below, so the interrupt pipe is connected on the port
    // reported for bulk-interrupt.
    int iPort = p->aiNetPort[u32Pipe];
    // The interrupt pipe takes the bulk-interrupt port when it has none.
    if (u32Pipe == OS_USBPIPE_BULKINTERRUPT) {
      // The interrupt pipe's own port wins; going on would replace its socket with one on the
      // other port.
      if (p->aiNetPort[OS_USBPIPE_INTERRUPT]) continue;
      u32Pipe = OS_USBPIPE_INTERRUPT;
    }
    const NetPipe* pe = FindPipe(u32Pipe);
    // An entry holds its own number only if the open description named that pipe and it was kept,
    // so pipes the scanner reports but nobody opened get no socket.
    if (!pe || !iPort || p->aosusbpipe[u32Pipe].eosusbpipe != u32Pipe) continue;
    const EOSSTS eossts = ConnectPipe(p, *pe, u32Pipe, iPort, 1, p->iReadTimeoutMs);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "Connect failed: %s...(ref=%d)...%d (changing to busy)", pe->szWord,
            p->iLockCount, (int)eossts);
      // Unlike ConnectLockPipes, this leaves the sockets connected so far in their slots; they
      // stay there until FreeSockets runs.
      return OS_STS_BUSY;
    }
  }
  return OS_STS_SUCCESS;
}

bool COsUsbImpl::IsNetwork() const {
  if (!m_p->posusbinfo) return false;
  const uint32_t u32 = m_p->posusbinfo->osusbfind.eosusbwire;
  return u32 == OS_USBWIRE_ETHER || u32 == OS_USBWIRE_WIFI || u32 == OS_USBPIPE_STATICIP;
}

void COsUsbImpl::FreeSockets() {
  OsUsbState* p = m_p;
  if (!p->posusbinfo || !IsNetwork()) return;
  OSLOG(OS_LOG_DEBUG, "usb>>> FreeSockets...");
  // The reader of the interrupt pipe must be out of its socket first.
  StopNetInterrupt();
  memset(p->aosnetpending, 0, sizeof(p->aosnetpending));
  for (OsUsbNetReadAhead& readahead : p->aosnetreadahead) OsUsbNetReadAheadDrop(&readahead);
  COsSocket** apossocket = p->posusbinfo->apossocket;
  // Emptying the slot after the delete lets the two passes below overlap: a pipe freed in the
  // first is skipped in the second.
  auto free_one = [apossocket](uint32_t a_u32) {
    if (a_u32 >= (uint32_t)kOsUsbPipes || !apossocket[a_u32]) return;
    if (a_u32 == OS_USBPIPE_BULKOUT || a_u32 == OS_USBPIPE_BULKOUTINTERRUPT || a_u32 == OS_USBPIPE_LOCKOUT ||
        a_u32 == OS_USBPIPE_MGROUT)
      apossocket[a_u32]->CancelSelect();
    apossocket[a_u32]->Close(false);
    delete apossocket[a_u32];
    apossocket[a_u32] = nullptr;
  };
  int n = 0;
  while (n < 13 && p->aiPipeOrder[n]) n++;
  for (int i = n - 1; i >= 0; i--) {
    const uint32_t u32 = (uint32_t)p->aiPipeOrder[i];
    // The socket of a reported bulk-interrupt pipe lives in the interrupt slot, as
    // ConnectReportedPipes put it there.
    free_one(u32 == OS_USBPIPE_BULKINTERRUPT ? (uint32_t)OS_USBPIPE_INTERRUPT : u32);
  }
  // Catches sockets that are not in the reported list, such as those of the lock pipes.
  for (uint32_t u32 = 1; u32 < (uint32_t)kOsUsbPipes; u32++) free_one(u32);
  p->blLockRequestSent = false;
  p->blUnlockRequestSent = false;
}

#undef LOCKMSG
