// pg_cpackage.h: the payload package file (firmware, colour and gamma tables,
// languages...): a version byte, a table of 128 entries of 256 bytes (entry 0
// the package, 1-127 the files) and the files' contents back to back.
//
// A package is described by a ".script" text, packed from the files the
// script names, opened again, listed file by file, streamed in packets and
// unpacked. Every operation answers PG_STS_SUCCESS (1) or PG_STS_FAIL (2) and
// keeps the text of its failure (Get field PG_FIELD_ERROR).
//
// The header table is one process-wide table, and GetPacket keeps its run in
// process-wide state: one package is handled at a time in a process. One lock
// guards both, so objects on several threads never see a half-written table,
// but the last open wins.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a file of the package goes.
enum EPGDESTINATION : int {
  PG_DESTINATION_TAPIR = 1,  // the image-processing component
  PG_DESTINATION_NONE = 2,
  PG_DESTINATION_SCANNER = 3,
};

// Package and file types (script words in brackets).
enum EPGTYPE : int {
  PG_TYPE_COLORTABLE = 1,      // (COLORTABLE) package or file
  PG_TYPE_FIRMWARE = 2,        // (FIRMWARE) package or file
  PG_TYPE_GAMMATABLE = 3,      // (GAMMATABLE) file
  PG_TYPE_INFO = 4,            // (INFO) file
  PG_TYPE_LANGUAGE = 5,        // (LANGUAGE) package or file
  PG_TYPE_MISCELLANEOUS = 6,   // (MISCELLANEOUS) package or file
  PG_TYPE_REBOOT = 7,          // (REBOOT) file
  PG_TYPE_GAMMA = 8,           // (GAMMA) file
  PG_TYPE_COLOR_YCC = 9,       // (COLOR_YCC) file
  PG_TYPE_COLOR_CC = 10,       // (COLOR_CC) file
  PG_TYPE_ECDO = 11,           // (ECDO) package or file
  PG_TYPE_MCDO = 12,           // (MCDO) package or file
};

// What Get copies; 1-8 are about the current file, 10-13 about the package.
enum EPGFIELD : int {
  PG_FIELD_DATA = 1,                // the file's contents (up to the length)
  PG_FIELD_ENTRYDATA = 2,           // the 16 bytes kept in the file's entry
  PG_FIELD_FILEDESCRIPTION = 3,
  PG_FIELD_FILEDESTINATION = 4,     // EPGDESTINATION as decimal text
  PG_FIELD_FILENAME = 5,
  PG_FIELD_FILESIZE = 6,            // decimal text
  PG_FIELD_FILETYPE = 7,            // EPGTYPE as decimal text
  PG_FIELD_FILEVERSION = 8,
  PG_FIELD_ERROR = 9,               // the last failure's text
  PG_FIELD_PACKAGEMODEL = 10,       // decimal text
  PG_FIELD_PACKAGEDESCRIPTION = 11,
  PG_FIELD_PACKAGETYPE = 12,        // EPGTYPE as decimal text
  PG_FIELD_PACKAGEVERSION = 13,
};

// The answer of every CPackage operation.
enum EPGSTS : int {
  PG_STS_SUCCESS = 1,
  PG_STS_FAIL = 2,
};

class CPackageImpl;

class CPackage {
 public:
  // Clears the state and creates the four file objects (without memory every
  // operation logs "m_ppackageimpl is null..." and fails).
  CPackage();
  // Closes and deletes the file objects; ends a packet run of this object.
  ~CPackage();
  CPackage(const CPackage&) = delete;
  CPackage& operator=(const CPackage&) = delete;

  // Clears the header table, the counters, the path and the error text.
  EPGSTS Close();
  // A path ending in ".script" (any case) is parsed as a script; any other
  // file becomes a one-file firmware package "<path without extension>.dzpgfw".
  EPGSTS OpenFile(const char* a_szPath);
  // Parses a script; on success the package path carries its type's
  // extension and file 1 is current. A failure clears the state.
  EPGSTS OpenScript(const char* a_szPath);
  // Reads the table of a package file and checks every file's place and size
  // against the file; file 1 is current. A failure clears the state.
  EPGSTS OpenPackage(const char* a_szPath);
  // Makes file 1 current; FileNext moves on, failing with "No more Files"
  // after the last.
  EPGSTS FileFirst();
  EPGSTS FileNext();
  // Copies a field (EPGFIELD) into the buffer, at most a_iLength bytes (texts
  // are cut to fit and terminated). Fails on a null buffer, an unknown field,
  // or a stored file name that is not one plain name.
  EPGSTS Get(EPGFIELD a_epgfield, char* a_szBuffer, int a_iLength);
  // Changes nothing: logs the request and answers PG_STS_FAIL.
  EPGSTS Set(EPGFIELD a_epgfield, const char* a_szValue);
  // Writes the package file from the files beside it (exclusive lock, written
  // under a temporary name and renamed); a failure leaves no package file.
  EPGSTS Pack();
  // Writes the package's files into its folder, each under a temporary name
  // renamed when complete; files written before a failure stay.
  EPGSTS Unpack();
  // Streams the contents of every file for the destination: a_iLength 0
  // cancels the run; a_piPercent reaches 100 at the end of the run and
  // a_pu8EndOfFile is 1 with a file's last packet. Blocks for file reads.
  EPGSTS GetPacket(unsigned char* a_pu8Buffer, int a_iLength, int* a_piRead, int* a_piPercent,
                   unsigned char* a_pu8EndOfFile, EPGDESTINATION a_epgdestination);
  // Copies the last component of a backslash-separated path (one trailing
  // backslash removed first; the whole path when it holds none) into a_szName
  // of a_sizetName bytes; fails on null arguments or a name that does not fit.
  EPGSTS BaseNameFromDir(const char* a_szPath, char* a_szName, size_t a_sizetName);

 private:
  CPackageImpl* m_ppackageimpl;
};
