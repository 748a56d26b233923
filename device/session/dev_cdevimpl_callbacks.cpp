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
  // Each bit names a reason to do nothing, so a row lists what stops it and not what it needs:
  // NODIAGNOSTIC stops a row as long as no diagnostic session runs.
  NODIAGNOSTIC = 1u << 0,  // no diagnostic session (state 7 clear)
  PREVIEW = 1u << 1,       // preview mode
  SCANNING = 1u << 2,      // a scan runs
  OFFLINE = 1u << 3,       // the device is off line
  // NOTADF and ONFLATBED are not opposites: a firmware value that is neither the scanner's nor the
  // flatbed's is stopped by NOTADF but passes ONFLATBED.
  NOTADF = 1u << 4,        // the current firmware is not the scanner's
  ONFLATBED = 1u << 5,     // the current firmware is the flatbed's
  // Tested only when the database hands over the setting's datum; without one the row goes on to
  // its request.
  CYCLE = 1u << 6,         // the new value is the setting's "cycle"
};

// Database states as a mask.
constexpr unsigned St(EDBSTATE a_edbstate) { return 1u << (unsigned)a_edbstate; }
// Each mask takes its bit from the enumerator, while the digit in its name is written by hand; a
// renumbered state moves the bit but leaves the name behind.
constexpr unsigned S1 = St(DB_STATE_DEVICE);
constexpr unsigned S3 = St(DB_STATE_LOADING);
constexpr unsigned S5 = St(DB_STATE_FORCEUI);
constexpr unsigned S7 = St(DEV_DBSTATE_DIAGNOSTIC);
constexpr unsigned S11 = St(DEV_DBSTATE_UISET);
constexpr unsigned S14 = St(DEV_DBSTATE_UIREPORT);
constexpr unsigned S16 = St(DEV_DBSTATE_TRANSFER);
// RunSettingCallback cuts each row's states down to this mask, so a row that names a state left
// out here would have it ignored without any notice. A new state must be added here as well as to
// the row.
constexpr unsigned kStatesTested = S1 | S3 | S5 | S7 | S11 | S14 | S16;

// Preview, a running scan or an off-line device: the scanner is not asked now.
constexpr unsigned kNotNow = PREVIEW | SCANNING | OFFLINE;
// The states in which the scanner is not asked for a value, and not told one.
constexpr unsigned kNotAsked = S1 | S7 | S11;
// State 1 stands in this mask and in kNotAsked, because it marks an exchange already under way: a
// request started from inside it would only answer the exchange's own reads and writes.
constexpr unsigned kNotTold = S1 | S3 | S5;
// Components are driven only inside a diagnostic session with the scanner on line and neither a
// preview nor a scan in progress. Rows for parts that are not run with the flatbed current add
// ONFLATBED to this.
constexpr unsigned kDiagnostic = NODIAGNOSTIC | kNotNow | CYCLE;

// The "cycle" value of the diagnostic component settings.
int CycleValue(int a_iId) { return a_iId == DB_ID_DIAGFLATBED ? 4 : 3; }

// Only the presence of this configuration entry counts, not its value: it decides whether the
// actions that address each library send to the flatbed too.
const char* const s_szDiagFlatbedEntry = "modeldirectoryflatbed";

}  // namespace

// In the notes below 1 is the scanner's firmware, 2 the flatbed's, and "current" is the flatbed's
// when the database has it selected and the scanner's otherwise. A new action needs its own case
// in SendSettingRequest, or it ends in DEV_STS_FAIL.
enum DevSettingAction : int {
  ACT_SETCONFIG,  // SetConfig(current, id)
  ACT_SETEACH,    // SetConfig(1, id), with a flatbed also SetConfig(2, id)
  ACT_SETFORCED,  // the same, each with its firmware forced
  ACT_SETSERIAL,
  ACT_SETMETER,
  ACT_DEVICEONLINE,
  ACT_DIAGNOSTIC,
  ACT_FEEDERLOADED,
  ACT_GETADF,     // GetConfig(1, id)
  ACT_GETCONFIG,  // GetConfig(current, id)
  ACT_GETSERIAL,
  ACT_GETMETER,         // SendMeterCommand(current, get, id)
  ACT_GETMETERSCANNER,  // SendMeterCommand(1, get, id)
  ACT_ECDO,
};

// Stands at global scope because dev_cdevimpl.h declares the name for two private methods; inside
// the unnamed namespace it would be a different type and their definitions would not match.
struct DevSettingCallback {
  int iId;
  unsigned uStates;  // any of these database states set: nothing is done
  unsigned uSkip;    // conditions above
  DevSettingAction edevsettingaction;
  // Rows that set this also list state 1 in uStates. The state is therefore known to be clear when
  // the exchange starts, and clearing it afterwards puts back what was there.
  bool blHoldState1;
  // When set, the exchange's status goes to SetDeviceStatusCallback, success as well as failure.
  // When clear, the status is dropped, except for the list load, which returns it to the database.
  bool blRecordStatus;
};

// Runs the row's tests from the database states to the "cycle" value and leaves at the first one
// that applies, then makes the exchange through SendSettingRequest. A skipped callback answers
// success, so the caller can't tell it from one that was sent.
EOSSTS CDevImpl::RunSettingCallback(void* a_pv, const DevSettingCallback& a_row) {
  DbCallbackInfo* pdbcallbackinfo = (DbCallbackInfo*)a_pv;
  // The datum is not tested here, because most actions work from the row's id alone; the places
  // that read it test it themselves.
  if (!pdbcallbackinfo || !pdbcallbackinfo->pdatabase || !pdbcallbackinfo->pvContext) return OS_STS_SUCCESS;
  CDatabase* pdatabase = pdbcallbackinfo->pdatabase;
  // The cast relies on RegisterSettingCallbacks having given the CDevImpl itself as the user
  // pointer; registering these procedures with another object would break it.
  CDevImpl* pdevimpl = (CDevImpl*)pdbcallbackinfo->pvContext;
  // The state block can be missing when it could not be allocated, and the device library front is
  // null before InterfaceOpen. SendSettingRequest uses both without testing them again.
  if (!pdevimpl->m_p || !pdevimpl->m_p->pdevdevice) return OS_STS_SUCCESS;
  // Bit u stands for state u, and the database is asked only about the states the row names. A row
  // with S1 | S7 leads to at most two questions, for u = 1 and u = 7; a row with 0, such as the
  // colour-dropout load, asks none.
  for (unsigned u = 0; u < 32; u++)
    if ((a_row.uStates & kStatesTested & (1u << u)) && pdatabase->TestDbState((EDBSTATE)u)) return OS_STS_SUCCESS;
  // The conditions follow only after the states, so a row stopped by a state reads no further
  // setting and does not ask for the device status.
  const unsigned uSkip = a_row.uSkip;
  if ((uSkip & NODIAGNOSTIC) && !pdatabase->TestDbState(DEV_DBSTATE_DIAGNOSTIC)) return OS_STS_SUCCESS;
  if ((uSkip & PREVIEW) && pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE)
    return OS_STS_SUCCESS;
  if ((uSkip & SCANNING) && pdevimpl->ScanIsScanning()) return OS_STS_SUCCESS;
  // Everything other than DEV_DEVICESTATE_ONLINE counts as off line, so a status that is merely
  // not known to be on line also stops the request.
  if ((uSkip & OFFLINE) && pdevimpl->GetDeviceStatus() != DEV_DEVICESTATE_ONLINE) return OS_STS_SUCCESS;
  // The firmware is fetched once for both tests, and not at all for rows that name neither.
  if (uSkip & (NOTADF | ONFLATBED)) {
    int iFirmware = pdatabase->GetFirmware();
    if ((uSkip & NOTADF) && iFirmware != DB_ID_FIRMWARE_ENUM_ADF) return OS_STS_SUCCESS;
    if ((uSkip & ONFLATBED) && iFirmware == DB_ID_FIRMWARE_ENUM_FLATBED) return OS_STS_SUCCESS;
  }
  // The limit depends on the component: a new value of 4 stops the flatbed row while 3 still goes
  // out, and for the other components 3 is the value that stops. The value is read through the
  // NoCallback call because this code already runs inside a database callback.
  if ((uSkip & CYCLE) && pdbcallbackinfo->pdbdatum &&
      pdatabase->GetCurrentLongNoCallback(pdbcallbackinfo->pdbdatum) == CycleValue(a_row.iId))
    return OS_STS_SUCCESS;
  // Must be set before the request. When a lamp meter is fetched and the reply stores it, the
  // meter's set callback runs, finds S1 in its row and returns; without the state it would send
  // the value just received back to the scanner.
  if (a_row.blHoldState1) pdatabase->SetDbState(DB_STATE_DEVICE);
  EDEVSTS edevsts = pdevimpl->SendSettingRequest(a_row, pdbcallbackinfo->pdbdatum);
  // The status is recorded while state 1 is still held, so a value stored as a result would not
  // start a set request either.
  if (a_row.blRecordStatus) pdevimpl->SetDeviceStatusCallback(edevsts);
  // Nothing may return between setting the state and this line. A state left set would silence
  // every row that lists S1, which is all of them but the device-online and colour-dropout ones.
  if (a_row.blHoldState1) pdatabase->ClearDbState(DB_STATE_DEVICE);
  // The database ignores the answer; the list load answers its own status.
  return a_row.edevsettingaction == ACT_ECDO ? (EOSSTS)edevsts : OS_STS_SUCCESS;
}

// Carries out the row's action on the device library and returns its status. The caller has
// already made sure that m_p and the library front exist; a_pdbdatum may be null and is used only
// by the device-online and feeder-loaded actions.
EDEVSTS CDevImpl::SendSettingRequest(const DevSettingCallback& a_row, CDbDatum* a_pdbdatum) {
  CDatabase* pdatabase = m_p->pdatabase;
  CDevDevice* pdevdevice = m_p->pdevdevice;
  const int iId = a_row.iId;
  // Any firmware value other than the flatbed's becomes the scanner's, so the requests below name
  // one of these two and never a third value the database may hold.
  const EDBID_FIRMWARE edbidfirmware =
      pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF;
  // Looked up only by the actions that use them: a get or set of a
  // magnification runs on every set and get of it.
  auto Flatbed = [pdatabase] { return pdatabase->ConfigExists(s_szDiagFlatbedEntry, DB_CONFIGTARGET_COMMON); };
  // As with the flatbed, the entry's presence decides, not its value. With it the serial number
  // travels by its own command together with the device type; without it, as an ordinary setting.
  auto DeviceType = [pdatabase] { return pdatabase->ConfigExists("usedevicetypecommandset", DB_CONFIGTARGET_COMMON); };
  EDEVSTS edevsts = DEV_STS_SUCCESS;
  switch (a_row.edevsettingaction) {
    case ACT_SETCONFIG:
      return pdevdevice->SetConfig(edbidfirmware, iId);
    // Goes to both libraries whichever firmware is current, as a power-save setting concerns each
    // of them. The flatbed's request is made even after the scanner's has failed.
    case ACT_SETEACH: {
      const bool blFlatbed = Flatbed();
      edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_ADF, iId);
      if (blFlatbed) edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, iId);
      return edevsts;
    }
    case ACT_SETFORCED: {
      const bool blFlatbed = Flatbed();
      // Each library takes its own value of the setting: the database writes
      // the one of the forced firmware.
      int iForced = pdatabase->GetEdbidFirmwareForceDownload();
      // The force has to be in place before SetConfig, since the value is chosen while the request
      // is being built. It names the scanner first and is switched to the flatbed before the
      // second request.
      pdatabase->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_ADF);
      edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_ADF, iId);
      if (blFlatbed) {
        pdatabase->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_FLATBED);
        edevsts = pdevdevice->SetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, iId);
      }
      // Gives back whatever was forced before, on the only way out of this case. A return added
      // above after a failed request would leave later settings written with the wrong firmware's
      // value.
      pdatabase->SetEdbidFirmwareForceDownload(iForced);
      return edevsts;
    }
    case ACT_SETSERIAL:
      return DeviceType() ? pdevdevice->SetSerialNumber(edbidfirmware, pdatabase->GetCurrentDeviceType())
                          : pdevdevice->SetConfig(edbidfirmware, DB_ID_SERIALNUMBER);
    case ACT_SETMETER:
      // The id selects the meter; no device type is passed, hence the null last argument.
      return pdevdevice->SendMeterCommand(edbidfirmware, DEV_CMDTYPE_SET, iId, nullptr);
    // Sends no request to the scanner: the stored value is turned into a message for the message
    // procedure. The row has no states and no conditions, because it must also run while the
    // device is off line, which is just what it has to announce.
    case ACT_DEVICEONLINE: {
      // Only the exact TRUE value means on line; a missing datum or any other value is announced
      // as disconnected.
      bool blOnline = a_pdbdatum && pdatabase->GetCurrentLongNoCallback(a_pdbdatum) == DB_ID_DEVICEONLINE_ENUM_TRUE;
      pdevdevice->MessageProc(DEV_DLG_SCANNING, blOnline ? DEV_MSG_DEVICEBACK : DEV_MSG_DISCONNECTED, nullptr, 0);
      return DEV_STS_SUCCESS;
    }
    case ACT_DIAGNOSTIC:
      // Only the component's id goes along; the new value is not part of this call.
      return pdevdevice->DiagnosticRun(edbidfirmware, iId);
    case ACT_FEEDERLOADED: {
      int iLoaded = FeederLoaded();
      // FeederLoaded gives 1 for empty and 2 for loaded. A 0, which is neither, is stored as 1, so
      // 0 and 1 both read as empty and only 2 as loaded.
      if (a_pdbdatum) pdatabase->ForceCurrentLong(a_pdbdatum, iLoaded == 0 ? 1 : iLoaded);
      return DEV_STS_SUCCESS;
    }
    case ACT_GETADF:
      // Asks the scanner's library whatever firmware is current. The magnification rows add NOTADF
      // and so ask only when the scanner's firmware is selected; the indexing and image address
      // rows lack it and ask with the flatbed selected too.
      return pdevdevice->GetConfig(DB_ID_FIRMWARE_ENUM_ADF, iId);
    case ACT_GETCONFIG:
      return pdevdevice->GetConfig(edbidfirmware, iId);
    case ACT_GETSERIAL: {
      // The order matters: the request comes first, because the configuration entry read below is
      // what its reply has filled in.
      edevsts = DeviceType() ? pdevdevice->GetSerialNumber(edbidfirmware, pdatabase->GetCurrentDeviceType())
                             : pdevdevice->GetConfig(edbidfirmware, DB_ID_SERIALNUMBER);
      // The report parser keeps the scanner's answer as the model
      // configuration's "serialnumber"; still under state 1, so that the set
      // callback does not send it back.
      const char* szSerial = pdatabase->ConfigExists("serialnumber", DB_CONFIGTARGET_COMMON)
                                 ? pdatabase->ConfigGetString("serialnumber", DB_CONFIGTARGET_COMMON)
                                 : nullptr;
      // Runs whatever the request's status was, so the reader of the setting finds a string in any
      // case: the entry's text, or eight zeros when the entry is missing or gives null. The status
      // itself is still returned and recorded.
      pdatabase->SetCurrentStringFromId(DB_ID_SERIALNUMBER, szSerial ? szSerial : "00000000");
      return edevsts;
    }
    case ACT_GETMETER:
      return pdevdevice->SendMeterCommand(edbidfirmware, DEV_CMDTYPE_GET, iId, nullptr);
    case ACT_GETMETERSCANNER:
      // Used for the rear lamp meter, whose row also has NOTADF: with the flatbed current the
      // callback stops before it gets here.
      return pdevdevice->SendMeterCommand(DB_ID_FIRMWARE_ENUM_ADF, DEV_CMDTYPE_GET, iId, nullptr);
    case ACT_ECDO:
      // The one action whose status reaches the database: RunSettingCallback returns it where the
      // other actions answer success.
      return GetEcdo();
  }
  // Reached only by an action without a case. The switch has no default label, so that a
  // compiler's switch warning can point out an enumerator that was forgotten.
  return DEV_STS_FAIL;
}

// One callback: its row and the forwarder the database calls.
#define DEV_CALLBACK(a_name, a_id, a_states, a_skip, a_action, a_state1, a_record)                  \
  EOSSTS CDevImpl::a_name(void* a_pv) {                                                             \
    static const DevSettingCallback s_row = {a_id, a_states, a_skip, a_action, a_state1, a_record}; \
    return RunSettingCallback(a_pv, s_row);                                                         \
  }

// clang-format off
// ---- Set callbacks (after a value has been stored) ----------------------------------
DEV_CALLBACK(CallBackPaperSource, DB_ID_PAPERSOURCE, kNotTold, OFFLINE, ACT_SETCONFIG, true, true)
DEV_CALLBACK(CallBackSetMagnificationFrontX, DB_ID_MAGNIFICATIONFRONTX, S1, OFFLINE, ACT_SETCONFIG, true, true)
DEV_CALLBACK(CallBackSetMagnificationFrontY, DB_ID_MAGNIFICATIONFRONTY, S1, OFFLINE, ACT_SETCONFIG, true, true)
DEV_CALLBACK(CallBackSetMagnificationRearX, DB_ID_MAGNIFICATIONREARX, S1, OFFLINE, ACT_SETCONFIG, true, true)
DEV_CALLBACK(CallBackSetMagnificationRearY, DB_ID_MAGNIFICATIONREARY, S1, OFFLINE, ACT_SETCONFIG, true, true)
DEV_CALLBACK(CallBackSetIndexingDocument, DB_ID_INDEXINGDOCUMENT, S1 | S5, OFFLINE, ACT_SETCONFIG, true, false)
DEV_CALLBACK(CallBackSetIndexingSheet, DB_ID_INDEXINGSHEET, S1 | S5, OFFLINE, ACT_SETCONFIG, true, false)
DEV_CALLBACK(CallBackEnergyStar, DB_ID_ENERGYSTAR, kNotTold, OFFLINE, ACT_SETEACH, false, false)
DEV_CALLBACK(CallBackPowerOffTimeoutEnabled, DB_ID_POWEROFFTIMEOUTENABLED, kNotTold, OFFLINE, ACT_SETEACH, false, false)
DEV_CALLBACK(CallBackPowerOffTimeout, DB_ID_POWEROFFTIMEOUT, kNotTold, OFFLINE, ACT_SETFORCED, false, false)
DEV_CALLBACK(CallBackSetSerialNumber, DB_ID_SERIALNUMBER, S1 | S3, OFFLINE, ACT_SETSERIAL, true, true)
DEV_CALLBACK(CallBackSetMeterLampFront, DB_ID_METERLAMPFRONT, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterLampRear, DB_ID_METERLAMPREAR, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterPageCount, DB_ID_METERPAGECOUNT, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterPower, DB_ID_METERPOWER, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterRearExit, DB_ID_METERREAREXIT, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterTransport, DB_ID_METERTRANSPORT, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterTray, DB_ID_METERTRAY, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetMeterFirstScan, DB_ID_METERFIRSTSCAN, S1, OFFLINE, ACT_SETMETER, true, false)
DEV_CALLBACK(CallBackSetDeviceOnline, DB_ID_DEVICEONLINE, 0, 0, ACT_DEVICEONLINE, false, false)

// ---- Diagnostic components (set callbacks during a diagnostic session) ---------------
DEV_CALLBACK(CallBackBackgroundFront, DB_ID_DIAGBACKGROUNDFRONT, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackBackgroundRear, DB_ID_DIAGBACKGROUNDREAR, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackCoolingFan, DB_ID_DIAGCOOLINGFAN, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackElevator, DB_ID_DIAGELEVATOR, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackFeederClutch, DB_ID_DIAGFEEDERCLUTCH, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackFlatbed, DB_ID_DIAGFLATBED, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackFrontLamps, DB_ID_DIAGFRONTLAMPS, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackRearExit, DB_ID_DIAGREAREXIT, S1, kDiagnostic | ONFLATBED, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackRearLamps, DB_ID_DIAGREARLAMPS, S1, kDiagnostic | ONFLATBED, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackTransportMotor, DB_ID_DIAGTRANSPORTMOTOR, S1, kDiagnostic, ACT_DIAGNOSTIC, false, false)
DEV_CALLBACK(CallBackTray, DB_ID_DIAGTRAY, S1, kDiagnostic | ONFLATBED, ACT_DIAGNOSTIC, false, false)

// ---- Get callbacks (before a value is read) -----------------------------------------------
DEV_CALLBACK(CallBackFeederLoaded, DB_ID_FEEDERLOADED, S1, OFFLINE, ACT_FEEDERLOADED, false, false)
DEV_CALLBACK(CallBackGetMagnificationFrontX, DB_ID_MAGNIFICATIONFRONTX, kNotAsked, kNotNow | NOTADF, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackGetMagnificationFrontY, DB_ID_MAGNIFICATIONFRONTY, kNotAsked, kNotNow | NOTADF, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackGetMagnificationRearX, DB_ID_MAGNIFICATIONREARX, kNotAsked, kNotNow | NOTADF, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackGetMagnificationRearY, DB_ID_MAGNIFICATIONREARY, kNotAsked, kNotNow | NOTADF, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackGetIndexingDocument, DB_ID_INDEXINGDOCUMENT, kNotAsked | S14 | S16, kNotNow, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackGetIndexingSheet, DB_ID_INDEXINGSHEET, kNotAsked | S14 | S16, kNotNow, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackGetImageAddressScanner, DB_ID_IMAGEADDRESSSCANNER, kNotAsked | S14, kNotNow, ACT_GETADF, true, true)
DEV_CALLBACK(CallBackTimeDate, DB_ID_TIMEDATE, kNotAsked, kNotNow, ACT_GETCONFIG, true, false)
DEV_CALLBACK(CallBackTimeDateUtc, DB_ID_TIMEDATEUTC, kNotAsked, kNotNow, ACT_GETCONFIG, true, false)
DEV_CALLBACK(CallBackGetSerialNumber, DB_ID_SERIALNUMBER, kNotAsked, kNotNow, ACT_GETSERIAL, true, true)
DEV_CALLBACK(CallBackGetMeterLampFront, DB_ID_METERLAMPFRONT, kNotAsked, kNotNow, ACT_GETMETER, true, false)
DEV_CALLBACK(CallBackGetMeterLampRear, DB_ID_METERLAMPREAR, kNotAsked, kNotNow | NOTADF, ACT_GETMETERSCANNER, true, false)
DEV_CALLBACK(CallBackGetMeterPageCount, DB_ID_METERPAGECOUNT, kNotAsked, kNotNow, ACT_GETMETER, true, false)
DEV_CALLBACK(CallBackGetMeterPower, DB_ID_METERPOWER, kNotAsked, kNotNow, ACT_GETMETER, true, false)
DEV_CALLBACK(CallBackGetMeterRearExit, DB_ID_METERREAREXIT, kNotAsked, kNotNow, ACT_GETMETER, true, false)
DEV_CALLBACK(CallBackGetMeterTransport, DB_ID_METERTRANSPORT, kNotAsked, kNotNow, ACT_GETMETER, true, false)
DEV_CALLBACK(CallBackGetMeterTray, DB_ID_METERTRAY, kNotAsked, kNotNow, ACT_GETMETER, true, false)
DEV_CALLBACK(CallBackGetMeterFirstScan, DB_ID_METERFIRSTSCAN, kNotAsked, kNotNow, ACT_GETMETER, true, false)

// ---- Load callback -----------------------------------------------------------------------------
DEV_CALLBACK(CallBackEcdo, DB_ID_ECDO, 0, 0, ACT_ECDO, false, false)

// clang-format on
#undef DEV_CALLBACK

namespace {

// One row ties one procedure to one event of one setting; a setting that is both fetched and sent
// has two rows, one for get and one for set.
struct DevRegistration {
  // Has to suit the kind of value: the first-scan meter, serial number and clock are registered
  // with the string events, the other get and set rows with the long ones.
  EDBCALLBACK edbcallback;
  // Must be the id in the procedure's own callback row. This one decides when the procedure runs,
  // that one what is requested; if they differed, a change to one setting would send another.
  int iId;
  // The machine bin in every row but the colour-dropout load, which is registered on the front
  // bitonal bin.
  int iBin;
  // A static member, since the database calls through a plain function pointer; the object comes
  // back through the callback information.
  PFNDBCALLBACK pfn;
  // Set for the indexing counters and colour dropout, which are registered only where the database
  // supports the id; the remaining rows are registered without asking.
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
    {DB_CALLBACK_SETLONG, DB_ID_POWEROFFTIMEOUTENABLED, DB_BIN_MACHINE, CDevImpl::CallBackPowerOffTimeoutEnabled,
     false},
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

// Walks the table from top to bottom and registers each row with this object as the user pointer.
// The object must therefore outlive any call the database may still make, and m_p must be valid on
// entry as it is not tested here.
void CDevImpl::RegisterSettingCallbacks() {
  CDatabase* pdatabase = m_p->pdatabase;
  for (const DevRegistration& registration : s_adevregistration) {
    // An unsupported id is passed over and the loop goes on, so a model without indexing counters
    // still gets the rows that follow them.
    if (registration.blOnlySupported && !pdatabase->IsIdSupported(registration.iId)) continue;
    pdatabase->RegisterCallback(registration.edbcallback, registration.iId, registration.iBin, registration.pfn, this);
  }
}
