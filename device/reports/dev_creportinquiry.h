// dev_creportinquiry.h: CReportInquiry, the handler of <reportinquiry>: the device's capability
// description (its whole inner text), kept by the database as the model
// configuration of the answering side. The context is the CDatabase.
//
// State: the interface-open flag and the firmware of the reply being parsed,
// set by CDispatch::Process before each reply (the flag back to false after).
#pragma once

#include "dev_reporthandler.h"
#include "db_types.h"

class CDatabase;

class CReportInquiry {
 public:
  CReportInquiry();
  ~CReportInquiry();
  CReportInquiry(const CReportInquiry&) = delete;
  CReportInquiry& operator=(const CReportInquiry&) = delete;

  void SetInterfaceopen(bool a_blInterfaceopen);
  void SetFirmware(EDBID_FIRMWARE a_edbidfirmware);
  bool GetInterfaceopen() const;
  EDBID_FIRMWARE GetFirmware() const;

  // Hands the inquiry text to the database with the flag and firmware; 0, or
  // 1 when the database refuses it ("ConfigLoadReportInquiry failed...").
  DEV_REPORT_DECLARE_HANDLER(CReportInquiry, EnterReportinquiry)

 private:
  long StoreInquiry(CDatabase* a_pdatabase, const char* a_szInquiry);

  bool m_blInterfaceopen;
  EDBID_FIRMWARE m_edbidfirmware;
};
