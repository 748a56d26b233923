// drv_cdriver.cpp: the driver session. Its objects are not assembled in this
// build yet: the session cannot be created.
#include "drv_cdriver.h"

#include "os_coslog.h"

struct DrvSessionState {
  int m_iUnused;
};

CDriver::CDriver(CDevData**) : m_pstate(nullptr) {
  OSLOG(OS_LOG_ERROR, "CDriver not available...");
}
CDriver::~CDriver() = default;
bool CDriver::IsValid() const { return m_pstate != nullptr; }
bool CDriver::DriverEntry(const char*, const char** a_pszReply) {
  *a_pszReply = nullptr;
  return true;
}
bool CDriver::CheckForGetEvent(const char*, const char**) { return false; }
CDrvAssistant* CDriver::GetDrvAssistant() { return nullptr; }
bool CDriver::GotImage() { return false; }
void CDriver::SetGotImage() {}
DeviceLog* CDriver::GetDeviceLog() { return nullptr; }
