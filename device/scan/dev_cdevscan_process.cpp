// dev_cdevscan_process.cpp: the image-processing pipeline of one device
// image, the blank-image test and the ejection of a parked sheet.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevscan_state.h"
#include "dev_cdevtapir.h"
#include "dev_cfgkeys.h"
#include "dev_cimgqueue.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costhread.h"

using A = DevScanAccess;

namespace {

// The xxx is a placeholder that EjectParkedSheet replaces with the destination's name, so the two
// must stay the same.
const char s_szParkedTemplate[] =
    "<appinput>\n\t<sortapppaperdestination>xxx</sortapppaperdestination>\n</appinput>\n";

// Special images that image processing takes whole: 0 handled, else the
// failing status; *a_pblTaken tells whether the image was one.
EDEVSTS SpecialImage(CDevScan* a_pdevscan, DevScanState* a_p, const char* a_szReport, bool* a_pblTaken) {
  *a_pblTaken = true;
  // A baffle image goes to image processing as a setting and yields no output. Its image end goes
  // to the device here, because ProcessImage returns right after a taken image.
  if (A::FieldIs(a_szReport, "imagetype", "bafflebackground")) {
    long lStatus = a_p->pdevtapir->SetBaffle(a_szReport);
    if (lStatus == 0) {
      a_pdevscan->ImageEnd(a_szReport, true, false);
      return DEV_STS_SUCCESS;
    }
    OSLOG(OS_LOG_DEBUG, "ScanThread: image end (error)...");
    OSLOG(OS_LOG_ERROR, "ScanThread: TapirSetBaffle failed...%ld", lStatus);
    return (EDEVSTS)lStatus;
  }
  // One element for both paths: the patch type names the toggle patch.
  if (a_p->blTogglePatch && A::FieldIs(a_szReport, "patchdetected", "true") &&
      A::FieldIs(a_szReport, "patchtype", "patchtype4")) {
    long lStatus = a_p->pdevtapir->SetToggle(a_szReport);
    if (lStatus == 0) {
      a_pdevscan->ImageEnd(a_szReport, true, false);
      return DEV_STS_SUCCESS;
    }
    OSLOG(OS_LOG_ERROR, "ScanThread: TapirSetToggle failed...%ld", lStatus);
    return (EDEVSTS)lStatus;
  }
  *a_pblTaken = false;
  return DEV_STS_SUCCESS;
}

}  // namespace

// Takes one device image through image processing, which may give several outputs or none. Special
// images are handled first; otherwise the image is set as input, the outputs are drawn in a loop
// and queued for GetOutput, and the device gets its image end after the last one. A failing status
// goes back to the caller.
EDEVSTS CDevScan::ProcessImage(COsThread* a_posthread, EDEVSTS a_edevsts, const char* a_szReport) {
  if (!a_szReport) {
    OSLOG(OS_LOG_ERROR, "a_szReportImage is null...");
    return DEV_STS_SUCCESS;
  }
  bool blTaken;
  EDEVSTS edevsts = SpecialImage(this, m_p, a_szReport, &blTaken);
  if (blTaken) return edevsts;
  bool blUserAction = A::Holds(a_szReport, "useraction");
  // User actions and previews are not counted as images, here or in the image processing counters
  // below.
  if (!blUserAction && !m_p->blPreview) {
    m_p->aiDevice[DEV_COUNT_IMAGE]++;
    m_p->aiDevice[DEV_COUNT_PAGEIMAGE]++;
  }
  long lStatus = m_p->pdevtapir->SetInput(a_szReport);
  if (lStatus != 0) {
    OSLOG(OS_LOG_ERROR, "ScanThread: TapirSetInput failed...%ld", lStatus);
    return (EDEVSTS)lStatus;
  }
  bool blShow = strstr(a_szReport, "<useraction>show") != nullptr;
  bool blParked = A::FieldIs(a_szReport, "paperdestination", "parked");
  bool blEndBlank = A::ConfigNumber(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEIMAGEENDBLANKTAPIRIMAGES) != 0;
  for (int iOutput = 1;; iOutput++) {
    // Checked before each output, so a command to the thread stops even an image with many
    // outputs. The status returned is the stored stop status, not one from image processing.
    if (a_posthread && a_posthread->GetCommand() != OS_THREADCMD_NONE) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: image end (cancel)...");
      OSLOG(OS_LOG_PROTOCOL, "ScanThread: Aborting tapir getoutput loop...");
      return (EDEVSTS)m_p->iStopStatus.load();
    }
    m_p->ptexts->szTapirOutput[0] = '\0';
    lStatus = m_p->pdevtapir->GetOutput(m_p->edbidfirmwareScan, m_p->ptexts->szTapirOutput, sizeof(m_p->ptexts->szTapirOutput));
    if (lStatus != 0) break;
    if (!blUserAction && DiscardBlankImage(m_p->ptexts->szTapirOutput)) {
      m_p->blBlankDiscarded.store(true);
      // The marker takes the place of the blank image in the output queue. GetOutput skips it and
      // goes on to the next entry.
      if (!A::Push(m_p, DEV_SCANQ_OUTPUT, DEV_STS_BLANKIMAGE, nullptr, nullptr, nullptr)) return DEV_STS_LOWMEMORY;
      // A blank image of a parked sheet is only noted in blParkedSheet. Its image end is not sent
      // here, even when the configuration asks for that on blank images.
      if (blParked)
        m_p->blParkedSheet = true;
      else if (blEndBlank)
        ImageEnd(m_p->ptexts->szTapirOutput, false, true);
      continue;
    }
    // The expected image first (the caller may end the output at once).
    if (!blUserAction &&
        !A::Push(m_p, DEV_SCANQ_EXPECTED, DEV_STS_ENDOFOUTPUT, m_p->ptexts->szTapirOutput, a_szReport, nullptr))
      return DEV_STS_LOWMEMORY;
    OSLOG(OS_LOG_DEBUG, "imgqueue: ScanThread (Scan)...");
    // For a "show" user action the device report travels along as the second text; for other
    // images that text is null.
    if (!A::Push(m_p, DEV_SCANQ_OUTPUT, a_edevsts, m_p->ptexts->szTapirOutput, blShow ? a_szReport : nullptr, m_p->aiTapir))
      return DEV_STS_LOWMEMORY;
    A::CallImageAvailable(m_p);
    // Raised after the push, so that the entry is queued with the counts from before this image
    // was added.
    if (!blUserAction && !m_p->blPreview) {
      m_p->aiTapir[DEV_COUNT_IMAGE]++;
      m_p->aiTapir[DEV_COUNT_PAGEIMAGE]++;
      m_p->blSheetImage = true;
    }
    // From now on "prompttostart" no longer makes the feeder methods assume loaded paper.
    m_p->blImageDelivered = true;
    OSLOG(OS_LOG_DEBUG, "ScanThread: image end (success) #%d...", iOutput);
  }
  // The end of output is the normal way out of the loop. Only now is the device image given back,
  // since image processing has no more outputs to draw from it.
  if (lStatus == DEV_STS_ENDOFOUTPUT) {
    ImageEnd(a_szReport, true, false);
    return DEV_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "ScanThread: TapirGetOutput failed...%ld", lStatus);
  return (EDEVSTS)lStatus;
}

// Tests a report against the blank settings of its own bin: mode 1 compares the image size, mode 3
// the blank content, and other modes keep the image. Previews are never discarded.
bool CDevScan::DiscardBlankImage(const char* a_szReport) {
  if (!m_p || !a_szReport || m_p->blPreview) return false;
  bool blRear = A::FieldIs(a_szReport, "cameratype", "rear");
  bool blBitonal = A::FieldIs(a_szReport, "imageformat", "bw");
  // Bins 2 bitonal front, 3 bitonal rear, 4 colour front, 5 colour rear.
  int iBin = (blBitonal ? 2 : 4) + (blRear ? 1 : 0);
  // A colour rear image gives 4 + 1 = 5, the last of the four bins. Formats other than "bw" count
  // as colour.
  const DevScanBlank& blank = m_p->ablank[iBin - DEV_SCAN_BINFIRST];
  char szValue[DEV_SCAN_FIELDSIZE];
  if (blank.iMode == 1) {
    A::Field(a_szReport, "imagesize", szValue, sizeof(szValue));
    int iSize = atoi(szValue);
    // The limit itself still counts as blank: with a limit of 5000, a size of 5000 is discarded
    // and 5001 is kept.
    if (iSize > blank.iSize) return false;
    OSLOG(OS_LOG_DEBUG, "imgqueue: discarding image based on size...%u <= %u", (unsigned)iSize, (unsigned)blank.iSize);
    return true;
  }
  if (blank.iMode == 3) {
    A::Field(a_szReport, "blankimagecontent", szValue, sizeof(szValue));
    int iContent = atoi(szValue);
    if (iContent > blank.iContent) return false;
    OSLOG(OS_LOG_DEBUG, "imgqueue: discarding image based on content...%u <= %u", (unsigned)iContent,
          (unsigned)blank.iContent);
    return true;
  }
  return false;
}

// Sends the parked sheet to the currently selected paper destination by giving the device that
// destination's name in an <appinput> text. Without such a setting in the database there is
// nothing to send, and that counts as success.
EDEVSTS CDevScan::EjectParkedSheet() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase->Find(DB_ID_PAPERDESTINATION)) return DEV_STS_SUCCESS;
  DbLookup2* plookup = pdatabase->LookupEdbid(DB_ID_PAPERDESTINATION);
  if (!plookup) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL (%d)", (int)DB_ID_PAPERDESTINATION);
    return DEV_STS_FAIL;
  }
  DbLookup2Enum* penum = pdatabase->LookupDbEnum(plookup, pdatabase->GetCurrentLongFromId(DB_ID_PAPERDESTINATION));
  // The name is needed for the text, so a value without an entry or without a name fails before
  // anything is allocated or sent.
  if (!penum || !penum->szLexicon) {
    OSLOG(OS_LOG_ERROR, "pdblookupenumPaperDestination is NULL");
    return DEV_STS_FAIL;
  }
  // sizeof already counts the closing zero, and the name takes the place of the three placeholder
  // characters, so the finished text fits with room to spare.
  size_t sizetText = sizeof(s_szParkedTemplate) + strlen(penum->szLexicon) + 10;
  char* szText = (char*)calloc(1, sizetText);
  if (!szText) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DEV_STS_LOWMEMORY;
  }
  COsString::SStrCpy(szText, sizetText, s_szParkedTemplate);
  COsString::SStrReplace(szText, sizetText, "xxx", penum->szLexicon, false);
  // The device's own status is not passed on: anything but success becomes DEV_STS_FAIL.
  EDEVSTS edevsts = m_p->pdevdevice->SetSortingFeature(0, szText) == DEV_STS_SUCCESS ? DEV_STS_SUCCESS : DEV_STS_FAIL;
  if (edevsts != DEV_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "<appinput> command failed...");
  // The buffer belongs to this method and is freed after success and failure alike; the earlier
  // returns happen before it exists.
  free(szText);
  return edevsts;
}
