// os_cosusbhttp_register.cpp: registering this PC for a scanner's events
// (POST of "SetOcpButtons") and withdrawing it (DELETE), with the pairing
// files of the installer's set-up wizard.
#include <cstring>
#include <strings.h>

#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_state.h"

namespace {

const char kImagePlaceholder[] = "@@@DISPLAYIMAGE@@@";
const char kMonitoringEvent[] = "{\"EventSeqNum\":\"skip\",\"Event\":\"monitoring\"}";
const char kEventPath[] = "api/scanner/event";
constexpr unsigned kPostTimeoutMs = 10000;
constexpr unsigned kDeleteTimeoutMs = 1000;
constexpr unsigned kDeleteWaitTimeoutMs = 2000;
constexpr int kHttpForbidden = 403;

// The pistatus word of a registration result.
const char* PairingWord(EOSSTS a_eossts) {
  // OS_STS_FILENOTFOUND counts as success because PostApiScannerEvent also returns it when a
  // pairing went well but there were no buttons to register. A cancelled call falls to the default
  // and reads "fail".
  switch ((int)a_eossts) {
    case OS_STS_SUCCESS:
    case OS_STS_FILENOTFOUND:
      return "success";
    case OS_STS_BUSY:
      return "busy";
    case (int)OS_STS_USBHTTP_NOTOWNER:
      return "notowner";
    default:
      return "fail";
  }
}

// The registration body's fields (already escaped or encoded for JSON).
struct Registration {
  char szPairing[300];        // "\"PairingId\":\"...\"," or empty
  char szPcid[160];
  char szDisplay[256];        // percent-encoded display string
  char szPin[64];
  unsigned uJobInfoId;
  const char* szImage;        // "" for the placeholder
  const char* szButtonsJson;  // null: the form without buttons
};

// The body in a new block (COsMem::Free); null without memory.
char* FormatBody(const Registration& a_r) {
  // Only the buttons and the image have no fixed bound, so they are measured. The constant covers
  // the literal text and the other fields, whose arrays together stay below 1000 bytes.
  const size_t sizetSize = (a_r.szButtonsJson ? strlen(a_r.szButtonsJson) : 0) + strlen(a_r.szImage) + 65536;
  char* sz = (char*)OSMEMALLOC(sizetSize, "registrationbody");
  if (!sz) return nullptr;
  snprintf(sz, sizetSize,
           "{\"EventType\":\"SetOcpButtons\",%s\"PCID\":\"%s\",\"EventSeqNum\":\"%u\",\"DisplayString\":\"%s\","
           "\"SecurityPin\":\"%s\",\"JobInfoId\":\"%u\",\"DisplayImage\":\"%s\"%s%s}",
           a_r.szPairing, a_r.szPcid, 0u, a_r.szDisplay, a_r.szPin, a_r.uJobInfoId, a_r.szImage,
           a_r.szButtonsJson ? "," : "", a_r.szButtonsJson ? a_r.szButtonsJson : "");
  return sz;
}

}  // namespace

// Builds the body from the state, not from the text of the buttons file, so the state must be up
// to date before the call. The caller frees the result. Without buttons the display string, PIN
// and image go out empty, but JobInfoId still carries the checksum of the buttons held.
char* OsUsbHttpRegistrationBody(OsUsbHttpState* a_p, bool a_blWithButtons, const char* a_szPairingId) {
  OsUsbHttpState* p = a_p;
  Registration r;
  // The zeroes matter: fields that are not filled below must read as empty strings, and a null
  // szButtonsJson selects the form without buttons.
  memset(&r, 0, sizeof(r));
  char szId[260];
  // If the id is null or cannot be escaped, szPairing stays empty and the body has no PairingId
  // member at all.
  if (a_szPairingId && OsUsbHttpJsonEscape(a_szPairingId, szId, sizeof(szId)))
    COsString::SStrPrintf(r.szPairing, sizeof(r.szPairing), "\"PairingId\":\"%s\",", szId);
  OsUsbHttpJsonEscape(p->szPcid, r.szPcid, sizeof(r.szPcid));
  r.uJobInfoId = p->szButtonsJson && p->szButtonsJson[0] ? OsUsbHttpChecksum(p->szButtonsJson) : 0;
  r.szImage = "";
  if (a_blWithButtons && p->szButtonsJson && p->szButtonsJson[0]) {
    // The display string is copied under the lock and encoded after its release, which keeps the
    // time under the spin lock short.
    char szDisplay[sizeof(p->szDisplayString)];
    COsSync::SpinLock(&p->lStrings);
    COsString::SStrCpy(szDisplay, sizeof(szDisplay), p->szDisplayString);
    COsSync::SpinUnlock(&p->lStrings);
    COsMem::ConvertToUri(r.szDisplay, sizeof(r.szDisplay), nullptr, szDisplay, (int)strlen(szDisplay));
    OsUsbHttpJsonEscape(p->szSecurityPin, r.szPin, sizeof(r.szPin));
    if (p->szDisplayImage && strcmp(p->szDisplayImage, kImagePlaceholder) != 0) r.szImage = p->szDisplayImage;
    // Image and buttons are borrowed pointers into the state, not copies, so they must stay valid
    // until FormatBody has returned.
    r.szButtonsJson = p->szButtonsJson;
  }
  return FormatBody(r);
}

// Works in stages that blDone cuts short: settle the pairing files, read the buttons, compare
// checksums, build the body, send it, judge the reply. Every stage falls through to the common
// end, where the pairing outcome is written and the blocks are freed, so a new early exit should
// set eossts and blDone instead of returning.
EOSSTS COsUsbHttp::PostApiScannerEvent(bool a_blWithButtons, bool a_blForce) {
  if (!m_p) return OS_STS_FAIL;
  OsUsbHttpState* p = m_p;
  OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent(%d,%d,%s) enter...", (int)a_blWithButtons,
        (int)a_blForce, p->szButtonsPath);
  char szPairingId[128];
  bool blPairingId = false;
  EOSSTS eossts = OS_STS_SUCCESS;
  bool blSent = false, blMulti = false, blButtonsRead = false, blDone = false;
  char* szButtons = nullptr;
  char* szBody = nullptr;
  char* szReply = nullptr;

  // Steps of pairing: a stale pairing file (the set-up wizard not running)
  // goes; while the wizard runs with its marker and no id yet, wait.
  for (;;) {
    // Cleared on each pass, since the id file can appear, change or vanish while the loop waits.
    memset(szPairingId, 0, sizeof(szPairingId));
    blPairingId = false;
    const bool blWizard = OsUsbHttpSetupWizardRunning();
    // Only a pairing id of root or the service counts (another user's file
    // or link at the name is no pairing); the files go through the held
    // filters folder.
    if (OsUsbServiceHasFile(p->szPairingIdPath)) {
      if (!blWizard) {
        OSLOG(OS_LOG_ERROR,
              "event>>> COsUsbHttp::PostApiScannerEvent: pi delete...<%s> (gladewright not running)",
              p->szPairingIdPath);
        OsUsbServiceRemoveFile(p->szPairingIdPath);
      } else {
        size_t sizetRead = 0;
        char* szRead = OsUsbServiceReadTrusted(p->szPairingIdPath, 1000, &sizetRead);
        // An id of up to 127 characters fits with its terminator. A longer one is cut by the copy
        // below, but the status then keeps blPairingId false, so the cut id is not sent.
        const EOSSTS eosstsRead = !szRead                             ? OS_STS_FILENOTFOUND
                                  : sizetRead >= sizeof(szPairingId) ? OS_STS_NOMEMORY
                                                                      : OS_STS_SUCCESS;
        if (szRead) COsString::SStrCpy(szPairingId, sizeof(szPairingId), szRead);
        OSMEMFREE(szRead);
        blPairingId = eosstsRead == OS_STS_SUCCESS;
        OSLOG(OS_LOG_DEBUG,
              "event>>> COsUsbHttp::PostApiScannerEvent: pairingid read...%d <%s> <%s> (0 means found, if "
              "pairingid is empty, it's usb)",
              (int)eosstsRead, p->szPairingIdPath, szPairingId);
      }
    }
    p->u32EventSeqNum = 0;
    // Without the marker file there is nothing to wait for. With it, the loop ends once the wizard
    // runs and an id was read; otherwise it waits for the id or, with no wizard, removes the
    // marker and looks again.
    if (!OsUsbServiceHasFile(p->szPairingFilterSetPath) || (blWizard && blPairingId)) break;
    // Tested on every pass that would repeat, so that a shutdown is not held up by a wizard that
    // has not yet supplied its id.
    if (p->blStop.load()) {
      OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: abort, we're shutting down");
      eossts = OS_STS_FILENOTFOUND;
      blDone = true;
      break;
    }
    if (blWizard) {
      COsTime::Sleep(100, __FILE__, __LINE__);
    } else {
      OSLOG(OS_LOG_ERROR,
            "event>>> COsUsbHttp::PostApiScannerEvent: .pifilterset delete...<%s> (gladewright not running)",
            p->szPairingFilterSetPath);
      OsUsbServiceRemoveFile(p->szPairingFilterSetPath);
    }
  }

  if (!blDone) {
    // Only a buttons file nobody else could have written goes to the scanner.
    if ((szButtons = OsUsbServiceReadTrusted(p->szButtonsPath, 5000)) != nullptr && szButtons[0]) {
      blButtonsRead = true;
    } else {
      OSMEMFREE(szButtons);
      szButtons = nullptr;
      // Without buttons there are three ways on: no pairing id ends the call, a multi-user scanner
      // ends it but still reports the pairing, and otherwise an empty list is registered so that
      // the id reaches the scanner.
      if (!blPairingId) {
        OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::PostApiScannerEvent: button file has gone AWOL...%d <%s>", 0,
              p->szButtonsPath);
        eossts = OS_STS_FILENOTFOUND;
        blDone = true;
      } else if (!strcasecmp(p->webapidataLast.szUserMode, "MULTI")) {
        OSLOG(OS_LOG_ERROR,
              "event>>> COsUsbHttp::PostApiScannerEvent: we have a pairing id, but we're multi-pc with no buttons, "
              "so just say we're okay, there is no 'registering' in this case...");
        eossts = OS_STS_FILENOTFOUND;
        blMulti = true;
        blDone = true;
      } else {
        szButtons = COsString::StrDuplicate("<ocpbuttons></ocpbuttons>", __FILE__, __LINE__);
        p->u16ButtonsChecksum = 0;
        if (!szButtons) {
          eossts = OS_STS_FAIL;
          blDone = true;
        }
      }
    }
  }

  if (!blDone) {
    const uint16_t u16 = OsUsbHttpChecksum(szButtons);
    // Unchanged buttons are not sent again, unless the caller forces it or a pairing id has to be
    // delivered.
    if (!blPairingId && !a_blForce && u16 == p->u16ButtonsChecksum) {
      OSLOG(OS_LOG_DEBUG,
            "event>>> COsUsbHttp::PostApiScannerEvent: COsMonitorCache::UpdateOcp(): checksums match, we don't have "
            "any work to do...");
      eossts = OS_STS_SUCCESS;
      blDone = true;
    } else {
      p->u16ButtonsChecksum = u16;
    }
  }
  if (!blDone && !strstr(szButtons, "<ocpbuttons>")) {
    OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::PostApiScannerEvent: button file doesn't have good data <%s> <%s>",
          p->szButtonsPath, "");
    eossts = OS_STS_FILENOTFOUND;
    blDone = true;
  }

  if (!blDone) {
    // This must come before the body is built: OsUsbHttpRegistrationBody is not given szButtons
    // and takes its buttons from the state.
    if (p->posxmlButtons) p->posxmlButtons->DocumentLoadAndDispatch(szButtons, nullptr);
    szBody = OsUsbHttpRegistrationBody(p, a_blWithButtons, blPairingId ? szPairingId : nullptr);
    if (!szBody) {
      OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: OsMemAlloc failed...");
      eossts = OS_STS_FAIL;
      blDone = true;
    }
  }
  if (!blDone && p->blStop.load()) {
    OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::PostApiScannerEvent: exit monitor network...");
    eossts = OS_STS_CANCEL;
    blDone = true;
  }

  if (!blDone) {
    uint64_t u64Reply = 0;
    int iHttpStatus = 0;
    eossts = WriteRead("POST", kEventPath, szBody, strlen(szBody), &szReply, &u64Reply, kPostTimeoutMs, false,
                       &iHttpStatus, false);
    // Set whatever the result, so that a failed request is also reported to the wizard as a
    // pairing outcome.
    blSent = true;
    // The order of these tests decides the result. A stop outranks every reply, and 403 is tested
    // before eossts so that it gives "not owner" whatever status WriteRead returned.
    if (p->blStop.load()) {
      OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::PostApiScannerEvent: exit monitor network...");
      eossts = OS_STS_CANCEL;
    } else if (iHttpStatus == kHttpForbidden) {
      eossts = OS_STS_USBHTTP_NOTOWNER;
    } else if (eossts != OS_STS_SUCCESS) {
      // The body holds the SecurityPin, so the log gets the masked copy and not szBody itself.
      char* szMasked = OsUsbHttpMaskedCopy(szBody);
      OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: WriteRead failed...POST %s/api/scanner/event <%d> <%s>",
            p->szBaseUrl, (int)eossts, szMasked ? szMasked : "");
      OSMEMFREE(szMasked);
    } else if (!szReply || !szReply[0]) {
      OSLOG(OS_LOG_ERROR,
            "event>>> COsUsbHttp::PostApiScannerEvent: WriteRead failed to get data...POST %s/api/scanner/event <%s>",
            p->szBaseUrl, "");
      eossts = OS_STS_FAIL;
    } else if (strstr(szReply, "<html>")) {
      char* szMasked = OsUsbHttpMaskedCopy(szBody);
      OSLOG(OS_LOG_DEBUG,
            "event>>> COsUsbHttp::PostApiScannerEvent: WriteRead payload reports an error...POST "
            "%s/api/scanner/event <%s> <%s>",
            p->szBaseUrl, szReply, szMasked ? szMasked : "");
      OSMEMFREE(szMasked);
      eossts = OS_STS_FAIL;
    } else if (blButtonsRead) {
      // The event is queued on the first accepted registration only; later ones find the flag set.
      if (!p->blMonitoringAnnounced) {
        p->blMonitoringAnnounced = true;
        OsUsbHttpEvent event = {iHttpStatus, COsString::StrDuplicate(kMonitoringEvent, __FILE__, __LINE__)};
        // The entry is added before the event is set, so a thread that wakes finds it in the list.
        // After a successful Add the text is no longer freed here; if Add fails or the list is
        // missing, it still belongs to this function.
        if (p->poslnkEvents && event.szText && p->poslnkEvents->Add(&event)) {
          if (p->posthreadEvent) p->posthreadEvent->SetEvent(1);
        } else {
          OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: Add unsolicited...<%s>", kMonitoringEvent);
          OSMEMFREE(event.szText);
        }
      }
      eossts = OS_STS_SUCCESS;
    } else {
      OSLOG(OS_LOG_DEBUG,
            "event>>> COsUsbHttp::PostApiScannerEvent: we don't have any buttons, returning FILE_NOTFOUND...");
      // The scanner accepted the empty registration, yet the caller learns that no buttons exist.
      // PairingWord still turns this into "success".
      eossts = OS_STS_FILENOTFOUND;
    }
  }

  // The pairing outcome, once per pairing.
  if (blPairingId && (blSent || blMulti) && OsUsbServiceHasFile(p->szPairingFilterSetPath) &&
      !OsUsbServiceHasFile(p->szPairingStatusPath)) {
    OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::PostApiScannerEvent blPairingIdFound...%d", (int)blPairingId);
    const char* szWord = PairingWord(eossts);
    // Once this file exists, the test above fails on later calls, which keeps the first outcome
    // until the file is removed.
    OsUsbHttpWriteWord(p->szPairingStatusPath, szWord);
    OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: pistatus write %s: <%s>", p->szPairingStatusPath,
          szWord);
  }
  OSMEMFREE(szBody);
  OSMEMFREE(szReply);
  OSMEMFREE(szButtons);
  OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: exit...%d", (int)eossts);
  return eossts;
}

// Withdraws the registration of this PC's PCID. Without a_blWait it makes one short attempt,
// unless the state is passive; in the other cases it repeats while the scanner answers 429. A 403
// from either way is handled at the end.
EOSSTS COsUsbHttp::DeleteApiScannerEvent(bool a_blDrain, bool a_blWait, bool a_blLock) {
  if (!m_p) return OS_STS_FAIL;
  OsUsbHttpState* p = m_p;
  OSLOG(OS_LOG_DEBUG, "event>>> DeleteApiScannerEvent enter(%d,%d,%d)...", (int)a_blDrain, (int)a_blWait,
        (int)a_blLock);
  // The settings lock is taken only when both flags are set, and it is then held through the drain
  // and all repeats, including the sleeps. A caller that already holds it must pass a_blLock as
  // false.
  const bool blLocked = a_blWait && a_blLock;
  if (blLocked) COsSync::SpinLock(&p->lSettings);
  if (a_blDrain) DrainUsb(0);
  char szPath[256];
  COsString::SStrPrintf(szPath, sizeof(szPath), "%s?PCID=%s", kEventPath, p->szPcid);
  EOSSTS eossts = OS_STS_SUCCESS;
  int iHttpStatus = 0;
  if (!a_blWait && !p->blPassive) {
    char* szReply = nullptr;
    uint64_t u64Reply = 0;
    eossts = WriteRead("DELETE", szPath, nullptr, 0, &szReply, &u64Reply, kDeleteTimeoutMs, true, &iHttpStatus, false);
    OSLOG(OS_LOG_DEBUG, "event>>> DeleteApiScannerEvent exit (%d) not waiting...", iHttpStatus);
    OSMEMFREE(szReply);
    // 404 and 405 count as withdrawn, like 200. Other statuses fail here, including 0 when no
    // answer came, except 403, whose result is set at the end of the function.
    if (iHttpStatus == 200 || iHttpStatus == 404 || iHttpStatus == 405)
      eossts = OS_STS_SUCCESS;
    else if (iHttpStatus != kHttpForbidden)
      eossts = OS_STS_FAIL;
  } else {
    // If a stop is already requested, no request is sent and the initial success is returned.
    while (!p->blStop.load()) {
      char* szReply = nullptr;
      uint64_t u64Reply = 0;
      // Reset on each pass so that a 429 from the previous attempt is not taken for the answer of
      // this one.
      iHttpStatus = 0;
      eossts =
          WriteRead("DELETE", szPath, nullptr, 0, &szReply, &u64Reply, kDeleteWaitTimeoutMs, true, &iHttpStatus, false);
      OSMEMFREE(szReply);
      if (eossts == OS_STS_SUCCESS && iHttpStatus == 0) break;
      if (iHttpStatus == 200 || iHttpStatus == 404 || iHttpStatus == 405) {
        eossts = OS_STS_SUCCESS;
        break;
      }
      // Only 429 leads to another attempt. Any other status that gets this far ends the loop with
      // the result WriteRead gave.
      if (iHttpStatus != 429) break;
      COsTime::Sleep(100, __FILE__, __LINE__);
      if (p->blStop.load()) {
        // A stop during the waiting counts as success, although the last answer was still 429.
        eossts = OS_STS_SUCCESS;
        break;
      }
    }
  }
  if (blLocked) COsSync::SpinUnlock(&p->lSettings);
  OSLOG(OS_LOG_DEBUG, "event>>> DeleteApiScannerEvent exit...(%d)", iHttpStatus);
  if (iHttpStatus != kHttpForbidden) return eossts;
  // The refusal is recorded only while a wizard is waiting for a pairing, and an outcome already
  // written is kept.
  if (OsUsbHttpSetupWizardRunning() && OsUsbServiceHasFile(p->szPairingFilterSetPath) &&
      !OsUsbServiceHasFile(p->szPairingStatusPath)) {
    OsUsbHttpWriteWord(p->szPairingStatusPath, "notowner");
    OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::PostApiScannerEvent: pistatus write %s: <notowner>",
          p->szPairingStatusPath);
  }
  return OS_STS_USBHTTP_NOTOWNER;
}
