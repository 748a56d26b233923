// driverdll.h: CDriverDll, scanprobe's client of the driver library: loads
// driver.so at run time, binds its DriverEntry, numbers and sends XML tasks
// and keeps the few values of the replies that the program needs; on top of
// that the serial-number and diagnostic-package sequences with a one-line
// console progress display. One thread; the replies belong to the driver
// and stay valid until its next call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_cosxml.h"

class COsXmlTask;
class CDriverDllImpl;
struct DriverDllArgument;

// What ParseDeviceList is asked to read (only the connected-device list here).
enum ESCANPROBE : int {
  SCANPROBE_CONNECTEDDEVICE = 0,
};

class CDriverDll {
 public:
  // The reply dispatcher, the task builder (64 KB) and the zeroed state;
  // the first task carries id 268435456.
  CDriverDll();
  // Close, then frees the state.
  ~CDriverDll();
  CDriverDll(const CDriverDll&) = delete;
  CDriverDll& operator=(const CDriverDll&) = delete;

  // Loads the library at a_szPath and binds DriverEntry and the reply
  // template; true when ready, false (nothing stays loaded) otherwise.
  bool Open(const char* a_szPath);
  // Frees the library if one is loaded.
  void Close();
  // Numbers the task, sends it and returns the reply text (the fixed "fail"
  // reply when the driver threw). The last status is 1 until a reply says
  // "success".
  const char* DriverEntry(COsXmlTask* a_posxmltask);
  // Reads a reply through the template; the last status (0 success).
  int Process(const char* a_szReply);
  // interfaceopen, sessionbegin, get serialnumber, sessionend,
  // interfaceclose: 0 with the serial number kept, or the first failing status.
  int GetSerialNumber();
  // Builds the diagnostic-log package through the driver (see scanprobe's
  // usage). 0 when the sequence ran to its end (*a_piExitCode 0 or 12);
  // non-zero when the driver was not usable (the caller collects on its own).
  int GetDzlog(const char* a_szDevice, int a_iSimulation, const char* a_szModel, const char* a_szPackage,
               const char* a_szComment, bool a_blSaveImages, bool a_blProgress, int* a_piExitCode);
  // Rewrites the console progress line (CR, spinner, text; no line end).
  void DisplayProgress(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));

  // The serial number the last serial-number sequence read (31 characters).
  const char* GetSerialNumberText() const;
  // The last reply's status word (63 characters).
  const char* GetStatusText() const;

  // Available, no caller in the program: the device list (true) or the
  // general log XML (false) exported to LogDirectory/scanprobe.
  int GetDeviceListOrLogGeneralXml(bool a_blDeviceList);
  bool GetConnectedDevice();
  bool LoadAndParseDeviceList(ESCANPROBE a_escanprobe);
  bool ParseDeviceList(ESCANPROBE a_escanprobe, const char* a_szText);

  // Reply handlers, bound by name from the reply template.
  OS_EXPORT static EOSSTS CDriverDll_EnterReportstatusStatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportversionuserVersiondriver(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportversionuserVersiondriversimple(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdatafileId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdatafileFilename(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdatafileDatasize(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportstring(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportstringId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportstringValueCurrent(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterSupportedId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogress(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProressstatus(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProressstep(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProressstepstotal(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProgressstepssofar(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProgressitemcounttotal(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProgressitemcountsofar(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProgressitemsizetotal(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressProgressitemsizesofar(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDriverDll_EnterReportdzlogprogressFilename(OsXmlCallback* a_p);

 private:
  // Registers the state and loads the reply template (once); false logged.
  bool ReadyDispatcher();
  // Sends one command built by the sequences; the last status.
  int Send(const char* a_szCommand, const DriverDllArgument* a_pargument, size_t a_sizetArguments, bool a_blSimulate);
  // The package export in one task (progress off) or begun and polled.
  int DzlogAtOnce(const char* a_szPackage, const char* a_szComment, bool a_blSaveImages, int* a_piExitCode);
  int DzlogWithProgress(const char* a_szPackage, const char* a_szComment, bool a_blSaveImages, int* a_piExitCode);
  CDriverDllImpl* m_pimpl;
};
