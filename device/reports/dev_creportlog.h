// dev_creportlog.h: CReportLog, the handler of <reportlog>: the files a log request made,
// written into the DeviceLog of the request (the context). The first
// <datafile> names the main file (the record's file path); each later one
// (up to 256) adds its name to the record's result buffer, which is then at
// least DEVICELOG_LISTSIZE bytes, with its offset in the name offsets.
//
// State per report: the index of the current <datafile> (-1 until the first
// has ended) and the write position in the result buffer, reset by each
// <reportlog>.
#pragma once

#include <cstdint>

#include "dev_reportstore.h"

// The plain children in template order, rows as dev_reportstore.h describes:
// Logtype: the record's log type text := content (512 bytes). Filename: the
// record's file path := content (512 bytes), data size 0.
#define DEV_REPORTLOG_CHILDREN(X)                \
  X(Logtype, "logtype", LOGTYPE, 0, nullptr) \
  X(Filename, "filename", LOGFILE, 0, nullptr)
// The plain children of <datafile> (its <filename> is hand-written): the
// record's data size := the number; the offset accepted.
#define DEV_REPORTLOG_DATAFILE_CHILDREN(X) DEV_REPORT_DATAFILE_SIZE_CHILDREN(X)

class CReportLog {
 public:
  CReportLog();
  ~CReportLog();
  CReportLog(const CReportLog&) = delete;
  CReportLog& operator=(const CReportLog&) = delete;

  // Accepted so that a reply holding it dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportLog, ExitReportlog)
  // EnterReportlog<Suffix> of each row and its forwarder: stores as the row
  // says; 0.
#define DEV_REPORTLOG_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportLog, EnterReportlog, __VA_ARGS__)
  DEV_REPORTLOG_CHILDREN(DEV_REPORTLOG_DECLARE)
  DEV_REPORTLOG_DATAFILE_CHILDREN(DEV_REPORTLOG_DECLARE)
#undef DEV_REPORTLOG_DECLARE
  // Starts a log: the result buffer zero-filled, every name offset -1, no
  // data file yet; the log type, file path and data size stay. 0.
  DEV_REPORT_DECLARE_HANDLER(CReportLog, EnterReportlog)
  // The file path (first data file) or the next name of the list; 1 with a
  // log line when no buffer can be had ("OsMemAlloc failed ..."), after 256
  // further files ("Array overflow for the enumeration %d...") or when the
  // names fill the buffer ("File name Array overflow for the enumeration %d...").
  DEV_REPORT_DECLARE_HANDLER(CReportLog, EnterReportlogDatafileFilename)
  // Ends a data file (the next one names a list entry); 0.
  DEV_REPORT_DECLARE_HANDLER(CReportLog, ExitReportlogDatafile)

 private:
  int64_t m_i64Datafile;
  int64_t m_i64WritePosition;
};
