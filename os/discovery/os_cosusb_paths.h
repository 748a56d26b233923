// os_cosusb_paths.h: the paths the discovery is given by the configuration
// or a caller (a program, a model's library, a mark file, the models'
// folder, an override .ini), looked at through the file layer's seam: the
// folder is held by the chain of trust (os_fs.h), the name in it looked at
// as itself, a final link followed only where the chain allows it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "os_def.h"

// What stands at a_szPath (absolute, or from the current folder) into
// a_pst. False when nothing does, or its folder fails the chain of trust.
// Does not block.
bool OsUsbLookAt(const char* a_szPath, struct stat* a_pst);

// True when a_szPath is, as OsUsbLookAt sees it, a regular file this
// process's user may run.
bool OsUsbIsProgram(const char* a_szPath);

// True when a_szPath is a folder held through the chain of trust.
bool OsUsbIsFolder(const char* a_szPath);

// The names of the folders among the first 4096 entries of the folder
// a_szFolder (held through the chain of trust; a link counts as the folder
// it leads to where the chain allows it), sorted, into a_pvec. False when
// the folder cannot be held or listed.
bool OsUsbListFolders(const char* a_szFolder, std::vector<std::string>* a_pvec);

// The first value of a_szKey in the sections a_szSection of the .ini file
// a_szPath, read only from a trusted file (OsFsIniGetTrusted: root's or this
// user's, with one name, that group and others cannot write, in a folder
// the chain of trust holds); a refusal is logged once ("configuration file
// ignored"). OS_STS_SUCCESS; OS_STS_FILENOTFOUND missing;
// OS_STS_ACCESSDENIED refused; OS_STS_NOMEMORY the value does not fit
// a_szOut (left empty) or the file is larger than 4 MB; OS_STS_FAIL no such
// key or a bad argument; another status a failed read.
EOSSTS OsUsbTrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                          size_t a_sizetOut);

// Writes a network-interface request text whole as the caller's file
// a_szFile: a new file renamed over the name in its folder held through the
// chain of trust, so a link at the name is replaced, never written through,
// and the service reads the old request or the new one whole. True when
// written (a failure is logged).
bool OsUsbWriteRequest(const char* a_szFile, const char* a_szText);
