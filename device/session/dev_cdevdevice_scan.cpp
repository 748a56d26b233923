// dev_cdevdevice_scan.cpp: the scan commands (scanbegin, getoutput,
// imageend, scanrequeststop, scanend) and the feeder state derived from them.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice_state.h"
#include "os_coslog.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

using A = DevDeviceAccess;

namespace {

// The getoutput status table, looked up by exact comparison in this order.
struct OutputStatus {
  // Must match the whole text between the status tags, letter case included.
  const char* szWord;
  EDEVSTS edevsts;
};
// Serves GetOutput alone; the other commands get their status through Dispatch. Some words map to
// a differently named status: "multifeed" gives DEV_STS_DOUBLEDOCUMENT and "endofoutput" gives
// DEV_STS_ENDOFJOB.
const OutputStatus s_aoutputstatus[] = {
    {"success", DEV_STS_SUCCESS},
    {"busy", DEV_STS_BUSY},
    {"calibrationrequired", DEV_STS_CALIBRATIONREQUIRED},
    {"cleanguides", DEV_STS_CLEANGUIDES},
    {"coveropen", DEV_STS_COVEROPEN},
    {"criticalerror", DEV_STS_CRITICALERROR},
    {"disconnected", DEV_STS_DISCONNECTED},
    {"ecdocustomlearnfail", DEV_STS_ECDOCUSTOMLEARNFAIL},
    {"endofmessages", DEV_STS_ENDOFMESSAGES},
    {"endofoutput", DEV_STS_ENDOFJOB},
    {"endofsheet", DEV_STS_ENDOFSHEET},
    {"lampswarming", DEV_STS_LAMPSWARMINGUP},
    {"multifeed", DEV_STS_DOUBLEDOCUMENT},
    {"nofeederfound", DEV_STS_NOFEEDERFOUND},
    {"noimageready", DEV_STS_NOIMAGEAVAILABLE},
    {"noprintheadfound", DEV_STS_NOPRINTHEADFOUND},
    {"notcomplete", DEV_STS_NOTCOMPLETE},
    {"notenoughcolor", DEV_STS_NOTENOUGHCOLOR},
    {"notenoughpages", DEV_STS_NOTENOUGHPAGES},
    {"nowhitepatchfound", DEV_STS_NOWHITEPATCHFOUND},
    {"paperjam", DEV_STS_PAPERJAM},
    {"useraction", DEV_STS_USERACTION},
    {"notowner", DEV_STS_NOTOWNER},
};

// The statuses that let a scan go on without the feeder counting as emptied.
bool LetsScanGoOn(EDEVSTS a_edevsts) {
  switch (a_edevsts) {
    case DEV_STS_SUCCESS:
    case DEV_STS_BUSY:
    case DEV_STS_LAMPSWARMINGUP:
    case DEV_STS_NOIMAGEAVAILABLE:
    case DEV_STS_ENDOFSHEET:
    case DEV_STS_NOTOWNER:
      return true;
    // Every other status, from the end of the job to a paper jam, makes GetOutput mark the feeder
    // as emptied.
    default:
      return false;
  }
}

// A one-command task for one call, built from an empty command or with one
// child.
COsXmlTask* BuildTask(const char* a_szCommand) {
  // The task comes back still open: the caller adds its arguments, closes it with End, sends it
  // and deletes it. Null means no task could be made.
  COsXmlTask* posxmltask = A::NewTask(OS_LOG_ERROR);
  if (posxmltask) A::Begin(posxmltask, a_szCommand);
  return posxmltask;
}

}  // namespace

// A normal start is judged by the library's reply. A notification-only start ignores the reply,
// marks the scan as running and returns success.
EDEVSTS CDevDevice::ScanBegin(EDBID_FIRMWARE a_edbidfirmware, int a_iCount, bool a_blNotificationOnly) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::ScanBegin()");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = BuildTask("scanbegin");
  if (!posxmltask) return DEV_STS_FAIL;
  posxmltask->AddArgument("imagebuffercount", a_blNotificationOnly ? 1 : a_iCount, false);
  if (a_blNotificationOnly) {
    posxmltask->AddArgument("notificationonly", "true", false);
  } else {
    const char* szData = m_p->pdatabase->GetData(true);
    // The stored data goes along with a normal start only; ScanEnd clears it when it ends the
    // scan.
    if (szData && szData[0]) posxmltask->AddPassThrough(szData, 0, 2);
  }
  A::End(posxmltask, "scanbegin");
  const char* szReply = ScannerEntry(a_edbidfirmware, posxmltask);
  EDEVSTS edevsts = DEV_STS_SUCCESS;
  if (a_blNotificationOnly) {
    // blScanBegun is left alone here, so after a notification-only start an unforced ScanEnd
    // resets the flags but sends no scanend, unless an earlier scan is still open.
    m_p->blScanning = true;
    m_p->blFeederEmptied = false;
  } else {
    edevsts = Dispatch(szReply, m_p->pdatabase, false, a_edbidfirmware);
    // Lamps that are still warming up count as a begun scan, so a scanend is owed for it although
    // the caller gets a status other than success.
    if (edevsts == DEV_STS_SUCCESS || edevsts == DEV_STS_LAMPSWARMINGUP) {
      m_p->blScanning = true;
      m_p->blScanBegun = true;
      m_p->blFeederEmptied = false;
    }
  }
  A::DeleteTask(posxmltask);
  return edevsts;
}

EDEVSTS CDevDevice::GetOutput(EDBID_FIRMWARE a_edbidfirmware, char* a_szOutput, size_t a_sizetOutput) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::GetOutput()");
  if (!a_szOutput || !a_sizetOutput) return DEV_STS_FAIL;
  // Set before the other checks, so the caller reads an empty string after a failure.
  a_szOutput[0] = '\0';
  if (!m_p || !m_p->blValid || !m_p->posxmltaskOutput) return DEV_STS_FAIL;
  // The same task object is rebuilt on each call, so two GetOutput calls on one object must not
  // overlap.
  A::Begin(m_p->posxmltaskOutput, "getoutput");
  A::End(m_p->posxmltaskOutput, "getoutput");
  const char* szReply = ScannerEntry(a_edbidfirmware, m_p->posxmltaskOutput);
  if (!szReply) {
    OSLOG(OS_LOG_ERROR, "getoutput has no reply...");
    return DEV_STS_FAIL;
  }
  // The report elements, for the scan thread; a reply larger than the
  // caller's buffer is refused, never cut.
  const char* szStart = strstr(szReply, "'>");
  const char* szEnd = szStart ? strstr(szStart, "</task>") : nullptr;
  if (szEnd) {
    // Steps over the two characters '> that close the opening tag. In <task id='7'>X</task> only X
    // is copied.
    szStart += 2;
    size_t sizetContent = (size_t)(szEnd - szStart);
    // Equal is already too large, because the terminator needs a byte: 100 characters need a
    // buffer of 101.
    if (sizetContent >= a_sizetOutput) {
      OSLOG(OS_LOG_ERROR, "getoutput reply does not fit...%zu %zu", sizetContent, a_sizetOutput);
      return DEV_STS_FAIL;
    }
    memcpy(a_szOutput, szStart, sizetContent);
    a_szOutput[sizetContent] = '\0';
  }
  char szWord[64];
  COsXml::GetContent(szReply, "<status>", "</status>", szWord, sizeof(szWord), false, false);
  for (const OutputStatus& outputstatus : s_aoutputstatus) {
    if (strcmp(szWord, outputstatus.szWord) != 0) continue;
    // Once set, the mark stays until a scan begins or ends; a later "success" does not take it
    // back. After "endofoutput", IsFeederLoaded therefore answers 1 for the rest of the scan.
    if (m_p->blScanning && !LetsScanGoOn(outputstatus.edevsts)) m_p->blFeederEmptied = true;
    return outputstatus.edevsts;
  }
  OSLOG(OS_LOG_ERROR, "unrecognized device status...<%s>", szWord);
  return DEV_STS_FAIL;
}

EDEVSTS CDevDevice::ImageEnd(EDBID_FIRMWARE a_edbidfirmware, const char* a_szFilename) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::ImageEnd(%s)", a_szFilename ? a_szFilename : "");
  // An image without a file name has nothing to report, so this is a success and no task is sent.
  if (!a_szFilename || !a_szFilename[0]) return DEV_STS_SUCCESS;
  if (!m_p || !m_p->blValid || !m_p->posxmltaskImageEnd) return DEV_STS_FAIL;
  A::Begin(m_p->posxmltaskImageEnd, "imageend");
  m_p->posxmltaskImageEnd->AddArgumentSafe("imagefilename", a_szFilename);
  A::End(m_p->posxmltaskImageEnd, "imageend");
  return A::SendAndDispatch(this, a_edbidfirmware, m_p->posxmltaskImageEnd, nullptr);
}

// Only asks the library to stop. The scan flags stay as they are, and ScanEnd is still needed to
// reset them. The command is among those ScannerEntry sends even to a library that has reported
// its scanner off line.
EDEVSTS CDevDevice::ScanRequestStop(EDBID_FIRMWARE a_edbidfirmware) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::ScanRequestStop()");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  COsXmlTask* posxmltask = BuildTask("scanrequeststop");
  if (!posxmltask) return DEV_STS_FAIL;
  A::End(posxmltask, "scanrequeststop");
  EDEVSTS edevsts = A::SendAndDispatch(this, a_edbidfirmware, posxmltask, m_p->pdatabase);
  A::DeleteTask(posxmltask);
  return edevsts;
}

EDEVSTS CDevDevice::ScanEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blForce) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::ScanEnd()");
  if (!m_p || !m_p->blValid) return DEV_STS_FAIL;
  // Reset before the early return, so IsFeederLoaded asks the scanner again even when no scanend
  // is sent.
  m_p->blScanning = false;
  m_p->blFeederEmptied = false;
  if (!m_p->blScanBegun && !a_blForce) return DEV_STS_SUCCESS;
  // Cleared before the command goes out: if scanend fails, a second call sends it again only when
  // a_blForce is set.
  m_p->blScanBegun = false;
  m_p->pdatabase->SetData(nullptr, false);
  COsXmlTask* posxmltask = BuildTask("scanend");
  if (!posxmltask) return DEV_STS_FAIL;
  A::End(posxmltask, "scanend");
  const char* szReply = ScannerEntry(a_edbidfirmware, posxmltask);
  A::DeleteTask(posxmltask);
  A::CollectScannerTrace();
  return Dispatch(szReply, m_p->pdatabase, false, a_edbidfirmware);
}

// Answers 2 for loaded and 1 for empty. Whenever the state cannot be found out, the answer is 2,
// so callers must not take it as proof of paper.
int CDevDevice::IsFeederLoaded() {
  if (!m_p || !m_p->blValid) return 2;
  if (!m_p->pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_DEBUG, "IsFeederLoaded (nosensor): 1");
    return 2;
  }
  // During a scan the answer comes from the mark GetOutput keeps, and no configuration request
  // goes to the library.
  if (m_p->blScanning) {
    bool blEmptied = m_p->blFeederEmptied;
    OSLOG(OS_LOG_DEBUG, "IsFeederLoaded (scanning): %d", blEmptied ? 0 : 1);
    return blEmptied ? 1 : 2;
  }
  EDEVSTS edevsts = GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "CDevDevice::GetConfig failed...%d", (int)edevsts);
    OSLOG(OS_LOG_DEBUG, "IsFeederLoaded (nodata): 1");
    return 2;
  }
  // The device state is switched on just for this read; a return added before the matching clear
  // would leave it on for later database calls.
  m_p->pdatabase->SetDbState(DB_STATE_DEVICE);
  int iValue = m_p->pdatabase->GetCurrentLongFromId(DB_ID_FEEDERLOADED);
  m_p->pdatabase->ClearDbState(DB_STATE_DEVICE);
  // The log shows 1 or 0, but the caller gets the database value unchanged.
  OSLOG(OS_LOG_DEBUG, "IsFeederLoaded (fromscanner): %d", iValue == 2 ? 1 : 0);
  return iValue;
}
