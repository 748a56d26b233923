// os_logfolder.h: the log folder of this process, held by its descriptor.
// The folder a session or a utility started alone logs into lies in a
// shared folder (or in the user's home place where that folder's chain of
// trust fails for him), whose owner may rename or exchange what is in it.
// It is made new and owner-only, and held open from then on: every file
// the process makes or opens below it afterwards is reached through the
// descriptor ("/proc/self/fd/N/<rest>"), never by its name again, so it
// lands in the very folder that was made, wherever that folder's name went
// meanwhile.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "os_fs.h"

// Makes a_szParent/a_szName exclusively, owner-only (0700, whatever the
// creation mask), a_szParent reached by the chain of trust (os_trustdir.h),
// checks that what was made is an empty folder of this process's user and
// holds it as the process's log folder named that way (one held before is
// given back). Where a_szParent's chain fails for this user (a folder on it
// is another non-root user's, or others may write it without the sticky
// bit), or he may make no name in it, the folder is made in his home place
// for a_szParent instead (os_privatedir.h: $HOME/.scannerlogs followed by
// a_szParent's path), with one log line naming the folder passed over, and
// held by that name. 0, or the errno: ENOENT a_szParent is missing, EEXIST
// when anything has the name (nothing is followed), EPERM when the name
// was exchanged before it could be opened (the made folder is then left as
// it is), EACCES when there is no home place either. Does not block.
int OsLogFolderMake(const char* a_szParent, const char* a_szName);

// A new log folder a_szParent/"log." + a_szStamp made and held as
// OsLogFolderMake does (in the home place where it passes a_szParent
// over); while the name is taken, the stamp's last three digits count up,
// so the name keeps the form of a stamp. Its path (where it was made) into
// a_szOut. False when no name is free, none could be made or the path does
// not fit. Does not block.
bool OsLogFolderClaim(const char* a_szParent, const char* a_szStamp, char* a_szOut, size_t a_sizetOut);

// Once the process's log is there: logs the line naming the folder the
// held log folder's making passed over for the home place, when no log
// was there to take it then. Nothing otherwise, or a second time.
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

// a_szPath as it must be opened: when it names the held log folder or a
// path below it, the same place through the held descriptor
// ("/proc/self/fd/N" and the rest of the path, "/proc/self/fd/N/." for the
// folder itself); otherwise a_szPath as it is. False (a_szOut empty) when the result does not fit. Does not block.
bool OsLogFolderReach(const char* a_szPath, char* a_szOut, size_t a_sizetOut);

// True when a_szPath names the held log folder and that folder is this
// process's user's, which group and others cannot write; when it names
// no held folder, whether a_szPath itself (a link is not followed) is such
// a folder. Does not block.
bool OsLogFolderIsOwn(const char* a_szPath);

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
