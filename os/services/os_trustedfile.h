// os_trustedfile.h: whether a configuration file may configure this
// process: only a file that no user but root and this process's own could
// have written or put there.
#pragma once

#include <cstddef>

#include "os_def.h"

// Opens a_szPath for reading when it is a regular file of root or this
// process's user that group and others cannot write, reached by the chain
// of trust (os_trustdir.h): every folder walked from "/" belongs to root or
// this user and is not writable by group or others unless sticky (where
// nobody else can replace or remove the file), and a link on the way counts
// only when the folder holding it passes and its target's chain passes.
// Only the folders above the file count, not those beside it. The
// descriptor (blocking); -1 with errno ENOENT when missing, EACCES when
// refused (logged with the reason and the folder, once per path and
// reason). Does not block on a FIFO.
int OsOpenTrustedFile(const char* a_szPath);

// OsOpenTrustedFile without keeping the descriptor: true when it would open.
bool OsIsTrustedFile(const char* a_szPath);

// The value of a_szKey in the sections a_szSection of the .ini file
// a_szPath, read from the descriptor OsOpenTrustedFile gives (never by the
// name again, and never from a cache keyed by the name): the first such
// line into a_szOut; *a_psizetLines (optional) counts the key's lines in
// those sections. OS_STS_SUCCESS; OS_STS_FILENOTFOUND missing;
// OS_STS_ACCESSDENIED refused (logged as OsOpenTrustedFile logs);
// OS_STS_NOMEMORY the value does not fit a_szOut (left empty) or the file
// is larger than 4 MB; OS_STS_FAIL no such key or the file cannot be read.
// Blocks for the read only (no FIFO is waited for).
EOSSTS OsTrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                       size_t a_sizetOut, size_t* a_psizetLines = nullptr);
