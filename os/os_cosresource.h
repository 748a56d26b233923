// os_cosresource.h: the resource directory embedded in a binary. Only the
// version look-up and the static clean-up exist so far; this build carries no
// resource area, so every look-up reports the entry as missing.
#pragma once

#include <cstddef>

#include "os_def.h"

class COsResource {
 public:
  // Reads the entry a_szName ("VERSION", "VERSIONSIMPLE") of a_szFile
  // ("OsResourceGetLocal" = the running binary) as a version text into
  // a_szBuffer (emptied first). 0; 257 for a null, empty or missing file; 14
  // when the entry is missing and a_blResourceOnly is true. Never blocks.
  static EOSSTS GetVersion(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szName,
                           bool a_blResourceOnly);
};

// Frees the footer cache; called by services stop.
void OsResourceCleanupStatic();
