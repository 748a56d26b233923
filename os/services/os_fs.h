// os_fs.h: the file layer's one seam. Every file and folder is reached
// through it: a folder is opened from a named base (or a path the caller
// gave) by the chain of trust and held; everything below it is then made,
// opened, replaced, removed, renamed, looked at, listed, copied and read
// through the held descriptor and ONE plain name (no '/', not "." or "..")
// that is never followed as a link.
//
// The chain of trust: a folder is held only when every folder from "/" down
// to it belongs to root or this process's (effective) user and is writable
// by group or others only where it is sticky. The walk opens one name at a
// time with openat(O_NOFOLLOW); a link met on the way counts only when the
// folder holding it passes and, where others may write in that folder, the
// link is the user's or the folder owner's; its target is walked the same
// way, at most 40 links per walk. A trusted file is a regular file of root
// or this user that group and others cannot write, with one name.
//
// One return convention for the whole seam: a descriptor, a count or 0 on
// success, -errno on failure. OsFsStatus turns it into a status, once, at
// the caller's boundary. Nothing here logs (a refusal is told by the
// return, its folder and reason by OsFsRefusedFolder/OsFsRefusedWhy, for the
// caller's one log line); nothing blocks on a FIFO. Descriptors returned
// are close-on-exec; the caller closes them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os_def.h"

// ---- Bases of OsFsOpenDir (negative: never a descriptor) ----
enum EOSFSBASE : int {
  OS_FSBASE_INSTALL = -1001,   // the installation: the folder of the module that holds this layer
  OS_FSBASE_WRITABLE = -1002,  // the writable root (configuration key RootPath)
  OS_FSBASE_SHARED = -1003,    // the shared root (configuration key RootPathShared)
  OS_FSBASE_LOG = -1004,       // the session's held log folder (reached through its descriptor)
  OS_FSBASE_OWN = -1005,       // the user's own place: $HOME/.scannerlogs (made 0700 with OS_FSDIR_MAKE)
  OS_FSBASE_TEMP = -1006,      // the temporary folder: TMPDIR when absolute, else /tmp
  OS_FSBASE_CALLER = -1007,    // the path itself, as the caller gave it (absolute, or from the current folder)
};

// ---- Flags of OsFsOpenDir and OsFsOpenCallerDir ----
// Make the missing folders on the way (each made, opened without following
// a link and given exactly the mode asked for with fchmod; the creation mask
// is never touched). The mode must itself pass the rule (else -EINVAL).
constexpr unsigned OS_FSDIR_MAKE = 0x1u;
// The folder reached must be this user's own and owner-only (mode & 077 ==
// 0): a folder of his left wider is refused (-EACCES), never narrowed.
constexpr unsigned OS_FSDIR_OWN = 0x2u;
// The last name is a prefix: a new folder of that prefix and six letters or
// digits nobody can foresee is made (the mode given, owner-only at most)
// and held; its name goes to the caller's buffer.
constexpr unsigned OS_FSDIR_FRESH = 0x4u;
// The last folder is made by this call: -EEXIST when anything (a link too)
// has the name.
constexpr unsigned OS_FSDIR_NEW = 0x8u;
// (OsFsOpenCallerDir) A final link is followed when the chain rule allows it
// (see above): the folder and name given are then its target's.
constexpr unsigned OS_FSDIR_LASTLINK = 0x10u;
// (OsFsOpenCallerDir) Where the chain fails, the folder the caller chose is
// held all the same, reached without following any link on the way, and
// the answer says it is untrusted: open files in it with OS_FSFILE_ONELINK.
constexpr unsigned OS_FSDIR_UNTRUSTEDOK = 0x20u;
// (OsFsOpenDir) No link is followed anywhere on the walk (-ELOOP at one):
// below a held base, the folder reached lies below it whatever links the
// names on the way hold.
constexpr unsigned OS_FSDIR_BELOW = 0x40u;

// The folder a_szPath below the base a_iBase, held: a_iBase is a held
// folder's descriptor or an EOSFSBASE; a_szPath is '/'-separated names below
// it ("" or null: the base itself; ".." never leads above a held base), or
// for OS_FSBASE_CALLER the whole path. The walk is the chain of trust; the
// base's own path is walked from "/" too (the log folder and a descriptor
// are not: they were checked when held). a_uFlags OS_FSDIR_*, a_mode the
// mode of folders made. The descriptor (O_RDONLY | O_DIRECTORY, or O_PATH
// where the user may pass through but not list); -ENOENT missing, -ENOTDIR
// a name on the way is no folder, -EACCES the rule fails (or OS_FSDIR_OWN),
// -EEXIST (OS_FSDIR_NEW), -ELOOP too many links, -ENAMETOOLONG,
// -EINVAL a bad argument or mode, -ENODEV a named base that is not set.
int OsFsOpenDir(int a_iBase, const char* a_szPath, unsigned a_uFlags, mode_t a_mode, char* a_szMade = nullptr,
                size_t a_sizetMade = 0);

// The folder of a caller's file, for what follows at one plain name.
struct OsFsCallerDir {
  int iDir;         // held folder, -1 when none
  bool blTrusted;   // false: held under OS_FSDIR_UNTRUSTEDOK while the chain fails
  char szName[256]; // the file's plain last name in it
};

// The folder holding the file a_szPath (a path without '/' lies in the
// current folder), held through the chain of trust, and the file's plain
// last name, into a_p (flags OS_FSDIR_LASTLINK, OS_FSDIR_UNTRUSTEDOK). 0, or
// -errno as OsFsOpenDir, and -EINVAL no plain last name or one that does not
// fit. Close a_p->iDir.
int OsFsOpenCallerDir(const char* a_szPath, unsigned a_uFlags, OsFsCallerDir* a_p);

// The folder and the reason of this thread's last refusal by a walk (empty
// when none), for the caller's one log line naming the folder passed over.
const char* OsFsRefusedFolder();
const char* OsFsRefusedWhy();

// The user's own folder a_szName (a plain name, for example ".user.<uid>")
// in the folder a_szParent that others share (an absolute path, not made
// here): an owner-only folder of this user at the name is held (made 0700
// with OS_FSDIR_MAKE when missing). When something else holds the name (a
// link, a file, another user's folder, one of his left wider, never
// narrowed), the first by name of his owner-only folders a_szName + "." +
// six letters or digits beside it is held, or with OS_FSDIR_MAKE one is made
// under a fresh name. Where a_szParent's chain fails for this user, no name
// can be made in it, or it is crowded (past 64 such folders or 4096 names),
// the same is done in his own place (OS_FSBASE_OWN) followed by
// a_szParent's path, made 0700 with OS_FSDIR_MAKE; OsFsRefusedFolder/Why
// then name the folder passed over (else they are empty), for the caller's
// one log line. The descriptor and the held folder's path in a_szPath, or
// -errno as OsFsOpenDir (-ENOENT none and no OS_FSDIR_MAKE).
int OsFsOpenUserDir(const char* a_szParent, const char* a_szName, unsigned a_uFlags, char* a_szPath,
                    size_t a_sizetPath);

// A new log folder a_szParent/"log." + a_szStamp, made by this call,
// owner-only (0700), and held: a_szParent (an absolute path, not made here)
// reached by the chain of trust, or, where that fails for this user or no
// name can be made in it, his own place (OS_FSBASE_OWN) followed by
// a_szParent's path, made 0700; OsFsRefusedFolder/Why then name the folder
// passed over (else they are empty). While the name is taken, the stamp's
// last three digits count up (000 to 999). The descriptor and the folder's
// path into a_szPath; -errno as OsFsOpenDir (-ENOENT a_szParent missing,
// -EEXIST no name free, -EINVAL a stamp shorter than three characters).
int OsFsMakeLogDir(const char* a_szParent, const char* a_szStamp, char* a_szPath, size_t a_sizetPath);

// ---- Options of OsFsOpenAt (and of the source of OsFsCopyAt) ----
constexpr unsigned OS_FSFILE_CREATE = 0x1u;   // made (O_EXCL) when missing; an existing name opened as it is
constexpr unsigned OS_FSFILE_NEW = 0x2u;      // only a new file: -EEXIST when anything has the name
constexpr unsigned OS_FSFILE_OWN = 0x4u;      // only this user's file (-EACCES)
constexpr unsigned OS_FSFILE_TRUSTED = 0x8u;  // only a trusted file (see above; -EACCES)
constexpr unsigned OS_FSFILE_ONELINK = 0x10u; // only a file with one name (-EACCES)
constexpr unsigned OS_FSFILE_OURS = 0x20u;    // only a file of root or this user (-EACCES)

// Opens the regular file a_szName in the held folder a_iDir with the access
// flags a_iFlags (O_RDONLY, O_WRONLY, O_RDWR, O_APPEND, O_TRUNC: a file is
// cut only once it passed the options). A link at the name is never followed
// (-ELOOP), anything but a regular file refused (-ELOOP), a FIFO never
// waited for. a_mode is a new file's mode (less the creation mask). The
// descriptor, blocking; -ENOENT missing, -EEXIST, -EACCES, -EINVAL a name
// that is not plain.
int OsFsOpenAt(int a_iDir, const char* a_szName, int a_iFlags, unsigned a_uOpts, mode_t a_mode = 0600);

// A new file of the held folder a_iDir named a_szPrefix and six letters or
// digits nobody can foresee, made exclusively (a_mode less the creation
// mask) and opened with the access flags a_iFlags; its name into a_szMade.
// The descriptor, or -errno (-EINVAL a prefix that is not plain,
// -ENAMETOOLONG the name does not fit, -EEXIST no free name was found).
int OsFsOpenFreshAt(int a_iDir, const char* a_szPrefix, int a_iFlags, mode_t a_mode, char* a_szMade,
                    size_t a_sizetMade);

// ---- Options of OsFsReplaceAt, COsFsReplace and OsFsCopyAt's target ----
constexpr unsigned OS_FSREPLACE_NOSYNC = 0x100u;  // output that can be made again: no flush to the disk
constexpr unsigned OS_FSREPLACE_NEW = 0x200u;     // nothing may stand at the name: -EEXIST, the name untouched

// Writes a_sz bytes of a_pv as the whole file a_szName of the held folder
// a_iDir: a new file of an unpredictable name (O_EXCL | O_NOFOLLOW) written,
// flushed and renamed over the name, so readers see the old file or the new
// one whole and a link at the name is replaced, never followed. The new
// file gets a_mode, or with a_mode 0 the old file's mode when that was a
// regular file of this user, else 0666 less the creation mask. On any
// failure the temporary file is removed and the name left as it was. 0 or
// -errno (-EINVAL bad arguments).
int OsFsReplaceAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz, unsigned a_uOpts = 0,
                  mode_t a_mode = 0);

class COsFsReplaceImpl;

// The same written in pieces, for output too large to hold whole. Until
// Commit succeeds (after any failure, or when the object goes without one)
// the temporary file is removed and the name left as it was.
class COsFsReplace {
 public:
  COsFsReplace(int a_iDir, const char* a_szName, unsigned a_uOpts = 0, mode_t a_mode = 0);
  ~COsFsReplace();
  COsFsReplace(const COsFsReplace&) = delete;
  COsFsReplace& operator=(const COsFsReplace&) = delete;
  // 0 while the replacement stands, else the -errno that ended it.
  int Error() const;
  // The temporary file's descriptor (for a writer of its own; -1 once
  // ended). The object keeps it.
  int Fd() const;
  // Appends the bytes: 0, or -errno (the replacement abandoned).
  int Write(const void* a_pv, size_t a_sz);
  // Flushes (unless OS_FSREPLACE_NOSYNC) and renames over the name: 0, or
  // -errno (the name left as it was).
  int Commit();

 private:
  COsFsReplaceImpl* m_p;
};

// ---- Options of OsFsRemoveAt ----
constexpr unsigned OS_FSREMOVE_TREE = 0x1u;  // a folder with everything below it
constexpr unsigned OS_FSREMOVE_OWN = 0x2u;   // only an entry of this user (-EACCES otherwise)

// Removes a_szName of the held folder a_iDir: a file or a link as itself,
// an empty folder, or with OS_FSREMOVE_TREE a folder and everything below
// it through descriptors (links removed as links, nothing outside it ever
// reached; at most 64 levels). With a_pstSame, only while the name still
// names that object (device and inode). A null a_szName with
// OS_FSREMOVE_TREE empties the held folder itself. 0 when it is gone (or
// was missing); -errno (-ENOTEMPTY, -EACCES, -ESTALE another object at the
// name).
int OsFsRemoveAt(int a_iDir, const char* a_szName, unsigned a_uOpts = 0, const struct stat* a_pstSame = nullptr);

// ---- Options of OsFsRenameAt ----
constexpr unsigned OS_FSRENAME_NOREPLACE = 0x1u;  // -EEXIST when the new name is taken
constexpr unsigned OS_FSRENAME_EXCHANGE = 0x2u;   // the two names exchanged

// Renames a_szFrom of the held folder a_iFromDir to a_szTo of a_iToDir
// (both plain names; the entry is moved as itself, a link as a link). 0 or
// -errno.
int OsFsRenameAt(int a_iFromDir, const char* a_szFrom, int a_iToDir, const char* a_szTo, unsigned a_uOpts = 0);

// Makes a_szTo of the held folder a_iToDir a second name of the entry
// a_szFrom of a_iFromDir (both plain names; a link is linked as itself,
// never followed). 0 or -errno (-EEXIST when a_szTo is taken).
int OsFsLinkAt(int a_iFromDir, const char* a_szFrom, int a_iToDir, const char* a_szTo);

// The entry a_szName of the held folder a_iDir as itself (a link is not
// followed); a null a_szName: the held folder. 0 or -errno.
int OsFsStatAt(int a_iDir, const char* a_szName, struct stat* a_pst);

// The object the entry a_szName of the held folder a_iDir leads to, a link
// followed (a look only, as at the entries of /proc/N/fd). 0 or -errno.
int OsFsStatFollowAt(int a_iDir, const char* a_szName, struct stat* a_pst);

// The folder a_szName of the held folder a_iDir, held when it is this
// user's own whatever its mode (a link never followed), for the caller to
// narrow one left open to others. The descriptor; -ENOENT, -ENOTDIR not a
// folder, -ELOOP a link, -EACCES another user's, -EINVAL.
int OsFsOpenOwnDirAt(int a_iDir, const char* a_szName);

// Adds to the inotify instance a_iInotify a watch (a_u32Mask, IN_* events)
// of the entry a_szName of the held folder a_iFd as itself (a link at the
// name is watched, never followed), or, with a null a_szName, of the object
// held at a_iFd itself, wherever its name went. The watch descriptor (one
// object, one watch), or -errno.
int OsFsWatchAt(int a_iInotify, int a_iFd, const char* a_szName, uint32_t a_u32Mask);

// 1 when the held folder a_iDir is the held folder a_iTop or lies below it
// (the folders from a_iDir up to "/", at most 64, compared by device and
// inode), 0 when not, -errno.
int OsFsLiesBelow(int a_iDir, int a_iTop);

// One entry of a listing.
struct OsFsEntry {
  std::string strName;
  struct stat st;  // the entry as itself
};

// The entries of the held folder a_iDir ("." and ".." left out, one gone
// meanwhile left out too), sorted by name, into a_pvec. Their count, or
// -E2BIG past a_sizetMax entries (the first a_sizetMax kept), or -errno.
int OsFsListAt(int a_iDir, size_t a_sizetMax, std::vector<OsFsEntry>* a_pvec);

// Copies the file a_szFrom of a_iFromDir (opened as OsFsOpenAt opens it
// with a_uFromOpts) onto a_szTo of a_iToDir as OsFsReplaceAt writes it
// (a_uToOpts OS_FSREPLACE_*, a_mode as there). 0 or -errno.
int OsFsCopyAt(int a_iFromDir, const char* a_szFrom, unsigned a_uFromOpts, int a_iToDir, const char* a_szTo,
               unsigned a_uToOpts = 0, mode_t a_mode = 0);

// Copies everything below the held folder a_iFromDir into the held folder
// a_iToDir: each regular file as OsFsCopyAt copies it (a_uFromOpts; the
// target replaced, given the source's mode), each folder made with a_mode
// (or taken when one is there), at most 64 levels deep; a link or any other
// entry is passed over, never followed. 0, or the first -errno met (the
// copy goes on past it).
int OsFsCopyTreeAt(int a_iFromDir, int a_iToDir, unsigned a_uFromOpts, mode_t a_mode);

// Reads the file open at a_fd from its position to its end into a_pstr.
// The byte count; -EFBIG past a_sizetMax bytes (a_pstr then empty); -errno.
long OsFsReadFd(int a_fd, size_t a_sizetMax, std::string* a_pstr);

// Opens a_szName of a_iDir as OsFsOpenAt does for reading (a_uOpts) and
// reads it whole as OsFsReadFd does.
long OsFsReadAt(int a_iDir, const char* a_szName, unsigned a_uOpts, size_t a_sizetMax, std::string* a_pstr);

// Opens the regular file held at a_fd again for reading, as a descriptor of
// its own (its own position), never reached by a name; anything else held
// there is refused (-EINVAL). The descriptor, or -errno.
int OsFsReopenFd(int a_fd);

// ---- The .ini reader ----
// An .ini text's lines: a leading byte-order mark skipped, CR and NUL
// dropped, empty lines left out; "[section]" and "key=value" lines, names
// compared in any case.
using OsFsIni = std::vector<std::string>;

// Reads the .ini text open at a_fd (at most 4 MB) into a_pini. 0, -EFBIG,
// or -errno.
int OsFsIniRead(int a_fd, OsFsIni* a_pini);

// Splits a_sizet bytes of .ini text held in memory into a_pini.
void OsFsIniSplit(const char* a_pb, size_t a_sizet, OsFsIni* a_pini);

// (OsFsIniGet) The first line of the key across every section of that name,
// its lines in those sections counted into *a_psizetLines; a value that
// does not fit is -ERANGE, never cut.
constexpr unsigned OS_FSINI_SINGLE = 0x1u;

// The value of a_szKey in the first section a_szSection ("@N": the N-th line
// below the section line) into a_szOut, cut to fit; see OS_FSINI_SINGLE. 0,
// or -ENOENT (a_szOut empty) when there is none.
int OsFsIniGet(const OsFsIni& a_ini, const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut,
               unsigned a_uOpts = 0, size_t* a_psizetLines = nullptr);

// The first value of a_szKey in the sections a_szSection of the trusted
// .ini file a_szPath (a caller's path: its folder held by the chain of
// trust, a final link followed where the chain allows it; the file opened
// as OS_FSFILE_TRUSTED opens it and read as OsFsIniRead reads it), as
// OsFsIniGet finds it with OS_FSINI_SINGLE (its lines there counted into
// *a_psizetLines). 0; -ENOENT no such file; -EACCES refused or not to be
// opened (OsFsRefusedFolder/Why name the folder, or the file's path, and
// the reason); -EFBIG a file past 4 MB; -ERANGE a value that does not fit
// a_szOut (left empty); -ENODATA no such key; -EINVAL a bad argument;
// another -errno the read failed.
int OsFsIniGetTrusted(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                      size_t a_sizetOut, size_t* a_psizetLines = nullptr);

// ---- The system reader ----
constexpr unsigned OS_FSSYS_LINK = 0x1u;  // the link's target, not the file

// The system's own trees, /proc, /sys, /dev and /etc, are the only fixed
// paths the layer reaches by name (every other path is rejected with
// -EINVAL). /proc and /sys, whose names only the kernel makes, are opened
// as they are, but never through a process's links out of them (cwd,
// root, exe, and those of fd, map_files, ns; -ELOOP), which only
// OS_FSSYS_LINK reads. Below /dev and /etc the folder is held through the
// chain of trust (as OsFsOpenDir walks), and a link at the last name is
// followed except in a folder others may write in (/dev/shm, /dev/mqueue),
// where another user's name is not taken either (-EACCES).

// Reads a file of the system's own trees (above), at most a_sizetMax bytes
// (-EFBIG past them), without waiting on a FIFO; with OS_FSSYS_LINK the
// target of the link at the path. The byte count or -errno.
long OsFsReadSystem(const char* a_szPath, size_t a_sizetMax, std::string* a_pstr, unsigned a_uOpts = 0);

// Lists the folder a_szPath of the system's trees (above) as OsFsListAt
// lists a held folder: for the kernel's folders of other users' processes,
// which the chain of trust does not hold. The count, -E2BIG past a_sizetMax, or -errno.
int OsFsListSystem(const char* a_szPath, size_t a_sizetMax, std::vector<OsFsEntry>* a_pvec);

// Opens the device a_szPath of the system's tree /dev (reached as above)
// with the access flags a_iFlags (O_RDONLY, O_WRONLY, O_RDWR): never made,
// never the controlling terminal, never waited for. The descriptor, blocking; -ENODEV not a device, -EINVAL a
// path outside /dev, or -errno.
int OsFsOpenSystem(const char* a_szPath, int a_iFlags);

// ---- Helpers ----
// True when a_szName is one plain name: not empty, no '/', not "." or "..".
bool OsFsIsPlainName(const char* a_szName);

// True when the owner a_uid counts as the chain of trust counts it: root or
// this process's (effective) user.
bool OsFsOwnerCounts(uid_t a_uid);

// True when a_st (from fstat of what was opened) passes the rule: a folder
// of root or this user writable by group or others only when sticky, or a
// trusted file.
bool OsFsPasses(const struct stat& a_st);

// The process's file creation mask, read without changing it (umask()
// would, for a moment, for every thread); 022 when it cannot be read.
mode_t OsFsCreationMask();

// The status of a seam's answer: OS_STS_SUCCESS (>= 0), OS_STS_FILENOTFOUND
// (-ENOENT, -ENOTDIR), OS_STS_ACCESSDENIED (-EACCES, -EPERM, -ELOOP,
// -EROFS), OS_STS_EXISTS (-EEXIST), OS_STS_BADARG (-EINVAL, -ENAMETOOLONG,
// -EBADF), OS_STS_NOMEMORY (-ENOMEM, -EFBIG, -E2BIG, -ERANGE), OS_STS_BUSY
// (-EBUSY, -EAGAIN), OS_STS_IOERROR (-EIO), else OS_STS_FAIL.
EOSSTS OsFsStatus(long a_lRc);
