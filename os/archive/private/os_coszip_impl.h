// os_coszip_impl.h: the private state of the zip archive, shared by the
// writer, reader and cipher sources; nothing else should include it.
#pragma once

#include <zlib.h>

#include "os_coszip.h"

// ---- Private part, shared by the writer, reader and cipher sources ----
class COsFile;

class COsZipImpl {
 public:
  static constexpr uint32_t kBufferSize = 33554432u;  // 32 MiB windows

  // Cipher and CRC (os_coszip_crypt.cpp)
  void CryptInitialize(const unsigned char* a_pu8Password);
  void CryptUpdateKeys(unsigned char a_u8Byte);
  unsigned char CryptEncryptByte(signed char a_i8Byte);
  unsigned char CryptDecryptByte();
  unsigned CryptCrc32(unsigned a_uCrc, unsigned char a_u8Byte);
  EOSSTS CryptEncrypt(unsigned char* a_pu8Dst, size_t a_sizetDst, const unsigned char* a_pu8Src, size_t a_sizetSrc);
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

  z_stream m_zs;
  bool m_blDeflateReady;         // m_zs initialised (level 9, raw)
  unsigned char* m_pu8Store;     // store window / decrypt target
  unsigned char* m_pu8Compress;  // deflate or inflate output
  COsFile* m_posfile;            // the archive being written
  void* m_pvCentral;             // std::vector of central-directory records
  char m_szPassword[512];
  char m_szPrefix[512];
  char m_szBasePath[512];
  char m_szName[512];
  char m_szZip[512];
};
