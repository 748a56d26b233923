// pg_cpackage_impl.h: the private state of CPackage and the helpers its
// sources share (the process-wide header table and its lock, entry fields,
// names, paths, whole reads and writes, files written under a temporary name).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "pg_cpackage.h"
#include "os_fs.h"

// ---- Layout of the package file (little-endian) ----
constexpr size_t PG_ENTRYSIZE = 256;
constexpr long PG_ENTRIES = 128;
constexpr long PG_MAXFILES = PG_ENTRIES - 1;        // entries 1-127
constexpr size_t PG_TABLESIZE = PG_ENTRYSIZE * PG_ENTRIES;  // 32768
// The largest script read (it is read whole): a few short lines for each of
// at most PG_MAXFILES files, comments included, are far below it.
constexpr uint64_t PG_SCRIPTMAX = 1048576;
constexpr uint64_t PG_DATAOFFSET = 1 + PG_TABLESIZE;        // 32769: after version and table
constexpr unsigned char PG_VERSION = 1;

// Entry 0, the package.
constexpr size_t PG_PKG_MODEL = 0;
constexpr size_t PG_PKG_TYPE = 4;
constexpr size_t PG_PKG_DESCRIPTION = 8;
constexpr size_t PG_PKG_VERSION = 72;
// Entries 1-127, the files.
constexpr size_t PG_FILE_NAME = 0;
constexpr size_t PG_FILE_TYPE = 64;
constexpr size_t PG_FILE_DESTINATION = 68;
constexpr size_t PG_FILE_OFFSET = 72;
constexpr size_t PG_FILE_SIZE = 76;
constexpr size_t PG_FILE_DESCRIPTION = 80;
constexpr size_t PG_FILE_VERSION = 144;
constexpr size_t PG_FILE_ENTRYDATA = 176;
// Field sizes.
constexpr size_t PG_NAMESIZE = 64;
constexpr size_t PG_DESCRIPTIONSIZE = 64;
constexpr size_t PG_VERSIONSIZE = 32;
constexpr size_t PG_ENTRYDATASIZE = 16;
constexpr size_t PG_ENTRYDATAFROM = 70;  // bytes 70-85 of a file's contents

constexpr size_t PG_PATHSIZE = 512;
constexpr size_t PG_ERRORSIZE = 256;

class CPackageImpl {
 public:
  // Formats the failure text into m_szError, logs "CPackage::<where>(): <text>"
  // and answers PG_STS_FAIL.
  EPGSTS Fail(const char* a_szWhere, const char* a_szFormat, ...) __attribute__((format(printf, 3, 4)));
  // Clears the table, the counters, the path and the error text (lock held).
  void Clear();
  // The same, keeping the error text: a failed open; answers a_epgsts.
  EPGSTS Abandon(EPGSTS a_epgsts);

  // Opens under the lock (pg_cpackage_script.cpp, pg_cpackage_open.cpp).
  EPGSTS ScriptOpen(const char* a_szPath);
  EPGSTS ScriptParse(char* a_szText);
  EPGSTS OneFileOpen(const char* a_szPath);
  EPGSTS PackageOpen(const char* a_szPath);

  char m_szPath[PG_PATHSIZE];    // the package file
  char m_szError[PG_ERRORSIZE];  // the last failure
  long m_lFile;                  // current file, from 1
  long m_lFiles;                 // number of files
  int m_fdPacket;                 // the package read by GetPacket's run, -1 when none
};

// Holds the one lock of the process-wide table and the packet run for the
// life of the object. Not re-entrant: public operations take it once.
class CPackageLock {
 public:
  CPackageLock();
  ~CPackageLock();
  CPackageLock(const CPackageLock&) = delete;
  CPackageLock& operator=(const CPackageLock&) = delete;
};

// ---- The process-wide table (pg_cpackage_table.cpp; lock held) ----
// Entry 0 (the package) to 127; null outside.
unsigned char* PgEntry(long a_lEntry);
// The whole table, PG_TABLESIZE bytes.
unsigned char* PgTable();
// Number of file entries from entry 1 on with a non-empty name.
long PgCountFiles();
// Stores a text in a fixed field (cut to size - 1, zero-filled).
void PgPutText(unsigned char* a_pu8Field, size_t a_sizetField, const char* a_szText);
// Copies a fixed field (not necessarily terminated) as a terminated text.
void PgGetText(char* a_szDst, size_t a_sizetDst, const unsigned char* a_pu8Field, size_t a_sizetField);
// True when the stored name is one plain name: terminated within the field,
// not empty, no '/' or '\', no "..", not ".".
bool PgNameIsPlain(const unsigned char* a_pu8Name);
bool PgTextIsPlainName(const char* a_szName);
// True for the model numbers whose file entries keep bytes 70-85.
bool PgModelKeepsEntryData(int32_t a_i32Model);
// a_szName in the package's folder (the name alone when the package path has
// no folder); false when it does not fit.
bool PgPathBeside(char* a_szDst, size_t a_sizetDst, const char* a_szPackage, const char* a_szName);

// The package file's extension for a package type; "" for a type without
// one (pg_cpackage_script.cpp).
const char* PgExtensionOf(int32_t a_i32Type);

// ---- Reads of the files a caller names, whole reads, files kept by users ----
// Opens the regular file a_szPath for reading, its folder held through the
// file layer's seam as a caller's file is (a link at its name followed only
// as the chain of trust allows; in a folder that fails the chain, only a
// file of one name). The descriptor, or -errno.
int PgOpenRead(const char* a_szPath);
// Reads exactly the bytes asked from the file's position; false on a
// failure or a short read.
bool PgReadAll(int a_fd, void* a_pv, size_t a_sizet);
// The open file's size in 64 bits; false when it cannot be read.
bool PgFileSize(int a_fd, uint64_t* a_pu64Size);
// Moves the open file's position to a_u64Offset; false on a failure.
bool PgSeek(int a_fd, uint64_t a_u64Offset);
// A file users keep, written beside a_szFinal (a_szFinal's folder held
// through the chain of trust) under a temporary name and renamed over it
// once whole, with the mode of a newly created file. Until Commit succeeds
// the temporary file goes with the object and the name stays as it was.
class CPgReplace {
 public:
  explicit CPgReplace(const char* a_szFinal);
  ~CPgReplace();
  CPgReplace(const CPgReplace&) = delete;
  CPgReplace& operator=(const CPgReplace&) = delete;
  // Removes what stands at the final name (a link as a link); false when
  // the folder was refused.
  bool RemoveFinal();
  // Readies the temporary file; false when the folder was refused or no
  // temporary file could be made.
  bool Begin();
  // Writes every byte at the temporary file's position; false on a failure.
  bool Write(const void* a_pv, size_t a_sizet);
  // Back to the temporary file's start (for a second write of its head).
  bool Rewind();
  // Flushes and renames the temporary file over the final name.
  bool Commit();

 private:
  int m_iDir;
  char m_szName[256];
  COsFsReplace* m_preplace;
};

// ---- The packet run (pg_cpackage_packet.cpp; lock held) ----
// Ends the run (closing its file) when it belongs to this object, or
// whoever's it is for null, so the next call starts afresh.
void PgPacketEnd(CPackageImpl* a_ppackageimpl);
