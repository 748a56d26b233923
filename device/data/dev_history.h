// dev_history.h: the scan history file (".hst"): tagged binary items, one
// record per scan, kept per scanner in its data folder; and its XML form.
// Integers are little-endian. The file is a 273-byte global block, then
// headers (format, driver version, attribute and status tables), then
// records (times, application, counts, user, status, settings block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dev_types.h"

class CDatabase;
struct DevDataLockHolder;

// The driver version number of the simple version "15.11" (15,110,000).
constexpr uint32_t DEV_HISTORY_VERSION = 15110000;
// The size of the global block.
constexpr size_t DEV_HISTORY_GLOBALSIZE = 273;

// What one scan leaves in the history.
struct DevHistoryScan {
  EDBID_FIRMWARE edbidfirmware;
  EDEVSTS edevsts;
  int64_t i64Start;  // seconds since 1970
  int64_t i64End;    // seconds since 1970
  unsigned uMultifeeds;
  unsigned uImages;
  unsigned uSheets;
  const char* szSerial;       // letters, digits, '-' and '_' only
  const char* szModel;
  const char* szApplication;  // file name of the running program
  const char* szUser;
};

// Appends the scan's record to the running user's own history file of the
// firmware's scanner (dev_historyplace.h), under that folder's lock taken
// into the empty holder a_pholder and given back (the file and its
// folders made when missing). The record is made from the database at
// once; when the lock cannot be had (waited for up to 10 s) or the file is
// in use, it is kept in a file of its own in the user's history folder,
// which outlives the process, and written, in order, before the next
// record of that scanner (by any of the user's processes) or by
// DevHistoryFlush (in the process only where that file cannot be written).
// A file damaged in its global block is set aside under its name and a
// time suffix, and no record is written. Nothing is returned: failures are
// logged.
void DevHistoryWrite(DevDataLockHolder* a_pholder, CDatabase* a_pdatabase, const DevHistoryScan* a_pscan);
// Writes the records this process kept (DevHistoryWrite; the lock waited
// for as there); those whose lock still cannot be had stay kept. Nothing
// when none is.
void DevHistoryFlush(DevDataLockHolder* a_pholder);

// The attribute table text (the payload of the last 'd' header item) of a
// history file's bytes into a_pstr; "" when the bytes hold none. A tail cut
// inside an item ends the walk. False only without an output.
bool DevHistoryLastAttributeText(const unsigned char* a_pu8, size_t a_sizet, std::string* a_pstr);

// The history XML of a history file's bytes: records starting after
// a_i64Since (seconds; 0 every record) into a_pstrOut ("" when the bytes
// hold no global block). A record cut short at the end is left out, the
// records before it stand. The records written, or -1 without an output.
long DevHistoryToXml(const unsigned char* a_pu8, size_t a_sizet, const char* a_szPath, int64_t a_i64Since,
                     std::string* a_pstrOut);
// The same XML handed to a_pfnWrite in pieces of about a megabyte (a
// settings block repeated by many records goes out as it is, never copied
// into one growing text). -1 without a writer or when it answered false.
typedef bool (*PFNDEVHISTORYWRITE)(void* a_pvUser, const char* a_sz, size_t a_sizet);
long DevHistoryToXmlStream(const unsigned char* a_pu8, size_t a_sizet, const char* a_szPath, int64_t a_i64Since,
                           PFNDEVHISTORYWRITE a_pfnWrite, void* a_pvWrite);
