// os_coszip_impl.h: the private state of the zip archive, shared by the
// writer, reader and cipher sources; nothing else should include it.
#pragma once

#include <limits.h>
#include <sys/stat.h>
#include <zlib.h>

#include "os_coszip.h"

// ---- Private part, shared by the writer, reader and cipher sources ----
class COsFile;
struct OsZipAhead;

// A file read and deflated ahead by a worker (os_coszip_ahead.cpp): its raw
// deflate stream, the CRC of its bytes and their count.
struct OsZipDeflated {
  unsigned char* pu8Data;
  size_t sizetData;
  uint32_t u32Crc;
  uint64_t u64Size;
  void* pvJob;  // released by AheadRelease
};

class COsZipImpl {
 public:
  static constexpr uint32_t kBufferSize = 33554432u;  // 32 MiB windows at most

  // Cipher and CRC (os_coszip_crypt.cpp)
  void CryptInitialize(const unsigned char* a_pu8Password);
  void CryptUpdateKeys(unsigned char a_u8Byte);
  unsigned char CryptEncryptByte(signed char a_i8Byte);
  unsigned char CryptDecryptByte();
  unsigned CryptCrc32(unsigned a_uCrc, unsigned char a_u8Byte);
  EOSSTS CryptEncrypt(unsigned char* a_pu8Dst, size_t a_sizetDst, const unsigned char* a_pu8Src, size_t a_sizetSrc);
  // Decrypts a_pu8Src into a_pu8Dst, which may be a_pu8Src itself (each
  // byte is written at or before the one read).
  EOSSTS CryptDecrypt(bool a_blFirst, unsigned a_uCrc, unsigned char* a_pu8Dst, size_t a_sizetDst,
                      const unsigned char* a_pu8Src, size_t a_sizetSrc);
  void CrcInitialize() { m_u32Crc = 0xFFFFFFFFu; }
  void CrcUpdateKeys(unsigned char a_u8Byte) { m_u32Crc = CryptCrc32(m_u32Crc, a_u8Byte); }
  void CrcUpdate(const unsigned char* a_pu8, size_t a_sizet);
  void CrcTableFill();

  uint32_t m_au32CrcTable[256];
  uint32_t m_u32Crc;
  uint32_t m_au32Keys[3];

  // One deflate state for every entry of the object, reset between entries:
  // setting it up costs more than compressing a small file.
  bool DeflateBegin();
  void DeflateEnd();

  // Deflate ahead (os_coszip_ahead.cpp). Planned files are read and
  // deflated by worker threads in the planned order, at most a bounded
  // number of bytes ahead of the writer; the writer takes a finished one in
  // place of reading the file, or reads the file itself when its worker has
  // not begun (or the file changed since). The stream is what this object's
  // own level 9, raw, 15-bit deflate makes of the same bytes, so the archive
  // is the same either way.
  EOSSTS AheadPlan(const char* a_szPath, uint64_t a_u64Size);
  // True with the finished stream of a_szPath when it was planned, deflated
  // whole and the file is still the one read (same size a_u64Size, same
  // identity and time); jobs planned before it are dropped. False: read the
  // file as usual.
  // a_stOpened describes the file as the writer opened it.
  bool AheadTake(const char* a_szPath, uint64_t a_u64Size, const struct stat& a_stOpened,
                 OsZipDeflated* a_posdeflated);
  void AheadRelease(OsZipDeflated* a_posdeflated);
  // Drops every job (those running are left to their workers to free).
  void AheadDrop();
  // Ends the workers and frees everything (the object's destructor).
  void AheadEnd();

  // The windows are made when an entry first needs them, as large as it
  // needs (kBufferSize at most), and kept for the object's later entries: a
  // zip object that packs or reads only small files never takes 64 MiB.
  // m_pu8Store then holds at least a_sizet bytes; false (logged) without
  // the memory.
  bool StoreWindow(size_t a_sizet);
  // The same for m_pu8Compress.
  bool OutputWindow(size_t a_sizet);

  // The file an item or a plan names, opened by SetOpener's function (else
  // open(O_RDONLY)): a descriptor or -1.
  int OpenSource(const char* a_szPath) const;

  OsZipAhead* m_posahead;        // null until the first plan
  int (*m_pfnOpen)(const char*, void*);  // SetOpener's, null for open()
  void* m_pvOpen;
  z_stream m_zs;
  bool m_blDeflateReady;         // m_zs initialised (level 9, raw)
  unsigned char* m_pu8Store;     // store window / decrypt target
  size_t m_sizetStore;           // its bytes (0: not made yet)
  unsigned char* m_pu8Compress;  // deflate or inflate output
  size_t m_sizetCompress;        // its bytes (0: not made yet)
  COsFile* m_posfile;            // the archive being written
  uint64_t m_u64End;             // its bytes written so far: where the next go
  int m_iZipDir;                 // its folder, held while it is written (-1: none)
  struct stat m_stZip;           // the archive as made, removed on failure only while its name names it
  void* m_pvCentral;             // the central directory's records (os_coszip.cpp)
  char m_szPassword[512];
  char m_szPrefix[512];
  char m_szBasePath[PATH_MAX];  // an extraction's top folder: any path the destination allows
  char m_szName[512];
  char m_szZip[512];
};
