// os_cosfile_compress.cpp: the "QVMCMP01" compressed stream. A buffer is cut
// into blocks of at most 65,536 bytes; each block is stored with the block
// sort + move-to-front + run-length coding, or with run-length coding alone.
#include <cstring>

#include "os_coslog.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"

namespace {

const unsigned char s_au8CmpMagic[8] = {'Q', 'V', 'M', 'C', 'M', 'P', '0', '1'};
constexpr unsigned int CMP_HEADERSIZE = 24;
constexpr unsigned int CMP_BLOCKHEADERSIZE = 16;
constexpr unsigned int CMP_BLOCKSIZE = 65536;
constexpr unsigned int CMP_STAGECAPACITY = 0x110000;


// Blocks this large and larger are mapped apart (as the C library's heap
// does by default).
constexpr size_t kCoderMappedFrom = 128u << 10;

unsigned int* AllocIndexes(size_t a_sizetEntries, const char* a_szName) {
  return (unsigned int*)COsFileImpl::CoderBlock(a_sizetEntries * sizeof(unsigned int), a_szName);
}

// Codes a_uLength bytes as run and literal tokens into at most
// a_sizetCapacity bytes; false (nothing logged) when they do not fit.
bool PackRuns(unsigned char* a_pu8Out, size_t a_sizetCapacity, const unsigned char* a_pu8In, unsigned int a_uLength,
              unsigned int* a_puOutLength) {
  *a_puOutLength = 0;
  if (a_uLength == 0) return true;
  size_t o = 0, ctrl = 0;
  auto Put = [&](unsigned char a_u8) -> bool {
    if (o >= a_sizetCapacity) return false;
    a_pu8Out[o++] = a_u8;
    return true;
  };
  if (!Put(0)) return false;
  for (unsigned int j = 0; j < a_uLength;) {
    if ((size_t)j + 2 < a_uLength && a_pu8In[j] == a_pu8In[j + 1] && a_pu8In[j] == a_pu8In[j + 2]) {
      if (a_pu8Out[ctrl] != 0) {
        ctrl = o;
        if (!Put(0)) return false;
      }
      a_pu8Out[ctrl] = 129;
      if (!Put(a_pu8In[j])) return false;
      unsigned int k = j + 1;
      while ((size_t)k + 1 < a_uLength && a_pu8Out[ctrl] < 255 && a_pu8In[k] == a_pu8In[k + 1]) {
        a_pu8Out[ctrl]++;
        k++;
      }
      j = k;
      ctrl = o;
      if (!Put(0)) return false;
    } else {
      if (!Put(a_pu8In[j])) return false;
      a_pu8Out[ctrl]++;
      j++;
      if (a_pu8Out[ctrl] == 127) {
        ctrl = o;
        if (!Put(0)) return false;
      }
    }
  }
  if (a_pu8Out[ctrl] == 0) o--;
  *a_puOutLength = (unsigned int)o;
  return true;
}

// Length of a_uLength bytes coded as literal tokens only: one control byte
// per 127 bytes. Run tokens can make a block longer than this (four bytes
// for every three of "aaabbbccc..."), literal tokens never.
size_t LiteralLength(unsigned int a_uLength) { return (size_t)a_uLength + ((size_t)a_uLength + 126) / 127; }

// Codes a_uLength bytes as literal tokens of 127 bytes (the last shorter);
// a_pu8Out holds LiteralLength(a_uLength) bytes.
unsigned int PackLiterals(unsigned char* a_pu8Out, const unsigned char* a_pu8In, unsigned int a_uLength) {
  size_t o = 0;
  for (unsigned int j = 0; j < a_uLength; j += 127) {
    unsigned int uToken = a_uLength - j < 127 ? a_uLength - j : 127;
    a_pu8Out[o++] = (unsigned char)uToken;
    memcpy(a_pu8Out + o, a_pu8In + j, uToken);
    o += uToken;
  }
  return (unsigned int)o;
}

// Run-length codes a block's stage into its data area of a_sizetRoom bytes.
// A block that run tokens would make longer than its literals is stored as
// literal tokens: any reader of the format takes them, and no block ever
// needs more than LiteralLength.
unsigned int PackBlock(unsigned char* a_pu8Data, size_t a_sizetRoom, const unsigned char* a_pu8Stage,
                       unsigned int a_uLength) {
  const size_t sizetLiteral = LiteralLength(a_uLength);
  unsigned int uPacked = 0;
  if (PackRuns(a_pu8Data, sizetLiteral < a_sizetRoom ? sizetLiteral : a_sizetRoom, a_pu8Stage, a_uLength, &uPacked))
    return uPacked;
  return PackLiterals(a_pu8Data, a_pu8Stage, a_uLength);
}

}  // namespace

unsigned char* COsFileImpl::CoderBlock(size_t a_sizetBytes, const char* a_szName) {
  if (!g_posmem) return nullptr;
  return (unsigned char*)g_posmem->Alloc(a_sizetBytes, __FILE__, __LINE__,
                                         a_sizetBytes < kCoderMappedFrom ? OS_LOG_MEM : OS_LOG_MEMVIRTUAL, true,
                                         a_szName);
}

size_t COsFileImpl::CompressBound(unsigned int a_uInLength) {
  const unsigned int uFull = a_uInLength / CMP_BLOCKSIZE, uRest = a_uInLength % CMP_BLOCKSIZE;
  // The stream header, the blocks, and the zeros after the last block.
  size_t sizetBound = CMP_HEADERSIZE + (size_t)uFull * (CMP_BLOCKHEADERSIZE + LiteralLength(CMP_BLOCKSIZE));
  if (uRest) sizetBound += CMP_BLOCKHEADERSIZE + LiteralLength(uRest);
  return sizetBound + CMP_BLOCKHEADERSIZE;
}

EOSSTS COsFileImpl::PackBits(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                             unsigned int a_uLength, unsigned int* a_puOutLength) {
  if (a_uOutCapacity < a_uLength) {
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  unsigned int uPacked = 0;
  if (!PackRuns(a_pu8Out, a_uOutCapacity, a_pu8In, a_uLength, &uPacked)) {
    if (a_puOutLength) *a_puOutLength = 0;
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  if (a_puOutLength) *a_puOutLength = uPacked;
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::UnpackBits(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                               unsigned int a_uLength, unsigned int* a_puOutLength) {
  if (a_puOutLength) *a_puOutLength = 0;
  if (a_uOutCapacity < a_uLength) {
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  size_t o = 0;
  size_t i = 1;
  while (i < a_uLength) {
    unsigned int c = a_pu8In[i - 1];
    if (c >= 129) {
      size_t sizetRun = c - 128;
      if (sizetRun > a_uOutCapacity - o) goto corrupt;
      memset(a_pu8Out + o, a_pu8In[i], sizetRun);
      o += sizetRun;
      i += 2;
    } else if (c == 128) {
      i += 2;
    } else if (c == 0) {
      i += 1;
    } else {
      // The literals must lie within the input and fit the output.
      if (i + c > a_uLength || c > a_uOutCapacity - o) goto corrupt;
      memcpy(a_pu8Out + o, a_pu8In + i, c);
      o += c;
      i += c + 1;
    }
  }
  if (a_puOutLength) *a_puOutLength = (unsigned int)o;
  return OS_STS_SUCCESS;
corrupt:
  OSLOG(OS_LOG_ERROR, "PackBits failed: corrupt token at %u...", (unsigned int)(i - 1));
  return OS_STS_FAIL;
}

EOSSTS COsFileImpl::MoveToFront(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                                unsigned int a_uLength) {
  if (a_uOutCapacity < a_uLength) {
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  unsigned char au8List[256];
  for (int i = 0; i < 256; i++) au8List[i] = (unsigned char)i;
  for (unsigned int i = 0; i < a_uLength; i++) {
    unsigned char u8 = a_pu8In[i];
    // Runs are the common case after the block sort.
    if (au8List[0] == u8) {
      a_pu8Out[i] = 0;
      continue;
    }
    unsigned int uPos = (unsigned int)((const unsigned char*)memchr(au8List, u8, sizeof au8List) - au8List);
    a_pu8Out[i] = (unsigned char)uPos;
    memmove(au8List + 1, au8List, uPos);
    au8List[0] = u8;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::UnmoveToFront(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                                  unsigned int a_uLength) {
  if (a_uOutCapacity < a_uLength) {
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  unsigned char au8List[256];
  for (int i = 0; i < 256; i++) au8List[i] = (unsigned char)i;
  for (unsigned int i = 0; i < a_uLength; i++) {
    unsigned int uPos = a_pu8In[i];
    unsigned char u8 = au8List[uPos];
    a_pu8Out[i] = u8;
    memmove(au8List + 1, au8List, uPos);
    au8List[0] = u8;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::BWTTransform(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                                 unsigned int a_uLength, unsigned int* a_puPrimary, unsigned int* a_puCachedLength,
                                 unsigned int** a_ppuSortArray, unsigned int** a_ppuInitialArray) {
  const unsigned int n = a_uLength;
  if (a_uOutCapacity < n) {
    OSLOG(OS_LOG_ASSERT, "a_szOutput buffer is too small...");
    return OS_STS_FAIL;
  }
  // The sort indexes the block written twice with signed 32-bit entries.
  if (n >= (1u << 30)) {
    OSLOG(OS_LOG_ASSERT, "Buffer overflow, need a bigger uNumber_t...");
    return OS_STS_FAIL;
  }
  *a_puPrimary = 0;
  if (n == 0) return OS_STS_SUCCESS;
  if (n == 1) {
    a_pu8Out[0] = a_pu8In[0];
    *a_puPrimary = 1;
    return OS_STS_SUCCESS;
  }
  // The arrays are built for the first block length; a longer block later
  // would overrun them, so they are built again for it.
  if (*a_ppuSortArray && *a_ppuInitialArray && n > *a_puCachedLength) {
    OSMEMFREE(*a_ppuSortArray);
    OSMEMFREE(*a_ppuInitialArray);
    *a_ppuSortArray = nullptr;
    *a_ppuInitialArray = nullptr;
  }
  if (!*a_ppuSortArray || !*a_ppuInitialArray) {
    OSMEMFREE(*a_ppuSortArray);
    OSMEMFREE(*a_ppuInitialArray);
    *a_ppuSortArray = nullptr;
    *a_ppuInitialArray = nullptr;
    *a_puCachedLength = n;
    *a_ppuInitialArray = AllocIndexes((size_t)n + 1, "BWTInitialArray");
    *a_ppuSortArray = AllocIndexes(RotationSortEntries(n), "BWTSortArray");
    if (!*a_ppuInitialArray || !*a_ppuSortArray) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    // The rotations in their first order, 0, n-1, ..., 1: the order the
    // stream's rows of equal rotations derive from (see SortRotations).
    unsigned int* puInit = *a_ppuInitialArray;
    puInit[0] = 0;
    for (unsigned int i = 1; i < n; i++) puInit[i] = n - i;
  }
  unsigned int* puSa = *a_ppuSortArray;
  if (!SortRotations(a_pu8In, n, puSa, a_puPrimary)) {
    OSLOG(OS_LOG_ASSERT, "Rotation sort failed...");
    return OS_STS_FAIL;
  }
  for (unsigned int i = 0; i < n; i++) {
    unsigned int uIdx = puSa[i];
    a_pu8Out[i] = a_pu8In[uIdx == 0 ? n - 1 : uIdx - 1];
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::BWTUntransform(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                                   unsigned int a_uLength, unsigned int a_uPrimary) {
  const unsigned int n = a_uLength;
  if (a_uOutCapacity < n) {
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  if (n == 0) return OS_STS_SUCCESS;
  // The row index comes from the stream: anything past the extra entry is corrupt.
  if (a_uPrimary > n) {
    OSLOG(OS_LOG_ERROR, "Primary index out of range (%u > %u)...", a_uPrimary, n);
    return OS_STS_FAIL;
  }
  unsigned int* puT = AllocIndexes((size_t)n + 1, "BWTUntransform");
  if (!puT) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  // Stable ordering of the positions by their byte (a counting sort).
  unsigned int auStart[257];
  memset(auStart, 0, sizeof(auStart));
  for (unsigned int i = 0; i < n; i++) auStart[a_pu8In[i] + 1]++;
  for (int c = 1; c <= 256; c++) auStart[c] += auStart[c - 1];
  for (unsigned int i = 0; i < n; i++) puT[auStart[a_pu8In[i]]++] = i;
  unsigned int uPos = puT[a_uPrimary];
  for (unsigned int i = 0; i < n; i++) {
    a_pu8Out[i] = a_pu8In[uPos];
    uPos = puT[uPos];
  }
  OSMEMFREE(puT);
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::CompressChunk(unsigned char* a_pu8Out, unsigned int* a_puOutLength, const unsigned char* a_pu8In,
                                  unsigned int a_uInLength, EOSFILECOMPRESSION a_eosfilecompression,
                                  unsigned char* a_pu8Scratch, unsigned int* a_puCachedLength,
                                  unsigned int** a_ppuSortArray, unsigned int** a_ppuInitialArray,
                                  EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                                  OsFilePackageProgress* a_posfilepackageprogress, unsigned long* a_pulBudget) {
  if (!a_pu8Out || !a_puOutLength || !a_pu8In || a_uInLength == 0) {
    OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
    return OS_STS_FAIL;
  }
  const size_t sizetCapacity = *a_puOutLength;
  *a_puOutLength = 0;
  if (a_eosfilecompression != OS_FILECOMPRESSION_BWT && a_eosfilecompression != OS_FILECOMPRESSION_PACKBITS) {
    OSLOG(OS_LOG_ASSERT, "Looks like we need to add a new compression handler...");
    return OS_STS_FAIL;
  }
  if (sizetCapacity < CMP_HEADERSIZE) {
    OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
    return OS_STS_FAIL;
  }
  memcpy(a_pu8Out, s_au8CmpMagic, 8);
  OsMemPutLe32(a_pu8Out + 8, CMP_HEADERSIZE);
  OsMemPutLe32(a_pu8Out + 12, CMP_BLOCKHEADERSIZE);
  OsMemPutLe64(a_pu8Out + 16, a_uInLength);
  size_t sizetOut = CMP_HEADERSIZE;
  for (unsigned int uDone = 0; uDone < a_uInLength;) {
    unsigned int uBlock = a_uInLength - uDone < CMP_BLOCKSIZE ? a_uInLength - uDone : CMP_BLOCKSIZE;
    // Every stage writes within the room left: a block needs its header and
    // at most its literal coding.
    const size_t sizetRoom = sizetCapacity - sizetOut;
    if (sizetRoom < CMP_BLOCKHEADERSIZE + LiteralLength(uBlock)) {
      OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
      return OS_STS_FAIL;
    }
    const size_t sizetDataRoom = sizetRoom - CMP_BLOCKHEADERSIZE;
    const unsigned int uStageRoom =
        sizetDataRoom < CMP_STAGECAPACITY ? (unsigned int)sizetDataRoom : CMP_STAGECAPACITY;
    unsigned char* pu8Header = a_pu8Out + sizetOut;
    unsigned char* pu8Data = pu8Header + CMP_BLOCKHEADERSIZE;
    unsigned char* pu8Block = const_cast<unsigned char*>(a_pu8In) + uDone;
    unsigned int uPrimary = 0, uPacked = 0;
    if (a_eosfilecompression == OS_FILECOMPRESSION_BWT) {
      if (BWTTransform(pu8Data, uStageRoom, pu8Block, uBlock, &uPrimary, a_puCachedLength, a_ppuSortArray,
                       a_ppuInitialArray) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "BWTTransform failed...");
        return OS_STS_FAIL;
      }
      if (MoveToFront(a_pu8Scratch, CMP_STAGECAPACITY, pu8Data, uBlock) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "MoveToFront failed...");
        return OS_STS_FAIL;
      }
      uPacked = PackBlock(pu8Data, sizetDataRoom, a_pu8Scratch, uBlock);
    } else {
      uPacked = PackBlock(pu8Data, sizetDataRoom, pu8Block, uBlock);
    }
    OsMemPutLe32(pu8Header, (uint32_t)a_eosfilecompression);
    OsMemPutLe32(pu8Header + 4, uPrimary);
    OsMemPutLe32(pu8Header + 8, uBlock);
    OsMemPutLe32(pu8Header + 12, uPacked);
    // Zeros where the next block header goes, as far as the room allows.
    const size_t sizetLeft = sizetDataRoom - uPacked;
    memset(pu8Data + uPacked, 0, sizetLeft < CMP_BLOCKHEADERSIZE ? sizetLeft : CMP_BLOCKHEADERSIZE);
    sizetOut += CMP_BLOCKHEADERSIZE + uPacked;
    uDone += uBlock;
    if (a_pfnCallback) {
      unsigned long ulStep = 0;
      if (a_pulBudget) {
        ulStep = uBlock < *a_pulBudget ? uBlock : *a_pulBudget;
        *a_pulBudget -= ulStep;
      }
      if (a_posfilepackageprogress) a_posfilepackageprogress->u64BytesDone += ulStep;
      EOSSTS eossts = a_pfnCallback(a_posfilepackageprogress);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_DEBUG, "Cancel requested...");
        *a_puOutLength = (unsigned int)sizetOut;
        return eossts;
      }
    }
  }
  *a_puOutLength = (unsigned int)sizetOut;
  return OS_STS_SUCCESS;
}

EOSSTS COsFileImpl::Decompress(unsigned char* a_pu8Out, unsigned int* a_puOutLength, const unsigned char* a_pu8In,
                               unsigned int a_uInLength, unsigned char* a_pu8Scratch) {
  if (!a_puOutLength || !a_pu8In || a_uInLength == 0) {
    OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
    return OS_STS_FAIL;
  }
  const size_t sizetCapacity = a_pu8Out ? *a_puOutLength : 0;
  *a_puOutLength = 0;
  if (a_uInLength < 8 || memcmp(a_pu8In, s_au8CmpMagic, 8) != 0) {
    OSLOG(OS_LOG_ERROR, "Not a compression file...");
    return OS_STS_FAIL;
  }
  // Fields the header (or the input) does not cover stay 0.
  unsigned char au8Header[CMP_HEADERSIZE];
  memset(au8Header, 0, sizeof(au8Header));
  memcpy(au8Header, a_pu8In, a_uInLength < 16 ? a_uInLength : 16);
  uint32_t u32HeaderSize = OsMemGetLe32(au8Header + 8);
  size_t sizetHeader = u32HeaderSize < CMP_HEADERSIZE ? u32HeaderSize : CMP_HEADERSIZE;
  if (sizetHeader > a_uInLength) sizetHeader = a_uInLength;
  memset(au8Header + 8, 0, sizeof(au8Header) - 8);
  if (sizetHeader > 8) memcpy(au8Header + 8, a_pu8In + 8, sizetHeader - 8);
  uint32_t u32BlockHeaderSize = OsMemGetLe32(au8Header + 12);
  uint64_t u64Uncompressed = OsMemGetLe64(au8Header + 16);
  if (u64Uncompressed == 0 || u32HeaderSize >= a_uInLength) return OS_STS_SUCCESS;
  // A block header of no bytes would never advance through the stream.
  if (u32BlockHeaderSize == 0) {
    OSLOG(OS_LOG_ERROR, "Not a compression file: block header size 0...");
    return OS_STS_FAIL;
  }
  const size_t sizetKnown = u32BlockHeaderSize < CMP_BLOCKHEADERSIZE ? u32BlockHeaderSize : CMP_BLOCKHEADERSIZE;
  size_t sizetPos = u32HeaderSize;
  size_t sizetProduced = 0;
  while (sizetPos < a_uInLength) {
    unsigned char au8Block[CMP_BLOCKHEADERSIZE];
    memset(au8Block, 0, sizeof(au8Block));
    size_t sizetData = sizetPos + u32BlockHeaderSize;
    if (sizetData > a_uInLength) {
      OSLOG(OS_LOG_ERROR, "Truncated block header at %u...", (unsigned int)sizetPos);
      return OS_STS_FAIL;
    }
    memcpy(au8Block, a_pu8In + sizetPos, sizetKnown);
    uint32_t u32Method = OsMemGetLe32(au8Block);
    uint32_t u32Primary = OsMemGetLe32(au8Block + 4);
    uint32_t u32BlockLength = OsMemGetLe32(au8Block + 8);
    uint32_t u32Packed = OsMemGetLe32(au8Block + 12);
    if (u32Packed > a_uInLength - sizetData) {
      OSLOG(OS_LOG_ERROR, "Packed length %u beyond the stream...", u32Packed);
      return OS_STS_FAIL;
    }
    unsigned char* pu8Packed = const_cast<unsigned char*>(a_pu8In) + sizetData;
    unsigned char* pu8Dest = a_pu8Out + sizetProduced;
    const size_t sizetRoom = sizetCapacity - sizetProduced;
    size_t sizetBlockOut = u32BlockLength;
    if (u32Method == OS_FILECOMPRESSION_BWT || u32Method == OS_FILECOMPRESSION_PACKBITS) {
      // Lengths come from the stream: they must fit a block and the output.
      if (u32BlockLength > CMP_BLOCKSIZE || u32BlockLength > sizetRoom) {
        OSLOG(OS_LOG_ERROR, "PackBits failed: block length %u does not fit...", u32BlockLength);
        return OS_STS_FAIL;
      }
      // The codes are unpacked into scratch (it holds a stage of 0x110000
      // bytes), so a lying packed length can never reach past the output.
      unsigned int uUnpacked = 0;
      if (u32Packed > CMP_STAGECAPACITY ||
          UnpackBits(a_pu8Scratch, CMP_STAGECAPACITY, pu8Packed, u32Packed, &uUnpacked) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "PackBits failed...");
        return OS_STS_FAIL;
      }
      if (uUnpacked != u32BlockLength) {
        OSLOG(OS_LOG_ERROR, "PackBits failed: error unpacking...");
        return OS_STS_FAIL;
      }
      if (u32Method == OS_FILECOMPRESSION_BWT) {
        if (UnmoveToFront(a_pu8Scratch, CMP_STAGECAPACITY, a_pu8Scratch, u32BlockLength) != OS_STS_SUCCESS) {
          OSLOG(OS_LOG_ERROR, "UnmoveToFront failed...");
          return OS_STS_FAIL;
        }
        if (BWTUntransform(pu8Dest, (unsigned int)sizetRoom, a_pu8Scratch, u32BlockLength, u32Primary) !=
            OS_STS_SUCCESS) {
          OSLOG(OS_LOG_ERROR, "BWTUntransform failed...");
          return OS_STS_FAIL;
        }
      } else {
        memcpy(pu8Dest, a_pu8Scratch, u32BlockLength);
      }
    } else if (u32Method == OS_FILECOMPRESSION_NONE) {
      if (u32Packed > sizetRoom) {
        OSLOG(OS_LOG_ERROR, "Stored block of %u bytes does not fit...", u32Packed);
        return OS_STS_FAIL;
      }
      memcpy(pu8Dest, pu8Packed, u32Packed);
      sizetBlockOut = u32Packed;
    } else {
      OSLOG(OS_LOG_ASSERT, "Looks like we need to add a new decompression handler...%d", (int)u32Method);
      return OS_STS_FAIL;
    }
    sizetProduced += sizetBlockOut;
    sizetPos = sizetData + u32Packed;
  }
  *a_puOutLength = (unsigned int)sizetProduced;
  return OS_STS_SUCCESS;
}
