// os_cosusb_fixture.h: the services a transport object needs in a test: a
// memory manager, a captured log, a bare configuration whose device folder is
// a temporary folder; and the found-device record of the stand-in scanner.
#pragma once

#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

constexpr uint32_t kTestVid = 0x7a50;
constexpr uint32_t kTestPid = 0x5d01;
constexpr char kSimOptions[] = "<simulation>true</simulation>";

class UsbServices {
 public:
  explicit UsbServices(int a_iDebug = 0) : m_log(a_iDebug) {
    m_strDevice = m_tmp / "device";
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYLEGACY, m_strDevice.c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_tmp.path().c_str());
  }
  const OsLogCapture& Log() const { return m_log; }
  const std::string& DeviceFolder() const { return m_strDevice; }
  const testsupport::TempDir& Tmp() const { return m_tmp; }
  void Set(unsigned a_uTag, const char* a_sz) { m_cfg.Set(OS_CFGSECTION_MAIN, a_uTag, a_sz); }
  void SetBrand(unsigned a_uTag, const char* a_sz) { m_cfg.Set(OS_CFGSECTION_BRAND, a_uTag, a_sz); }

 private:
  struct Memory {
    COsMem* pposmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    ~Memory() { delete pposmem; }
  } m_memory;
  OsLogCapture m_log;
  testsupport::TempDir m_tmp;
  BareCfg m_cfg;
  std::string m_strDevice;
};

// The stand-in scanner as a search finds it.
inline OsUsbFind TestFind(const char* a_szSerial) {
  OsUsbFind f{};
  f.eosusbwire = OS_USBWIRE_USB;
  f.eosusbversion = OS_USBVERSION_20;
  f.lVid = kTestVid;
  f.lPid = kTestPid;
  snprintf(f.szGroup, sizeof(f.szGroup), "models");
  snprintf(f.szSerialNumber, sizeof(f.szSerialNumber), "%s", a_szSerial);
  return f;
}
