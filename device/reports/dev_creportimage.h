// dev_creportimage.h: CReportImage, the parser of the image-processing
// component's replies: the status word, "reportmessage" and "reportsetupend"
// (into the database's message slot 1) and "reportinquiry" (to the
// database's inquiry of the component). Used by one thread at a time.
#pragma once

#include "db_types.h"
#include "os_def.h"

class CDatabase;
class COsXml;
struct OsXmlCallback;

class CReportImage {
 public:
  explicit CReportImage(CDatabase* a_pdatabase);
  ~CReportImage();
  CReportImage(const CReportImage&) = delete;
  CReportImage& operator=(const CReportImage&) = delete;

  // Parses one reply from side a_edbidfirmware with a_pvUser (the database
  // or null) as context. 0 when the reply went through with "success" or
  // "endofmessages"; 6 for "endofoutput", 2 "nomemory", 15
  // "ecdocustomlearnfail", 1 for any other word, an unparsable or null reply.
  long Process(const char* a_szReply, EDBID_FIRMWARE a_edbidfirmware, void* a_pvUser);
  // The device status of the last status word (as the device status table
  // maps it); 1 before any.
  long GetStatus();
  // The device status of a status word; 1 (logged) for an unknown one.
  static long ProcessStatus(const char* a_szWord);

  OS_EXPORT static EOSSTS CReportImage_EnterTask(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_ExitTask(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_EnterTaskReportstatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_ExitTaskReportstatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_EnterTaskReportstatusStatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_EnterTaskReportmessage(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_EnterTaskReportsetupend(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CReportImage_EnterTaskReportinquiry(OsXmlCallback* a_p);

 private:
  CDatabase* m_pdatabase;
  COsXml* m_posxml;
  long m_lStatus;
  EDBID_FIRMWARE m_edbidfirmware;
  bool m_blLoaded;
};
