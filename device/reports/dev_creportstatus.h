// dev_creportstatus.h: CReportStatus, the handler of <reportstatus>: keeps
// the number of the last status word parsed. One object serves the report
// template, a second the output template.
#pragma once

#include "dev_reporthandler.h"

// The children of <reportstatus>, X(handler suffix, element), written into
// both templates; their handler is hand-written.
#define DEV_REPORTSTATUS_CHILDREN(X) X(Status, "status")

// Status numbers of the device's status words.
enum EDEVREPORTSTATUS : long {
  DEV_REPORTSTATUS_SUCCESS = 0,
  DEV_REPORTSTATUS_FAIL = 1,
  DEV_REPORTSTATUS_BUSY = 2,
  DEV_REPORTSTATUS_CALIBRATIONREQUIRED = 3,
  DEV_REPORTSTATUS_CLEANGUIDES = 4,
  DEV_REPORTSTATUS_COVEROPEN = 5,
  DEV_REPORTSTATUS_CRITICALERROR = 6,
  DEV_REPORTSTATUS_DISCONNECTED = 7,
  DEV_REPORTSTATUS_ECDOCUSTOMLEARNFAIL = 8,
  DEV_REPORTSTATUS_ENDOFMESSAGES = 9,
  DEV_REPORTSTATUS_ENDOFINPUT = 10,
  DEV_REPORTSTATUS_ENDOFOUTPUT = 11,
  DEV_REPORTSTATUS_ENDOFSHEET = 12,
  DEV_REPORTSTATUS_INVALIDSTATE = 13,
  DEV_REPORTSTATUS_LAMPSWARMING = 14,
  DEV_REPORTSTATUS_MULTIFEED = 15,
  DEV_REPORTSTATUS_NOFEEDERFOUND = 16,
  DEV_REPORTSTATUS_NOIMAGEREADY = 17,
  DEV_REPORTSTATUS_NOPRINTHEADFOUND = 18,
  DEV_REPORTSTATUS_NOTCOMPLETE = 19,
  DEV_REPORTSTATUS_NOTENOUGHCOLOR = 20,
  DEV_REPORTSTATUS_NOTENOUGHPAGES = 21,
  DEV_REPORTSTATUS_NOWHITEPATCHFOUND = 22,
  DEV_REPORTSTATUS_PAPERJAM = 23,
  DEV_REPORTSTATUS_USERACTION = 24,
  DEV_REPORTSTATUS_NOTOWNER = 25,
};

class CReportStatus {
 public:
  CReportStatus();
  ~CReportStatus();
  CReportStatus(const CReportStatus&) = delete;
  CReportStatus& operator=(const CReportStatus&) = delete;

  // The number of the last status word parsed (0 after construction).
  long GetStatus() const;
  // Sets the number (the parser sets FAIL before each reply).
  void SetStatus(long a_lStatus);
  // The number of a status word: exact, case-sensitive match of the whole
  // text; -1 for any other text.
  static long LookupStatusWord(const char* a_szWord);

  // Handlers: 0 in every case, so that a status word never stops a reply.
  DEV_REPORT_DECLARE_HANDLER(CReportStatus, EnterReportstatus)
  DEV_REPORT_DECLARE_HANDLER(CReportStatus, ExitReportstatus)
  // Stores the word's number; an unknown word logs "Unrecognized status %s"
  // and stores FAIL.
  DEV_REPORT_DECLARE_HANDLER(CReportStatus, EnterReportstatusStatus)

 private:
  long m_lStatus;
};
