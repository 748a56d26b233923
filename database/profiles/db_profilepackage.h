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
// (depth first, by name) to a_szPackage, replacing it whole (a missing or
// empty folder gives a package with the marker only). The folder is held
// through the chain of trust and read through descriptors: only folders
// and single-named regular files of root or this user go in (links,
// another user's entries and other kinds are left out). DB_STS_SUCCESS;
// DB_STS_FAIL when the folder's chain fails, a file cannot be read, the
// data would not fit 32-bit offsets, the footer outgrows its task or the
// package cannot be written (an old package stays as it was, no new one is
// left behind). The package is written into its folder held through the
// chain of trust (a folder whose chain fails is refused, logged) under a
// fresh name renamed over a_szPackage there: a link at the name is
// replaced, never followed.
EOSSTS DbProfilePackageExport(const char* a_szFolder, const char* a_szPackage);

// The largest package an export makes (its 32-bit offsets and sizes, and a
// footer of at most 1 MiB) bounds what an import takes: a larger file is
// refused before it is read, and the footer is looked for only in the last
// 1 MiB.
//
// Unpacks a_sizet bytes of a package into the folder a_szWork, which must
// exist and be empty. Every item's path must be relative, without empty, "."
// or ".." parts and without backslashes, and is opened part by part below
// a_szWork without following links; a file's offset + bytes must lie inside
// the package. DB_STS_SUCCESS; DB_STS_FAIL for a package of 26 bytes or less,
// no footer, a footer that does not load, a refused item or a failed create or
// write, or a package larger than any export makes (what was made below
// a_szWork stays; the caller removes the folder).
EOSSTS DbProfilePackageUnpack(const char* a_pbPackage, size_t a_sizet, const char* a_szWork);

// Imports the package file a_szPackage as the new content of the folder
// a_szTarget. The folder holding a_szTarget is held through the chain of
// trust (made owner-only when missing); the package is unpacked into a new
// owner-only folder of a name nobody can foresee there, which is exchanged
// with a_szTarget in one step (the name never stands free) and takes its
// mode; the old content is then removed through descriptors. On any failure
// a_szTarget is as it was and the work folder is removed; a link or a file
// at a_szTarget's name is refused. The package is opened once by
// DbProfilePackageOpen and read through that descriptor, a bounded stretch
// at a time; one larger than any export makes is refused (logged) before
// any of it is read or anything is made. DB_STS_SUCCESS;
// DB_STS_REFUSED the package is missing; DB_STS_FAIL otherwise.
EOSSTS DbProfilePackageImport(const char* a_szPackage, const char* a_szTarget);

// The package file a_szPackage a caller named, opened once for reading as
// OsCallerFileOpenRead opens it (os_callerfile.h: no link another user may
// have planted is followed). The descriptor, or -1 with errno (ENOENT
// missing), logged.
int DbProfilePackageOpen(const char* a_szPackage);

// DbProfilePackageImport of the package open at a_iPackage (left open).
EOSSTS DbProfilePackageImportFrom(int a_iPackage, const char* a_szTarget);
