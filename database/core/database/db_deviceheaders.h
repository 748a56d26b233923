// db_deviceheaders.h: the entries of the colour-table and ECDO header
// tables that the database keeps for the device
// (CDatabase::DeviceGetColorTableHeader, DeviceGetEcdoHeader,
// DeviceGetEcdoCustomHeader). The colour tables end at the first record
// from record 1 on with an empty label, the dropouts at the first entry
// whose value is 0; texts are NUL-terminated within their field.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DB_COLORTABLE_HEADERS = 64;
constexpr int DB_ECDO_HEADERS = 63;
constexpr int DB_ECDOCUSTOM_HEADERS = 10;
constexpr int DB_HEADER_NAMESIZE = 64;

// One colour table; record 0 describes the table as a whole.
struct DbColorTableHeader {
  char achData[512];  // the table's data (cleared)
  char szName[DB_HEADER_NAMESIZE];
  int32_t i32Value;    // its COLORTABLE value
  int32_t i32Word;     // record 0: the default COLORTABLE value
  int64_t i64Reserved;
  int32_t i32Reserved;
  char szLabel[DB_HEADER_NAMESIZE];  // shown to the user
};

constexpr int DB_ECDO_NAMESIZE = 255;
constexpr int DB_ECDO_TEXTSIZE = 1024;
constexpr int DB_ECDO_ALGORITHMSIZE = 66;

// One colour dropout of the device's table or of its custom table; an
// empty szEcdo (or a value 0) ends the table.
struct DbEcdoHeader {
  int32_t i32Value;  // the ECDO (ECDOCUSTOM) value the rules give it
  char szEcdo[DB_ECDO_NAMESIZE];     // sent to the device for feeder scans
  char szFlatbed[DB_ECDO_NAMESIZE];  // sent to the device for flatbed scans
  char szText[DB_ECDO_TEXTSIZE];     // shown to the user
  char szAlgorithm[DB_ECDO_ALGORITHMSIZE];  // the dropout's kind
};

// The kind of a multiple-colour dropout, as the device reports it.
constexpr const char* DB_ECDO_ALGORITHM_MULTIPLECOLOR = "zmcdo";

static_assert(offsetof(DbColorTableHeader, szLabel) == 596, "colour-table header entry");
static_assert(sizeof(DbEcdoHeader) == 1604, "ECDO header entry");
