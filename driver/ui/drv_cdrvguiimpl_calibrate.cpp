// drv_cdrvguiimpl_calibrate.cpp: the UI program's maintenance commands that
// call one device operation each: calibration, firmware diagnostics and the
// firmware download. Calibration replies are serialised by a flag of their
// own, since calibrateend arrives on the reader thread while a begin or a
// run may still be answering on the dispatcher thread.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "os_costime.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

// Turns the UI program's calibrate, diagnostic and download commands into device calls and reports
// how each went. A handler makes its device call before the reply lock is taken, so a slow device
// operation does not hold up other replies. Calibration begin, run and end answer through
// CalibrateAnswer, diagnostic begin and end through DiagnosticAnswer, and the download commands
// with a bare status. No handler remembers whether a begin came before a run or an end; the
// device's status decides the answer.
constexpr int DRV_CALIBRATE_POLLMS = 10;
constexpr int DRV_ARGSIZE = 512;

// Busy counts as a failure here like any other status, which is why DispatcherCalibrateBegin tests
// for it itself.
EDRVSTS StatusOf(EDEVSTS a_edevsts) { return a_edevsts == DEV_STS_SUCCESS ? DRV_STS_SUCCESS : DRV_STS_FAIL; }

}  // namespace

// The exchange returns the old value: false means this caller has just set the flag and owns it,
// true means another holds it and the loop sleeps 10 ms before it tries again. There is no
// time-out and no owner count, so a thread that takes it twice without giving it back waits
// forever.
void CDrvGuiImpl::CalibrateReplyTake() {
  while (__atomic_exchange_n(&m_p->blCalibrateReplyBusy, true, __ATOMIC_ACQ_REL))
    COsTime::Sleep(DRV_CALIBRATE_POLLMS, __FILE__, __LINE__);
}

void CDrvGuiImpl::CalibrateReplyGive() { __atomic_store_n(&m_p->blCalibrateReplyBusy, false, __ATOMIC_RELEASE); }

// The calibration status with, after a magnification or mechanical
// calibration, the four magnification values.
int CDrvGuiImpl::CalibrateAnswer(long long a_llId, EDRVSTS a_edrvsts, bool a_blMag) {
  // The flag is taken before the reply lock, so a thread polling for it does not keep other
  // replies from being built.
  CalibrateReplyTake();
  int iResult;
  {
    CDrvGuiReplyLock lock(m_p);
    TaskBegin(a_llId);
    CmdStatus(a_edrvsts);
    if (a_blMag) CmdReportValuesMag();
    TaskEnd();
    // The text is sent while the lock is still held, because the next reply overwrites the same
    // buffer.
    iResult = SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  }
  CalibrateReplyGive();
  return iResult;
}

int CDrvGuiImpl::DispatcherCalibrateBegin(COsXml*, long long a_llId) {
  CDev* pdev = m_p->pdev;
  if (!pdev || !m_p->pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // A flag still set at this point would leave CalibrateAnswer below polling without end.
  CalibrateReplyGive();
  if (pdev->CalibrateBegin() == DEV_STS_SUCCESS) {
    // For LCD contrast only the message with OK and cancel goes up and no run is started here; the
    // other types run at once. Neither result is looked at, since the status read afterwards
    // decides the reply.
    if (m_p->pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATIONTYPE) == DB_ID_CALIBRATIONTYPE_ENUM_LCDCONTRAST) {
      char szText[DRV_ARGSIZE];
      COsString::SStrCpy(szText, sizeof(szText),
                         DrvGuiLabel(m_p, "messagecalibratinglcdcontrast", "messagecalibratinglcdcontrast"));
      pdev->MessageProc((EDEVDLG)DRV_GUIDLG_CALIBRATE, (EDEVMSG)DRV_GUIMSG_CALIBRATING, szText, 0,
                        (EDEVBUTTONS)DRV_GUIBUTTONS_OKCANCEL);
    } else {
      pdev->CalibrateRun();
    }
  }
  // A calibration still running counts as begun.
  const EDEVSTS edevsts = pdev->GetCalibrateStatus();
  return CalibrateAnswer(a_llId, edevsts == DEV_STS_SUCCESS || edevsts == DEV_STS_BUSY ? DRV_STS_SUCCESS : DRV_STS_FAIL,
                         false);
}

int CDrvGuiImpl::DispatcherCalibrateRun(COsXml*, long long a_llId) {
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // The run is an argument, so it finishes before CalibrateAnswer takes the flag; a calibrateend
  // on the reader thread can therefore answer while the run is still going.
  return CalibrateAnswer(a_llId, StatusOf(m_p->pdev->CalibrateRun()), false);
}

// Usually run by the reader thread.
int CDrvGuiImpl::DispatcherCalibrateEnd(COsXml*, long long a_llId) {
  if (!m_p->pdev || !m_p->pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  const EDRVSTS edrvsts = StatusOf(m_p->pdev->CalibrateEnd());
  const int iType = m_p->pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATIONTYPE);
  return CalibrateAnswer(a_llId, edrvsts,
                         iType == DB_ID_CALIBRATIONTYPE_ENUM_MAGNIFICATION ||
                             iType == DB_ID_CALIBRATIONTYPE_ENUM_MECHANICAL);
}

int CDrvGuiImpl::DispatcherCalibrateReset(COsXml*, long long a_llId) {
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  const EDRVSTS edrvsts = StatusOf(m_p->pdev->CalibrateReset());
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(edrvsts);
  CmdReportValuesMag();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// The registered values and accesses, which a diagnostic session changes.
int CDrvGuiImpl::DiagnosticAnswer(long long a_llId, EDRVSTS a_edrvsts) {
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(a_edrvsts);
  // The values and accesses follow a failed status too.
  CmdReportValues(DRV_REPORT_REGISTERED, nullptr, false);
  CmdReportAccesses(nullptr, false);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

int CDrvGuiImpl::DispatcherDiagnosticBegin(COsXml*, long long a_llId) {
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  return DiagnosticAnswer(a_llId, StatusOf(m_p->pdev->DiagnosticBegin(false)));
}

int CDrvGuiImpl::DispatcherDiagnosticEnd(COsXml*, long long a_llId) {
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  SuspendHealthCheck();
  const EDRVSTS edrvsts = StatusOf(m_p->pdev->DiagnosticEnd());
  // Runs whatever DiagnosticEnd returned, so a failure does not leave the health checks suspended.
  ResumeHealthCheck();
  return DiagnosticAnswer(a_llId, edrvsts);
}

int CDrvGuiImpl::DispatcherDiagnosticRun(COsXml* a_posxml, long long a_llId) {
  char szName[64] = "";
  char szId[DRV_ARGSIZE] = "";
  char szValue[DRV_ARGSIZE] = "";
  // The order of the children matters: "id" must be the first and "value" the second. With the two
  // swapped neither name matches, and the device is called with two empty texts.
  if (a_posxml && a_posxml->NodeChild() == OS_STS_SUCCESS) {
    a_posxml->NodeGetName(szName, sizeof(szName));
    if (!strcmp(szName, "id")) DrvGuiContentCut(a_posxml, szId, sizeof(szId));
    if (a_posxml->NodeSibling() == OS_STS_SUCCESS) {
      a_posxml->NodeGetName(szName, sizeof(szName));
      if (!strcmp(szName, "value")) DrvGuiContentCut(a_posxml, szValue, sizeof(szValue));
    }
  }
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  return CreateUiTaskReportStatus(a_llId, StatusOf(m_p->pdev->DiagnosticRun(szId, szValue)));
}

int CDrvGuiImpl::DispatcherDownloadBegin(COsXml* a_posxml, long long a_llId) {
  // The name lives in the state block, so without this a task that has no filename would pass on
  // the one left by an earlier command.
  m_p->szProfileFilename[0] = 0;
  char szName[64] = "";
  char szSize[64] = "";
  if (a_posxml && a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      a_posxml->NodeGetName(szName, sizeof(szName));
      // In a do-while, continue still evaluates the condition, so the search moves on to the next
      // sibling.
      if (strcmp(szName, "datafile") != 0 || a_posxml->NodeChild() != OS_STS_SUCCESS) continue;
      do {
        a_posxml->NodeGetName(szName, sizeof(szName));
        if (!strcmp(szName, "filename"))
          DrvGuiContentCut(a_posxml, m_p->szProfileFilename, sizeof(m_p->szProfileFilename));
        else if (!strcmp(szName, "datasize"))
          DrvGuiContentCut(a_posxml, szSize, sizeof(szSize));
      } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
      // The current node is now among the children of datafile, so another outer step would search
      // the wrong level.
      break;
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  const int iSize = atoi(szSize);
  // A missing, non-numeric or negative size is passed as 0: "4096" gives 4096, "-5" gives 0.
  return CreateUiTaskReportStatus(
      a_llId, StatusOf(m_p->pdev->DownloadBegin(m_p->szProfileFilename, iSize > 0 ? (unsigned int)iSize : 0u)));
}

int CDrvGuiImpl::DispatcherDownloadRun(COsXml*, long long a_llId) {
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // The reply goes out only after DownloadRun has returned.
  return CreateUiTaskReportStatus(a_llId, StatusOf(m_p->pdev->DownloadRun()));
}

int CDrvGuiImpl::DispatcherDownloadEnd(COsXml*, long long a_llId) {
  if (!m_p->pdev) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  return CreateUiTaskReportStatus(a_llId, StatusOf(m_p->pdev->DownloadEnd()));
}
