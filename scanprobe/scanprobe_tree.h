// scanprobe_tree.h: one inner zip of scanprobe's own collection: a folder
// tree packed as a diagnostic collector takes it (through the file layer's
// seam, os_fs.h: no link followed, nothing of another user's).
#pragma once

#include "os_def.h"

class COsZip;
struct OsFileInfo;

// The description of the open file or folder a_iFd as the zip writer takes
// an item (its full path "/proc/self/fd/N": it is read again through the
// descriptor, never by a name). False when it cannot be described.
bool ScanprobeHeldInfo(int a_iFd, OsFileInfo* a_pinfo);

// Writes the new zip a_szZip (encrypted with a_szPassword) of the folder
// a_szFolder and everything below it that a collector takes: no link is
// followed or packed, no file or folder of another user is. Entries are
// named from the folder's own name down ("zunar/", "zunar/x.log"), as
// COsZip::Compress names them. OS_STS_SUCCESS; OS_STS_FILENOTFOUND or
// OS_STS_ACCESSDENIED when the folder is missing or not taken (no zip is
// left); the archive's failure otherwise. Blocks for file I/O.
EOSSTS ScanprobeCompressTree(COsZip* a_poszip, const char* a_szZip, const char* a_szPassword, const char* a_szFolder);
