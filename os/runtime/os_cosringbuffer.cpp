// os_cosringbuffer.cpp: the shared-memory ring of records between one writer
// and one reader process.
#include "os_cosringbuffer.h"

#include <climits>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"

// Moves byte records between two processes using private copies of the block header and of one
// record header as working state. One side calls Create, the other Connect, and each claims its
// role by setting its position to 88. Write and Read then take the lock, load and check the
// header, work on the private copies and store what changed before unlocking. Write subtracts a
// record and any skipped tail from the free count, and Read adds the same bytes back once the
// record is used up. The methods share the private copies, so their contents do not carry over
// from one call to the next.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the ring's integers are little-endian");

namespace {

constexpr int kHeader = 88;
constexpr int kRecord = 16;
constexpr int kUser = 64;
// Two version bytes and four 4-byte integers come first in the packed header, 2 + 16 = 18. This
// must follow any change to OsRingBufferHeader, because Read polls the byte directly.
constexpr int kOffsetWritten = 18;  // records-written byte of the header

// Adds 7 and clears the low three bits: 1 gives 8, 8 stays 8, 9 gives 16. The sum is 64-bit so
// that a size near INT_MAX can be rounded before it is compared with a limit.
int64_t RoundUp64(int64_t a_i64) { return (a_i64 + 7) & ~(int64_t)7; }

}  // namespace

COsRingBuffer::COsRingBuffer()
    : m_iHeaderSize(kHeader),
      m_iRecordHeaderSize(kRecord),
      m_iUserAreaSize(kUser),
      m_pu8Block(nullptr),
      m_blWriter(false),
      m_u8Consumed(0),
      m_iMapped(0) {
  memset(&m_header, 0, sizeof(m_header));
  memset(&m_record, 0, sizeof(m_record));
}

COsRingBuffer::~COsRingBuffer() { Close(); }

int COsRingBuffer::BufferOverhead() { return m_iHeaderSize + m_iRecordHeaderSize; }

int COsRingBuffer::UserAreaSize() { return m_iUserAreaSize; }

int COsRingBuffer::RoundUp(int a_iValue) { return (int)RoundUp64(a_iValue); }

bool COsRingBuffer::IsDataHeaderValid() {
  // Equal positions mean either empty or full, and the free count tells them apart. With a total
  // of 200 the data area is 112: a 96-byte record at 88 uses all 112 and brings the writer back to
  // 88, with 0 free instead of 112.
  return m_header.iWriter != m_header.iReader || m_header.iFree < m_header.iTotal - m_iHeaderSize;
}

// ---- Block access -------------------------------------------------------------------------

bool COsRingBuffer::Lock() {
  // Any answer other than OS_STS_LOCKEDBYME, or a missing memory manager, counts as not locked,
  // and the callers turn that into OS_STS_BUSY.
  return g_posmem && g_posmem->SharedLock(m_pu8Block, __FILE__, __LINE__) == OS_STS_LOCKEDBYME;
}

void COsRingBuffer::Unlock() {
  if (g_posmem) g_posmem->SharedUnlock(m_pu8Block, __FILE__, __LINE__);
}

// The other process may have written anything into the block: the header is
// used only when its size is the size mapped here and its free count and
// positions lie inside the data area.
bool COsRingBuffer::ReadHeader() {
  // Checks and later use both work on this copy, so a change in the block after the memcpy cannot
  // slip in between them.
  memcpy(&m_header, m_pu8Block, sizeof(m_header));
  const int32_t iTotal = m_header.iTotal;
  auto PositionOk = [iTotal](int32_t a_iPosition) {
    // 0 passes because the other role may not be taken yet. Callers that need their own position
    // therefore test it for 0 themselves.
    return a_iPosition == 0 || (a_iPosition >= kHeader && a_iPosition < iTotal && a_iPosition % 8 == 0);
  };
  return iTotal == m_iMapped && iTotal >= kHeader + kRecord && iTotal % 8 == 0 && m_header.iFree >= 0 &&
         m_header.iFree <= iTotal - kHeader && m_header.iFree % 8 == 0 && PositionOk(m_header.iWriter) &&
         PositionOk(m_header.iReader);
}

// Stores all 88 bytes, including the other side's position and the user area. The copy must have
// been loaded under the same lock, or newer values in the block would be overwritten with old
// ones.
void COsRingBuffer::WriteHeader() { memcpy(m_pu8Block, &m_header, sizeof(m_header)); }

// A record must fit in the bytes the header counts as used (the data area
// less the free count), so a damaged size cannot reach past what was written.
bool COsRingBuffer::ReadRecord(int a_iPosition) {
  // Takes 16 bytes at the position, so callers must first move past a tail shorter than that.
  memcpy(&m_record, m_pu8Block + a_iPosition, sizeof(m_record));
  // With a total of 200 and 72 free, 40 bytes are in use, so a payload of at most 24 is accepted.
  const int64_t i64Used = (int64_t)m_header.iTotal - kHeader - m_header.iFree;
  return m_record.iSize > 0 && m_record.iConsumed >= 0 && m_record.iConsumed < m_record.iSize &&
         kRecord + RoundUp64(m_record.iSize) <= i64Used;
}

void COsRingBuffer::WriteRecord(int a_iPosition) { memcpy(m_pu8Block + a_iPosition, &m_record, sizeof(m_record)); }

// A non-null a_pvSource selects copying into the ring, otherwise the bytes go out to a_pvBuffer.
// Callers limit a_iBytes to one record's payload, so a single wrap is enough.
void COsRingBuffer::CopyPayload(int a_iPosition, int a_iAt, void* a_pvBuffer, const void* a_pvSource, int a_iBytes) {
  const int64_t i64Data = (int64_t)m_header.iTotal - kHeader;
  // With a total of 200 and a record at 176, the payload starts at relative 104: of 20 bytes, 8 go
  // to the end of the block and 12 continue at offset 88. For a record at 184 the modulo gives 0,
  // so the payload starts right at 88.
  int64_t i64Rel = ((int64_t)a_iPosition - kHeader + kRecord + a_iAt) % i64Data;
  int64_t i64First = a_iBytes < i64Data - i64Rel ? a_iBytes : i64Data - i64Rel;
  unsigned char* pu8First = m_pu8Block + kHeader + i64Rel;
  unsigned char* pu8Rest = m_pu8Block + kHeader;
  if (a_pvSource) {
    memcpy(pu8First, a_pvSource, (size_t)i64First);
    memcpy(pu8Rest, (const unsigned char*)a_pvSource + i64First, (size_t)(a_iBytes - i64First));
  } else {
    memcpy(a_pvBuffer, pu8First, (size_t)i64First);
    memcpy((unsigned char*)a_pvBuffer + i64First, pu8Rest, (size_t)(a_iBytes - i64First));
  }
}

// ---- Attach and release ---------------------------------------------------------------------

EOSSTS COsRingBuffer::Create(const char* a_szName, bool a_blWriter, int a_iDataSize) {
  if (m_pu8Block || !a_szName) {
    OSLOG(OS_LOG_ERROR, "memory already created or connected to");
    return OS_STS_FAIL;
  }
  // The total, with the data size rounded up, must still be a positive
  // 32-bit size.
  if (a_iDataSize < 0 || RoundUp64(a_iDataSize) + kHeader + kRecord > INT_MAX) {
    OSLOG(OS_LOG_ERROR, "requested size too large");
    return OS_STS_FAIL;
  }
  // The extra record header lets an empty ring hold one record of the full requested size: 96
  // gives a block of 200 and a data area of 112, which is 16 + 96.
  const int iTotal = (int)(RoundUp64(a_iDataSize) + kHeader + kRecord);
  // The lock is requested as part of the creation, which is why Unlock is called below without a
  // matching Lock here.
  void* pvBlock = g_posmem ? g_posmem->SharedAlloc(OS_SHAREDALLOC_CREATETEMPORARY, a_szName, (unsigned long)iTotal, 0,
                                                   (unsigned long)iTotal, OS_SHAREDLOCK_TRY,
                                                   OS_SHAREDFLAG_NOMODEFLAGS, __FILE__, __LINE__, nullptr)
                           : nullptr;
  if (!pvBlock) {
    OSLOG(OS_LOG_ERROR, "unable to create the memory");
    return OS_STS_FAIL;
  }
  m_pu8Block = (unsigned char*)pvBlock;
  m_iMapped = iTotal;
  m_blWriter = a_blWriter;
  m_u8Consumed = 0;
  // Fields not set below keep what the block holds, among them the other role's position, which
  // Connect later expects to be 0.
  memcpy(&m_header, m_pu8Block, sizeof(m_header));
  m_header.iTotal = iTotal;
  m_header.u8Version = 1;
  m_header.u8Version2 = 1;
  m_header.iFree = iTotal - kHeader;
  m_header.u8Written = 0;
  // Both roles start at 88, so a writer may add records before the reader joins and the reader
  // still begins with the first one.
  if (a_blWriter)
    m_header.iWriter = kHeader;
  else
    m_header.iReader = kHeader;
  WriteHeader();
  Unlock();
  OSLOG(OS_LOG_DEBUG, "%s", a_blWriter ? "created as a writer process" : "created as a reader process");
  return OS_STS_SUCCESS;
}

EOSSTS COsRingBuffer::Connect(const char* a_szName, bool a_blWriter) {
  if (m_pu8Block || !a_szName) {
    OSLOG(OS_LOG_ERROR, "memory already created or connected to");
    return OS_STS_FAIL;
  }
  void* pvBlock = g_posmem ? g_posmem->SharedAlloc(OS_SHAREDALLOC_OPEN, a_szName, 0, 0, OS_SHAREDVIEW_TOEND,
                                                   OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__, nullptr)
                           : nullptr;
  if (!pvBlock) {
    OSLOG(OS_LOG_ERROR, "unable to map view of file");
    return OS_STS_FAIL;
  }
  m_pu8Block = (unsigned char*)pvBlock;
  m_blWriter = a_blWriter;
  m_u8Consumed = 0;
  OsMemSettings osmemsettings;
  // Stays 0 when the view size is unknown or too large for an int, and the minimum size test below
  // then refuses the block.
  m_iMapped = 0;
  if (g_posmem->GetSettings(pvBlock, &osmemsettings, 1) == OS_STS_SUCCESS && osmemsettings.u64ViewSize <= INT_MAX)
    m_iMapped = (int)osmemsettings.u64ViewSize;
  if (!Lock()) {
    // Close detaches again, so that the caller's retry is not refused as already attached.
    Close();
    OSLOG(OS_LOG_DEBUG, "memory is currently locked, need to retry");
    return OS_STS_BUSY;
  }
  memset(&m_header, 0, sizeof(m_header));
  // Must come before ReadHeader, which copies 88 bytes without looking at the mapped size.
  if (m_iMapped < kHeader + kRecord) {
    Close();
    OSLOG(OS_LOG_ERROR, "ring header is damaged...");
    return OS_STS_FAIL;
  }
  bool blValid = ReadHeader();
  // Tested ahead of blValid so that a block of another version is reported as such even when its
  // other fields fail the checks.
  if (m_header.u8Version != 1) {
    Close();
    OSLOG(OS_LOG_ERROR, "version number not compatible");
    return OS_STS_FAIL;
  }
  if (!blValid) {
    Close();
    OSLOG(OS_LOG_ERROR, "ring header is damaged...");
    return OS_STS_FAIL;
  }
  // The test for 0 and the claim happen under one lock, so two processes cannot both take the same
  // role. Close does not set the position back to 0.
  int32_t* piPosition = a_blWriter ? &m_header.iWriter : &m_header.iReader;
  if (*piPosition) {
    Close();
    OSLOG(OS_LOG_ERROR, "%s", a_blWriter ? "writer process is already in use" : "reader process is already in use");
    return OS_STS_FAIL;
  }
  *piPosition = kHeader;
  WriteHeader();
  Unlock();
  OSLOG(OS_LOG_DEBUG, "%s", a_blWriter ? "connected as a writer process" : "connected as a reader process");
  return OS_STS_SUCCESS;
}

EOSSTS COsRingBuffer::Close() {
  if (!m_pu8Block) return OS_STS_SUCCESS;
  EOSSTS eossts = OS_STS_SUCCESS;
  if (g_posmem)
    g_posmem->Free(m_pu8Block, __FILE__, __LINE__, OS_LOG_MEM, true);
  else
    eossts = OS_STS_FAIL;
  // Clearing the pointer allows a new Create or Connect and makes a second Close, such as the
  // destructor's, do nothing.
  m_pu8Block = nullptr;
  m_iMapped = 0;
  m_u8Consumed = 0;
  memset(&m_header, 0, sizeof(m_header));
  memset(&m_record, 0, sizeof(m_record));
  return eossts;
}

// ---- Records ------------------------------------------------------------------------------------

EOSSTS COsRingBuffer::Write(const void* a_pvSource, int a_iOffset, int a_iCount, int* a_piWritten) {
  if (!m_pu8Block || !m_blWriter || !a_pvSource || a_iCount <= 0 || a_iOffset < 0) {
    OSLOG(OS_LOG_ERROR, "memory not created/connected OR not setup as writer");
    return OS_STS_FAIL;
  }
  if (!Lock()) {
    OSLOG(OS_LOG_DEBUG, "memory is currently locked, need to retry");
    return OS_STS_BUSY;
  }
  memset(&m_record, 0, sizeof(m_record));
  if (!ReadHeader() || !m_header.iWriter) {
    Unlock();
    OSLOG(OS_LOG_ERROR, "ring header is damaged...");
    return OS_STS_FAIL;
  }
  const int iTotal = m_header.iTotal;
  int iPosition = m_header.iWriter;
  // A record header is never split: a short tail is skipped and counted used.
  if (iTotal - iPosition < kRecord) {
    // Positions and total are multiples of 8, so the tail is exactly 8 bytes. The skip is made in
    // the private copy: if there is no room below, the block stays unchanged and the next call
    // repeats it. The free count may become -8 here, which the next test catches.
    m_header.iFree -= iTotal - iPosition;
    iPosition = kHeader;
  }
  // The smallest record takes 24 bytes, a header and one payload byte rounded up to 8.
  if (m_header.iFree < kRecord + 8) {
    Unlock();
    OSLOG(OS_LOG_DEBUG, "not enough free space, need to retry...%d < (%d + %d)", m_header.iFree, kRecord, 8);
    return OS_STS_EMPTY;
  }
  // A longer source is cut, not refused, and the caller must send the rest as another record. The
  // free count is a multiple of 8, so the rounded payload still fits.
  const int iBytes = a_iCount < m_header.iFree - kRecord ? a_iCount : m_header.iFree - kRecord;
  CopyPayload(iPosition, 0, nullptr, (const unsigned char*)a_pvSource + a_iOffset, iBytes);
  m_record.iSize = iBytes;
  m_record.iConsumed = 0;
  WriteRecord(iPosition);
  const int64_t i64Used = kRecord + RoundUp64(iBytes);
  m_header.iFree -= (int32_t)i64Used;
  // The modulo turns a record ending exactly at the block's end into 88, since ReadHeader refuses
  // a position equal to the total. With a total of 200, 20 bytes at 176 use 40, and the next
  // position is 104.
  m_header.iWriter = (int32_t)(kHeader + ((int64_t)iPosition - kHeader + i64Used) % ((int64_t)iTotal - kHeader));
  m_header.u8Written++;
  WriteHeader();
  Unlock();
  OSLOG(OS_LOG_DEBUG, "wrote %d bytes to memory", iBytes);
  if (a_piWritten) *a_piWritten = iBytes;
  return OS_STS_SUCCESS;
}

EOSSTS COsRingBuffer::Read(void* a_pvBuffer, int a_iOffset, int a_iCount, int* a_piRead, int* a_piLeft) {
  if (!m_pu8Block || m_blWriter || !a_pvBuffer || a_iCount <= 0 || a_iOffset < 0) {
    OSLOG(OS_LOG_ERROR, "memory not created/connected OR not setup as reader");
    return OS_STS_FAIL;
  }
  // A first look without the lock: nothing new since the last record taken.
  if (__atomic_load_n(m_pu8Block + kOffsetWritten, __ATOMIC_ACQUIRE) == m_u8Consumed) return OS_STS_EMPTY;
  // The unlocked look can only end the call early; everything used from here on is loaded again
  // under the lock.
  if (!Lock()) {
    OSLOG(OS_LOG_DEBUG, "memory is currently locked, need to retry");
    return OS_STS_BUSY;
  }
  if (!ReadHeader() || !m_header.iReader) {
    Unlock();
    OSLOG(OS_LOG_ERROR, "ring header is damaged...");
    return OS_STS_FAIL;
  }
  // Empty is judged on the header as the writer left it, before this side
  // skips a short tail: the slot behind such a tail may hold old bytes.
  if (!IsDataHeaderValid()) {
    Unlock();
    OSLOG(OS_LOG_DEBUG, "no data to read");
    return OS_STS_EMPTY;
  }
  const int iTotal = m_header.iTotal;
  int iPosition = m_header.iReader;
  if (iTotal - iPosition < kRecord) {
    // Gives back the tail that Write counted as used when it skipped it.
    m_header.iFree += iTotal - iPosition;
    iPosition = kHeader;
    m_header.iReader = kHeader;
  }
  bool blRecord = ReadRecord(iPosition);
  // ReadRecord also returns false for an empty slot, so size 0 is sorted out before a false result
  // is treated as damage.
  if (!m_record.iSize) {
    Unlock();
    OSLOG(OS_LOG_DEBUG, "no data to read");
    return OS_STS_EMPTY;
  }
  if (!blRecord || m_header.iFree > iTotal - kHeader) {
    Unlock();
    OSLOG(OS_LOG_ERROR, "ring record is damaged...%d %d", m_record.iSize, m_record.iConsumed);
    return OS_STS_FAIL;
  }
  const int iLeftBefore = m_record.iSize - m_record.iConsumed;
  const int iBytes = a_iCount < iLeftBefore ? a_iCount : iLeftBefore;
  CopyPayload(iPosition, m_record.iConsumed, (unsigned char*)a_pvBuffer + a_iOffset, nullptr, iBytes);
  m_record.iConsumed += iBytes;
  int iLeft = 0;
  if (m_record.iConsumed == m_record.iSize) {
    // Taken before the record is cleared, because the size is lost then. The cleared header marks
    // the slot as empty.
    const int64_t i64Used = kRecord + RoundUp64(m_record.iSize);
    memset(&m_record, 0, sizeof(m_record));
    WriteRecord(iPosition);
    m_header.iFree += (int32_t)i64Used;
    m_header.iReader = (int32_t)(kHeader + ((int64_t)iPosition - kHeader + i64Used) % ((int64_t)iTotal - kHeader));
    WriteHeader();
    // Counts finished records, so a partly read one still passes the unlocked look on the next
    // call.
    m_u8Consumed++;
  } else {
    // A partial read stores just the consumed count; the reader position and free count stay.
    // Reading 4 of 10 bytes leaves 6, and the call that takes those frees 16 + 16 = 32.
    WriteRecord(iPosition);
    iLeft = m_record.iSize - m_record.iConsumed;
  }
  Unlock();
  OSLOG(OS_LOG_DEBUG, "read %d bytes from memory", iBytes);
  if (a_piRead) *a_piRead = iBytes;
  if (a_piLeft) *a_piLeft = iLeft;
  return OS_STS_SUCCESS;
}

int COsRingBuffer::AvailableBytes() {
  if (!m_pu8Block || m_blWriter) {
    OSLOG(OS_LOG_ERROR, "memory not created/connected OR not setup as reader");
    return 0;
  }
  // The result is a snapshot, as the writer may be active meanwhile. Nothing is stored in the
  // block, and Read loads both headers afresh.
  if (!ReadHeader() || !m_header.iReader || !IsDataHeaderValid()) return 0;
  int iPosition = m_header.iReader;
  if (m_header.iTotal - iPosition < kRecord) {
    m_header.iFree += m_header.iTotal - iPosition;
    iPosition = kHeader;
    m_header.iReader = kHeader;
  }
  if (m_header.iFree > m_header.iTotal - kHeader || !ReadRecord(iPosition)) return 0;
  return m_record.iSize - m_record.iConsumed;
}

// ---- User area ----------------------------------------------------------------------------------

EOSSTS COsRingBuffer::UserAreaRead(void* a_pvBuffer, int a_iSize, int* a_piBytes) {
  if (!m_pu8Block) {
    OSLOG(OS_LOG_ERROR, "memory not created/connected");
    return OS_STS_FAIL;
  }
  if (!a_pvBuffer || a_iSize < 0) {
    OSLOG(OS_LOG_ERROR, "bad argument...%p %d", a_pvBuffer, a_iSize);
    return OS_STS_FAIL;
  }
  if (!Lock()) {
    OSLOG(OS_LOG_DEBUG, "memory is currently locked, need to retry");
    return OS_STS_BUSY;
  }
  // The sizes and positions are not checked, because the user area has a fixed place inside the 88
  // bytes that Create and Connect ensure are mapped.
  memcpy(&m_header, m_pu8Block, sizeof(m_header));
  const int iBytes = a_iSize < kUser ? a_iSize : kUser;
  memcpy(a_pvBuffer, m_header.au8User, (size_t)iBytes);
  Unlock();
  OSLOG(OS_LOG_DEBUG, "read %d bytes from user data", iBytes);
  if (a_piBytes) *a_piBytes = iBytes;
  return OS_STS_SUCCESS;
}

EOSSTS COsRingBuffer::UserAreaWrite(const void* a_pvSource, int a_iSize, int* a_piBytes) {
  if (!m_pu8Block) {
    OSLOG(OS_LOG_ERROR, "memory not created/connected");
    return OS_STS_FAIL;
  }
  if (!a_pvSource || a_iSize < 0) {
    OSLOG(OS_LOG_ERROR, "bad argument...%p %d", a_pvSource, a_iSize);
    return OS_STS_FAIL;
  }
  if (!Lock()) {
    OSLOG(OS_LOG_DEBUG, "memory is currently locked, need to retry");
    return OS_STS_BUSY;
  }
  // The whole header is loaded under the lock because WriteHeader stores all of it; old positions
  // in the private copy would otherwise undo the other side's progress.
  memcpy(&m_header, m_pu8Block, sizeof(m_header));
  // A request for 100 bytes stores 64 and still succeeds, so the caller learns of the cut from
  // *a_piBytes. Bytes past a shorter source keep their old values.
  const int iBytes = a_iSize < kUser ? a_iSize : kUser;
  memcpy(m_header.au8User, a_pvSource, (size_t)iBytes);
  WriteHeader();
  Unlock();
  OSLOG(OS_LOG_DEBUG, "wrote %d bytes to user area", iBytes);
  if (a_piBytes) *a_piBytes = iBytes;
  return OS_STS_SUCCESS;
}
