// Zip archives: writer (zip64 records, entry comments, traditional
// encryption), reader, and the archive passwords of diagnostic packages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"
#include "os_cosfile.h"

class COsZipImpl;

class COsZip {
 public:
  // Creates the private part (CRC table; its two data windows of up to 32
  // MiB are made as entries need them); on failure every operation logs
  // "m_poszipimpl is null..." and fails with 1.
  COsZip();
  // Closes an archive still open without finishing it; frees the buffers.
  ~COsZip();
  COsZip(const COsZip&) = delete;
  COsZip& operator=(const COsZip&) = delete;

  // Creates/truncates the archive and readies it for items, its folder held
  // through the file layer's seam (the session's log folder through its
  // descriptor). OS_STS_SUCCESS; OS_STS_FAIL bad path or failed open. a_blFolderPrefix puts every entry
  // below the archive's name cut at ".dzlog"; a_blNested has no effect. Blocks
  // for file I/O.
  EOSSTS CompressStart(const char* a_szZip, const char* a_szPassword, bool a_blFolderPrefix, bool a_blNested);
  // The same for the archive a_szName (one plain name) of the held folder
  // a_iDir (os_fs.h): a link at the name is refused, never followed, and a
  // failed archive is removed only while its name still names it.
  EOSSTS CompressStartAt(int a_iDir, const char* a_szName, const char* a_szPassword, bool a_blFolderPrefix,
                         bool a_blNested);
  // Appends one entry (file or folder) described by a_posfileinfo; deflated
  // when a_blCompress, encrypted when a password is in force (argument, else
  // the archive's). Type "5"/"7" adds the diagnostic entry comment. The
  // callback's non-zero result cancels and is returned. An entry name of 512
  // characters or more is refused with 3 (OS_STS_BADARG), nothing written. a_ppu8Mapping is
  // accepted for callers that hold the data mapped; it is left unchanged.
  EOSSTS CompressItem(OsFileInfo* a_posfileinfo, bool a_blCompress, EOSSTS (*a_pfnProgress)(OsFilePackageProgress*),
                      OsFilePackageProgress* a_posprogress, unsigned char** a_ppu8Mapping, const char* a_szPassword,
                      const char* a_szName, const char* a_szType);
  // Announces a file (as CompressItem will open it, of about a_u64Size
  // bytes) that a later CompressItem of this archive deflates: worker threads
  // may read and deflate it ahead, in the order of the plans. The archive's
  // bytes are the same as without; an item never planned, added out of
  // order, or whose file changed meanwhile is read when added. Files of 0 or
  // more than 32 MiB are not read ahead. OS_STS_SUCCESS; OS_STS_BADARG empty
  // path; OS_STS_NOMEMORY. CompressStart and CompressFinalize drop the plans.
  EOSSTS CompressPlan(const char* a_szPath, uint64_t a_u64Size);
  // How this archive opens the files its items and plans name: a_pfnOpen
  // returns a read-only descriptor of a_szPath (or -1), called on the
  // writer's thread and, for plans, on worker threads (it must be
  // thread-safe). Null restores OpenSource. Set before the first plan.
  void SetOpener(int (*a_pfnOpen)(const char* a_szPath, void* a_pvUser), void* a_pvUser);
  // The opener used when none is set: "/proc/self/fd/N", the name of a file
  // the caller holds open, is that file again from its start; any other
  // path is opened through the file layer's seam (its folder by the chain
  // of trust, a link at its name followed only as the chain allows; in a
  // folder that fails the chain, only a file of one name). A read-only
  // descriptor, or -1. Thread-safe; a_pvUser is not used.
  static int OpenSource(const char* a_szPath, void* a_pvUser);
  // Status OS_STS_SUCCESS: writes the central directory and end records (zip64
  // when needed) with the comment (argument, else SetComment's) and closes. Any
  // other status: closes and deletes the archive, returns OS_STS_SUCCESS. A
  // write that fails when the archive is flushed at the end deletes it and
  // returns the status.
  EOSSTS CompressFinalize(EOSSTS a_eossts, const char* a_szComment);
  // Packs a file or a whole folder tree into a new archive in one call,
  // taking what a collector takes whatever opener is set: the item held
  // through the chain of trust, everything below it through held folders
  // (no link followed or packed; folders that pass the chain, at most 64
  // levels; files of root or this user with one name, another's entry
  // holding the "unable to get" text). OS_STS_FAIL a link given as the item.
  EOSSTS Compress(const char* a_szZip, const char* a_szPassword, const char* a_szComment, const char* a_szPath,
                  bool a_blCompress, EOSSTS (*a_pfnProgress)(OsFilePackageProgress*),
                  OsFilePackageProgress* a_posprogress);
  // Extracts every entry into the existing folder a_szDestination.
  // OS_STS_SUCCESS; OS_STS_FILENOTFOUND archive or destination missing;
  // OS_STS_FAIL any other failure (bad or unsafe entry name, CRC mismatch,
  // wrong password, damaged records). Never writes or deletes outside the
  // destination. A failure removes what this extraction (and the nested ones
  // it ran) created. A nested archive is announced to the callback with
  // u8NestedStart set for that call.
  EOSSTS Decompress(const char* a_szZip, const char* a_szPassword, const char* a_szDestination,
                    EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                    bool a_blFlatten);
  // Process-wide archive comment (at most 8191 characters; null/empty clears).
  static void SetComment(const char* a_szText);
  // Copy the base path / the open archive's name (empty when none).
  void GetBasePath(char* a_szBuffer, size_t a_sizetBuffer);
  void GetZipFilename(char* a_szBuffer, size_t a_sizetBuffer);
  // Password of package kind "service" or "trace" in a process-wide buffer
  // (overwritten by the next call; no lock); "" when none can be derived.
  static const char* GetPassword(const char* a_szKind, const char* a_szCompany, const char* a_szInput);
  // Empty operation; returns OS_STS_SUCCESS.
  static EOSSTS MakePassword(const char* a_szA, const char* a_szB, const char* a_szC);
  // Replaces a built-in scrambled input (0 maker's service, 1 other brands'
  // service, 2 and 3 the two named brands' service, 4 trace); null restores
  // the default. Process-wide setting; OS_STS_FAIL for an unknown index.
  static EOSSTS SetBuiltInInput(int a_iIndex, const char* a_szInput);

 private:
  COsZipImpl* m_poszipimpl;
};

