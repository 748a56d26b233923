// dev_cdevdatalog.h: the device information log: what is known about one
// scanner and its installation (installation name and version, model and
// connection, serial number, accessories, component versions, meters,
// accumulated error counts), written as a localised text page ("about",
// "info"), as XML ("tw_log" for the general log and the device list, "device"
// for device.xml). Read from the database and the device when there is one,
// else from the data folder's device.xml; and from the installation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dev_types.h"

class CDatabase;
class CDev;

// The kind of log; every format decision follows it.
enum EGLI_TYPE : int {
  GLI_ABOUT = 0,       // title strings and a short text (log type 12)
  GLI_INFO = 1,        // localised text (log types 6 and 7)
  GLI_GENERALXML = 2,  // "tw_log" (log type 11)
  GLI_DEVICELIST = 3,  // "tw_log" indented by two more tabs, no database
  GLI_DEVICEXML = 4    // "device" (device.xml)
};

constexpr size_t DEVLOG_TEXTSIZE = 65535;
constexpr int DEVLOG_VERSIONS = 15;
constexpr int DEVLOG_NOMETER = -1;

// The component versions, in the order they are written.
enum EDEVLOGVERSION : int {
  DEVLOG_VERSION_TWAIN,
  DEVLOG_VERSION_DRIVER,
  DEVLOG_VERSION_UI,
  DEVLOG_VERSION_TAPIR,
  DEVLOG_VERSION_DEVICE,
  DEVLOG_VERSION_DEVICEMANAGER,
  DEVLOG_VERSION_FIRMWARE,
  DEVLOG_VERSION_FIRMWARETCM,
  DEVLOG_VERSION_GUIDEPOST,
  DEVLOG_VERSION_DRIVERRIMEXE,
  DEVLOG_VERSION_RIMEXE,
  DEVLOG_VERSION_CRASHHOOK
};

// One scanner's block (A the scanner, B the flatbed, C left empty).
struct LogInfoScanner {
  char szCdName[256];
  char szCdVersion[33];
  char szModel[256];
  char szConnection[33];
  char szSerialnumber[33];
  char aszVersion[DEVLOG_VERSIONS][33];
};

// The meters; each DEVLOG_NOMETER while unknown.
struct LogInfoMeters {
  int32_t i32Power;      // tenths of hours
  int32_t i32Transport;  // tenths of hours
  int32_t i32Tray;
  int32_t i32RearExit;
  int32_t i32LampFront;  // tenths of hours
  int32_t i32LampRear;   // tenths of hours
  char szFirstScan[24];
  int32_t i32PageCount;
  int32_t i32MultifeedCount;
  int32_t i32PatchCountFront;
  int32_t i32PatchCountRear;
};

struct LogInfo {
  char szText[DEVLOG_TEXTSIZE + 1];
  size_t sizetText;
  LogInfoScanner ascanner[3];
  char szTitleCdName[512];
  char szTitleCdVersion[66];
  bool blSimplex, blPrinter, blFlatbed;
  char szFlatbedName[256];
  bool blWhiteFront, blWhiteRear;
  char szTimeDate[24];
  LogInfoMeters meters;
  int64_t i64Multifeed, i64Paperjam, i64Othererror;
  // A live meter differed from the one in device.xml.
  bool blChanged;
  EGLI_TYPE egli;
  EDBID_FIRMWARE edbidfirmware;
  bool blScanner;  // the firmware is the scanner's (1)
  CDatabase* pdatabase;
  CDev* pdev;
  char* szDeviceXml;  // the previous device.xml (tracked block) or null
  char* szConsumable;  // the consumable-meters text (tracked block) or null
  int iLabelWidth;
  int iVersionWidth;
  const char* szVersionWord;
};

class CDevDataLog {
 public:
  // A cleared record from the tracked allocator ("OsMemAlloc failed..." and
  // null when none can be had). Either pointer may be null.
  static LogInfo* AllocLogInfo(CDatabase* a_pdatabase, CDev* a_pdev);
  // Clears the fields (meters and counts unknown), keeping the two links.
  static void InitLogInfo(LogInfo* a_plog);
  // Frees the record and its texts and clears the pointer.
  static void FreeLogInfo(LogInfo** a_pplog);
  // Fills the record for the kind and firmware and writes its text, with
  // device.xml and accumulators.xml of the scanner's data folder held at
  // a_iDataFolder (-1: none; a file there that is not root's or this
  // user's, or that others can write, is not read) whose serial number is
  // a_szSerial. True when at least one meter command to the scanner
  // succeeded. Without a database only kind GLI_DEVICELIST works (logged,
  // false otherwise).
  static bool GatherInfo(LogInfo* a_plog, EGLI_TYPE a_egli, int a_iDataFolder, const char* a_szSerial,
                         EDBID_FIRMWARE a_edbidfirmware);
  // Writes the record's text from its fields (replacing the text).
  static void WriteInfo(LogInfo* a_plog);
  // The model folder name of a log into a_szOut ("" and false when there is
  // none): the flatbed's folder for firmware 2 or a_blFlatbed, else
  // ModelDirectoryReal.
  static bool GetModelDir(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, bool a_blFlatbed, char* a_szOut,
                          size_t a_sizetOut);
  // With a file: the accumulators.xml text into it (false when the write
  // failed). Without: the accumulators block appended to the log text.
  static bool WriteAccumulators(LogInfo* a_plog, FILE* a_pfile);
  // Takes each count accumulators.xml of the held folder holds.
  static void ReadAccumulators(LogInfo* a_plog, int a_iDataFolder);
};
