// os_opencreate.h: opening a file, made when missing, in a folder that other
// users may write in.
#pragma once

#include <sys/types.h>

// Opens a_szPath with the access flags a_iFlags (O_WRONLY, O_RDWR, O_APPEND,
// O_TRUNC, O_CLOEXEC...; O_CREAT and O_EXCL are added here as needed), making
// it with a_mode when it is missing. An existing name is opened without
// O_CREAT (which a sticky folder refuses for another user's file when the
// kernel protects regular files there), never through a link and without
// blocking; a missing one is made with O_CREAT | O_EXCL, so that no file
// planted meanwhile is taken over. Only a regular file is kept, and with
// a_blOwnOnly only one of this process's user (another user's file at the
// name would receive what was meant for this user's own file). The
// descriptor, blocking; -1 with errno (ELOOP for a link or a file that is
// not regular, EACCES for another user's file).
int OsOpenCreate(const char* a_szPath, int a_iFlags, mode_t a_mode, bool a_blOwnOnly);

// Opens the existing name a_szPath as OsOpenCreate opens one (no link
// followed, no blocking open, a regular file only, with a_blOwnOnly only
// one of this process's user), never making it. The descriptor, blocking;
// -1 with errno (ENOENT when missing, ELOOP, EACCES as above).
int OsOpenExisting(const char* a_szPath, int a_iFlags, bool a_blOwnOnly);

