// qvmusbimporter.so: calls the three COsUsb operations a device library
// imports from driver.so (resolved by the dynamic linker at load, not looked
// up) and reports what each answered.
#include <cstdio>

#include "os_cosusb.h"

extern "C" __attribute__((visibility("default"))) int UsbImporterRun(char* a_szOut, unsigned long a_ulOut) {
  unsigned long ulPid = 12345;
  const int iRunning = COsUsb::IsZpScannerServiceRunning(&ulPid);
  COsUsb osusb;
  char szInf[16] = "unchanged";
  const char* szInfAnswer = osusb.GetInfData("DriverVer", szInf, sizeof(szInf));
  const char* szChange = osusb.PnpGetChange();
  snprintf(a_szOut, a_ulOut, "running=%d pid=%lu inf=<%s><%s> change=<%s>", iRunning, ulPid, szInfAnswer, szInf,
           szChange ? szChange : "(null)");
  return iRunning;
}
