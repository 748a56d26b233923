// dev_cdevimpl_scan.cpp: the scan operations of the device, forwarded to the
// scan object made at the interface open.
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_cdevscan.h"
#include "dev_cimgqueue.h"
#include "os_coslog.h"

// Passes scan calls on to the scan object in m_p->pdevscan; while there is none, the calls that
// return a value answer with a fixed one, such as false, -1 or an empty string. Text from outside
// reaches the scan through numbered queues of that object: UserInput and ImageQueuePush add an
// entry and then set the scan thread's event or the driver event. ScanBegin hands over the
// first-image callback before it starts the scan.
bool CDevImpl::ScanIsScanning() { return m_p->pdevscan && m_p->pdevscan->ScanIsScanning(); }

EDEVSTS CDevImpl::ScanRequestStop(EDEVSTOPACTION a_edevstopaction) {
  return m_p->pdevscan ? m_p->pdevscan->ScanRequestStop(a_edevstopaction) : DEV_STS_CANCEL;
}

EDEVSTS CDevImpl::ScanBegin() {
  if (!m_p->pdevscan) return DEV_STS_FAIL;
  PFNDEVCALLBACK pfn = nullptr;
  void* pvUser = nullptr;
  GetFirstImageCallback(&pfn, &pvUser);
  // Registered again at each begin, so a callback changed between two scans takes effect with the
  // next one.
  m_p->pdevscan->ScanRegisterFirstImageCallback(pfn, pvUser);
  // A driver event whose signal failed in an earlier scan is tried again.
  RearmDriverEvent();
  return m_p->pdevscan->ScanBegin();
}

void CDevImpl::ScanEnd() {
  if (m_p->pdevscan) m_p->pdevscan->ScanEnd();
}

EDEVSTS CDevImpl::GetOutput(char* a_szDest, int a_iDestSize, int* a_piImageCount, int* a_piPageCount,
                            int* a_piPageImageCount) {
  if (!m_p->pdevscan) return DEV_STS_NOIMAGEAVAILABLE;
  return m_p->pdevscan->GetOutput(a_szDest, a_iDestSize, a_piImageCount, a_piPageCount, a_piPageImageCount);
}

EDEVSTS CDevImpl::ImageEnd(const char* a_szImage) {
  return m_p->pdevscan ? m_p->pdevscan->ImageEnd(a_szImage, false, false) : DEV_STS_SUCCESS;
}

// The -1 keeps a missing scan object apart from a true count of 0.
int CDevImpl::ScanImageCountRemaining() { return m_p->pdevscan ? m_p->pdevscan->ScanImageCountRemaining() : -1; }

bool CDevImpl::ScanIsDiscardBlankImage() { return m_p->pdevscan && m_p->pdevscan->ScanIsDiscardBlankImage(); }

int CDevImpl::ScanIsFeederLoaded(bool a_blFlag) {
  return m_p->pdevscan ? m_p->pdevscan->ScanIsFeederLoaded(a_blFlag) : 1;
}

const char* CDevImpl::ScanStatisticsGetSheetCount() {
  return m_p->pdevscan ? m_p->pdevscan->ScanStatisticsGetSheetCount() : "";
}

const char* CDevImpl::ScanStatisticsGetPageCount() {
  return m_p->pdevscan ? m_p->pdevscan->ScanStatisticsGetPageCount() : "";
}

void CDevImpl::ScanThreadSetEvent() {
  if (m_p->pdevscan) m_p->pdevscan->ScanThreadSetEvent();
}

EDEVSTS CDevImpl::UserInput(const char* a_szText) {
  CImgQueue* pimgqueue = m_p->pdevscan ? m_p->pdevscan->GetQueue(3) : nullptr;
  if (!pimgqueue || !a_szText) return DEV_STS_FAIL;
  // The entry goes into queue 3 before the event is set, so the scan thread finds it there when it
  // wakes.
  EDEVSTS edevsts = pimgqueue->Push(DEV_STS_USERINPUT, a_szText, nullptr, nullptr, false, false);
  m_p->pdevscan->ScanThreadSetEvent();
  return edevsts;
}

EDEVSTS CDevImpl::ImageQueuePush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  // Queue 0 is the output queue, 2 the image ends the scan thread sends.
  CImgQueue* pimgqueue = m_p->pdevscan ? m_p->pdevscan->GetQueue(a_blToOutput ? 0 : 2) : nullptr;
  if (!pimgqueue) return DEV_STS_FAIL;
  if (a_blToOutput) {
    EDEVSTS edevsts = pimgqueue->Push(a_edevsts, a_szText, nullptr, nullptr, false, true);
    // The driver is signalled here just for user input that did enter the queue; other statuses
    // are pushed without an event.
    if (edevsts == DEV_STS_SUCCESS && a_edevsts == DEV_STS_USERINPUT)
      SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
    return edevsts;
  }
  EDEVSTS edevsts = pimgqueue->Push(a_edevsts, a_szText, a_szText, nullptr, false, false);
  m_p->pdevscan->ScanThreadSetEvent();
  SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  return edevsts;
}

void CDevImpl::SetOutputHandOff(PFNIMGQUEUEHANDOFF a_pfn, void* a_pvUser) {
  // Kept in the state first, so the call also works before a scan object exists; an output queue
  // that is already there gets the function at once.
  m_p->pfnOutputHandOff = a_pfn;
  m_p->pvOutputHandOffUser = a_pvUser;
  CImgQueue* pimgqueue = m_p->pdevscan ? m_p->pdevscan->GetQueue(0) : nullptr;
  if (pimgqueue) pimgqueue->SetHandOff(a_pfn, a_pvUser);
}

CDevData* CDevImpl::GetDevData() { return m_p->pdevdata; }

CDevScan* CDevImpl::GetDevScan() { return m_p->pdevscan; }
