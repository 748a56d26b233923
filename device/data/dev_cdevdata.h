// dev_cdevdata.h: the device-data object behind the DataEntry entry point,
// one per driver session or one made by DataEntry alone. It serialises the
// DataEntry tasks given to it.
//
// In this build it answers the opening and closing of its caller's instance
// and nothing else: every other task is answered with a status-only "fail"
// reply, never a success for work it did not do.
#pragma once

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

 private:
  DevDataState* m_pstate;
};
