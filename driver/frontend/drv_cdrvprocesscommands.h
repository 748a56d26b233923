// drv_cdrvprocesscommands.h: the object whose members are the element
// handlers of the driver's command set. The dispatcher registers it as
// "drvprocesscommands"; the command template binds each handler through its
// exported static forwarder CDrvProcessCommands_<handler>. Enter handlers
// collect a task's arguments, Exit handlers act and write the reply into the
// database's reply task. A handler returns OS_STS_SUCCESS to let the dispatch
// go on; anything else stops the task and is its failure status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drv_cdrvprocesscommands_handlers.h"
#include "os_cosxml.h"
#include "os_def.h"

class CDatabase;
class CDbDatum;
class CDev;
class CDriver;
class CDrvGui;
class CDrvCommandFsm;
struct DrvProcessCommandsState;
struct DrvReportLinesSeen;
enum EDB_SORTER_FEATURE : int;

// The front end's statuses beyond OS_STS_SUCCESS and OS_STS_FAIL: a device
// session refused (sessionbegin), after the reply's status word was written.
constexpr EOSSTS DRV_STS_BUSY = (EOSSTS)21;      // "busy": another session holds the device
constexpr EOSSTS DRV_STS_NOTOWNER = (EOSSTS)52;  // "notowner": the device belongs to another
// The set workers' refusal of a setting that can only be read ("readonly"),
// beside the database's statuses.
constexpr EOSSTS DRV_EDBSTS_READONLY = (EOSSTS)12;

// Exported for a host program (false at load, never set by the driver):
// when true, the driver event named in the interfaceopen reply lies in the
// global namespace (its name begins "Global\").
extern "C" OS_EXPORT bool g_blIsRODA;

// Value, minimum, maximum and step of a range or region value.
struct DrvRange {
  int32_t m_lValue;
  int32_t m_lRangemin;
  int32_t m_lRangemax;
  int32_t m_lRangestep;
};

enum EDRIVERREGIONRANGE : int {
  DRIVER_REGIONRANGE_NONE = 0,
  DRIVER_REGIONRANGE_IMAGEOFFSETX = 1,
  DRIVER_REGIONRANGE_IMAGEOFFSETY = 2,
  DRIVER_REGIONRANGE_IMAGEWIDTH = 3,
  DRIVER_REGIONRANGE_IMAGEHEIGHT = 4,
  DRIVER_REGIONRANGE_IMAGESKEWANGLE = 5
};

class CDrvProcessCommands {
 public:
  // Allocates the zeroed argument block ("Nope nope nope..." and no block
  // when that fails) and the second XML parser.
  CDrvProcessCommands();
  ~CDrvProcessCommands();
  CDrvProcessCommands(const CDrvProcessCommands&) = delete;
  CDrvProcessCommands& operator=(const CDrvProcessCommands&) = delete;

  // False when the argument block could not be had.
  bool IsValid() const;
  // Keeps the five collaborators (not owned) and takes the database's debug
  // and simulation records; no checks.
  void Init(CDrvCommandFsm* a_pdrvcommandfsm, CDatabase* a_pdatabase, CDev* a_pdev, CDrvGui* a_pdrvgui,
            CDriver* a_pdriver);
  // The reply word of a database result: 0 "success", 4 "badvalue",
  // 14 "notavailable", anything else "fail".
  static const char* GetLexiconStatusFromEdbsts(int a_edbsts);
  // True when a get of this id asks the scanner (its logs, its printer, the
  // sorter, ...) and so needs the device; false for the settings and the
  // reports the database answers.
  static bool GetAsksScanner(const char* a_szId);
  // Puts back what the sets of a refused setmany changed beyond the values
  // that the database's RestoreAll brings back (current lists and ranges,
  // the override record). The dispatcher calls it after RestoreAll.
  void UndoSetmany();

#define DRV_DECLARE_HANDLER(name)                                           \
  EOSSTS name(OsXmlCallback* a_posxmlcallback);                             \
  OS_EXPORT static EOSSTS CDrvProcessCommands_##name(OsXmlCallback* a_posxmlcallback);
  DRV_PROCESSCOMMANDS_HANDLERS(DRV_DECLARE_HANDLER)
#undef DRV_DECLARE_HANDLER

 private:
  // The reply of a command whose work is not part of this build: a
  // status-only "fail", and a failed dispatch.
  EOSSTS AnswerNotBuilt(const char* a_szCommand);
  void ClearGetSet();

  // ---- Setting reports (0 written, 1 failed and logged) ----------------------------
  // The current or default value as its word ("%d" for a range).
  EOSSTS GetCurrentLexiconValue(CDbDatum* a_pdbdatum, char* a_szValue, size_t a_sizetValue);
  EOSSTS GetDefaultLexiconValue(CDbDatum* a_pdbdatum, char* a_szValue, size_t a_sizetValue);
  // The header elements of one report: id, windowtag, readonly,
  // valuecurrent (not with a name), context, and for a current report the
  // validcontext elements.
  EOSSTS AddLexiconInfo(CDbDatum* a_pdbdatum, bool a_blDefault, const char* a_szName);
  // The current and the default report of one setting. An enumeration's
  // item lines or a range's limit lines of the same values already written
  // into this reply (a_pseen, kept by the caller for one reply; null: those
  // of this setting's pair) are copied.
  EOSSTS CreateTaskReportContainer(CDbDatum* a_pdbdatum, DrvReportLinesSeen* a_pseen = nullptr);
  // The reply with one named setting, or (without a name) with every setting
  // whose value or constraint changed. 0 written; otherwise the reply is the
  // failure status (append mode: nothing is written and the failure returned).
  EOSSTS CreateTaskReportGetSet(const char* a_szName, bool a_blAppend, bool a_blCurrentBinOnly,
                                bool a_blSkipImageFormat);

  // ---- Special reports (each writes the whole reply) ----------------------------------
  EOSSTS CreateTaskReportRegion(const char* a_szRegion, int a_iIdX, int a_iIdY, int a_iIdWidth, int a_iIdHeight,
                                int a_iIdSkew, bool a_blAppend);
  EOSSTS CreateRegionRange(int a_iId, bool a_blDefault, const char* a_szElement);
  EOSSTS CreateTaskReportIdList();
  // The device's colour dropouts: one ecdoitem (name, text) per entry of
  // its table before the ending one, device texts escaped.
  EOSSTS CreateTaskReportEcdoList();
  EOSSTS CreateTaskReportCartridgeDetected();
  EOSSTS CreateTaskReportOutputImageCount();
  EOSSTS CreateTaskSupported();
  // A device log of the type (a value of setting LOG) as a reportdatafile
  // (drv_cdrvprocesscommands_getlog.cpp); with a_blTest the type must be in
  // the setting's current list. "fail" when it is not or the log failed.
  EOSSTS CreateTaskReportLog(int a_iLogType, bool a_blTest);
  // The data file of a profile group / the profile list or current profile
  // (m_szId "profile"), passed through from the profile list.
  EOSSTS CreateTaskReportDataFile(const char* a_szGroup);
  EOSSTS CreateTaskReportProfileList();
  // ---- Sorting reports (drv_cdrvprocesscommands_sorting.cpp) ----
  // "success" with sortmgrreply/sortmgrreport holding the feature's
  // configuration in report form; "fail" without a sorter or the feature.
  EOSSTS CreateTaskReportSorting(EDB_SORTER_FEATURE a_edbsorterfeature);
  // The sort manager's answer (drv_cdrvprocesscommands_sortmgr.cpp):
  // sortmgrreply/sortmgrreport with sortmgrreporttype (left out for "empty")
  // and the text passed through; "success" with a text or for "empty", else
  // "fail"; a status-only "fail" when it does not fit the reply.
  EOSSTS CreateTaskReportSorting(const char* a_szReportType, const char* a_szText);
  // A status-only reply.
  EOSSTS AnswerStatus(const char* a_szStatus);
  // ---- Diagnostic-log package (drv_cdrvprocesscommands_dzlog.cpp) ----
  // The export ids "dzlog" (built now, its status word the reply) and
  // "dzlogprogress" (the device layer writes the status and progress
  // reports of the action into the reply). Always 0.
  EOSSTS ExportDzlog(bool a_blProgress);

  // ---- Interface open and close -----------------------------------------------------
  // Loads the lookup table and profiles from the library's own resources
  // (the result is not looked at); 0.
  EOSSTS InitializeDatabase();
  // Stops the UI program, then closes the device layer; 0.
  EOSSTS Cleanup();
  // The device layer's open and its reply (reporteventname, reportinterface):
  // 0, or 1 after the failure's status reply.
  EOSSTS OpenInterface();
  // The one-shot question to the device library about a scanner at a fixed
  // address, answered with reportdevicelist; opens nothing; always 0.
  EOSSTS ProbeStaticAddress();
  // The caller's profile folder (created) into m_szItemId; "" when the user
  // profile folder is not known.
  void MakeProfileDirectory();

  // ---- Session begin ------------------------------------------------------------------
  // Starts the UI program's start-up thread without waiting: 0, or 1 (logged).
  EOSSTS StartGui();
  // Whether ForceGuiDelay asks for the UI program at session begin.
  bool WantGuiAtSessionBegin();
  // Begins the device session with the UI's message procedure: 0; else the
  // failure reply is written and 1, 21 (busy) or 52 (not owner) returned.
  EOSSTS OpenDevice();
  // Posts the image-available driver event; 0. Called from the scan thread.
  EOSSTS FirstImageCallback();
  static EOSSTS FirstImageCallbackProc(void* a_pvObject);

  // ---- Colour-dropout custom commands (drv_cdrvprocesscommands_ecdo.cpp) -----------
  // Sends the command of the element (its content passed on when longer
  // than 7 characters) to the device library when the model has
  // "ecdocustom", else to image processing (begin and end to both sides of
  // a model with a flatbed library), and writes the caller's reply: 0 when
  // it reads "success", else 1.
  EOSSTS ProcessEcdoCustom(OsXmlCallback* a_posxmlcallback);
  // The caller's reply from one device reply: 0 for "success", else 1.
  EOSSTS CreateEcdoCustomTask(const char* a_szDeviceReply);
  // Clears the UI program's dialog of that kind: the bridge's answer.
  int MessageManagerClear(int a_iDialog);

  // ---- Set and setmany (drv_cdrvprocesscommands_set*.cpp) --------------------------
  // The camera bins that cameratype and windowtype name, in order, into the
  // zeroed array of at least five; untouched for any other pair.
  void GetDriverSetBin(int* a_aiBin);
  // A refusal of a set's element: the status-only reply and OS_STS_FAIL.
  EOSSTS RefuseSet(const char* a_szStatus);
  // One value with its list or range (kinds 3, 7, 11): a database status,
  // no reply written.
  EOSSTS SetCurrentLexicon();
  EOSSTS SetCurrentLexiconEnum(CDbDatum* a_pdbdatum, int a_iKind);
  // Copies source's value to the same setting in the target's camera bin
  // (other side, other image kind or both); nothing for a missing object.
  void CopyDataContainer(CDbDatum* a_pdbdatumTarget, CDbDatum* a_pdbdatumSource);
  // The image cropping region: 0 done; 1 no frame setting ("fail" written);
  // 4 refused ("badvalue" written).
  EOSSTS SetFrameLexicon();
  EOSSTS SetFrameContainer(int a_iId, int a_iBin, bool a_blLinked, int a_iSelector, int a_iValue);
  // The barcode search region: 0 done, 1 no setting ("fail" written).
  EOSSTS SetBarcodeSearchRegionLexicon();
  // The window list of a single set: writes its reply; 0.
  EOSSTS SetList();
  // Enables the listed windows and disables the rest: 0, or 1 (nothing
  // changed) for a tag that names no window. Writes no reply.
  EOSSTS SetWindowEnabledList();
  // A data file by id (override or profile group): 0 "success" written, else
  // the failure status with its reply written.
  EOSSTS SetDataFile();
  EOSSTS SetProfile(const char* a_szGroup);
  EOSSTS SetOverride();
  // Makes the named profile current: writes its reply; 0.
  EOSSTS SetProfileItem();
  // "success" with the reports of every changed setting; a bare "success"
  // (logged) when they do not fit the reply, which is never sent cut.
  void AnswerChangedSettings();
  // ---- Create (drv_cdrvprocesscommands_create.cpp) -----------------------------------
  // A window in the first free window of the chosen bin: "success" and 0,
  // else the refusal's word and OS_STS_FAIL (a refused store puts WINDOWBIN,
  // CAMERAENABLE and IMAGEFORMAT back).
  EOSSTS CreateWindow();
  // ---- Stamp graphics (drv_cdrvprocesscommands_stampgraphic.cpp) ---------------------
  // Adds or removes the stamp graphic the content names: "notavailable"
  // while the stamp list cannot change, "fail" when the store refuses, else
  // the reports of the changed settings; always 0.
  EOSSTS ProcessStampGraphic(OsXmlCallback* a_posxmlcallback, bool a_blAdd);
  // ---- Reset (drv_cdrvprocesscommands_reset.cpp) -----------------------------------
  // One setting (with the value its switch governs, and the linked side)
  // back to its default; writes the reply.
  void ResetSetting(int a_iId);
  // The journal of what a set may change beyond values (drv_cdrvprocesscommands_setundo.cpp):
  // begin clears it and keeps the override record; note records one object's
  // value with its current list or range once; restore puts back every noted
  // object, last first, and the override record.
  void UndoBegin();
  void UndoNote(CDbDatum* a_pdbdatum);
  void UndoRestore();

  DrvProcessCommandsState* m_pstate;
};
