// os_trustedfile.h: whether a configuration file may configure this
// process: only a file that no user but root and this process's own could
// have written or put there.
#pragma once

#include <cstddef>

#include "os_def.h"

// The value of a_szKey in the sections a_szSection of the .ini file
// a_szPath, read only when it is a trusted file (os_fs.h: a regular file
// of root or this process's user that group and others cannot write, with
// one name, every folder above it passing the chain of trust, a final link
// counting only where its target's chain passes), from the descriptor
// opened (never by the name again, and never from a cache keyed by the
// name): the first such line into a_szOut; *a_psizetLines (optional)
// counts the key's lines in those sections. OS_STS_SUCCESS;
// OS_STS_FILENOTFOUND missing; OS_STS_ACCESSDENIED refused (logged once
// per path and reason);
// OS_STS_NOMEMORY the value does not fit a_szOut (left empty) or the file
// is larger than 4 MB; OS_STS_FAIL no such key or the file cannot be read.
// Blocks for the read only (no FIFO is waited for).
EOSSTS OsTrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                       size_t a_sizetOut, size_t* a_psizetLines = nullptr);
