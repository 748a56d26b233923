// os_filereplace.h: replacing a file users keep without ever leaving it cut.
#pragma once

#include <cstddef>

#include "os_def.h"

// Writes a_sz bytes of a_pv to a new file in a_szPath's folder, flushes it to
// the disk and renames it over a_szPath, so readers see the old file or the
// new one whole. A new file gets the old file's mode (0666 less the creation
// mask when there was none). On any failure (full disk, file-size limit, no
// room for the name) the temporary file is removed and a_szPath is left byte
// for byte as it was. OS_STS_SUCCESS; OS_STS_BADARG null or empty path, or
// null bytes with a size; OS_STS_FAIL a failed create, write, flush or rename.
EOSSTS OsFileWriteReplace(const char* a_szPath, const void* a_pv, size_t a_sz);

// Copies the whole file a_szSource onto a_szPath the same way: a_szPath is
// the old file or the whole copy, never a cut one. OS_STS_SUCCESS;
// OS_STS_BADARG null or empty path; OS_STS_FAIL the source could not be
// read or the replace failed (a_szPath unchanged).
EOSSTS OsFileCopyReplace(const char* a_szSource, const char* a_szPath);
