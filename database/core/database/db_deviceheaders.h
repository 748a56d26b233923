// db_deviceheaders.h: the entries of the device's colour-table and ECDO
// header tables that the database keeps for the device layer
// (CDatabase::DeviceGetColorTableHeader, DeviceGetEcdoHeader,
// DeviceGetEcdoCustomHeader). A table ends at the first entry whose value
// is 0; names are NUL-terminated within their field.
#pragma once

#include <cstdint>

constexpr int DB_COLORTABLE_HEADERS = 64;
constexpr int DB_ECDO_HEADERS = 63;
constexpr int DB_ECDOCUSTOM_HEADERS = 10;
constexpr int DB_HEADER_NAMESIZE = 64;

struct DbColorTableHeader {
  int32_t i32Value;
  char szName[DB_HEADER_NAMESIZE];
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

static_assert(sizeof(DbColorTableHeader) == 68, "colour-table header entry");
static_assert(sizeof(DbEcdoHeader) == 1604, "ECDO header entry");
