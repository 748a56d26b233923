// dev_cdevdata.h: the device-data object behind the DataEntry entry point,
// one per driver session or one made by DataEntry alone. It serialises the
// DataEntry tasks given to it.
//
// In this build it answers the opening and closing of its caller's instance
// and nothing else: every other task is answered with a status-only "fail"
// reply, never a success for work it did not do.
#pragma once

#include <cstdint>

#include "dev_types.h"

class CDatabase;
class CDev;
struct DevDataState;

class CDevData {
 public:
  // Keeps the database and the device it is given (either may be null; the
  // DataEntry entry point passes two nulls). It owns neither.
  CDevData(CDatabase* a_pdatabase, CDev* a_pdev);
  ~CDevData();
  CDevData(const CDevData&) = delete;
  CDevData& operator=(const CDevData&) = delete;

  // Processes one task under the object's spin lock (blocks while another
  // thread's task runs). *a_pszReply always receives a reply text, owned by
  // the object or constant, valid until the next call. True when the task
  // ends the caller's instance: its command element is interfaceclose
  // (OsTaskCommandHolds), answered "success". A task holding
  // "<interfaceopen>" is answered "success"; every other task, and a null
  // task, "fail".
  bool DataEntry(const char* a_szTask, const char** a_pszReply);

  // ---- Written by the scan thread at its end (nothing is kept in this
  //      build: the accumulators and the scan history come with the device
  //      data work) ----
  // Adds the scan's multifeeds, paper jams and errors to the accumulators
  // of the firmware's device (each only when its flag is set).
  void IncrementAccumulators(EDBID_FIRMWARE a_edbidfirmware, bool a_blMultifeed, int a_iMultifeeds,
                             bool a_blPaperJam, int a_iPaperJams, bool a_blError, int a_iErrors,
                             CDatabase* a_pdatabase);
  // One record of the scan history: the closing status, the start time
  // (seconds), multifeeds, images and pages of the scan.
  void CreateScanHistory(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, EDEVSTS a_edevsts,
                         int64_t a_i64StartTime, int a_iMultifeeds, int a_iImages, int a_iPages);

 private:
  DevDataState* m_pstate;
};
