// os_collectopen.h: what a diagnostic collector (the package's item list and
// writer, scanprobe's own collection, the installation files it copies) may
// take. A collector follows no link: it holds the top folder it collects
// (reached through the chain of trust) and opens everything below it one
// name at a time with O_NOFOLLOW, checking what it opened. It takes only
// regular files of root or this process's user that have a single name
// (another name is a hard link someone may have made to a file from
// elsewhere), and enters only folders of root or this user. Whatever another
// user may rename in such a folder is opened afresh and checked again, so it
// can only ever bring in what the collector takes anyway. None of these
// block (a FIFO is never waited for).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

// True when a collector takes the object a_st describes (from fstat of what
// it opened): a folder or a regular file by the rules above.
bool OsCollectTakes(const struct stat& a_st);

// The top folder a_szPath of a collection, held (O_RDONLY | O_DIRECTORY,
// close-on-exec): the folders above it pass the chain of trust (os_fs.h),
// so nobody else can put another folder at its name, and the folder itself
// passes OsCollectTakes (a link at its name counts only when its target
// passes the chain of trust whole). -1 with errno (ENOENT missing, EACCES
// refused, logged at debug level with the folder passed over).
int OsCollectOpenTop(const char* a_szPath);

// Opens a_szRelative ('/'-separated plain names; "" is a_iTop itself) below
// the held folder a_iTop, every name with O_NOFOLLOW, every folder on the
// way and the object reached checked with OsCollectTakes. A folder is opened
// O_RDONLY | O_DIRECTORY, a file O_RDONLY (both close-on-exec); a_pst, when
// given, receives the object's fstat. -1 with errno: ENOENT missing, ELOOP
// a link, EACCES refused, ENOTDIR a file on the way.
int OsCollectOpenAt(int a_iTop, const char* a_szRelative, struct stat* a_pst);

// The names held by the folder open at a_iDir (a duplicate descriptor is
// read; "." and ".." left out), sorted, into a_pvec; false when it cannot
// be listed.
bool OsCollectList(int a_iDir, std::vector<std::string>* a_pvec);
