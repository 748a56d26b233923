// db_cdatabase_config.cpp: the database's forwarders to the loading of its
// model configuration, and its version texts.
#include "db_cdatabase.h"
#include "db_cdatabase_state.h"
#include "db_cdbconfig.h"
#include "os_coslog.h"

// The database's store, or null (logged).
static CDbConfig* StoreOf(CDatabaseState* a_p) {
  // Both links are tested because the database state itself may be null, not just the store inside
  // it, and each forwarder passes m_p unchecked.
  if (a_p && a_p->pdbconfig) return a_p->pdbconfig;
  OSLOG(OS_LOG_ASSERT, "cfg>>> m_pdbconfig is null...");
  return nullptr;
}

bool CDatabase::ConfigLoadReportInquiry(const char* a_szText, uint32_t a_u32Length, bool a_blInterfaceOpen,
                                        bool a_blImageComponent, int a_iFirmware) {
  CDbConfig* p = StoreOf(m_p);
  // The && stops before the call when there is no store, so the caller gets the same false as for
  // a text the store refused; only the log tells them apart.
  return p && p->LoadReportInquiry(a_szText, a_u32Length, a_blInterfaceOpen, a_blImageComponent, a_iFirmware);
}

bool CDatabase::ConfigProcessReportInquiry(const char* a_szModel, CDev* a_pdev) {
  CDbConfig* p = StoreOf(m_p);
  return p && p->ProcessReportInquiry(a_szModel, a_pdev);
}

bool CDatabase::ConfigIsReportInquiryProcessed() {
  CDbConfig* p = StoreOf(m_p);
  return p && p->IsReportInquiryProcessed();
}

bool CDatabase::ConfigProcessReportInquiryXml(const char* a_szPrefix, const char* a_szText, int a_iFirmware) {
  CDbConfig* p = StoreOf(m_p);
  return p && p->ProcessReportInquiryXml(a_szPrefix, a_szText, a_iFirmware);
}

const char* CDatabase::ConfigUseLanguage(bool a_blDevice, int a_iFirmware) {
  CDbConfig* p = StoreOf(m_p);
  // Without a store the answer is still a usable language name, the same one
  // CDbConfig::UseLanguage gives when it has no implementation.
  return p ? p->UseLanguage(a_blDevice, a_iFirmware) : "en_usa";
}

// This bypasses StoreOf, so a missing state gives null without a log entry.
CDbVersion* CDatabase::GetDbVersion() { return m_p ? m_p->pdbversion : nullptr; }
