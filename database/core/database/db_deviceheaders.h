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

struct DbEcdoHeader {
  int32_t i32Value;
  char szName[DB_HEADER_NAMESIZE];
  char szAlgorithm[DB_HEADER_NAMESIZE];
};

// The algorithm name of a multiple-colour ECDO entry, as the device layer
// stores it into DbEcdoHeader::szAlgorithm.
constexpr const char* DB_ECDO_ALGORITHM_MULTIPLECOLOR = "multi";

static_assert(sizeof(DbColorTableHeader) == 68, "colour-table header entry");
static_assert(sizeof(DbEcdoHeader) == 132, "ECDO header entry");
