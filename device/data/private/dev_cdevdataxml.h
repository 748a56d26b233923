// dev_cdevdataxml.h: the task processor of a CDevData: the DataEntry command
// template and its handlers, the reply, the per-command records, the
// data-directory lock and, on demand, a database and a device of its own.
// Private to device/data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dev_datadebug.h"
#include "dev_datalock.h"
#include "dev_types.h"
#include "os_cosxml.h"

struct DevHistoryFolder;

class CDatabase;
class CDev;
class CDevData;
class COsFile;
class COsXmlTask;

// Every handler the command template binds, each once. The class declares a
// member and an exported forwarder CDevDataXml_<name> for each.
#define DEV_DATAXML_HANDLERS(X)                    \
  X(EnterTask)                                     \
  X(ExitTask)                                      \
  X(EnterTaskExport)                               \
  X(ExitTaskExport)                                \
  X(EnterTaskExportId)                             \
  X(EnterTaskExportFilename)                       \
  X(EnterTaskExportSource)                         \
  X(EnterTaskExportDestination)                    \
  X(EnterTaskExportAction)                         \
  X(EnterTaskExportText)                           \
  X(EnterTaskExportSaveimages)                     \
  X(EnterTaskExportModeldir)                       \
  X(EnterTaskExportSkipcreation)                   \
  X(EnterTaskImport)                               \
  X(ExitTaskImport)                                \
  X(EnterTaskImportId)                             \
  X(EnterTaskImportFilename)                       \
  X(EnterTaskInterfaceclose)                       \
  X(EnterTaskInterfaceopen)                        \
  X(ExitTaskInterfaceopen)                         \
  X(EnterTaskInterfaceopenCallername)              \
  X(EnterTaskInterfaceopenUsername)                \
  X(EnterTaskSet)                                  \
  X(ExitTaskSet)                                   \
  X(ExitTaskSetUsername)                           \
  X(EnterTaskSetaccumulators)                      \
  X(ExitTaskSetaccumulators)                       \
  X(EnterTaskSetaccumulatorsSerialnumber)          \
  X(EnterTaskSetaccumulatorsAccumulators)          \
  X(ExitTaskSetaccumulatorsAccumulators)           \
  X(EnterTaskSetaccumulatorsAccumulatorsMultifeedcount) \
  X(EnterTaskSetaccumulatorsAccumulatorsPaperjamcount)  \
  X(EnterTaskSetaccumulatorsAccumulatorsOthererrorcount) \
  X(EnterTaskManageget)                            \
  X(ExitTaskManageget)                             \
  X(EnterTaskManageId)                             \
  X(EnterTaskManageSerialnumber)                   \
  X(EnterTaskManageTimedate)                       \
  X(EnterTaskManageFilename)                       \
  X(EnterTaskManageclear)                          \
  X(ExitTaskManageclear)                           \
  X(EnterTaskDebuginquiry)                         \
  X(ExitTaskDebuginquiry)                          \
  X(EnterTaskDebugget)                             \
  X(ExitTaskDebugget)                              \
  X(EnterTaskDebugset)                             \
  X(ExitTaskDebugset)                              \
  X(EnterTaskForceset)                             \
  X(ExitTaskForceset)                              \
  X(EnterTaskInterfaceopenDebug)                   \
  X(EnterTaskInterfaceopenDebugLogging)            \
  X(EnterTaskDebugLogginglevel)                    \
  X(EnterTaskDebugImagesfromscanner)               \
  X(EnterTaskDebugImagestoapp)                     \
  X(ExitTaskForce)                                 \
  X(EnterTaskForceDll)                             \
  X(EnterTaskForceSection)                         \
  X(EnterTaskForceTag)                             \
  X(EnterTaskForceText)                            \
  X(EnterTaskForceModelspecific)                   \
  X(EnterTaskDebugDebugTypes)                      \
  X(EnterTaskDebugDebugTypesValue)

// The manage record (manageget, manageclear).
struct DevDataManage {
  char szId[128];
  char szSerialnumber[128];
  char szTimedate[32];
  char szFilename[512];
  char szUsername[256];
};

// A new temporary file LogDirectory/tmp/expXXXXXX for an export without a
// file name (dev_cdevdataxml_export.cpp); false when none could be made.
bool DevDataDefaultOutput(char* a_szOut, size_t a_sizetOut);

// The export record (export, import).
struct DevDataExport {
  char szId[128];
  char szFilename[512];
  uint64_t u64Size;
  char szSource[512];
  char szDestination[512];
  char szUsername[256];
  // The package exports' arguments (dev_cdevdataxml_dzlog.cpp).
  char szAction[64];
  char szText[1024];
  bool blSaveimages;
  char szModeldir[128];
  bool blSkipcreation;
};

class CDevDataXml {
 public:
  // Loads the template; IsValid() is false when that failed (logged). The
  // database and device given are borrowed (either may be null).
  CDevDataXml(CDevData* a_pdevdata, CDatabase* a_pdatabase, CDev* a_pdev);
  // Releases the data lock and frees the dispatcher and the reply; an owned
  // database or device is freed by interfaceclose only.
  ~CDevDataXml();
  CDevDataXml(const CDevDataXml&) = delete;
  CDevDataXml& operator=(const CDevDataXml&) = delete;
  bool IsValid() const;

  // Dispatches one task; 0 when it ran whole, else the code that stopped it
  // (a text that is not XML is answered "fail" and still counted).
  long DocumentLoadAndDispatch(const char* a_szTask);
  // The reply of the last task.
  COsXmlTask* GetOsXmlTask();

#define DEV_DATAXML_DECLARE(Name)           \
  long Name(OsXmlCallback* a_posxmlcallback); \
  OS_EXPORT static EOSSTS CDevDataXml_##Name(OsXmlCallback* a_posxmlcallback);
  DEV_DATAXML_HANDLERS(DEV_DATAXML_DECLARE)
#undef DEV_DATAXML_DECLARE

 private:
  // A new command: false (logged) when the task already ran one.
  bool CommandStart();
  // A reply holding only the status.
  void ReplyStatus(const char* a_szStatus);
  // The manage commands' status word.
  const char* ManageHistoryFromSerialNumber(bool a_blClear);
  // Reads (into the manage record's file) or clears the history file in the
  // user's held history folder: 0, 14 none to read, else a failure code.
  long ManageHeldHistory(const DevHistoryFolder& a_dir, bool a_blClear, int64_t a_i64Since);
  // The device list into the export record's file (its size stored); 0 on
  // success, else a failure code.
  long DeviceList();
  // Every history file below the export source as XML; "success" or "fail".
  const char* HistoryToXml();
  // ---- Profile and diagnostic-log packages (dev_cdevdataxml_dzlog.cpp) ----
  // Answers the export ids "profilelist", "dzlog" and "dzlogprogress";
  // false for any other id (nothing written).
  bool ExportPackage();
  // A database (device) of the object's own when none was given; false
  // (logged) when it could not be made or loaded.
  bool DatabaseCreate();
  bool DevCreate();
  // Deletes the database and device made here (interfaceclose, destruction).
  void ReleaseOwned();

  CDevData* m_pdevdata;
  COsXml* m_posxml;
  COsXmlTask* m_posxmltask;
  int m_iTaskCounter;
  unsigned long m_u64ReplyId;
  bool m_blCommandSeen;
  CDatabase* m_pdatabase;
  CDev* m_pdev;
  // The lock holder of the tasks (the scan thread has its own).
  DevDataLockHolder m_holderLock;
  DevDataSetAccumulators m_setaccumulators;
  DevDataManage m_manage;
  DevDataExport m_export;
  // Made by DatabaseCreate / DevCreate, not given at construction.
  bool m_blDatabaseOwned = false;
  bool m_blDevOwned = false;
  char m_szCallerName[64];
  char m_szUserName[256];
  bool m_blValid;
  // ---- Debug settings (dev_cdevdataxml_debug.cpp): the open record's debug
  //      block and force list, the debug and force commands' records, and
  //      the records the shared child elements write through.
  // The open's debug block: applied at the end of the open, its status.
  const char* ApplyOpenDebug();
  // The debug-command record's reply (debugget).
  void ReplyDebug();
  // Sets (a_blSet) or reads the debug record under the data lock: 0, the
  // setter's failure, or -1 with "busy" answered when the lock is not had.
  long LockedSetGetDebug(bool a_blSet);
  bool m_blOpenDebug;
  bool m_blOpenLogging;
  DevDataDebugInfo m_debugOpen;
  DevDataForceInfo m_forceOpen;
  DevDataDebugInfo m_debug;
  DevDataForceInfo m_force;
  DevDataDebugInfo* m_pdebug;
  DevDataForceInfo* m_pforce;
  // A debugtypes value that names no type was met.
  bool m_blDebugTypeBad;
  // A logginglevel past what a level holds (0 to 4294967295) was met.
  bool m_blDebugLevelBad;

 public:
  // The RODA driver name, looked up once per object: 0 with the name, 14
  // without one.
  long GetRodaName(char* a_szName, unsigned a_uSize);

 private:
  bool m_blRodaLooked;
  char m_szRodaName[32];
};
