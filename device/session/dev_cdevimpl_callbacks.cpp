// dev_cdevimpl_callbacks.cpp: the setting callbacks that keep the settings
// whose values live in the scanner in step with it (meters, magnification,
// indexing counters, serial number, clock, image address, power-save
// time-outs, paper source, diagnostic positions), and their registration
// with the settings database at session begin.
//
// Every callback is one row: the database states and conditions under which
// it does nothing, the request it sends, whether it holds database state 1
// during the exchange (so that a value the reply stores is not echoed back
// to the scanner) and whether it records the exchange's status.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_dbstates.h"
#include "os_coslog.h"

namespace {

// Conditions beyond the database states, tested in this order.
enum : unsigned {
  SKIP_NODIAGNOSTIC = 1u << 0,  // no diagnostic session (state 7 clear)
  SKIP_PREVIEW = 1u << 1,       // preview mode
  SKIP_SCANNING = 1u << 2,      // a scan runs
  SKIP_OFFLINE = 1u << 3,       // the device is off line
  SKIP_NOTADF = 1u << 4,        // the current firmware is not the scanner's
  SKIP_FLATBED = 1u << 5,       // the current firmware is the flatbed's
  SKIP_CYCLE = 1u << 6,         // the new value is the setting's "cycle"
};

// Database states as a mask.
constexpr unsigned St(EDBSTATE a_edbstate) { return 1u << (unsigned)a_edbstate; }
constexpr unsigned S1 = St(DB_STATE_DEVICE);
constexpr unsigned S3 = St(DB_STATE_LOADING);
constexpr unsigned S5 = St(DB_STATE_FORCEUI);
constexpr unsigned S7 = St(DEV_DBSTATE_DIAGNOSTIC);
constexpr unsigned S11 = St(DEV_DBSTATE_UISET);
constexpr unsigned S14 = St(DEV_DBSTATE_UIREPORT);
constexpr unsigned S16 = St(DEV_DBSTATE_TRANSFER);
constexpr unsigned kStatesTested = S1 | S3 | S5 | S7 | S11 | S14 | S16;

constexpr unsigned kAsked = SKIP_PREVIEW | SKIP_SCANNING | SKIP_OFFLINE;
constexpr unsigned kDiagnostic = SKIP_NODIAGNOSTIC | kAsked | SKIP_CYCLE;

// The "cycle" value of the diagnostic component settings.
int CycleValue(int a_iId) { return a_iId == DB_ID_DIAGFLATBED ? 4 : 3; }

const char* const s_szFlatbedEntry = "modeldirectoryflatbed";

}  // namespace

enum DevSettingAction : int {
  DEV_ACT_SETCONFIG,        // SetConfig(current, id)
  DEV_ACT_SETCONFIGEACH,    // SetConfig(1, id), with a flatbed also SetConfig(2, id)
  DEV_ACT_SETCONFIGFORCED,  // the same, each with its firmware forced
  DEV_ACT_SETSERIAL,
  DEV_ACT_SETMETER,
  DEV_ACT_DEVICEONLINE,
  DEV_ACT_DIAGNOSTIC,
  DEV_ACT_FEEDERLOADED,
  DEV_ACT_GETCONFIGADF,  // GetConfig(1, id)
  DEV_ACT_GETCONFIG,     // GetConfig(current, id)
  DEV_ACT_GETSERIAL,
  DEV_ACT_GETMETER,     // SendMeterCommand(current, get, id)
  DEV_ACT_GETMETERADF,  // SendMeterCommand(1, get, id)
  DEV_ACT_ECDO,
};

struct DevSettingCallback {
  int iId;
  unsigned uStates;  // any of these database states set: nothing is done
  unsigned uSkip;    // SKIP_ conditions
  DevSettingAction edevsettingaction;
  bool blHoldState1;
  bool blRecordStatus;
};

EOSSTS CDevImpl::RunSettingCallback(void* a_pv, const DevSettingCallback& a_row) {
  DbCallbackInfo* pdbcallbackinfo = (DbCallbackInfo*)a_pv;
  if (!pdbcallbackinfo || !pdbcallbackinfo->pdatabase || !pdbcallbackinfo->pvContext) return OS_STS_SUCCESS;
  CDatabase* pdatabase = pdbcallbackinfo->pdatabase;
  CDevImpl* pdevimpl = (CDevImpl*)pdbcallbackinfo->pvContext;
  if (!pdevimpl->m_p || !pdevimpl->m_p->pdevdevice) return OS_STS_SUCCESS;
  for (unsigned u = 0; u < 32; u++)
    if ((a_row.uStates & kStatesTested & (1u << u)) && pdatabase->TestDbState((EDBSTATE)u)) return OS_STS_SUCCESS;
  const unsigned uSkip = a_row.uSkip;
  if ((uSkip & SKIP_NODIAGNOSTIC) && !pdatabase->TestDbState(DEV_DBSTATE_DIAGNOSTIC)) return OS_STS_SUCCESS;
  if ((uSkip & SKIP_PREVIEW) && pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE)
    return OS_STS_SUCCESS;
  if ((uSkip & SKIP_SCANNING) && pdevimpl->ScanIsScanning()) return OS_STS_SUCCESS;
  if ((uSkip & SKIP_OFFLINE) && pdevimpl->GetDeviceStatus() != DEV_DEVICESTATE_ONLINE) return OS_STS_SUCCESS;
  if (uSkip & (SKIP_NOTADF | SKIP_FLATBED)) {
    int iFirmware = pdatabase->GetFirmware();
    if ((uSkip & SKIP_NOTADF) && iFirmware != DB_ID_FIRMWARE_ENUM_ADF) return OS_STS_SUCCESS;
    if ((uSkip & SKIP_FLATBED) && iFirmware == DB_ID_FIRMWARE_ENUM_FLATBED) return OS_STS_SUCCESS;
  }
  if ((uSkip & SKIP_CYCLE) && pdbcallbackinfo->pdbdatum &&
      pdatabase->GetCurrentLongNoCallback(pdbcallbackinfo->pdbdatum) == CycleValue(a_row.iId))
    return OS_STS_SUCCESS;
  if (a_row.blHoldState1) pdatabase->SetDbState(DB_STATE_DEVICE);
  EDEVSTS edevsts = pdevimpl->SendSettingRequest(a_row, pdbcallbackinfo->pdbdatum);
  if (a_row.blRecordStatus) pdevimpl->SetDeviceStatusCallback(edevsts);
  if (a_row.blHoldState1) pdatabase->ClearDbState(DB_STATE_DEVICE);
  return OS_STS_SUCCESS;
}

EDEVSTS CDevImpl::SendSettingRequest(const DevSettingCallback& a_row, CDbDatum* a_pdbdatum) {
  CDatabase* pdatabase = m_p->pdatabase;
  CDevDevice* pdevdevice = m_p->pdevdevice;
  const int iId = a_row.iId;
  const EDBID_FIRMWARE edbidfirmware =
      pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF;
  const bool blFlatbed = pdatabase->ConfigExists(s_szFlatbedEntry, DB_CONFIGTARGET_COMMON);
  const bool blDeviceType = pdatabase->ConfigExists("usedevicetypecommandset", DB_CONFIGTARGET_COMMON);
  EDEVSTS edevsts = DEV_STS_SUCCESS;
  switch (a_row.edevsettingaction) {
    case DEV_ACT_SETCONFIG:
      return pdevdevice->SetConfig(edbidfirmware, iId);
    case DEV_ACT_SETCONFIGEACH:
      edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_ADF, iId);
      if (blFlatbed) edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, iId);
      return edevsts;
    case DEV_ACT_SETCONFIGFORCED: {
      // Each library takes its own value of the setting: the database writes
      // the one of the forced firmware.
      int iForced = pdatabase->GetEdbidFirmwareForceDownload();
      pdatabase->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_ADF);
      edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_ADF, iId);
      if (blFlatbed) {
        pdatabase->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_FLATBED);
        edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, iId);
      }
      pdatabase->SetEdbidFirmwareForceDownload(iForced);
      return edevsts;
    }
    case DEV_ACT_SETSERIAL:
      return blDeviceType ? pdevdevice->SetSerialNumber(edbidfirmware, pdatabase->GetCurrentDeviceType())
                          : pdevdevice->SetConfig(edbidfirmware, DB_ID_SERIALNUMBER);
    case DEV_ACT_SETMETER:
      return pdevdevice->SendMeterCommand(edbidfirmware, DEV_CMDTYPE_SET, iId, nullptr);
    case DEV_ACT_DEVICEONLINE: {
      bool blOnline = a_pdbdatum && pdatabase->GetCurrentLongNoCallback(a_pdbdatum) == DB_ID_DEVICEONLINE_ENUM_TRUE;
      pdevdevice->MessageProc(DEV_DLG_SCANNING, blOnline ? DEV_MSG_DEVICEBACK : DEV_MSG_DISCONNECTED, nullptr, 0);
      return DEV_STS_SUCCESS;
    }
    case DEV_ACT_DIAGNOSTIC:
      return pdevdevice->DiagnosticRun(edbidfirmware, iId);
    case DEV_ACT_FEEDERLOADED: {
      int iLoaded = FeederLoaded();
      if (a_pdbdatum) pdatabase->ForceCurrentLong(a_pdbdatum, iLoaded == 0 ? 1 : iLoaded);
      return DEV_STS_SUCCESS;
    }
    case DEV_ACT_GETCONFIGADF:
      return pdevdevice->GetConfig(DB_ID_FIRMWARE_ENUM_ADF, iId);
    case DEV_ACT_GETCONFIG:
      return pdevdevice->GetConfig(edbidfirmware, iId);
    case DEV_ACT_GETSERIAL: {
      edevsts = blDeviceType ? pdevdevice->GetSerialNumber(edbidfirmware, pdatabase->GetCurrentDeviceType())
                             : pdevdevice->GetConfig(edbidfirmware, DB_ID_SERIALNUMBER);
      // The report parser keeps the scanner's answer as the model
      // configuration's "serialnumber"; still under state 1, so that the set
      // callback does not send it back.
      const char* szSerial = pdatabase->ConfigExists("serialnumber", DB_CONFIGTARGET_COMMON)
                                 ? pdatabase->ConfigGetString("serialnumber", DB_CONFIGTARGET_COMMON)
                                 : nullptr;
      pdatabase->SetCurrentStringFromId(DB_ID_SERIALNUMBER, szSerial ? szSerial : "00000000");
      return edevsts;
    }
    case DEV_ACT_GETMETER:
      return pdevdevice->SendMeterCommand(edbidfirmware, DEV_CMDTYPE_GET, iId, nullptr);
    case DEV_ACT_GETMETERADF:
      return pdevdevice->SendMeterCommand(DB_ID_FIRMWARE_ENUM_ADF, DEV_CMDTYPE_GET, iId, nullptr);
    case DEV_ACT_ECDO:
      return GetEcdo();
  }
  return DEV_STS_FAIL;
}

// One callback: its row and the forwarder the database calls.
#define DEV_SETTING_CALLBACK(a_name, a_id, a_states, a_skip, a_action, a_state1, a_record) \
  EOSSTS CDevImpl::a_name(void* a_pv) {                                                     \
    static const DevSettingCallback s_row = {a_id, a_states, a_skip, a_action, a_state1, a_record}; \
    return RunSettingCallback(a_pv, s_row);                                                 \
  }

// ---- Set callbacks (after a value has been stored) ----------------------------------
DEV_SETTING_CALLBACK(CallBackPaperSource, DB_ID_PAPERSOURCE, S1 | S3 | S5, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, true)
DEV_SETTING_CALLBACK(CallBackSetMagnificationFrontX, DB_ID_MAGNIFICATIONFRONTX, S1, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, true)
DEV_SETTING_CALLBACK(CallBackSetMagnificationFrontY, DB_ID_MAGNIFICATIONFRONTY, S1, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, true)
DEV_SETTING_CALLBACK(CallBackSetMagnificationRearX, DB_ID_MAGNIFICATIONREARX, S1, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, true)
DEV_SETTING_CALLBACK(CallBackSetMagnificationRearY, DB_ID_MAGNIFICATIONREARY, S1, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, true)
DEV_SETTING_CALLBACK(CallBackSetIndexingDocument, DB_ID_INDEXINGDOCUMENT, S1 | S5, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, false)
DEV_SETTING_CALLBACK(CallBackSetIndexingSheet, DB_ID_INDEXINGSHEET, S1 | S5, SKIP_OFFLINE, DEV_ACT_SETCONFIG, true, false)
DEV_SETTING_CALLBACK(CallBackEnergyStar, DB_ID_ENERGYSTAR, S1 | S3 | S5, SKIP_OFFLINE, DEV_ACT_SETCONFIGEACH, false, false)
DEV_SETTING_CALLBACK(CallBackPowerOffTimeoutEnabled, DB_ID_POWEROFFTIMEOUTENABLED, S1 | S3 | S5, SKIP_OFFLINE, DEV_ACT_SETCONFIGEACH, false, false)
DEV_SETTING_CALLBACK(CallBackPowerOffTimeout, DB_ID_POWEROFFTIMEOUT, S1 | S3 | S5, SKIP_OFFLINE, DEV_ACT_SETCONFIGFORCED, false, false)
DEV_SETTING_CALLBACK(CallBackSetSerialNumber, DB_ID_SERIALNUMBER, S1 | S3, SKIP_OFFLINE, DEV_ACT_SETSERIAL, true, true)
DEV_SETTING_CALLBACK(CallBackSetMeterLampFront, DB_ID_METERLAMPFRONT, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterLampRear, DB_ID_METERLAMPREAR, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterPageCount, DB_ID_METERPAGECOUNT, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterPower, DB_ID_METERPOWER, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterRearExit, DB_ID_METERREAREXIT, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterTransport, DB_ID_METERTRANSPORT, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterTray, DB_ID_METERTRAY, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetMeterFirstScan, DB_ID_METERFIRSTSCAN, S1, SKIP_OFFLINE, DEV_ACT_SETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackSetDeviceOnline, DB_ID_DEVICEONLINE, 0, 0, DEV_ACT_DEVICEONLINE, false, false)

// ---- Diagnostic components (set callbacks during a diagnostic session) ---------------
DEV_SETTING_CALLBACK(CallBackBackgroundFront, DB_ID_DIAGBACKGROUNDFRONT, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackBackgroundRear, DB_ID_DIAGBACKGROUNDREAR, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackCoolingFan, DB_ID_DIAGCOOLINGFAN, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackElevator, DB_ID_DIAGELEVATOR, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackFeederClutch, DB_ID_DIAGFEEDERCLUTCH, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackFlatbed, DB_ID_DIAGFLATBED, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackFrontLamps, DB_ID_DIAGFRONTLAMPS, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackRearExit, DB_ID_DIAGREAREXIT, S1, kDiagnostic | SKIP_FLATBED, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackRearLamps, DB_ID_DIAGREARLAMPS, S1, kDiagnostic | SKIP_FLATBED, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackTransportMotor, DB_ID_DIAGTRANSPORTMOTOR, S1, kDiagnostic, DEV_ACT_DIAGNOSTIC, false, false)
DEV_SETTING_CALLBACK(CallBackTray, DB_ID_DIAGTRAY, S1, kDiagnostic | SKIP_FLATBED, DEV_ACT_DIAGNOSTIC, false, false)

// ---- Get callbacks (before a value is read) -----------------------------------------------
DEV_SETTING_CALLBACK(CallBackFeederLoaded, DB_ID_FEEDERLOADED, S1, SKIP_OFFLINE, DEV_ACT_FEEDERLOADED, false, false)
DEV_SETTING_CALLBACK(CallBackGetMagnificationFrontX, DB_ID_MAGNIFICATIONFRONTX, S1 | S7 | S11, kAsked | SKIP_NOTADF, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackGetMagnificationFrontY, DB_ID_MAGNIFICATIONFRONTY, S1 | S7 | S11, kAsked | SKIP_NOTADF, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackGetMagnificationRearX, DB_ID_MAGNIFICATIONREARX, S1 | S7 | S11, kAsked | SKIP_NOTADF, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackGetMagnificationRearY, DB_ID_MAGNIFICATIONREARY, S1 | S7 | S11, kAsked | SKIP_NOTADF, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackGetIndexingDocument, DB_ID_INDEXINGDOCUMENT, S1 | S7 | S11 | S14 | S16, kAsked, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackGetIndexingSheet, DB_ID_INDEXINGSHEET, S1 | S7 | S11 | S14 | S16, kAsked, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackGetImageAddressScanner, DB_ID_IMAGEADDRESSSCANNER, S1 | S7 | S11 | S14, kAsked, DEV_ACT_GETCONFIGADF, true, true)
DEV_SETTING_CALLBACK(CallBackTimeDate, DB_ID_TIMEDATE, S1 | S7 | S11, kAsked, DEV_ACT_GETCONFIG, true, false)
DEV_SETTING_CALLBACK(CallBackTimeDateUtc, DB_ID_TIMEDATEUTC, S1 | S7 | S11, kAsked, DEV_ACT_GETCONFIG, true, false)
DEV_SETTING_CALLBACK(CallBackGetSerialNumber, DB_ID_SERIALNUMBER, S1 | S7 | S11, kAsked, DEV_ACT_GETSERIAL, true, true)
DEV_SETTING_CALLBACK(CallBackGetMeterLampFront, DB_ID_METERLAMPFRONT, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterLampRear, DB_ID_METERLAMPREAR, S1 | S7 | S11, kAsked | SKIP_NOTADF, DEV_ACT_GETMETERADF, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterPageCount, DB_ID_METERPAGECOUNT, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterPower, DB_ID_METERPOWER, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterRearExit, DB_ID_METERREAREXIT, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterTransport, DB_ID_METERTRANSPORT, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterTray, DB_ID_METERTRAY, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)
DEV_SETTING_CALLBACK(CallBackGetMeterFirstScan, DB_ID_METERFIRSTSCAN, S1 | S7 | S11, kAsked, DEV_ACT_GETMETER, true, false)

// ---- Load callback -----------------------------------------------------------------------------
DEV_SETTING_CALLBACK(CallBackEcdo, DB_ID_ECDO, 0, 0, DEV_ACT_ECDO, false, false)

#undef DEV_SETTING_CALLBACK

namespace {

struct DevRegistration {
  EDBCALLBACK edbcallback;
  int iId;
  int iBin;
  PFNDBCALLBACK pfn;
  bool blOnlySupported;
};

// In the order of registration.
const DevRegistration s_adevregistration[] = {
    {DB_CALLBACK_SETLONG, DB_ID_DIAGBACKGROUNDFRONT, DB_BIN_MACHINE, CDevImpl::CallBackBackgroundFront, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGBACKGROUNDREAR, DB_BIN_MACHINE, CDevImpl::CallBackBackgroundRear, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGELEVATOR, DB_BIN_MACHINE, CDevImpl::CallBackElevator, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGCOOLINGFAN, DB_BIN_MACHINE, CDevImpl::CallBackCoolingFan, false},
    {DB_CALLBACK_SETLONG, DB_ID_ENERGYSTAR, DB_BIN_MACHINE, CDevImpl::CallBackEnergyStar, false},
    {DB_CALLBACK_SETLONG, DB_ID_POWEROFFTIMEOUT, DB_BIN_MACHINE, CDevImpl::CallBackPowerOffTimeout, false},
    {DB_CALLBACK_SETLONG, DB_ID_POWEROFFTIMEOUTENABLED, DB_BIN_MACHINE, CDevImpl::CallBackPowerOffTimeoutEnabled, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGFEEDERCLUTCH, DB_BIN_MACHINE, CDevImpl::CallBackFeederClutch, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGFRONTLAMPS, DB_BIN_MACHINE, CDevImpl::CallBackFrontLamps, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGREARLAMPS, DB_BIN_MACHINE, CDevImpl::CallBackRearLamps, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGREAREXIT, DB_BIN_MACHINE, CDevImpl::CallBackRearExit, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGTRANSPORTMOTOR, DB_BIN_MACHINE, CDevImpl::CallBackTransportMotor, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGTRAY, DB_BIN_MACHINE, CDevImpl::CallBackTray, false},
    {DB_CALLBACK_SETLONG, DB_ID_DIAGFLATBED, DB_BIN_MACHINE, CDevImpl::CallBackFlatbed, false},
    {DB_CALLBACK_GETLONG, DB_ID_FEEDERLOADED, DB_BIN_MACHINE, CDevImpl::CallBackFeederLoaded, false},
    {DB_CALLBACK_GETLONG, DB_ID_MAGNIFICATIONFRONTX, DB_BIN_MACHINE, CDevImpl::CallBackGetMagnificationFrontX, false},
    {DB_CALLBACK_SETLONG, DB_ID_MAGNIFICATIONFRONTX, DB_BIN_MACHINE, CDevImpl::CallBackSetMagnificationFrontX, false},
    {DB_CALLBACK_GETLONG, DB_ID_MAGNIFICATIONFRONTY, DB_BIN_MACHINE, CDevImpl::CallBackGetMagnificationFrontY, false},
    {DB_CALLBACK_SETLONG, DB_ID_MAGNIFICATIONFRONTY, DB_BIN_MACHINE, CDevImpl::CallBackSetMagnificationFrontY, false},
    {DB_CALLBACK_GETLONG, DB_ID_MAGNIFICATIONREARX, DB_BIN_MACHINE, CDevImpl::CallBackGetMagnificationRearX, false},
    {DB_CALLBACK_SETLONG, DB_ID_MAGNIFICATIONREARX, DB_BIN_MACHINE, CDevImpl::CallBackSetMagnificationRearX, false},
    {DB_CALLBACK_GETLONG, DB_ID_MAGNIFICATIONREARY, DB_BIN_MACHINE, CDevImpl::CallBackGetMagnificationRearY, false},
    {DB_CALLBACK_SETLONG, DB_ID_MAGNIFICATIONREARY, DB_BIN_MACHINE, CDevImpl::CallBackSetMagnificationRearY, false},
    {DB_CALLBACK_GETSTRING, DB_ID_TIMEDATE, DB_BIN_MACHINE, CDevImpl::CallBackTimeDate, false},
    {DB_CALLBACK_GETSTRING, DB_ID_TIMEDATEUTC, DB_BIN_MACHINE, CDevImpl::CallBackTimeDateUtc, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERLAMPFRONT, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterLampFront, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERLAMPFRONT, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterLampFront, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERLAMPREAR, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterLampRear, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERLAMPREAR, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterLampRear, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERPAGECOUNT, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterPageCount, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERPAGECOUNT, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterPageCount, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERPOWER, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterPower, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERPOWER, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterPower, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERTRANSPORT, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterTransport, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERTRANSPORT, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterTransport, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERTRAY, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterTray, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERTRAY, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterTray, false},
    {DB_CALLBACK_GETSTRING, DB_ID_METERFIRSTSCAN, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterFirstScan, false},
    {DB_CALLBACK_SETSTRING, DB_ID_METERFIRSTSCAN, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterFirstScan, false},
    {DB_CALLBACK_GETLONG, DB_ID_METERREAREXIT, DB_BIN_MACHINE, CDevImpl::CallBackGetMeterRearExit, false},
    {DB_CALLBACK_SETLONG, DB_ID_METERREAREXIT, DB_BIN_MACHINE, CDevImpl::CallBackSetMeterRearExit, false},
    {DB_CALLBACK_SETSTRING, DB_ID_SERIALNUMBER, DB_BIN_MACHINE, CDevImpl::CallBackSetSerialNumber, false},
    {DB_CALLBACK_GETSTRING, DB_ID_SERIALNUMBER, DB_BIN_MACHINE, CDevImpl::CallBackGetSerialNumber, false},
    {DB_CALLBACK_GETSTRING, DB_ID_IMAGEADDRESSSCANNER, DB_BIN_MACHINE, CDevImpl::CallBackGetImageAddressScanner, false},
    {DB_CALLBACK_SETLONG, DB_ID_INDEXINGDOCUMENT, DB_BIN_MACHINE, CDevImpl::CallBackSetIndexingDocument, true},
    {DB_CALLBACK_GETLONG, DB_ID_INDEXINGDOCUMENT, DB_BIN_MACHINE, CDevImpl::CallBackGetIndexingDocument, true},
    {DB_CALLBACK_SETLONG, DB_ID_INDEXINGSHEET, DB_BIN_MACHINE, CDevImpl::CallBackSetIndexingSheet, true},
    {DB_CALLBACK_GETLONG, DB_ID_INDEXINGSHEET, DB_BIN_MACHINE, CDevImpl::CallBackGetIndexingSheet, true},
    {DB_CALLBACK_SETLONG, DB_ID_DEVICEONLINE, DB_BIN_MACHINE, CDevImpl::CallBackSetDeviceOnline, false},
    {DB_CALLBACK_LOAD, DB_ID_ECDO, DB_BIN_BITONAL_FRONT, CDevImpl::CallBackEcdo, true},
    {DB_CALLBACK_SETLONG, DB_ID_PAPERSOURCE, DB_BIN_MACHINE, CDevImpl::CallBackPaperSource, false},
};

}  // namespace

void CDevImpl::RegisterSettingCallbacks() {
  CDatabase* pdatabase = m_p->pdatabase;
  for (const DevRegistration& registration : s_adevregistration) {
    if (registration.blOnlySupported && !pdatabase->IsIdSupported(registration.iId)) continue;
    pdatabase->RegisterCallback(registration.edbcallback, registration.iId, registration.iBin, registration.pfn, this);
  }
}
