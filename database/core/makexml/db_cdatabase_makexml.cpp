// db_cdatabase_makexml.cpp: the device configuration (MakeXmlAll): setconfig
// once or for the feeder and then the flatbed, the sorter texts, stampconfig,
// one createcamera per side, one windowadd per enabled window and the window
// order, each built in the task of the device-XML holder and handed to the
// device layer's callbacks as soon as it is complete.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbsorter.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_makexml.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// What every setting is asked to write.
constexpr EDBDEVICEDATA kRequest = DB_DEVICEDATA_FWADFFLATBED;
// States the device layer and the colour-dropout learning set.
constexpr EDBSTATE kStateMachineOnly = (EDBSTATE)8;
// Besides feeding blEcdoCustomNone in Setup, this state lifts the one-bin limit of a single
// preview image in Windows and WindowOrder, so that the other enabled windows are sent and ordered
// too.
constexpr EDBSTATE kStateEcdoCustom = (EDBSTATE)12;
// The name of the colour-dropout custom record starts after its first 40 bytes.
constexpr size_t kEcdoCustomNameOffset = 40;
// Bounds the name comparison in Setup: at most 1024 - 40 = 984 bytes are looked at, which keeps
// strncmp inside a record of this size even when the name has no terminator.
constexpr size_t kEcdoCustomSize = 1024;

// The settings of each task, ended by DB_ID_UNDEFINED.
const EDBID s_aedbidSetConfig[] = {
    DB_ID_TIMEDATE, DB_ID_TIMEDATEUTC, DB_ID_TRANSPORTAUTOSTART, DB_ID_FEEDERMODE, DB_ID_ADFACTIVEFEED,
    DB_ID_ADFSEPARATION, DB_ID_ADFTIMEOUTENABLED, DB_ID_TRANSPORTTIMEOUT, DB_ID_TRANSPORTTIMEOUTRESPONSE,
    DB_ID_PAPERJAMRESPONSE, DB_ID_BATCHCOUNTENABLED, DB_ID_BATCHCOUNT, DB_ID_BATCHLEVEL, DB_ID_BATCHSTARTFUNCTION,
    DB_ID_BATCHENDFUNCTION, DB_ID_COUNTONLYMODE, DB_ID_DUALSTACKINGENABLED, DB_ID_DUALSTACKINGLENGTHMODE,
    DB_ID_DUALSTACKINGLENGTH1, DB_ID_DUALSTACKINGLENGTH2, DB_ID_DUALSTACKINGMULTIFEED,
    DB_ID_DUALSTACKINGPATCHTRANSFER, DB_ID_DUALSTACKINGPATCHTYPE1, DB_ID_DUALSTACKINGPATCHTYPE2,
    DB_ID_DUALSTACKINGPATCHTYPE3, DB_ID_DUALSTACKINGPATCHTYPE4, DB_ID_DUALSTACKINGPATCHTYPE6,
    DB_ID_DUALSTACKINGPATCHTYPE10, DB_ID_DUALSTACKINGPATCHTYPE11, DB_ID_DUALSTACKINGPATCHTYPE12,
    DB_ID_DUALSTACKINGPATCHTYPE13, DB_ID_DUALSTACKINGPATCHTYPE14, DB_ID_DUALSTACKINGPATCHTYPE15,
    DB_ID_DUALSTACKINGSTACK, DB_ID_ECDOCUSTOMLEARN, DB_ID_ECDOCUSTOMCLEARDATA, DB_ID_FLATBEDMULTIDOCLOCATE,
    DB_ID_FUNCTIONKEY1, DB_ID_FUNCTIONKEY2, DB_ID_FUNCTIONKEY3, DB_ID_IMAGEADDRESS_A, DB_ID_IMAGEADDRESS_B,
    DB_ID_IMAGEADDRESS_C, DB_ID_IMAGEADDRESS_D, DB_ID_IMAGEADDRESS, DB_ID_IMAGEADDRESSSCANNER,
    DB_ID_IMAGEPROCESSINGTEST, DB_ID_INDEXINGDOCUMENT, DB_ID_INDEXINGFORMAT, DB_ID_INDEXINGPRINTONPATCH,
    DB_ID_INDEXINGSHEET, DB_ID_LEVELTOFOLLOW1, DB_ID_LEVELTOFOLLOW2, DB_ID_LEVELTOFOLLOW3, DB_ID_CHECKDIGIT,
    DB_ID_PAGECOUNT, DB_ID_XFERCOUNT, DB_ID_IMAGEMERGE, DB_ID_INTELLIGENTDOCUMENTPROTECTION, DB_ID_ENERGYSTAR,
    DB_ID_MULTIFEEDLENGTHENABLED, DB_ID_PAGESIZELIMIT, DB_ID_MULTIFEEDRESPONSE, DB_ID_MULTIFEEDSOUNDENABLED,
    DB_ID_MULTIFEEDSOUND, DB_ID_ULTRASONICSENSITIVITY, DB_ID_ULTRASONICSENSORZONEHEIGHT, DB_ID_ULTRASONICSENSORLEFT,
    DB_ID_ULTRASONICSENSORLEFTCENTER, DB_ID_ULTRASONICSENSORCENTER, DB_ID_ULTRASONICSENSORRIGHTCENTER,
    DB_ID_ULTRASONICSENSORRIGHT, DB_ID_AUTOSCAN, DB_ID_PAPERSOURCE, DB_ID_PATCHALARM, DB_ID_PATCHCODEDETECTIONENABLED,
    DB_ID_PATCHHEAD1, DB_ID_PATCHHEAD2, DB_ID_PATCHHEAD3, DB_ID_PATCHHEAD4, DB_ID_TOGGLEPATCH, DB_ID_PATCHFEATURE1,
    DB_ID_PATCHLEVEL2, DB_ID_PATCHLEVEL3, DB_ID_PATCHFEATURE4, DB_ID_PATCHFEATURE6, DB_ID_PATCHTRANSFER,
    DB_ID_PATCHTYPE10, DB_ID_PATCHTYPE11, DB_ID_PATCHTYPE12, DB_ID_PATCHTYPE13, DB_ID_PATCHTYPE14, DB_ID_PATCHTYPE15,
    DB_ID_PREVIEWIMAGEACQUIRE, DB_ID_PREVIEWMODE, DB_ID_PREVIEWQUALITY, DB_ID_PREVIEWSTYLE, DB_ID_PRINTERENABLED,
    DB_ID_PRINTERDATE, DB_ID_PRINTERDATEDELIMITER, DB_ID_PRINTERDATEFORMAT, DB_ID_PRINTERTIME,
    DB_ID_PRINTERTIMEFORMAT, DB_ID_PRINTERFONT, DB_ID_PRINTERFONTFORMAT, DB_ID_PRINTERFONTRESIZE,
    DB_ID_PRINTERIMAGEADDRESSFORMAT, DB_ID_PRINTERINDEX, DB_ID_PRINTERINDEXDIGITS, DB_ID_PRINTERINDEXFORMAT,
    DB_ID_PRINTERINDEXINCREMENT, DB_ID_PRINTERINDEXRESET, DB_ID_PRINTERINDEXRESETVALUE, DB_ID_PRINTERPOSITION,
    DB_ID_PRINTERWRITESEQUENCESTRING, DB_ID_PRINTERWRITESEQUENCEMESSAGE1, DB_ID_PRINTERWRITESEQUENCEMESSAGE2,
    DB_ID_PRINTERWRITESEQUENCEMESSAGE3, DB_ID_PRINTERWRITESEQUENCEMESSAGE4, DB_ID_PRINTERWRITESEQUENCEMESSAGE5,
    DB_ID_PRINTERWRITESEQUENCEMESSAGE6, DB_ID_PRINTERTEST, DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEPOSITIONX,
    DB_ID_PRINTONIMAGEPOSITIONY, DB_ID_PRINTONIMAGEREAR, DB_ID_PHYSICALHEIGHTADJUST, DB_ID_POWEROFFTIMEOUT,
    DB_ID_POWEROFFTIMEOUTENABLED, DB_ID_PAPERDESTINATION, DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEMULTIDOCLOCATE,
    DB_ID_SPLITDOCUMENTCOUNT, DB_ID_SPLITDOCUMENTLENGTHMODE, DB_ID_SPLITDOCUMENTLENGTH1, DB_ID_SPLITDOCUMENTLENGTH2,
    DB_ID_SNAPTOSIZEENABLED, DB_ID_SNAPTOSIZE, DB_ID_UNDEFINED};

// Looked up like the setconfig list, in window 0 and the machine bin. The closing DB_ID_UNDEFINED
// is what stops the loop, so new entries go before it.
const EDBID s_aedbidStampConfig[] = {
    DB_ID_STAMPTEXT, DB_ID_STAMPTEXTSIZE, DB_ID_STAMPTEXTCOLORHEX, DB_ID_STAMPTEXTTEMPLATE, DB_ID_STAMPTEXTDATE,
    DB_ID_STAMPTEXTDATEDELIMITER, DB_ID_STAMPTEXTDATEFORMAT, DB_ID_STAMPTEXTTIME, DB_ID_STAMPTEXTTIMEFORMAT,
    DB_ID_STAMPTEXTINDEXDIGITS, DB_ID_STAMPTEXTINDEXFORMAT, DB_ID_STAMPTEXTMESSAGE1, DB_ID_STAMPTEXTMESSAGE2,
    DB_ID_STAMPTEXTMESSAGE3, DB_ID_STAMPTEXTMESSAGE4, DB_ID_STAMPTEXTMESSAGE5, DB_ID_STAMPTEXTMESSAGE6,
    DB_ID_STAMPGRAPHIC, DB_ID_STAMPGRAPHICFILENAME, DB_ID_STAMPGRAPHICALIGNMENT, DB_ID_STAMPBORDER,
    DB_ID_STAMPBORDERCOLORHEX, DB_ID_STAMPBORDERTHICKNESS, DB_ID_STAMPOPACITY, DB_ID_STAMPSIDE,
    DB_ID_STAMPFIRSTPAGEONLY, DB_ID_STAMPPOSITIONX, DB_ID_STAMPPOSITIONY, DB_ID_STAMPORIENTATION, DB_ID_STAMPCOUNT,
    DB_ID_UNDEFINED};

// CreateCamera looks each of these up in the machine bin first and then in the colour bin of the
// camera's side, so both machine-wide and per-camera settings may stand here.
const EDBID s_aedbidCreateCamera[] = {
    DB_ID_BACKGROUND, DB_ID_AUTOCOLORAMOUNT, DB_ID_AUTOCOLORTHRESHOLD, DB_ID_AUTOCOLORCONTENT, DB_ID_BARCODEENABLE,
    DB_ID_AUTOCOLORIGNOREBACKGROUND, DB_ID_UNDEFINED};

// These are looked up per window and bin. An entry needs an object in window 0 for the same bin as
// well, because that object does the writing; without it AppendSetting drops the argument
// silently.
const EDBID s_aedbidWindowAdd[] = {
    DB_ID_ADDBORDER, DB_ID_BACKGROUNDADJUSTAGGRESSIVENESS, DB_ID_BACKGROUNDADJUSTAPPLYTO, DB_ID_BACKGROUNDADJUSTMODE,
    DB_ID_HALFTONES, DB_ID_THRESHOLD, DB_ID_CONTRAST, DB_ID_COLORBRIGHTNESSMODE, DB_ID_COLORBALANCEMODE,
    DB_ID_COLORBALANCEAUTOMATICAGGRESSIVENESS, DB_ID_COLORBALANCEBLUE, DB_ID_COLORBALANCEGREEN, DB_ID_COLORBALANCERED,
    DB_ID_BRIGHTNESS, DB_ID_COLORSHARPEN, DB_ID_COLOROUTPUTROMM, DB_ID_COMPRESSION, DB_ID_JPEGQUALITY, DB_ID_ECDO,
    DB_ID_ECDOAGGRESSIVENESS, DB_ID_ECDOINCLUDENONDROPPED, DB_ID_ECDOTREATASCOLOR,
    DB_ID_FOREGROUNDBOLDNESSAGGRESSIVENESS, DB_ID_FOREGROUNDBOLDNESSMODE, DB_ID_IMAGEEDGEFILL, DB_ID_IMAGEEDGELEFT,
    DB_ID_IMAGEEDGERIGHT, DB_ID_IMAGEEDGETOP, DB_ID_IMAGEEDGEBOTTOM, DB_ID_IMAGEFILTER, DB_ID_NOISEFILTER,
    DB_ID_CROPPINGMODE, DB_ID_IMAGEFORMAT, DB_ID_AUTOMATICDESKEW, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET,
    DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT, DB_ID_IMAGESKEWANGLE, DB_ID_XRESOLUTION, DB_ID_ORTHOGONALROTATE,
    DB_ID_PIXELFLAVOR, DB_ID_DOCUMENTTYPE, DB_ID_MEDIATYPE, DB_ID_HOLEFILLENABLED, DB_ID_BLANKPAGEMODE,
    DB_ID_BLANKPAGECONTENT, DB_ID_STREAKREMOVALENABLED, DB_ID_STREAKREMOVALAGGRESSIVENESS, DB_ID_TEXTENHANCEMENT,
    DB_ID_THINTHICKENAMOUNT, DB_ID_BARCODEENHANCEMENT, DB_ID_UNDEFINED};

// The four bin orders of setwindoworder.
const int s_aaiOrderColourFirst[4] = {4, 2, 5, 3};
// The rear variants swap the two pairs and keep the order inside each pair: 4, 2, 5, 3 becomes 5,
// 3, 4, 2. WindowOrder picks them when the rear preview image is kept for stamping.
const int s_aaiOrderColourFirstRear[4] = {5, 3, 4, 2};
// Against the colour orders the two bins of each pair trade places: 4, 2 becomes 2, 4 and 5, 3
// becomes 3, 5.
const int s_aaiOrderBitonalFirst[4] = {2, 4, 3, 5};
const int s_aaiOrderBitonalFirstRear[4] = {3, 5, 2, 4};

// Accepts null, so the result of DbDatumFind can be passed in unchecked. A disabled setting still
// counts as accessible as long as its access value is not 0; AddWindow tests for
// DB_ACCESS_DISABLED separately.
inline bool Accessible(const CDbDatum* a_p) { return a_p && a_p->GetAccess() != 0; }
inline bool IsRearBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR; }
inline bool IsColourBin(int a_iBin) { return a_iBin == DB_BIN_COLOR_FRONT || a_iBin == DB_BIN_COLOR_REAR; }

// A missing or inaccessible setting yields 0, which cannot be told from a stored 0. Where that
// matters the caller has to look up the object and test it, as Setup does for the toggle patch.
int MachineValue(int a_iId) {
  CDbDatum* p = CDbDatum::DbDatumFind(0, a_iId, DB_BIN_MACHINE);
  return Accessible(p) ? p->GetCurrentLong() : 0;
}

// The setting's argument: a_pValue supplies the value, a_pWriter's container
// writes it (the window-0 object; a window copy has no container of its own).
void AppendSetting(CDbDatum* a_pValue, CDbDatum* a_pWriter) {
  // Access and device data are tested on the value object, so a window copy decides for itself
  // whether its value goes out. The writer is only tested for null. A setting left out here is
  // normal and is not logged.
  if (!Accessible(a_pValue) || a_pValue->GetDeviceData() == 0 || !a_pWriter) return;
  // The container type chooses the class and dynamic_cast confirms it. If the two disagree, the
  // case breaks out to the error log below instead of calling MakeXml on the wrong kind of object.
  switch (a_pWriter->GetContainerType()) {
    case DB_CONTAINERTYPE_ENUM:
      if (CDbEnum* p = dynamic_cast<CDbEnum*>(a_pWriter)) {
        p->MakeXml(a_pValue->GetCurrentLong(), kRequest);
        return;
      }
      break;
    case DB_CONTAINERTYPE_RANGE:
      if (CDbRange* p = dynamic_cast<CDbRange*>(a_pWriter)) {
        p->MakeXml(a_pValue->GetCurrentLong(), kRequest);
        return;
      }
      break;
    case DB_CONTAINERTYPE_STRING:
      if (CDbString* p = dynamic_cast<CDbString*>(a_pWriter)) {
        p->MakeXml((long)(intptr_t)a_pValue->GetCurrentString(), kRequest);
        return;
      }
      break;
    default:
      break;
  }
  // Reached for an unknown container type or a failed cast. The argument is missing from the
  // command, but the task is not marked as failed here and the remaining settings are still
  // written.
  OSLOG(OS_LOG_ERROR, "Unrecognized container type...%d %d", (int)a_pWriter->GetId(),
        (int)a_pWriter->GetContainerType());
}

// The machine settings of a list, window 0.
void AppendMachineSettings(const EDBID* a_pedbid) {
  // Value and writer are the same object in window 0. A setting this model lacks gives a null
  // pointer, which AppendSetting skips.
  for (; *a_pedbid != DB_ID_UNDEFINED; a_pedbid++) {
    CDbDatum* p = CDbDatum::DbDatumFind(0, *a_pedbid, DB_BIN_MACHINE);
    AppendSetting(p, p);
  }
}

// One MakeXmlAll call: its callbacks and what it decides once.
struct DbMakeXmlRun {
  CDatabase* pdatabase;
  COsXmlTask* posxmltask;
  // Either callback may be null, and Send then skips that receiver. Both get only pvContext and
  // report success with 0.
  CDatabase::PFNDBSENDTASK pfnTapir;
  CDatabase::PFNDBSENDTASK pfnDevice;
  void* pvContext;
  // Half-open range: iWindowEnd is the first window not handled. A preview of window 3 gives 3 and
  // 4, so the loops run once.
  int iWindowFirst, iWindowEnd;
  bool blPreview;
  bool blPreviewSingle;
  bool blTogglePatch;
  bool blEcdoCustomNone;
  // Stays false during setconfig and is set in MakeXmlAll before the sorter texts. Cameras,
  // Windows and WindowOrder depend on it to leave out rear bins and to name the single camera
  // "flatbed".
  bool blFlatbed;
  // Index 0 holds "front" or "flatbed", index 1 holds "rear"; an empty string means no camera on
  // that side. Cameras fills both and AddWindow reads them, so Cameras has to run before Windows.
  char aszCamera[2][16];

  void Setup();
  bool WindowEnabled(int a_iWindow, int a_iBin);
  bool ThisBinOnly(int a_iWindow, int a_iBin);
  // Hands the finished task to the device and, with a_blTapir, to the image
  // processor; a_blOffline makes a disconnected device answer 15.
  EOSSTS Send(const char* a_szWhat, bool a_blTapir, bool a_blOffline);
  EOSSTS SetConfig(int a_iPasses);
  EOSSTS Sorter();
  EOSSTS StampConfig();
  EOSSTS Cameras();
  EOSSTS CreateCamera(const char* a_szCamera);
  EOSSTS Windows();
  void AddWindow(int a_iWindow, int a_iBin);
  EOSSTS WindowOrder();
  void AddWindowId(int a_iWindow, int a_iBin);
};

// Takes the decisions that hold for the whole run, so that cameras, windows and window order work
// from the same window range and flags. It must run before any of those three.
void DbMakeXmlRun::Setup() {
  CDatabase* d = pdatabase;
  blPreview = MachineValue(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE;
  if (blPreview) {
    const int iWindow = d->GetWindow();
    // If the current window is not a valid window number, the preview falls back to window 0.
    iWindowFirst = DbIsWindow(iWindow) ? iWindow : 0;
    iWindowEnd = iWindowFirst + 1;
  } else {
    iWindowFirst = 0;
    // Takes the smaller of the database's window count and DB_WINDOWS, so the loops never go past
    // the window limit even if the database reports more.
    iWindowEnd = d->GetWindowMax() < DB_WINDOWS ? d->GetWindowMax() : DB_WINDOWS;
  }
  // A single image is not enough when the rear preview image must be kept for stamping, so that
  // case goes through the normal loop over the bins.
  blPreviewSingle = blPreview && MachineValue(DB_ID_PREVIEWIMAGEACQUIRE) == 1 && !d->KeepStampingPreviewImageRear();
  CDbDatum* pToggle = CDbDatum::DbDatumFind(0, DB_ID_TOGGLEPATCH, DB_BIN_MACHINE);
  const int iToggle = Accessible(pToggle) ? pToggle->GetCurrentLong() : DB_ID_TOGGLEPATCH_ENUM_NONE;
  // Detect-only does not count as toggling: no second image kind has to be ready for it, so it
  // must not switch on extra windows in WindowEnabled.
  blTogglePatch = Accessible(pToggle) && iToggle != DB_ID_TOGGLEPATCH_ENUM_NONE &&
                  iToggle != DB_ID_TOGGLEPATCH_ENUM_DETECTONLY;
  const char* pEcdo = (const char*)d->GetEcdoCustomSettings();
  // The comparison includes the terminator of "(none)", so a longer name that merely starts with
  // it does not match. The null test comes first because the record may be absent.
  blEcdoCustomNone = d->TestDbState(kStateEcdoCustom) && pEcdo &&
                     strncmp(pEcdo + kEcdoCustomNameOffset, "(none)", kEcdoCustomSize - kEcdoCustomNameOffset) == 0;
  memset(aszCamera, 0, sizeof aszCamera);
}

// Enabled: its own camera is on; or, in window 0, the camera of the other
// image kind of its side is on and this bin is wanted for automatic colour,
// the toggle patch or custom colour-dropout learning.
bool DbMakeXmlRun::WindowEnabled(int a_iWindow, int a_iBin) {
  // With only the colour front camera on in window 0 and automatic colour content other than NONE,
  // this returns true for the bitonal front bin as well. In window 1 the same settings return
  // false for it, since the fallback below is limited to window 0.
  CDbDatum* p = CDbDatum::DbDatumFind(a_iWindow, DB_ID_CAMERAENABLE, a_iBin);
  if (Accessible(p) && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE) return true;
  if (a_iWindow != 0) return false;
  p = CDbDatum::DbDatumFind(0, DB_ID_CAMERAENABLE, CDatabase::GetBinSameSide(a_iBin));
  if (!Accessible(p) || p->GetCurrentLong() != DB_ID_CAMERAENABLE_ENUM_TRUE) return false;
  // The automatic colour setting is read from the bin being asked about, not from the bin whose
  // camera is on.
  CDbDatum* pAuto = CDbDatum::DbDatumFind(a_iWindow, DB_ID_AUTOCOLORCONTENT, a_iBin);
  if (Accessible(pAuto) && pAuto->GetCurrentLong() != DB_ID_AUTOCOLORCONTENT_ENUM_NONE) return true;
  return blTogglePatch || blEcdoCustomNone;
}

// False for every bin but the current window bin while a single preview image is wanted.
bool DbMakeXmlRun::ThisBinOnly(int a_iWindow, int a_iBin) {
  // Window and bin are joined into one value before comparing, so the right bin in another window
  // does not match.
  return CDatabase::ComposeWindowBin(a_iWindow, a_iBin) == pdatabase->GetWindowBin();
}

// The device is served before the image processor, and a device failure returns at once, so the
// image processor does not receive a command that the device refused.
EOSSTS DbMakeXmlRun::Send(const char* a_szWhat, bool a_blTapir, bool a_blOffline) {
  // Building errors are collected in the task and checked only here, which is why the builders
  // above and below ignore them. A faulty task reaches neither callback.
  if (posxmltask->IsError(true)) {
    OSLOG(OS_LOG_ERROR, "%s could not be built...", a_szWhat);
    return OS_STS_FAIL;
  }
  if (pfnDevice) {
    const int iSts = pfnDevice(pvContext);
    if (iSts != 0) {
      // Only callers that pass a_blOffline (setconfig, sorter texts, stampconfig) can return
      // DB_STS_OFFLINE. For the camera and window commands a disconnected device is a plain
      // failure.
      if (!a_blOffline) {
        OSLOG(OS_LOG_ERROR, "%s for Device DLL failed...", a_szWhat);
        return OS_STS_FAIL;
      }
      if (iSts == OS_STS_DISCONNECTED) {
        OSLOG(OS_LOG_ERROR, "%s for Device DLL failed...offline", a_szWhat);
        return DB_STS_OFFLINE;
      }
      OSLOG(OS_LOG_ERROR, "%s for Device DLL failed...%d", a_szWhat, iSts);
      return OS_STS_FAIL;
    }
  }
  if (a_blTapir && pfnTapir && pfnTapir(pvContext) != 0) {
    OSLOG(OS_LOG_ERROR, "%s for Tapir DLL failed...", a_szWhat);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// With two passes every setting writes the feeder's and then the flatbed's
// configuration, steered by the forced firmware.
EOSSTS DbMakeXmlRun::SetConfig(int a_iPasses) {
  for (int iPass = 1; iPass <= a_iPasses; iPass++) {
    // Pass 1 and pass 2 are the firmware values forced for the feeder and the flatbed. With a
    // single pass the value is left alone, so the caller's own choice steers what the settings
    // write.
    if (a_iPasses == 2) pdatabase->SetEdbidFirmwareForceDownload(iPass);
    posxmltask->StartTask(0, 0, nullptr);
    posxmltask->StartCommand("setconfig", 1);
    AppendMachineSettings(s_aedbidSetConfig);
    posxmltask->FinalizeCommand("setconfig");
    posxmltask->FinalizeTask(false);
    const EOSSTS eossts = Send("setconfig", true, true);
    // A failed first pass skips the second. The forced firmware is not put back here; MakeXmlAll
    // does that on success and failure alike.
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  return OS_STS_SUCCESS;
}

// A device without a sorter, and a feature that is absent or gives no text, is no error: nothing
// is sent for it and the run goes on.
EOSSTS DbMakeXmlRun::Sorter() {
  CDbSorter* pdbsorter = pdatabase->GetDbSorter();
  if (!pdbsorter) return OS_STS_SUCCESS;
  for (int iFeature = DB_SORTER_FEATURE_BARCODE; iFeature <= DB_SORTER_FEATURE_SIZE; iFeature++) {
    const EDB_SORTER_FEATURE edbsorterfeature = (EDB_SORTER_FEATURE)iFeature;
    if (!pdbsorter->FeatureExists(edbsorterfeature)) continue;
    // The returned text belongs to this function. It is freed right after the pass-through task is
    // built and before the result is tested, so the failure path does not leak it.
    char* szText = pdbsorter->ReconstructXML(edbsorterfeature, false);
    if (!szText) continue;
    const char* szFeature = CDbSorter::GetFeatureName(edbsorterfeature);
    if (!szFeature) szFeature = "";
    char szWhat[32];
    COsString::SStrPrintf(szWhat, sizeof szWhat, "<%s>", szFeature);
    const EOSSTS eosstsBuilt = DbXmlPassThroughTask(posxmltask, szText, szFeature);
    OSMEMFREE(szText);
    if (eosstsBuilt != OS_STS_SUCCESS) return OS_STS_FAIL;
    // Sorter texts go to the device only, not to the image processor.
    const EOSSTS eossts = Send(szWhat, false, true);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  return OS_STS_SUCCESS;
}

// Without a "stamp" entry in the common configuration nothing is sent and the step still succeeds.
// Otherwise the command goes to the device only.
EOSSTS DbMakeXmlRun::StampConfig() {
  if (!pdatabase->ConfigExists("stamp", DB_CONFIGTARGET_COMMON)) return OS_STS_SUCCESS;
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->StartCommand("stampconfig", 1);
  AppendMachineSettings(s_aedbidStampConfig);
  posxmltask->FinalizeCommand("stampconfig");
  posxmltask->FinalizeTask(false);
  return Send("stampconfig", false, true);
}

// Works in two steps: the loop only notes which sides are needed, and the commands are sent
// afterwards. If the front bins of windows 0 and 1 are both enabled, "front" is noted more than
// once but created once.
EOSSTS DbMakeXmlRun::Cameras() {
  for (int w = iWindowFirst; w < iWindowEnd; w++) {
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
      if (blPreviewSingle && !ThisBinOnly(w, b)) continue;
      if (!WindowEnabled(w, b)) continue;
      // The flatbed has one camera, so an enabled rear bin there creates nothing, in line with
      // Windows and WindowOrder, which skip rear bins on the flatbed.
      if (!IsRearBin(b)) COsString::SStrCpy(aszCamera[0], sizeof aszCamera[0], blFlatbed ? "flatbed" : "front");
      else if (!blFlatbed) COsString::SStrCpy(aszCamera[1], sizeof aszCamera[1], "rear");
    }
  }
  for (int i = 0; i < 2; i++) {
    if (!aszCamera[i][0]) continue;
    const EOSSTS eossts = CreateCamera(aszCamera[i]);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  return OS_STS_SUCCESS;
}

// The camera's name serves as both type and id. AddWindow sends the same string as its cameraid,
// and that ties a window to the camera created here.
EOSSTS DbMakeXmlRun::CreateCamera(const char* a_szCamera) {
  CDatabase* d = pdatabase;
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->StartCommand("createcamera", 1);
  posxmltask->AddArgument("cameratype", a_szCamera, false);
  posxmltask->AddArgument("cameraid", a_szCamera, false);
  // The flatbed's illumination is used only if the flatbed is the source and the model has a
  // flatbed directory; otherwise the feeder's entry applies.
  const EDBCONFIGTARGET edbconfigtarget =
      blFlatbed && d->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON) ? DB_CONFIGTARGET_FLATBED
                                                                                      : DB_CONFIGTARGET_ADF;
  // A model without a configured illumination sends none rather than an empty one.
  const char* szIllumination = d->ConfigEnumGetFirst("illumination", edbconfigtarget);
  if (szIllumination) posxmltask->AddArgumentCheck("illumination", szIllumination);
  else OSLOG(OS_LOG_DEBUG, "no illumination for target %d...", (int)edbconfigtarget);
  // "flatbed" and "front" both take the colour front bin; only "rear" takes the rear one.
  const int iColourBin = strcmp(a_szCamera, "rear") == 0 ? DB_BIN_COLOR_REAR : DB_BIN_COLOR_FRONT;
  for (const EDBID* pedbid = s_aedbidCreateCamera; *pedbid != DB_ID_UNDEFINED; pedbid++) {
    CDbDatum* p = CDbDatum::DbDatumFind(0, *pedbid, DB_BIN_MACHINE);
    // The colour bin is tried only when no machine object exists. A machine object that exists but
    // is inaccessible is not replaced, and its setting is left out.
    if (!p) p = CDbDatum::DbDatumFind(0, *pedbid, iColourBin);
    AppendSetting(p, p);
  }
  // A failure of this or the next subcommand is logged and the camera is still sent, unless the
  // task itself is in error, which Send detects. Both must be added before the command is
  // finalized.
  if (d->MakeXmlBarCodeSubCommand(posxmltask, a_szCamera) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "MakeXmlBarCodeSubCommand() failed...");
  if (d->MakeXmlImageRotateOrthogonalCharSetSubCommand(posxmltask, a_szCamera) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "MakeXmlImageRotateOrthogonalCharSetSubCommand() failed...");
  posxmltask->FinalizeCommand("createcamera");
  posxmltask->FinalizeTask(false);
  return Send("createcamera", true, false);
}

// Sends one task per window and stops at the first failure, so windows sent before it have already
// reached the callbacks.
EOSSTS DbMakeXmlRun::Windows() {
  const bool blOneBin = blPreviewSingle && !pdatabase->TestDbState(kStateEcdoCustom);
  int iSent = 0;
  for (int w = iWindowFirst; w < iWindowEnd; w++) {
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
      if (blOneBin && !ThisBinOnly(w, b)) continue;
      if (!WindowEnabled(w, b)) continue;
      // While the custom colour-dropout record is still named "(none)", the front bitonal window
      // is left out here even if WindowEnabled accepts it.
      if (b == DB_BIN_BITONAL_FRONT && blEcdoCustomNone) continue;
      if (IsRearBin(b) && blFlatbed) continue;
      AddWindow(w, b);
      const EOSSTS eossts = Send("windowadd", true, false);
      if (eossts != OS_STS_SUCCESS) return eossts;
      iSent++;
    }
  }
  // Having no window to send is an error, unlike having no sorter, stamp or camera, which passes
  // silently.
  if (iSent == 0) {
    OSLOG(OS_LOG_ERROR, "windowadd failed, none were enabled...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

void DbMakeXmlRun::AddWindowId(int a_iWindow, int a_iBin) {
  char szWindowId[64];
  // Window 0 with bin 3 gives "window_003" and window 12 with bin 4 gives "window_124". The
  // windowadd and setwindoworder commands both use this helper, because the order refers to
  // windows by exactly these ids.
  COsString::SStrPrintf(szWindowId, sizeof szWindowId, "window_%02d%d", a_iWindow, a_iBin);
  posxmltask->AddArgument("windowid", szWindowId, false);
}

void DbMakeXmlRun::AddWindow(int a_iWindow, int a_iBin) {
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->StartCommand("windowadd", 1);
  posxmltask->AddArgument("cameraid", aszCamera[IsRearBin(a_iBin) ? 1 : 0], false);
  posxmltask->AddArgument("windowtype", IsColourBin(a_iBin) ? "color" : "bitonal", false);
  AddWindowId(a_iWindow, a_iBin);
  // Three outcomes are possible: "none" outside a region-finding preview, a region kind, or null,
  // which omits the argument. In such a preview, a photo with aggressive cropping gives
  // "multiplephotos", a photo with automatic cropping omits it, and another document type with
  // automatic cropping gives "document".
  const char* szRegions = "none";
  CDbDatum* pCropping = CDbDatum::DbDatumFind(a_iWindow, DB_ID_CROPPINGMODE, a_iBin);
  const int iCropping = Accessible(pCropping) ? pCropping->GetCurrentLong() : 0;
  if (blPreview && pdatabase->GetCroppingForPreview(iCropping) == 2) {
    CDbDatum* pType = CDbDatum::DbDatumFind(a_iWindow, DB_ID_DOCUMENTTYPE, a_iBin);
    if (Accessible(pType) && pType->GetCurrentLong() == DB_ID_DOCUMENTTYPE_ENUM_PHOTO)
      szRegions = iCropping == DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE ? "multiplephotos" : nullptr;
    else
      szRegions = iCropping == DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE || iCropping == DB_ID_CROPPINGMODE_ENUM_AUTOMATIC
                      ? "document"
                      : nullptr;
  }
  if (szRegions) posxmltask->AddArgument("findregions", szRegions, false);
  // The window-0 objects write the copies' values; they learn the window
  // from the holder (the frame sends its own window's frame).
  CDbMakeXml* pdbmakexml = CDbDatum::GetDbMakeXml();
  // Must come before the loop, since the writers belong to window 0 and would otherwise write for
  // that window. It is set back to 0 after the loop so that later commands start from window 0
  // again.
  if (pdbmakexml) pdbmakexml->SetWindow(a_iWindow);
  for (const EDBID* pedbid = s_aedbidWindowAdd; *pedbid != DB_ID_UNDEFINED; pedbid++) {
    CDbDatum* p = CDbDatum::DbDatumFind(a_iWindow, *pedbid, a_iBin);
    // Disabled settings are left out, with automatic deskew as the one exception: it is sent even
    // when disabled, provided it is accessible and has device data.
    if (!Accessible(p) || (p->GetAccess() == DB_ACCESS_DISABLED && *pedbid != DB_ID_AUTOMATICDESKEW)) continue;
    AppendSetting(p, CDbDatum::DbDatumFind(0, *pedbid, a_iBin));
  }
  if (pdbmakexml) pdbmakexml->SetWindow(0);
  char szToggle[64];
  // The toggle state depends on the bin only, so windows sharing a bin are given the same state by
  // this call.
  pdatabase->GetPatchToggleState(a_iBin, szToggle, (int)sizeof szToggle);
  posxmltask->AddArgument("patchtogglestate", szToggle, false);
  posxmltask->FinalizeCommand("windowadd");
  posxmltask->FinalizeTask(false);
}

// Lists the ids of the enabled windows in one command. Windows come in ascending order and the
// chosen bin order applies inside each: with colour first and all four bins of window 0 enabled,
// the ids are window_004, window_002, window_005, window_003.
EOSSTS DbMakeXmlRun::WindowOrder() {
  CDatabase* d = pdatabase;
  const bool blKeepRear = blPreview && d->KeepStampingPreviewImageRear();
  const int* piOrder = s_aaiOrderColourFirst;
  if (d->IsIdSupported(DB_ID_WINDOWBIN)) {
    // The first item of the current window-bin list decides whether colour or bitonal leads; its
    // window number is not used. If the setting is not supported, the colour-first order set above
    // stays.
    CDbEnum* pWindowBin = dynamic_cast<CDbEnum*>(CDbDatum::DbDatumFind(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE));
    int iWindow = 0, iBin = 0;
    if (pWindowBin && pWindowBin->GetCurrentItemCount() > 0)
      CDatabase::DecomposeWindowBin(pWindowBin->GetCurrentItem(0), &iWindow, &iBin);
    if (IsColourBin(iBin)) piOrder = blKeepRear ? s_aaiOrderColourFirstRear : s_aaiOrderColourFirst;
    else piOrder = blKeepRear ? s_aaiOrderBitonalFirstRear : s_aaiOrderBitonalFirst;
  }
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->StartCommand("setwindoworder", 1);
  // Uses the same condition as blOneBin in Windows, so a single preview names just the current
  // window. The two conditions have to change together.
  if (blPreviewSingle && !d->TestDbState(kStateEcdoCustom)) {
    int iWindow = 0, iBin = 0;
    CDatabase::DecomposeWindowBin(d->GetWindowBin(), &iWindow, &iBin);
    AddWindowId(iWindow, iBin);
  } else {
    for (int w = iWindowFirst; w < iWindowEnd; w++) {
      for (int i = 0; i < 4; i++) {
        const int b = piOrder[i];
        if (IsRearBin(b) && blFlatbed) continue;
        if (WindowEnabled(w, b)) AddWindowId(w, b);
      }
    }
  }
  posxmltask->FinalizeCommand("setwindoworder");
  posxmltask->FinalizeTask(false);
  return Send("setwindoworder", true, false);
}

}  // namespace

// Runs the steps in a fixed order and returns the first status that is not success; commands
// already delivered are not taken back. Each step reuses the one task of the holder, so a command
// has to be sent before the next is started.
EOSSTS CDatabase::MakeXmlAll(PFNDBSENDTASK a_pfnTapir, PFNDBSENDTASK a_pfnDevice, void* a_pvContext) {
  CDbMakeXml* pdbmakexml = GetDbMakeXml();
  // The empty initializer zeroes every field, so the flags are false and the camera names empty
  // until Setup and the later steps fill them.
  DbMakeXmlRun run = {};
  run.pdatabase = this;
  run.posxmltask = pdbmakexml ? pdbmakexml->GetTask() : nullptr;
  run.pfnTapir = a_pfnTapir;
  run.pfnDevice = a_pfnDevice;
  run.pvContext = a_pvContext;
  if (!run.posxmltask) {
    OSLOG(OS_LOG_ERROR, "MakeXmlAll has no task...");
    return OS_STS_FAIL;
  }
  run.Setup();
  CDbEnum* pPaperSource = dynamic_cast<CDbEnum*>(CDbDatum::DbDatumFind(0, DB_ID_PAPERSOURCE, DB_BIN_MACHINE));
  const bool blBothSources = pPaperSource && pPaperSource->HasDefaultItem(DB_ID_PAPERSOURCE_ENUM_ADF) &&
                            pPaperSource->HasDefaultItem(DB_ID_PAPERSOURCE_ENUM_FLATBED);
  // Two passes need both feeder and flatbed among the paper source's default items and a flatbed
  // model directory; if any of these is missing, one pass is made.
  const int iPasses = blBothSources && ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON) ? 2 : 1;
  // The caller's forced firmware outlives the passes: a download it asked
  // for must still go to the device it named.
  const int iFirmwareBefore = GetEdbidFirmwareForceDownload();
  const EOSSTS eosstsConfig = run.SetConfig(iPasses);
  // Restored before the status is tested, so a failed setconfig does not leave the value of a pass
  // behind.
  SetEdbidFirmwareForceDownload(iFirmwareBefore);
  if (eosstsConfig != OS_STS_SUCCESS) return eosstsConfig;
  // In this state the run ends after setconfig, with success; no sorter, stamp, camera or window
  // command follows.
  if (TestDbState(kStateMachineOnly)) return OS_STS_SUCCESS;
  run.blFlatbed = NeedScanFromFlatbed(false);
  EOSSTS eossts = run.Sorter();
  if (eossts == OS_STS_SUCCESS) eossts = run.StampConfig();
  if (eossts == OS_STS_SUCCESS) eossts = run.Cameras();
  if (eossts == OS_STS_SUCCESS) eossts = run.Windows();
  if (eossts == OS_STS_SUCCESS) eossts = run.WindowOrder();
  return eossts;
}
