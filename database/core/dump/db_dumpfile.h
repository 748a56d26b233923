// db_dumpfile.h: the diagnostic dump files of the database and its tables.
#pragma once

#include <cstddef>

// Builds the path of a dump in the log folder (configuration key 1, 16):
// the caller's name (only its last path element is used, so a dump never
// leaves the log folder) with "_HHMMSSmmm" before its last extension, or
// appended when it has none; without a name a_szBase, the time text and
// ".txt". Returns the path length, or -1 when it does not fit.
int DbDumpPath(char* a_szPath, size_t a_sizetPath, const char* a_szName, const char* a_szBase);

// Creates (or truncates) the file for writing in a folder the chain of
// trust holds, without following a link in its last element; only this
// user's own file is written over; owner read/write. The descriptor, or -1.
int DbDumpCreate(const char* a_szPath);

// Writes the whole text (no result: a dump is a diagnostic).
void DbDumpWrite(int a_iFd, const char* a_szText);
