// os_trustedfile.h: whether a configuration file may configure this
// process: only a file that no user but root and this process's own could
// have written or put there.
#pragma once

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
