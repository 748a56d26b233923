// drv_cdrvguiimpl_window.cpp: the UI program adds and deletes image windows
// (windowadd, windowdelete).
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// The default frame side of a new window, in 1/1200 inch.
constexpr int kNewFrame = 1200;

// One enabled camera in the bins from bitonal front to colour rear makes the window taken. A bin
// without a camera setting does not count, so a window that has none is free.
bool IsWindowFree(CDatabase* a_pdatabase, int a_iWindow) {
  for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++) {
    CDbDatum* p = a_pdatabase->FindInWindowBin((EDBID_WINDOW)a_iWindow, iBin, DB_ID_CAMERAENABLE);
    if (p && a_pdatabase->GetCurrentLong(p) == DB_ID_CAMERAENABLE_ENUM_TRUE) return false;
  }
  return true;
}

// Writes the mode only when it differs, and runs before ReplyWindows so that the reply shows it.
void FixedCropping(CDatabase* a_pdatabase) {
  if (a_pdatabase->GetCurrentLongFromId(DB_ID_CROPPINGMODE) != DB_ID_CROPPINGMODE_ENUM_FIXED)
    a_pdatabase->SetCurrentLongFromId(DB_ID_CROPPINGMODE, DB_ID_CROPPINGMODE_ENUM_FIXED, false);
}

}  // namespace

int CDrvGuiImpl::ReplyWindows(long long a_llId) {
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportWindows();
  CmdReportValues(DRV_REPORT_REGISTERED, nullptr, false);
  CmdReportAccesses(nullptr, false);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

int CDrvGuiImpl::DispatcherWindowAdd(COsXml*, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // The search starts at 1 and stays below the maximum: with a maximum of 10 it tries 1 to 9, and
  // arriving at 10 means that none is free.
  int iWindow = 1;
  int iWindowMax = pdatabase->GetWindowMax();
  while (iWindow < iWindowMax && !IsWindowFree(pdatabase, iWindow)) iWindow++;
  if (iWindow >= iWindowMax) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // Comes before the mode is read, since the centring below is derived from it.
  FixedCropping(pdatabase);
  int iCropping = pdatabase->GetCurrentLongFromId(DB_ID_CROPPINGMODE);
  bool blCentre = pdatabase->IsCroppingBoxAlignmentCenter(iCropping) != 0;
  // The settings below are written without naming a window, so the new one has to be current
  // first.
  pdatabase->SetWindow(iWindow);
  pdatabase->SetCurrentLongFromId(DB_ID_CAMERAENABLE, DB_ID_CAMERAENABLE_ENUM_TRUE, false);
  int iWidth = pdatabase->GetCurrentLongFromId(DB_ID_PHYSICALWIDTH);
  int iHeight = pdatabase->GetCurrentLongFromId(DB_ID_PHYSICALHEIGHTADJUST);
  for (int iId : {DB_ID_IMAGESKEWANGLE, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET})
    pdatabase->SetCurrentLongFromId(iId, 0, false);
  // At 1200 units to the inch this is a one inch square, which holds until the loop below replaces
  // it.
  for (int iId : {DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT}) pdatabase->SetCurrentLongFromId(iId, kNewFrame, false);
  // Read once before the loop, so all four frame values come from the same size even while they
  // are being written.
  int iSize = pdatabase->GetCurrentLongFromId(DB_ID_SUPPORTEDSIZES);
  for (int iId : {DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT})
    pdatabase->SetCurrentLongFromId(
        iId, pdatabase->Convert1200FromSupportedSizes(iSize, blCentre, iWidth, iHeight, iId), false);
  return ReplyWindows(a_llId);
}

int CDrvGuiImpl::DispatcherWindowDelete(COsXml*, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  if (pdatabase->DeleteCurrentWindow(pdatabase->GetCurrentLongFromId(DB_ID_WINDOWBIN)) != DB_STS_SUCCESS)
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  FixedCropping(pdatabase);
  return ReplyWindows(a_llId);
}
