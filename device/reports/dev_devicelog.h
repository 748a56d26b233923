// dev_devicelog.h: DeviceLog, the record of one log request. The requester
// (a log fetch, a debug-log fetch, a diagnostic run that delivers files, the
// diagnostic-log package) prepares it, passes it as the context of the
// reply's dispatch, reads it afterwards and frees its result buffer.
//
// The log and diagnostic reports write the file path, the log type text, the
// data size and the further file names; a record may be one of a zeroed
// block of them, so every field starts valid at zero except the name offsets,
// which the requester or the log report sets to -1 before use.
#pragma once

#include <cstdint>

#include "db_types.h"

constexpr int DEVICELOG_TEXTSIZE = 512;      // name, log type, file path, titles
constexpr int DEVICELOG_FILES = 256;         // further files named by one reply
constexpr uint32_t DEVICELOG_LISTSIZE = 65536;  // result buffer the log report needs for a file list
constexpr int32_t DEVICELOG_NOFILE = -1;     // a name offset that names nothing (ends the list)

struct DeviceLog {
  EDBID_FIRMWARE edbidfirmware;  // the device library asked (1 scanner, 2 flatbed)
  int iLogType;                  // a value of setting 159 (DB_ID_LOG)
  bool blFirstLog;               // first log of a package (sent as "firstlog")
  bool blLastLog;                // last log of a package (sent as "lastlog")
  bool blPfScannerLogs;          // the model has "pfscannerlogs" (sent as "pfscannerlogs")
  bool blDelete;                 // delete the files named here at clean-up
  char szName[DEVICELOG_TEXTSIZE];     // lexicon of the log type
  char szLogType[DEVICELOG_TEXTSIZE];  // "logtype" as the device reported it
  // Result buffer from the tracked allocator (COsMem), owned by the record:
  // the log text, or the further file names, each ending in a zero byte.
  char* szBuffer;
  uint32_t u32BufferSize;        // capacity of szBuffer in bytes (0 without one)
  int32_t i32DataSize;           // bytes of result, or the "datasize" of the last data file
  char szFilePath[DEVICELOG_TEXTSIZE];  // the main file the reply names
  int32_t ai32FileOffset[DEVICELOG_FILES];  // offset of each further name in szBuffer, -1 for none
  char szCdName[DEVICELOG_TEXTSIZE];     // title strings of the "about" log
  char szCdVersion[DEVICELOG_TEXTSIZE];
};
