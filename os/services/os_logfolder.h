// os_logfolder.h: the log folder of this process, held by its descriptor.
// The folder a session or a utility started alone logs into lies in a
// shared folder (or in the user's own place where that folder's chain of
// trust fails for him), whose owner may rename or exchange what is in it.
// It is made new and owner-only (OsFsMakeLogDir, os_fs.h) and held open
// from then on: every file the process makes or opens below it afterwards
// is reached through the descriptor (OS_FSBASE_LOG), never by its name
// again, so it lands in the very folder that was made, wherever that
// folder's name went meanwhile.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "os_fs.h"

// Holds a_iFd, the log folder OsFsMakeLogDir made as a_szPath, as the
// process's log folder (one held before is given back; a_iFd is kept until
// OsLogFolderRelease). Where the making passed a_szParent over for the
// user's own place (this thread's last refusal names the failing folder),
// OsLogFolderLogPassedOver names it. Call it right after the making.
void OsLogFolderHold(int a_iFd, const char* a_szPath, const char* a_szParent);

// Once the process's log is there: logs the line naming the folder the
// held log folder's making (OsFsMakeLogDir, OsLogFolderHold) passed over
// for the user's own place. Nothing otherwise, or a second time.
void OsLogFolderLogPassedOver();

// The held folder's path (as it was made) into a_szOut; false (a_szOut
// empty) when none is held or it does not fit.
bool OsLogFolderName(char* a_szOut, size_t a_sizetOut);

// The part of a_szPath below the held log folder into a_szRest ("" for
// the folder itself), to be reached as OsFsOpenDir(OS_FSBASE_LOG, a_szRest)
// wherever the folder's name has gone; false (a_szRest empty) when
// a_szPath lies elsewhere or the rest does not fit. Does not block.
bool OsLogFolderBelow(const char* a_szPath, char* a_szRest, size_t a_sizetRest);

// The folder a_szFolder held as OsFsOpenDir holds it (a_uFlags, a_mode
// as there): at or below the held log folder through its descriptor
// (OS_FSBASE_LOG), wherever the folder's name has gone; elsewhere by the
// chain of trust from the path (OS_FSBASE_CALLER). With a_pblInLog, which
// of the two. The descriptor, or -errno as OsFsOpenDir.
int OsLogFolderOpenDir(const char* a_szFolder, unsigned a_uFlags, mode_t a_mode, bool* a_pblInLog = nullptr);

// The folder of the file a_szPath held as OsLogFolderOpenDir holds it (a
// path without '/' lies in the current folder), and the file's plain last
// name, into a_p (no flags: a link at the name is the caller's to refuse).
// 0, or -errno as OsFsOpenDir, -EINVAL no plain last name or one that does
// not fit. Close a_p->iDir.
int OsLogFolderOpenFileDir(const char* a_szPath, OsFsCallerDir* a_p);

// The held folder's descriptor (valid until OsLogFolderRelease), -1 when
// none is held.
int OsLogFolderFd();

// A duplicate of the held folder's descriptor (close-on-exec), the
// caller's to close; -1 when none is held.
int OsLogFolderDup();

// Gives the held folder back. With a_blRemoveWhenEmpty an empty folder is
// removed first, provided its name still names the folder held. Nothing
// when none is held.
void OsLogFolderRelease(bool a_blRemoveWhenEmpty);
