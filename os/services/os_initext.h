// os_initext.h: reading the keys of an .ini text held in memory (read once
// from a descriptor its reader checked, so no later read by the file's name
// can reach another file), by the rules the configuration store's .ini
// cache applies to files (COsCfg::ProfileGet). No lock, no blocking.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "os_def.h"

// The text's lines, split once for many lookups.
using OsIniLines = std::vector<std::string>;

// Splits a_sizet bytes of .ini text into its lines (a byte-order mark, CR
// and NUL dropped, empty lines left out).
void OsIniTextSplit(const char* a_pb, size_t a_sizet, OsIniLines* a_plines);

// The value of a_szKey in the first section a_szSection ("@N": the N-th
// line below the section line), cut to a_sizetOut as ProfileGet cuts it.
// OS_STS_SUCCESS; OS_STS_FAIL when there is none (a_szOut then empty).
EOSSTS OsIniTextGet(const OsIniLines& a_lines, const char* a_szSection, const char* a_szKey, char* a_szOut,
                    size_t a_sizetOut);
