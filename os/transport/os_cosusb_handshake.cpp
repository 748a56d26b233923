// os_cosusb_handshake.cpp: the lock handshake with a scanner that has lock
// pipes: a resourcelock task written on the lock-out pipe and answered on the
// lock-in pipe (granted, busy, waking, not the owner), and resourceunlock.
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_lockreply.h"
#include "os_cosxmltask.h"

#define LOCKMSG "usb>>> COsUsbImpl::DeviceLock: "

namespace {

constexpr int kRetryMs = 1000;

// An empty mode counts as normal, which covers the time before a lock reply with an inquiry has
// filled szLockMode.
bool NormalMode(const char* a_szLockMode) { return !a_szLockMode[0] || strcmp(a_szLockMode, "normal") == 0; }

// A resourcelock task, with the inquiry asked for when a_blInquiry.
void BuildLockTask(COsXmlTask* a_posxmltask, bool a_blInquiry, const char* a_szPcid) {
  // The task starts with id 0; GetTaskLock puts in the real one before each use, so the text need
  // not be built again for every handshake.
  a_posxmltask->StartTask(0, 0, nullptr);
  a_posxmltask->StartCommand("resourcelock", 1);
  const char* szUser = COsCfg::InfoGetString(OS_CFGINFO_OS_USERNAME, 0, false);
  a_posxmltask->AddArgumentSafe("userid", szUser ? szUser : "");
  if (a_blInquiry) a_posxmltask->AddArgument("getinquiry", "true", false);
  a_posxmltask->AddArgument("pcid", a_szPcid, false);
  a_posxmltask->FinalizeCommand("resourcelock");
  a_posxmltask->FinalizeTask(false);
}

}  // namespace

// One request on a lock pipe, over the scanner's wire.
static EOSSTS LockIo(COsUsbImpl* a_pimpl, EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8, unsigned long a_ul,
                     unsigned long* a_pulDone) {
  // Chooses sockets or USB requests, so that both handshakes can be written once for either wire.
  if (a_pimpl->IsNetwork()) return a_pimpl->IoctlSocket(a_eosusbioctl, nullptr, 0, a_pu8, a_ul, a_pulDone, true, 0);
  return a_pimpl->Ioctl(a_eosusbioctl, nullptr, 0, a_pu8, a_ul, a_pulDone, false, 0);
}

// Gives the lock task to send, with a_iId as its id. Slot 0 holds the task with the inquiry and
// slot 1 the one without; both are built once and reused. The length returned is that of the whole
// task, even when a_szText is null or too small. When no task could be allocated the result is 0
// and neither output is written.
unsigned long COsUsbImpl::GetTaskLock(char* a_szText, unsigned long a_ulSize, unsigned long* a_pulLength,
                                      int a_iId) {
  OsUsbState* p = m_p;
  for (int i = 0; i < 2; i++) {
    // Slot 0 is not created again once the inquiry has been answered; otherwise each later
    // handshake would ask for it anew.
    if (!p->aposxmltask[i] && !(i == 0 && p->blInquiryDone)) p->aposxmltask[i] = new (std::nothrow) COsXmlTask("", 65536);
    if (p->aposxmltask[i] && p->aposxmltask[i]->Size() == 0) BuildLockTask(p->aposxmltask[i], i == 0, p->szPcid);
  }
  COsXmlTask* posxmltask = p->aposxmltask[0] ? p->aposxmltask[0] : p->aposxmltask[1];
  if (!posxmltask) return 0;
  posxmltask->SetId((unsigned long)a_iId);
  if (a_szText && a_ulSize) {
    a_szText[0] = 0;
    COsString::SStrCpy(a_szText, a_ulSize, posxmltask->GetTaskBuffer());
  }
  const unsigned long ulLength = posxmltask->Size();
  if (a_pulLength) *a_pulLength = ulLength;
  return ulLength;
}

// Repeats the lock request until the scanner grants it or a retry budget is used up. Busy answers,
// offline reads and waking answers are counted separately, and no counter is reset between
// attempts, so a scanner alternating between these states still uses them up. The outputs may be
// null and are written only when a reply carries a VID.
EOSSTS COsUsbImpl::LockHandshake(unsigned short* a_pu16Vid, unsigned short* a_pu16Pid) {
  OsUsbState* p = m_p;
  int iBusy = 2, iOffline = 2, iWaking = 0;
  const bool blNet = IsNetwork();
  for (;;) {
    // The ping lock is held for one attempt, until its pipes are connected.
    struct PingHold {
      COsUsbImpl* posusbimpl;
      // Runs on every way out of the loop body, by return or by continue. That includes USB
      // scanners and a failed PingLock, so PingUnlock has to accept a call when no lock is held.
      ~PingHold() { posusbimpl->PingUnlock(); }
    } pinghold{this};
    if (blNet && PingLock() != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "failed to lock the scanner...(ref=%d)...%s %d", p->iLockCount,
            p->oslockfile.szName, (int)OS_STS_BUSY);
      return OS_STS_BUSY;
    }
    // A network scanner's lock pipes are connected for each attempt (a retry
    // frees them).
    if (blNet) {
      const EOSSTS eossts = ConnectLockPipes();
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, LOCKMSG "failed to lock the scanner...(ref=%d)...%s %d", p->iLockCount,
              p->oslockfile.szName, (int)eossts);
        return eossts;
      }
    }
    // Each attempt gets its own task id, including the retries.
    p->iTaskId++;
    unsigned long ulLength = 0;
    GetTaskLock(p->szTaskLock, sizeof(p->szTaskLock), &ulLength, p->iTaskId);
    OSLOG(OS_LOG_DEBUG, "usb>>> %s", p->szTaskLock);
    // A USB scanner whose inquiry is done and whose mode is not normal is not asked again: the
    // reply stored from the inquiry is parsed instead. The first request still contains the
    // inquiry and therefore goes to the scanner, whatever the mode.
    const bool blExchange = blNet || strstr(p->szTaskLock, "<getinquiry>") || NormalMode(p->szLockMode);
    char szReply[1024];
    memset(szReply, 0, sizeof(szReply));
    EOSSTS eossts = OS_STS_SUCCESS;
    unsigned long ulDone = 0;
    if (blExchange) {
      eossts = LockIo(this, OS_USBIOCTL_LOCKOUT, (unsigned char*)p->szTaskLock, ulLength, &ulDone);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, LOCKMSG "failed to lock the scanner...%s", p->oslockfile.szName);
        return eossts;
      }
      // One byte less than the buffer is offered, so the zero fill above keeps the reply
      // terminated even when it fills the whole space.
      eossts = LockIo(this, OS_USBIOCTL_LOCKIN, (unsigned char*)szReply, sizeof(szReply) - 1, &ulDone);
    } else {
      COsString::SStrCpy(szReply, sizeof(szReply), p->szStoredLockReply);
    }
    // Only a failed read of the reply, or a stored reply's success, gets this far, as a failed
    // write has already returned. With iOffline starting at 2, the first and second failures are
    // retried and the third falls through to the error below.
    if (eossts == OS_STS_BUSY || eossts == OS_STS_DISCONNECTED) {
      if (iOffline-- > 0) {
        OSLOG(OS_LOG_DEBUG, LOCKMSG "offline (we might be waking up)...(%d > 0)", iOffline + 1);
        FreeSockets();
        g_pfnOsUsbSleep(kRetryMs);
        continue;
      }
    }
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, LOCKMSG "failed to lock the scanner...%d %d %s", (int)eossts, iOffline, p->oslockfile.szName);
      return eossts;
    }
    OSLOG(OS_LOG_DEBUG, "usb>>> %s", szReply);
    OsUsbLockReply reply;
    OsUsbLockReplyParse(szReply, &reply);
    if (reply.blVid) {
      // The caller's values are stored before the comparison, so they are set even when the
      // mismatch is reported.
      if (a_pu16Vid) *a_pu16Vid = (unsigned short)reply.u32Vid;
      if (a_pu16Pid) *a_pu16Pid = (unsigned short)reply.u32Pid;
      const OsUsbFind& f = p->posusbinfo->osusbfind;
      // A zero in the device description means that the value is not known and matches whatever
      // the scanner reports.
      if ((f.lVid && f.lVid != reply.u32Vid) || (f.lPid && f.lPid != reply.u32Pid)) {
        OSLOG(OS_LOG_ERROR, LOCKMSG "VID/PID mismatch: vid=0x%04x/0x%04x pid=0x%04x/0x%04x", reply.u32Vid, f.lVid,
              reply.u32Pid, f.lPid);
        return OS_STS_DISCONNECTED;
      }
    }
    switch (reply.eosusblockstatus) {
      case OS_USBLOCKSTATUS_SUCCESS:
        // UnlockHandshake has to name this id to release the lock.
        p->iLockId = reply.iLockId;
        if (reply.blInquiry) {
          // The mode and both replies are kept because later handshakes get no inquiry answer, yet
          // still need the mode to decide whether to talk to the scanner.
          COsString::SStrCpy(p->szLockMode, sizeof(p->szLockMode), reply.szLockMode);
          COsString::SStrCpy(p->szStoredLockReply, sizeof(p->szStoredLockReply), reply.szLockReply);
          COsString::SStrCpy(p->szStoredUnlockReply, sizeof(p->szStoredUnlockReply), reply.szUnlockReply);
          // Later handshakes send the task without the inquiry.
          delete p->aposxmltask[0];
          // The null pointer together with blInquiryDone makes GetTaskLock fall back to slot 1
          // from now on.
          p->aposxmltask[0] = nullptr;
          p->blInquiryDone = true;
        }
        if (reply.blInquiry) {
          // Cleared first, so that ports from an earlier inquiry do not remain for pipes the reply
          // does not cover. The reply's port index is not a pipe number and has to be mapped.
          memset(p->aiNetPort, 0, sizeof(p->aiNetPort));
          for (int i = 0; i < kOsUsbLockReplyPorts; i++) p->aiNetPort[OsUsbLockReplyPipe(i)] = reply.aiPort[i];
          memcpy(p->aiPipeOrder, reply.aiPipeOrder, sizeof(p->aiPipeOrder));
          p->iReadTimeoutMs = reply.iReadTimeoutMs;
        }
        // A granted lock is of no use to a network scanner whose reported pipes cannot be
        // connected, so this is returned as busy and blChannelLocked is not set.
        if (blNet && ConnectReportedPipes() != OS_STS_SUCCESS) return OS_STS_BUSY;
        p->blChannelLocked = true;
        return OS_STS_SUCCESS;
      case OS_USBLOCKSTATUS_BUSY:
        OSLOG(OS_LOG_ERROR, LOCKMSG "failed to lock the scanner...<%s>", szReply);
        // With iBusy starting at 2, two busy answers are retried (2 to 1, then 1 to 0) and the
        // third gives up. The continue below belongs to the outer for loop, not to the switch.
        if (iBusy < 1) {
          OSLOG(OS_LOG_ERROR, LOCKMSG "scanner reports busy...%s", p->oslockfile.szName);
          return OS_STS_BUSY;
        }
        OSLOG(OS_LOG_DEBUG, LOCKMSG "busy...(%d > 0)", iBusy);
        iBusy--;
        FreeSockets();
        g_pfnOsUsbSleep(kRetryMs);
        continue;
      case OS_USBLOCKSTATUS_WAKING:
        OSLOG(OS_LOG_DEBUG, LOCKMSG "waking...<%d> <%d>", reply.iWakingCount, reply.iWakingMax);
        // iWaking counts the waking answers of this call, starting at 1; together with the counts
        // in the reply it decides whether to wait further.
        if (OsUsbLockWakingGoesOn(reply, ++iWaking)) {
          FreeSockets();
          g_pfnOsUsbSleep(kRetryMs);
          continue;
        }
        OSLOG(OS_LOG_ERROR, LOCKMSG "timeout waiting for scanner to wake...<%d> <%d>", reply.iWakingCount,
              reply.iWakingMax);
        return OS_STS_BUSY;
      case OS_USBLOCKSTATUS_NOTOWNER:
        OSLOG(OS_LOG_ERROR, LOCKMSG "scanner reports notowner...%s", p->oslockfile.szName);
        return (EOSSTS)16;
      default:
        OSLOG(OS_LOG_ERROR, LOCKMSG "unrecognized error...<%s>", reply.szStatus);
        return OS_STS_BUSY;
    }
  }
}

// Releases the scanner's lock as far as possible. Failures are only logged, and blChannelLocked is
// cleared first, so this side counts as unlocked whatever the scanner answers.
void COsUsbImpl::UnlockHandshake() {
  OsUsbState* p = m_p;
  p->blChannelLocked = false;
  // The counterpart of the choice in LockHandshake: a USB scanner in another mode is sent no
  // unlock request.
  if (!IsNetwork() && !NormalMode(p->szLockMode)) return;
  if (!p->aposxmltask[2]) p->aposxmltask[2] = new (std::nothrow) COsXmlTask("", 65536);
  COsXmlTask* posxmltask = p->aposxmltask[2];
  if (!posxmltask) return;
  // The task object is reused, so the text of the previous unlock has to go before a new one with
  // the current lock id is built.
  posxmltask->Clear();
  p->iTaskId++;
  posxmltask->StartTask(p->iTaskId, 0, nullptr);
  posxmltask->StartCommand("resourceunlock", 1);
  posxmltask->AddArgument("lockid", p->iLockId, false);
  posxmltask->FinalizeCommand("resourceunlock");
  posxmltask->FinalizeTask(false);
  OSLOG(OS_LOG_DEBUG, "usb>>> COsUsbImpl::DeviceUnlock: %s", posxmltask->GetTaskBuffer());
  unsigned long ulDone = 0;
  EOSSTS eossts = LockIo(this, OS_USBIOCTL_LOCKOUT, (unsigned char*)posxmltask->GetTaskBuffer(), posxmltask->Size(),
                         &ulDone);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usb>>> COsUsbImpl::DeviceUnlock: failed to unlock the scanner...%d", (int)eossts);
    // Nothing was sent, so no reply is awaited and iLockId keeps its value. A failed read further
    // down is different: the request did go out, and the id is cleared all the same.
    return;
  }
  char szReply[512];
  memset(szReply, 0, sizeof(szReply));
  eossts = LockIo(this, OS_USBIOCTL_LOCKIN, (unsigned char*)szReply, sizeof(szReply) - 1, &ulDone);
  if (eossts != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usb>>> COsUsbImpl::DeviceUnlock: failed to unlock the scanner, but we're going to keep going...%d",
          (int)eossts);
  else
    OSLOG(OS_LOG_DEBUG, "usb>>> COsUsbImpl::DeviceUnlock: %s", szReply);
  p->iLockId = 0;
}

#undef LOCKMSG
