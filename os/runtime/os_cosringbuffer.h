// os_cosringbuffer.h: records of bytes from one writer process to one reader
// process through a named file-backed block (COsMem::SharedAlloc).
//
// The block is an 88-byte header (version, total size, free count, writer
// and reader positions, records written, a 64-byte user area), then a
// circular data area of records: a 16-byte record header (payload size,
// bytes consumed) and the payload, each record starting on a multiple of 8.
// Integers are little-endian, the header is packed.
//
// Every operation that touches the block takes the block's record lock and
// never waits for it: a lock held by the other process answers
// OS_STS_BUSY (4) at once and the caller retries. The lock excludes other
// processes only, so each side is used by one thread at a time. Every size
// and position read from the block is checked against the block before use:
// a damaged header or record is refused with OS_STS_FAIL.
#pragma once

#include <cstdint>

#include "os_def.h"

#pragma pack(push, 1)
// The block header as it lies at offset 0 of the block.
struct OsRingBufferHeader {
  uint8_t u8Version;       // 1
  uint8_t u8Version2;      // 1, not checked
  int32_t iTotal;          // block size in bytes
  int32_t iFree;           // free bytes of the data area
  int32_t iWriter;         // offset of the next record header; 0: no writer
  int32_t iReader;         // offset of the record being read; 0: no reader
  uint8_t u8Written;       // records written, modulo 256
  uint8_t au8Reserved[5];
  uint8_t au8User[64];     // free for the users of the ring
};
// A record header inside the data area.
struct OsRingBufferRecord {
  int32_t iSize;      // payload bytes; 0 marks an empty slot
  int32_t iConsumed;  // payload bytes the reader has taken
  uint8_t au8Reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(OsRingBufferHeader) == 88, "the ring header is 88 bytes");
static_assert(sizeof(OsRingBufferRecord) == 16, "a record header is 16 bytes");

class COsRingBuffer {
 public:
  // No block; sizes 88, 16, 64.
  COsRingBuffer();
  // Close.
  ~COsRingBuffer();
  COsRingBuffer(const COsRingBuffer&) = delete;
  COsRingBuffer& operator=(const COsRingBuffer&) = delete;

  // Creates the named block (a temporary file, owner-only, removed when this
  // side closes) for a_iDataSize bytes of records and attaches this side as
  // writer or reader. OS_STS_SUCCESS; OS_STS_FAIL (already attached, null name,
  // size out of range, the block could not be made).
  EOSSTS Create(const char* a_szName, bool a_blWriter, int a_iDataSize);
  // Attaches this side to an existing block in the role given. OS_STS_SUCCESS;
  // OS_STS_FAIL (already attached, null name, no such block, wrong version,
  // damaged header, role taken); OS_STS_BUSY the other side holds the lock.
  EOSSTS Connect(const char* a_szName, bool a_blWriter);
  // Writer: adds one record of min(a_iCount, room) bytes from a_pvSource +
  // a_iOffset; *a_piWritten (may be null) = bytes. OS_STS_SUCCESS; OS_STS_FAIL
  // misuse or damaged block; OS_STS_BUSY locked; OS_STS_EMPTY no room
  // (deliberately not the OS_STS_NOMEMORY of other calls that find no room).
  EOSSTS Write(const void* a_pvSource, int a_iOffset, int a_iCount, int* a_piWritten);
  // Reader: copies the next bytes of the current record to a_pvBuffer +
  // a_iOffset; the record is freed once its last byte is read. *a_piRead and
  // *a_piLeft (bytes left in the record) may be null. OS_STS_SUCCESS;
  // OS_STS_FAIL misuse or damaged block; OS_STS_BUSY locked; OS_STS_EMPTY
  // nothing to read.
  EOSSTS Read(void* a_pvBuffer, int a_iOffset, int a_iCount, int* a_piRead, int* a_piLeft);
  // Reader: bytes left in the record at the reader position (without the
  // lock); 0 when there is none, for the writer or a damaged block.
  int AvailableBytes();
  // Either side: copies min(64, a_iSize) bytes out of / into the user area;
  // *a_piBytes (may be null) = bytes. OS_STS_SUCCESS; OS_STS_FAIL no block or
  // bad argument; OS_STS_BUSY locked.
  EOSSTS UserAreaRead(void* a_pvBuffer, int a_iSize, int* a_piBytes);
  EOSSTS UserAreaWrite(const void* a_pvSource, int a_iSize, int* a_piBytes);
  // Gives the block back (COsMem::Free) and forgets it: OS_STS_SUCCESS;
  // OS_STS_FAIL when the memory manager is already gone (the block is forgotten
  // all the same).
  EOSSTS Close();
  // 104 (header and one record header) and 64.
  int BufferOverhead();
  int UserAreaSize();
  // a_iValue rounded up to a multiple of 8.
  static int RoundUp(int a_iValue);
  // The private header copy shows data: the positions differ, or the free
  // count is below total - 88.
  bool IsDataHeaderValid();

 private:
  bool Lock();
  void Unlock();
  // Reads the block header into the private copy and checks it.
  bool ReadHeader();
  void WriteHeader();
  // Reads the record header at a_iPosition into the private copy and checks
  // it against the bytes in use.
  bool ReadRecord(int a_iPosition);
  void WriteRecord(int a_iPosition);
  // Copies between the caller and the data area, a_iAt bytes after the
  // record header at a_iPosition, wrapping at the end of the block.
  void CopyPayload(int a_iPosition, int a_iAt, void* a_pvBuffer, const void* a_pvSource, int a_iBytes);

  int m_iHeaderSize;        // 88
  int m_iRecordHeaderSize;  // 16
  int m_iUserAreaSize;      // 64
  unsigned char* m_pu8Block;
  bool m_blWriter;
  uint8_t m_u8Consumed;     // reader: records consumed, modulo 256
  OsRingBufferHeader m_header;
  OsRingBufferRecord m_record;
  int m_iMapped;            // bytes of the block mapped in this process
};
