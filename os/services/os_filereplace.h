// os_filereplace.h: replacing a file users keep without ever leaving it cut.
#pragma once

#include <cstddef>

#include "os_def.h"

class COsFsReplace;

// Writes a_sz bytes of a_pv to a new file in a_szPath's folder, flushes it to
// the disk and renames it over a_szPath, so readers see the old file or the
// new one whole. A new file gets the old file's mode when that was a regular
// file of this process's user, else 0666 less the creation mask. On any failure (full disk, file-size limit, no
// room for the name) the temporary file is removed and a_szPath is left byte
// for byte as it was. OS_STS_SUCCESS; OS_STS_BADARG null or empty path, or
// null bytes with a size; OS_STS_FAIL a failed create, write, flush or rename.
EOSSTS OsFileWriteReplace(const char* a_szPath, const void* a_pv, size_t a_sz);

// The same for a_szName, one plain name in the held folder a_iDir (see
// os_trustdir.h): the temporary file (an unpredictable name, made with
// O_EXCL), the rename and the removal on failure all go through a_iDir.
// OS_STS_BADARG also for a name with '/'.
EOSSTS OsFileWriteReplaceAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz);

// Copies the whole file a_szSource onto a_szPath the same way: a_szPath is
// the old file or the whole copy, never a cut one. OS_STS_SUCCESS;
// OS_STS_BADARG null or empty path; OS_STS_FAIL the source could not be
// read or the replace failed (a_szPath unchanged).
EOSSTS OsFileCopyReplace(const char* a_szSource, const char* a_szPath);

// A replacement written in pieces, for output too large to hold whole: the
// constructor opens a new temporary file beside a_szPath, Write appends,
// Commit flushes it to the disk (a_blDurable; output that can be made again
// from its source may skip that wait) and renames it over a_szPath. Readers
// see the old file or the whole new one. Until Commit succeeds (and after any
// failure, or when the object goes without one) the temporary file is
// removed and a_szPath is left as it was.
class COsFileReplace {
 public:
  explicit COsFileReplace(const char* a_szPath, bool a_blDurable = true);
  // The same for the plain name a_szName in the held folder a_iDir (a
  // duplicate of the descriptor is kept until the object goes).
  COsFileReplace(int a_iDir, const char* a_szName, bool a_blDurable = true);
  ~COsFileReplace();
  COsFileReplace(const COsFileReplace&) = delete;
  COsFileReplace& operator=(const COsFileReplace&) = delete;
  // False once the temporary file could not be made or a write failed.
  bool Ok() const;
  // Appends the bytes; false (and the replacement abandoned) on failure.
  bool Write(const void* a_pv, size_t a_sz);
  // OS_STS_SUCCESS renamed over the path; OS_STS_FAIL (the path unchanged).
  EOSSTS Commit();

 private:
  COsFsReplace* m_preplace;
  char m_szPath[4096];  // for the log line of a failure
};
