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

#include "os_cosxml.h"
#include <cstdint>

class CReportLog {
 public:
  CReportLog();
  ~CReportLog();
  CReportLog(const CReportLog&) = delete;
  CReportLog& operator=(const CReportLog&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long ExitReportlog(OsXmlCallback* a_p);
  long EnterReportlogDatafileDataoffset(OsXmlCallback* a_p);
  // Starts a log: the result buffer zero-filled, every name offset -1, no
  // data file yet; the log type, file path and data size stay. 0.
  long EnterReportlog(OsXmlCallback* a_p);
  // The record's log type text := content (512 bytes); 0.
  long EnterReportlogLogtype(OsXmlCallback* a_p);
  // The record's file path := content (512 bytes), data size 0; 0.
  long EnterReportlogFilename(OsXmlCallback* a_p);
  // The file path (first data file) or the next name of the list; 1 with a
  // log line when no buffer can be had ("OsMemAlloc failed ..."), after 256
  // further files ("Array overflow for the enumeration %d...") or when the
  // names fill the buffer ("File name Array overflow for the enumeration %d...").
  long EnterReportlogDatafileFilename(OsXmlCallback* a_p);
  // The record's data size := the number; 0.
  long EnterReportlogDatafileDatasize(OsXmlCallback* a_p);
  // Ends a data file (the next one names a list entry); 0.
  long ExitReportlogDatafile(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CReportLog_ExitReportlog(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_EnterReportlogDatafileDataoffset(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_EnterReportlog(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_EnterReportlogLogtype(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_EnterReportlogFilename(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_EnterReportlogDatafileFilename(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_EnterReportlogDatafileDatasize(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportLog_ExitReportlogDatafile(OsXmlCallback* a_p);

 private:
  int64_t m_i64Datafile;
  int64_t m_i64WritePosition;
};
