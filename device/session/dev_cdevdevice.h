// dev_cdevdevice.h: the front to the per-model device libraries (CDevDevice).
//
// Holds up to two libraries, told apart by EDBID_FIRMWARE: 1 the scanner's,
// 2 the flatbed's (3 both, 0 none). Every device command is one XML task
// text handed to the library's ScannerEntry; the reply's status word becomes
// an EDEVSTS. Task ids are shared by both libraries and atomic.
//
// The libraries are loaded only from SystemDirectory/<model folder>/lib and
// only by a bare file name. Callbacks from a library reach this object only
// while it is registered as live (between a successful registercallback and
// the unload of its last library or its destruction); any other pointer in a
// callback text is ignored.
//
// Commands run on their caller's thread and block for the library's answer.
// The resource lock and unlock share one task under the object's resource
// lock; the diagnostic runs under its diagnostic lock; everything else builds
// its own task. Results are EDEVSTS values unless said otherwise.
#pragma once

#include <cstddef>

#include "dev_types.h"

class CDatabase;
struct DeviceLog;
class CDev;
class CDevData;
class COsXmlTask;
struct DevDeviceState;

class CDevDevice {
 public:
  // Both arguments are required; without them the object logs "null
  // argument..." and refuses every command.
  CDevDevice(CDatabase* a_pdatabase, CDev* a_pdev);
  // Does not unload: the owner calls Unload first. Waits for callbacks that
  // are running on this object to return.
  ~CDevDevice();
  CDevDevice(const CDevDevice&) = delete;
  CDevDevice& operator=(const CDevDevice&) = delete;

  // ---- Libraries and the exchange ----------------------------------------------
  // Loads the library of firmware 1 or 2 from SystemDirectory/<model>/lib/
  // <DEVICEDLL> (then <DEVICEDLL>wia): DEV_STS_SUCCESS (also when already
  // loaded), DEV_STS_FAIL, or 3 when a_blCheckLoaded finds the flatbed's
  // library already in this process. A DEVICEDLL or model folder that is not
  // a bare name fails with a log line.
  EDEVSTS Load(EDBID_FIRMWARE a_edbidfirmware, bool a_blCheckLoaded);
  // Ends the session and the interface of the libraries named (1, 2 or 3)
  // and frees them; after the last one no callback reaches this object.
  void Unload(EDBID_FIRMWARE a_edbidfirmware, CDevData* a_pdevdata);
  // Sends a finalized task (its id is set here) and returns the library's
  // reply, or null when no library serves that firmware. After the library
  // reported its scanner off line (and until it reports it back or an open
  // completes) only sessionend, interfaceclose, scanrequeststop and
  // notifydevicestatus are sent; any other task is answered "disconnected"
  // at once.
  const char* ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask);
  // Parses a reply into a_pvContext and maps its status word to an EDEVSTS;
  // a missing reply is DEV_STS_FAIL.
  EDEVSTS Dispatch(const char* a_szReply, void* a_pvContext, bool a_blInterfaceopen, EDBID_FIRMWARE a_edbidfirmware);
  // The libraries really bound: 0, 1, 2 or 3.
  EDBID_FIRMWARE GetFirmware();
  CDatabase* GetDatabase();
  CDev* GetDevice();
  // Calls the message procedure stored by SessionBegin (buttons 0), if any.
  void MessageProc(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue);
  void WIAMode(EDEVWIAMODE a_edevwiamode);
  // The configuration number "lampwarmuptime" (seconds) in milliseconds.
  int GetLampWarmupTimeout();

  // ---- Session, connection and resources ------------------------------------------
  EDEVSTS InterfaceOpen(EDBID_FIRMWARE a_edbidfirmware);
  // Sends interfaceclose to the libraries named; replies are ignored.
  void InterfaceClose(EDBID_FIRMWARE a_edbidfirmware);
  // Begins the library's session and, on success, completes the open:
  // DEV_STS_NOTCOMPLETE when the library completes later.
  EDEVSTS SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, EDBID_FIRMWARE a_edbidfirmware, PFNDEVCALLBACK a_pfncomplete,
                       void* a_pvComplete);
  // getversionuser, querysupport and the connection callbacks; holds the
  // open-completion lock; may wait up to 10 s for the flatbed to come on line.
  EDEVSTS CompleteOpen(bool a_blFlag, EDBID_FIRMWARE a_edbidfirmware);
  void SessionEnd(EDBID_FIRMWARE a_edbidfirmware, CDevData* a_pdevdata);
  void SessionBounce();
  EDEVSTS RegisterCallback(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, PFNDEVCALLBACK a_pfn, void* a_pvUser);
  EDEVSTS NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline);
  // Records a library's on-line flag and derives the device state; a change
  // is posted as a driver event. Runs on the libraries' callback threads too,
  // so it leaves the database alone: ApplyDeviceStatus stores the state.
  void SetDeviceStatus(EDBID_FIRMWARE a_edbidfirmware, int a_iOnline);
  // While a session begins (a_blBeginning true until its begin returns),
  // every task reaches the library even after it reported its scanner off
  // line: going off line during the begin is the begin's to report, and its
  // tasks must not fail for it. Does not block.
  void SetSessionBeginning(bool a_blBeginning);
  // On the thread that runs the caller's tasks (under the session's task
  // lock): stores the reported state in DEVICEONLINE when it differs. Nothing
  // before the first report.
  void ApplyDeviceStatus();
  // 2 while the device is on line, 3 otherwise.
  int GetDeviceStatus();
  EDEVSTS ResourceBegin(bool a_blDisconnectWontUnlock);
  // Ends the resource in the flatbed's library, then the scanner's: the first
  // failing answer, else DEV_STS_SUCCESS (also when no resource was begun).
  EDEVSTS ResourceEnd();
  // Do nothing (DEV_STS_SUCCESS) while the library's own lock is not allowed.
  EDEVSTS ResourceLock();
  void ResourceUnlock();
  void SetAllowResourceLock(bool a_blAllow);

  // Procedures the library calls with a callback text (always OS_STS_SUCCESS).
  static EOSSTS CallBackSetDeviceStatusAdf(void* a_pvArg);
  static EOSSTS CallBackSetDeviceStatusFlatbed(void* a_pvArg);
  static EOSSTS CallBackPnpChange(void* a_pvArg);

  // ---- Commands ------------------------------------------------------------------------
  EDEVSTS SetupBegin(EDBID_FIRMWARE a_edbidfirmware, bool a_blSetupScan);
  EDEVSTS SetupEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blCancel);
  // getconfig of one setting by its lexicon; the answer is stored by the parser.
  EDEVSTS GetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId);
  EDEVSTS GetMeter(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDeviceType);
  EDEVSTS GetSerialNumber(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDeviceType);
  // The setting writes its own element (device data of both libraries) into
  // the database's make-XML task; a setting that writes nothing sends
  // nothing and fails. PAPERSOURCE goes to the library of the next scan.
  EDEVSTS SetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId);
  EDEVSTS SetMeter(EDBID_FIRMWARE a_edbidfirmware, int a_iId, const char* a_szDeviceType);
  EDEVSTS SetSerialNumber(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDeviceType);
  // Set (then marks the meters for update) or get, by setconfig/getconfig or,
  // with "usedevicetypecommandset", by setmeter/getmeter.
  EDEVSTS SendMeterCommand(EDBID_FIRMWARE a_edbidfirmware, EDEVCMDTYPE a_edevcmdtype, int a_iId,
                           const char* a_szDeviceType);
  EDEVSTS CalibrateBegin();
  EDEVSTS CalibrateRun();
  EDEVSTS CalibrateReset();
  EDEVSTS CalibrateEnd();
  EDEVSTS DiagnosticBegin(EDBID_FIRMWARE a_edbidfirmware);
  // Under the diagnostic lock.
  EDEVSTS DiagnosticRun(EDBID_FIRMWARE a_edbidfirmware, int a_iId);
  EDEVSTS DiagnosticRun(int a_iId, int a_iValue);
  EDEVSTS DiagnosticEnd(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS EolReset(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS ClearLog(const char* a_szLogType);
  // A diagnostic of a named type (under the diagnostic lock). A type the
  // model does not list is answered here: an empty result file at the
  // record's path (with a record) and success. The reply goes into the
  // record, or the database without one.
  EDEVSTS DiagnosticRun(const char* a_szType, const char* a_szValue, DeviceLog* a_pdevicelog);
  // The log of the record's type (its firmware, flags and language) and the
  // library's debug log, written into the record by the reply's reports.
  EDEVSTS GetLog(DeviceLog* a_pdevicelog);
  EDEVSTS GetDebugLog(DeviceLog* a_pdevicelog);
  EDEVSTS DownloadBegin(EDBID_FIRMWARE a_edbidfirmware, const char* a_szFilename, unsigned int a_u32Size);
  EDEVSTS DownloadRun(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS DownloadEnd(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS MessageRelay(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText);
  EDEVSTS SetOcpButtons(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText);
  EDEVSTS GetOcpButton(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS GetCartridgeDetected();
  EDEVSTS SetConsumableMeter(const char* a_szText);
  EDEVSTS ResetConsumableMeter(const char* a_szText);
  // *a_pszOut receives a tracked block (OSMEMFREE) with the reportconsumablemeters content.
  EDEVSTS GetConsumableMeters(char** a_pszOut);
  EDEVSTS Sortappconfig(const char* a_szText);
  EDEVSTS SetSortingFeature(int a_iFeature, const char* a_szXml);
  EDEVSTS Appinput(const char* a_szText);

  // ---- Scan commands ----------------------------------------------------------------------
  EDEVSTS ScanBegin(EDBID_FIRMWARE a_edbidfirmware, int a_iCount, bool a_blNotificationOnly);
  // Copies the reply's report elements into a_szOutput (a_sizetOutput bytes
  // with the terminator); a reply that does not fit is DEV_STS_FAIL with a
  // log line and an empty buffer. The status comes from the getoutput table.
  EDEVSTS GetOutput(EDBID_FIRMWARE a_edbidfirmware, char* a_szOutput, size_t a_sizetOutput);
  // An empty name sends nothing.
  EDEVSTS ImageEnd(EDBID_FIRMWARE a_edbidfirmware, const char* a_szFilename);
  EDEVSTS ScanRequestStop(EDBID_FIRMWARE a_edbidfirmware);
  // Sends scanend only after a begun scan or with a_blForce.
  EDEVSTS ScanEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blForce);
  // 2 when paper is in the feeder (or it cannot be told), 1 when not.
  int IsFeederLoaded();

 private:
  friend struct DevDeviceAccess;
  DevDeviceState* m_p;
};
