// drv_cdrvfbafteradf.h: the flatbed-after-feeder continuation of a scan.
// When a feeder scan that handed out images reaches its end on a model with
// a flatbed, CDriver::GetOutput makes one of these; its thread "fbafteradf"
// ends the feeder scan and starts a scan forced onto the flatbed, while
// every getoutput of the caller is answered from the transition status.
#pragma once

#include <atomic>
#include <cstdint>

#include "dev_types.h"
#include "os_def.h"

class CDatabase;
class CDev;
class CDriver;
class COsThread;

class CDrvFbAfterAdf {
 public:
  // Transition status DEV_STS_NOIMAGEAVAILABLE; a new thread object (null
  // when it could not be had). a_u32Generation is the driver's scan
  // generation at creation: the thread does nothing once it has moved on.
  CDrvFbAfterAdf(CDriver* a_pdriver, uint32_t a_u32Generation);
  // Deletes the thread object, which halts and joins its thread. Must not
  // run on that thread.
  ~CDrvFbAfterAdf();
  CDrvFbAfterAdf(const CDrvFbAfterAdf&) = delete;
  CDrvFbAfterAdf& operator=(const CDrvFbAfterAdf&) = delete;

  // Starts the thread "fbafteradf": 0, or 1 (logged) when it cannot start
  // or there is no thread object.
  int Start();
  // DEV_STS_NOIMAGEAVAILABLE until the flatbed scan runs, then
  // DEV_STS_SUCCESS; DEV_STS_BUSY or DEV_STS_PAPERJAM when it could not
  // start. Read by the caller's thread while the continuation writes it.
  EDEVSTS GetTransitionStatus() const;
  // True on the object's own thread (its objects must then outlive the call).
  bool IsOwnThread();

  // Whether a feeder scan at its end goes on on the flatbed: not a preview,
  // a feeder-with-flatbed paper source, a feeder scan, an image handed out,
  // images still owed, and ForceFbAfterAdf 1 (or, for other non-zero
  // values, a flatbed that reports paper).
  static bool CheckScanFbAfterAdf(CDriver* a_pdriver, CDev* a_pdev, CDatabase* a_pdatabase);
  // What a continuation thread's ScanBegin result leaves for the caller's
  // getoutput: DEV_STS_SUCCESS; DEV_STS_BUSY for 21 (the last scan's PDF
  // files stay); DEV_STS_PAPERJAM for any other failure (logged).
  static EDEVSTS StartStatus(EOSSTS a_eossts);

 private:
  static void* PassBatonLaunchpad(void* a_pvThread);
  void PassBaton(COsThread* a_posthread);

  COsThread* m_posthread;
  std::atomic<int32_t> m_edevstsTransition;
  CDriver* m_pdriver;
  uint32_t m_u32Generation;
};
