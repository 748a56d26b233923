// dev_datadebug.h: the logging and image-saving switches of the sibling
// components (their const.ini files, the RODA front end's setscan.ini),
// set all at once or read back with whether the components agree, and
// single keys forced into a component's const.ini. Every file is written to
// a temporary name and renamed. The caller holds the data lock.
#pragma once

#include <cstddef>
#include <cstdint>

// Debug types (bits).
enum : uint32_t {
  DEVDEBUG_TWAIN = 0x1,
  DEVDEBUG_WIA = 0x2,
  DEVDEBUG_RODA = 0x4,
  DEVDEBUG_DRIVER = 0x8,
  DEVDEBUG_DEVICEEVENT = 0x10,
  DEVDEBUG_WIACONNECTION = 0x100,
  DEVDEBUG_SCANNERSERVICE = 0x200,
  DEVDEBUG_OPEN = 0xF  // what interfaceopen's debug element selects
};

struct DevDataDebugInfo {
  uint32_t u32Types;
  bool blSet;
  uint32_t u32Level;
  bool blImagesFromScanner;
  bool blImagesToApp;
  bool blMismatch;
  bool blFirst;
  // The values read from the current component.
  uint32_t u32ReadLevel;
  bool blReadFromScanner;
  bool blReadToApp;
  char szUserName[256];
};

constexpr int DEVDATA_FORCES = 8;

struct DevDataForceInfo {
  uint32_t u32Count;
  char aszDll[DEVDATA_FORCES][32];
  bool ablModelSpecific[DEVDATA_FORCES];
  char aszSection[DEVDATA_FORCES][64];
  char aszKey[DEVDATA_FORCES][64];
  char aszValue[DEVDATA_FORCES][256];
  bool ablValue[DEVDATA_FORCES];
  char szUserName[256];
};

// The bits of a debug type name ("twain", "wia", "roda", "driver",
// "connection"; any case); 0 for another name.
uint32_t DevDataDebugType(const char* a_szName);

// Writes (a_blSet) or reads the switches of every component (the RODA
// front end's configsettings.xml only with its driver name); on reading the
// record receives the types in debug, their level and image switches and
// whether they disagree. 0, or 1 when a file could not be read or written.
long DevDataSetGetDebug(bool a_blSet, DevDataDebugInfo* a_pdebug, const char* a_szRodaName);

// The RODA driver name of this driver's model configuration (at most 31
// characters, cut at its first '.', a plain name only): 0, or 14 without one.
long DevDataRodaName(char* a_szName, size_t a_sizetName);
// The RODA front end's log file when setscan.ini switches its logging on
// and the file lies outside the RootModelDirectory folder: 0 with the path,
// 14 when there is none, 1 when setscan.ini cannot be read.
long DevDataSetScanIniLogFile(char* a_szPath, size_t a_sizetPath);

// Closes the current force entry: kept when its component, section and key
// are set (entries beyond the eighth are dropped), else cleared.
void DevDataForceClose(DevDataForceInfo* a_pforce);
// Writes (or, without a value, removes) each kept entry's key. Component
// names are plain file names; sections, keys and values hold no line
// ends: an entry otherwise fails. 0, or 1 on a failure.
long DevDataSetForce(const DevDataForceInfo* a_pforce);

// The const.ini files of a component (one, or two for the scanner
// service), their folders made with a_blMake. False when no path can be
// built (a name that is no plain file name, a user folder refused).
bool DevDataConstIniPath(const char* a_szName, bool a_blModelSpecific, const char* a_szUser, bool a_blMake,
                         char* a_szPath1, size_t a_sizet1, char* a_szPath2, size_t a_sizet2);
