// db_profilepackage.h: the profile package, one file carrying a whole profile
// folder: the 16-byte marker "*PROFILEPACKAGE*", the bytes of every file back
// to back, then a footer (root packagelist, one packageitem per entry with
// type, offset, bytes and path) that runs to the end of the file.
//
// These are the file-level steps of the profile list's export and import;
// they take no lock and touch nothing outside the folders named.
#pragma once

#include <cstddef>

#include "db_types.h"

// Writes the package of every folder and regular file below a_szFolder
// (depth first, in listing order; symbolic links and other kinds are left
// out) to a_szPackage, replacing it whole (a missing or empty folder gives a
// package with the marker only). DB_STS_SUCCESS; DB_STS_FAIL when a file
// cannot be read, the data would not fit 32-bit offsets, the footer outgrows
// its task or the package cannot be written (an old package stays as it was,
// no new one is left behind).
EOSSTS DbProfilePackageExport(const char* a_szFolder, const char* a_szPackage);

// Unpacks a_sizet bytes of a package into the folder a_szWork, which must
// exist and be empty. Every item's path must be relative, without empty, "."
// or ".." parts and without backslashes, and is opened part by part below
// a_szWork without following links; a file's offset + bytes must lie inside
// the package. DB_STS_SUCCESS; DB_STS_FAIL for a package of 26 bytes or less,
// no footer, a footer that does not load, a refused item or a failed create or
// write (what was made below a_szWork stays; the caller removes the folder).
EOSSTS DbProfilePackageUnpack(const char* a_pbPackage, size_t a_sizet, const char* a_szWork);

// Imports the package file a_szPackage as the new content of the folder
// a_szTarget: unpacks into a_szTarget + ".import" (removed first when left
// over) and swaps it in, keeping the old content in a_szTarget + ".backup"
// until the new one is in place. On any failure a_szTarget is as it was (when
// the final move fails the backup is moved back), and the working folder is
// removed. DB_STS_SUCCESS; DB_STS_REFUSED the package is missing;
// DB_STS_FAIL otherwise.
EOSSTS DbProfilePackageImport(const char* a_szPackage, const char* a_szTarget);

// Test seam: the rename the swap uses (null: rename(2)).
typedef int (*PFNDBPROFILEPACKAGEMOVE)(const char* a_szFrom, const char* a_szTo);
void DbProfilePackageSetMove(PFNDBPROFILEPACKAGEMOVE a_pfn);
