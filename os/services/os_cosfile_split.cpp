// os_cosfile_split.cpp: the "QVMSPL01" split-file stream. A file is cut into
// pieces of 32 MiB, each stored as one compressed stream, so memory stays
// bounded whatever the file size.
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosfile_fd.h"
#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

const unsigned char s_au8SplMagic[8] = {'Q', 'V', 'M', 'S', 'P', 'L', '0', '1'};
// The fields add up to 28: the magic at 0, the header size at 8, the width of a length field at
// 12, the file size at 16 and the piece size at 24.
constexpr unsigned int SPL_HEADERSIZE = 28;
constexpr unsigned int SPL_PIECESIZE = 33554432;
// Room above the piece size. DecompressAt uses the sum both as the longest stored piece it accepts
// and as the cap on its output buffer.
constexpr size_t SPL_SLACK = 0x100000;
constexpr size_t SPL_STAGE = 0x110000;  // scratch the stream reader needs at least
// Exactly this many bytes of known text still go to the block sort; one byte more goes to
// PackBits.
constexpr uint64_t SPL_AUTOLIMIT = 134217728;

// Extensions of text files, which the block sort compresses well.
const char* const s_aszTextExtensions[] = {".hst", ".idp", ".inf", ".ini", ".list", ".log", ".profile", ".txt", ".xml"};


unsigned char* AllocBuffer(size_t a_sizetBytes, const char* a_szName) {
  return COsFileImpl::CoderBlock(a_sizetBytes, a_szName);
}

// The coders' scratch (SPL_STAGE bytes), made once by each thread that codes
// streams and kept for its next one: the coders write it before they read
// it, and mapping it anew for every file cost more than coding a small file.
// Null without memory.
unsigned char* SplitScratch() {
  // The block belongs to the thread, so callers must not free it; it goes when the thread ends. No
  // two threads ever share one.
  thread_local std::unique_ptr<unsigned char[]> t_pu8Scratch;
  if (!t_pu8Scratch) t_pu8Scratch.reset(new (std::nothrow) unsigned char[SPL_STAGE]());
  return t_pu8Scratch.get();
}

// Reads exactly a_sizetBytes: 0, the read's status, or 1 for a short read.
EOSSTS ReadAll(COsFile* a_posfile, void* a_pv, size_t a_sizetBytes) {
  size_t sizetRead = 0;
  EOSSTS eossts = a_posfile->Read(a_pv, a_sizetBytes, &sizetRead);
  if (eossts != OS_STS_SUCCESS) return eossts;
  return sizetRead == a_sizetBytes ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// Writes exactly a_sizetBytes and counts them into *a_pulWritten.
EOSSTS WriteAll(COsFile* a_posfile, const void* a_pv, size_t a_sizetBytes, unsigned long* a_pulWritten) {
  size_t sizetWritten = 0;
  EOSSTS eossts = a_posfile->Write(a_pv, a_sizetBytes, &sizetWritten);
  // Counted before the status is looked at, so bytes of a write that failed part way are included
  // in the caller's total.
  if (a_pulWritten) *a_pulWritten += sizetWritten;
  if (eossts != OS_STS_SUCCESS) return eossts;
  return sizetWritten == a_sizetBytes ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// The method for OS_FILECOMPRESSION_AUTO, from the name (and for trace logs
// the first bytes); the file is left at its start.
EOSFILECOMPRESSION ResolveAuto(COsFile* a_posfile, const char* a_szPath, uint64_t a_u64Size) {
  // The last dot is sought in the whole path, folders included. For "/a.log/data" the extension
  // becomes ".log/data", which matches no known one, so the method is PackBits.
  char szLower[512] = "";
  COsString::SStrCpy(szLower, sizeof(szLower), a_szPath);
  for (char* pc = szLower; *pc; pc++) *pc = (char)tolower((unsigned char)*pc);
  const char* szExt = strrchr(szLower, '.');
  if (!szExt) return OS_FILECOMPRESSION_PACKBITS;
  bool blText = false;
  for (const char* szKnown : s_aszTextExtensions) blText = blText || strcmp(szExt, szKnown) == 0;
  if (!blText) return OS_FILECOMPRESSION_PACKBITS;
  // Both words are looked for anywhere in the lowered path. For these logs the content decides,
  // and the size limit at the end is not applied; a ".log" without them follows the size rule like
  // other text.
  if (strcmp(szExt, ".log") == 0 && (strstr(szLower, "trace_") || strstr(szLower, "dsp"))) {
    // A file of 31 bytes or fewer cannot fill the 32-byte probe, so it is settled without a read.
    if (a_u64Size <= 31) return OS_FILECOMPRESSION_BWT;
    unsigned char au8Head[32];
    size_t sizetRead = 0;
    EOSFILECOMPRESSION eosfilecompression = OS_FILECOMPRESSION_BWT;
    if (a_posfile->Read(au8Head, sizeof(au8Head), &sizetRead) != OS_STS_SUCCESS || sizetRead < sizeof(au8Head)) {
      eosfilecompression = OS_FILECOMPRESSION_PACKBITS;
    } else {
      // Bytes 0 to 2 are not tested. From index 3 on, a single byte that is neither space nor
      // printable, such as a zero, is enough to choose PackBits.
      for (size_t i = 3; i < 32; i++)
        if (!isspace(au8Head[i]) && !isprint(au8Head[i])) eosfilecompression = OS_FILECOMPRESSION_PACKBITS;
    }
    // Compress reads on from the current position. Without this the first piece would start at
    // byte 32 and the last read would come up short.
    a_posfile->SetFilePointer64(OS_FILEPOINTER_BEGIN, 0);
    return eosfilecompression;
  }
  return a_u64Size > SPL_AUTOLIMIT ? OS_FILECOMPRESSION_PACKBITS : OS_FILECOMPRESSION_BWT;
}

// Fills exactly SPL_HEADERSIZE bytes, which the caller must provide. The 4 stored at offset 12 is
// the width of the length in front of each piece; DecompressAt steps by that stored width rather
// than by a constant.
void WriteHeader(unsigned char* a_pu8, uint64_t a_u64FileSize, uint32_t a_u32PieceSize) {
  memcpy(a_pu8, s_au8SplMagic, 8);
  OsMemPutLe32(a_pu8 + 8, SPL_HEADERSIZE);
  OsMemPutLe32(a_pu8 + 12, 4);
  OsMemPutLe64(a_pu8 + 16, a_u64FileSize);
  OsMemPutLe32(a_pu8 + 24, a_u32PieceSize);
}

}  // namespace

// Writes to a_posfileOut at its current position and leaves it open. Files of 0 or 1 byte are
// stored raw, larger ones piece by piece. Once posfileIn exists, every exit goes through done. A
// failure does not take back what was already written; *a_pulWritten tells the caller how much
// that was.
EOSSTS COsFileImpl::Compress(COsFile* a_posfileOut, unsigned long* a_pulWritten, int a_iDir, const char* a_szPath,
                             EOSFILECOMPRESSION a_eosfilecompression, EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                             OsFilePackageProgress* a_posfilepackageprogress, const unsigned long* a_pulBudget,
                             const char* a_szName) {
  unsigned long ulWrittenLocal = 0;
  unsigned long* pulWritten = a_pulWritten ? a_pulWritten : &ulWrittenLocal;
  *pulWritten = 0;
  if (!a_posfileOut || !a_szPath) return OS_STS_BADARG;
  COsFile* posfileIn = new (std::nothrow) COsFile();
  if (!posfileIn) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...<%s>", a_szPath);
    return OS_STS_FAIL;
  }
  // Declared before the first goto, because C++ forbids a jump past an initialised variable into
  // its scope. Starting as null lets done run whichever step failed.
  unsigned char* pu8In = nullptr;
  unsigned char* pu8Out = nullptr;
  unsigned char* pu8Scratch = nullptr;
  // uCached, puSort and puInit outlive a single piece: each CompressChunk call gets their
  // addresses, and the two blocks are freed once at done.
  unsigned int uCached = 0;
  unsigned int* puSort = nullptr;
  unsigned int* puInit = nullptr;
  uint64_t u64Size = 0;
  unsigned long ulBudget = 0;
  size_t sizetOut = 0;
  EOSSTS eossts = posfileIn->OpenAt(a_iDir, a_szPath, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szPath);
    goto done;
  }
  eossts = posfileIn->Size64(&u64Size);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Size64 failed...<%s>", a_szPath);
    goto done;
  }
  // The bytes this file may add to the progress. CompressChunk gets its address, and the closing
  // report adds whatever value it then holds.
  ulBudget = a_pulBudget ? *a_pulBudget : (unsigned long)u64Size;
  if (a_eosfilecompression == OS_FILECOMPRESSION_AUTO)
    a_eosfilecompression = ResolveAuto(posfileIn, a_szName ? a_szName : a_szPath, u64Size);
  {
    // Buffers are sized for this file's largest piece (the manager clears
    // every byte it hands out, so 100 MiB per small file would dominate).
    // The output holds the most a piece can code to.
    size_t sizetIn = u64Size < SPL_PIECESIZE ? (size_t)u64Size + 1 : SPL_PIECESIZE;
    // The extra byte in sizetIn keeps an empty file from asking for a block of zero bytes: size 0
    // gives 1, size 1000 gives 1001, and from 33554432 up it stays 33554432.
    sizetOut = CompressBound((unsigned int)sizetIn);
    pu8In = AllocBuffer(sizetIn, "SplitIn");
    pu8Out = AllocBuffer(sizetOut, "SplitOut");
    pu8Scratch = SplitScratch();
  }
  if (!pu8In || !pu8Out || !pu8Scratch) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    eossts = OS_STS_FAIL;
    goto done;
  }
  // The coders are bypassed here. The header carries piece size 0, the length field repeats the
  // file size, and the byte, if there is one, follows raw: 32 bytes in all for an empty file, 33
  // for one byte.
  if (u64Size <= 1) {
    unsigned char au8Small[SPL_HEADERSIZE + 5];
    WriteHeader(au8Small, u64Size, 0);
    OsMemPutLe32(au8Small + SPL_HEADERSIZE, (uint32_t)u64Size);
    if (u64Size == 1) {
      eossts = ReadAll(posfileIn, au8Small + SPL_HEADERSIZE + 4, 1);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_szPath);
        goto done;
      }
    }
    eossts = WriteAll(a_posfileOut, au8Small, SPL_HEADERSIZE + 4 + (size_t)u64Size, pulWritten);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szPath);
      goto done;
    }
    if (a_pfnCallback) {
      if (a_posfilepackageprogress) {
        a_posfilepackageprogress->u32ItemsDone++;
        a_posfilepackageprogress->u64BytesDone += ulBudget;
      }
      // The callback's status becomes the result, so a cancel at this point is returned although
      // the stream is already complete.
      eossts = a_pfnCallback(a_posfilepackageprogress);
      if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "Cancel requested...<%s>", a_szPath);
    }
    goto done;
  }
  for (uint64_t u64Done = 0; u64Done < u64Size;) {
    // A file of 73400320 bytes gives pieces of 33554432, 33554432 and 6291456. The subtraction
    // cannot wrap, as the loop runs only while u64Done is below u64Size.
    size_t sizetPiece = u64Size - u64Done < SPL_PIECESIZE ? (size_t)(u64Size - u64Done) : SPL_PIECESIZE;
    // The size taken at the start is binding, since the header states it: a file that shrinks
    // meanwhile fails here with a short read, and bytes appended later are not stored.
    eossts = ReadAll(posfileIn, pu8In, sizetPiece);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Read failed...<%s>", a_szPath);
      goto done;
    }
    // Goes in as the room in pu8Out and comes back as the stream's length, so it must be set again
    // for each piece.
    unsigned int uStream = (unsigned int)sizetOut;
    eossts = CompressChunk(pu8Out, &uStream, pu8In, (unsigned int)sizetPiece, a_eosfilecompression, pu8Scratch,
                           &uCached, &puSort, &puInit, a_pfnCallback, a_posfilepackageprogress, &ulBudget);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Compress failed...<%s>", a_szPath);
      goto done;
    }
    // Only the first piece is preceded by the file header, so the first write is 32 bytes and
    // later ones 4. As it follows the coding, a first piece that fails to compress leaves the
    // output untouched.
    unsigned char au8Head[SPL_HEADERSIZE + 4];
    size_t sizetHead = 0;
    if (u64Done == 0) {
      WriteHeader(au8Head, u64Size, SPL_PIECESIZE);
      sizetHead = SPL_HEADERSIZE;
    }
    OsMemPutLe32(au8Head + sizetHead, uStream);
    eossts = WriteAll(a_posfileOut, au8Head, sizetHead + 4, pulWritten);
    if (eossts == OS_STS_SUCCESS) eossts = WriteAll(a_posfileOut, pu8Out, uStream, pulWritten);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szPath);
      goto done;
    }
    u64Done += sizetPiece;
  }
  if (a_pfnCallback) {
    if (a_posfilepackageprogress) {
      a_posfilepackageprogress->u32ItemsDone++;
      a_posfilepackageprogress->u64BytesDone += ulBudget;
    }
    eossts = a_pfnCallback(a_posfilepackageprogress);
    if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "Cancel requested...<%s>", a_szPath);
  }
// pu8Scratch is not freed here because it stays with the thread for its next file.
done:
  posfileIn->Close();
  delete posfileIn;
  OSMEMFREE(pu8In);
  OSMEMFREE(pu8Out);
  OSMEMFREE(puSort);
  OSMEMFREE(puInit);
  return eossts;
}

// Splits the path into a held folder and a plain name, then leaves the work to DecompressAt. The
// folder's descriptor is ours only when the open succeeded, and it is closed whatever the result.
EOSSTS COsFileImpl::Decompress(const char* a_szOutPath, unsigned long* a_pulOutSize, COsFile* a_posfileIn,
                               unsigned long a_ulStreamLength, EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                               OsFilePackageProgress* a_posfilepackageprogress) {
  if (a_pulOutSize) *a_pulOutSize = 0;
  if (!a_szOutPath || !a_posfileIn) return OS_STS_BADARG;
  OsFsCallerDir dir;
  const int iRc = OsLogFolderOpenFileDir(a_szOutPath, &dir);
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...");
    return OsFsStatus(iRc);
  }
  const EOSSTS eossts = DecompressAt(dir.iDir, dir.szName, a_pulOutSize, a_posfileIn, a_ulStreamLength, a_pfnCallback,
                                     a_posfilepackageprogress);
  close(dir.iDir);
  return eossts;
}

// Reads one stream from the current position of a_posfileIn and leaves the position just after the
// last piece, which RestoreFile compares with the record's end. Header errors return before the
// output is opened, so an existing file of that name survives them; any later failure removes the
// output.
EOSSTS COsFileImpl::DecompressAt(int a_iDir, const char* a_szOutName, unsigned long* a_pulOutSize,
                                 COsFile* a_posfileIn, unsigned long a_ulStreamLength,
                                 EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                                 OsFilePackageProgress* a_posfilepackageprogress) {
  (void)a_ulStreamLength;  // the stream's own header and piece lengths say how much is read
  if (a_pulOutSize) *a_pulOutSize = 0;
  if (a_iDir < 0 || !a_szOutName || !a_posfileIn) return OS_STS_BADARG;
  const char* a_szOutPath = a_szOutName;  // the name the logs give
  unsigned char au8Header[SPL_HEADERSIZE];
  memset(au8Header, 0, sizeof(au8Header));
  // These 16 bytes hold the magic and the header's own size, which decides how much is read the
  // second time.
  EOSSTS eossts = ReadAll(a_posfileIn, au8Header, 16);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Read failed...");
    return eossts;
  }
  if (memcmp(au8Header, s_au8SplMagic, 8) != 0) {
    OSLOG(OS_LOG_ERROR, "Not a split file...");
    return OS_STS_FAIL;
  }
  uint32_t u32HeaderSize = OsMemGetLe32(au8Header + 8);
  // A shorter header leaves its absent fields zero, and a longer one has its tail skipped: size 40
  // means 28 bytes read and 12 passed over. At 12 bytes or fewer the field width stays 0 and the
  // stream is refused.
  size_t sizetKnown = u32HeaderSize < SPL_HEADERSIZE ? u32HeaderSize : SPL_HEADERSIZE;
  memset(au8Header, 0, sizeof(au8Header));
  // The step back is relative because the stream may lie in the middle of a package. It must equal
  // the 16 bytes just read.
  eossts = a_posfileIn->SetFilePointer64(OS_FILEPOINTER_CURRENT, (uint64_t)(int64_t)-16);
  if (eossts == OS_STS_SUCCESS) eossts = ReadAll(a_posfileIn, au8Header, sizetKnown);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Read failed...");
    return eossts;
  }
  if (u32HeaderSize > SPL_HEADERSIZE) {
    eossts = a_posfileIn->SetFilePointer64(OS_FILEPOINTER_CURRENT, u32HeaderSize - SPL_HEADERSIZE);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...");
      return eossts;
    }
  }
  uint32_t u32FieldSize = OsMemGetLe32(au8Header + 12);
  uint64_t u64FileSize = OsMemGetLe64(au8Header + 16);
  uint32_t u32PieceSize = OsMemGetLe32(au8Header + 24);
  // The piece size decides the buffers: a stream cannot claim more than the
  // writer ever uses, and a piece needs a length field.
  if (u32PieceSize > SPL_PIECESIZE || u32FieldSize == 0) {
    OSLOG(OS_LOG_ERROR, "Not a split file: piece size %u, length field %u...", u32PieceSize, u32FieldSize);
    return OS_STS_FAIL;
  }
  // At most 33554432 + 1048576 = 34603008, thanks to the check above, so it also fits the unsigned
  // int used for uExpanded.
  const size_t sizetBuffer = (size_t)u32PieceSize + SPL_SLACK;
  unsigned char* pu8Piece = nullptr;
  size_t sizetPieceBuffer = 0;
  size_t sizetOutBuffer = 0;
  unsigned char* pu8Out = nullptr;
  unsigned char* pu8Scratch = nullptr;
  uint64_t u64Written = 0;
  // A link at the name is never followed, nor another user's file written.
  const int fdOut = OsFsOpenAt(a_iDir, a_szOutName, O_WRONLY | O_TRUNC, OS_FSFILE_CREATE | OS_FSFILE_OWN, 0666);
  if (fdOut < 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...");
    return OsFsStatus(fdOut);
  }
  // A piece never expands past the file size, so the output buffer is bounded
  // by it; the piece buffer grows with the longest piece met.
  sizetOutBuffer = u64FileSize < sizetBuffer ? (size_t)u64FileSize + 1 : sizetBuffer;
  pu8Out = AllocBuffer(sizetOutBuffer, "SplitExpanded");
  pu8Scratch = SplitScratch();
  if (!pu8Out || !pu8Scratch) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    eossts = OS_STS_FAIL;
    goto done;
  }
  if (u64FileSize <= 1) {
    // The length field is passed over unread, since the header's file size already says whether a
    // byte follows.
    eossts = a_posfileIn->SetFilePointer64(OS_FILEPOINTER_CURRENT, u32FieldSize);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...");
      goto done;
    }
    if (u64FileSize == 1) {
      eossts = ReadAll(a_posfileIn, pu8Out, 1);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Read failed...");
        goto done;
      }
      eossts = OsFileWriteFully(fdOut, pu8Out, 1) ? OS_STS_SUCCESS : OS_STS_FAIL;
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Write failed...");
        goto done;
      }
    }
    // Makes the piece loop below fall through, so small files share the closing report, where the
    // callback is called.
    u64Written = u64FileSize;
    if (a_pfnCallback) {
      if (a_posfilepackageprogress) a_posfilepackageprogress->u64BytesDone += u64FileSize;
    }
  }
  // The end is found by bytes produced, not by a count of pieces. A piece that expands to nothing
  // still uses up input, so the loop cannot stand still.
  while (u64Written < u64FileSize) {
    // The zeroed bytes let a narrower field read correctly: width 2 with bytes 0x10 0x27 gives
    // 10000. Of a wider field the low four bytes count and the rest is skipped.
    unsigned char au8Length[4] = {0, 0, 0, 0};
    size_t sizetField = u32FieldSize < 4 ? u32FieldSize : 4;
    size_t sizetRead = 0;
    eossts = a_posfileIn->Read(au8Length, sizetField, &sizetRead);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Read failed...");
      goto done;
    }
    if (sizetRead < sizetField) {
      OSLOG(OS_LOG_ERROR, "Error reading chunk...");
      eossts = OS_STS_FAIL;
      goto done;
    }
    if (u32FieldSize > 4 &&
        (eossts = a_posfileIn->SetFilePointer64(OS_FILEPOINTER_CURRENT, u32FieldSize - 4)) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...");
      goto done;
    }
    uint32_t u32Piece = OsMemGetLe32(au8Length);
    // Tested before the allocation, so a false length cannot ask for more than sizetBuffer.
    if (u32Piece == 0 || u32Piece > sizetBuffer) {
      OSLOG(OS_LOG_ERROR, "Error reading chunk: length %u does not fit...", u32Piece);
      eossts = OS_STS_FAIL;
      goto done;
    }
    // The old content is not needed, so the block is freed before the larger one is made. Lengths
    // 100, 80, 120 allocate at the first and third piece only.
    if (u32Piece > sizetPieceBuffer) {
      OSMEMFREE(pu8Piece);
      sizetPieceBuffer = u32Piece;
      pu8Piece = AllocBuffer(sizetPieceBuffer, "SplitPiece");
      if (!pu8Piece) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        eossts = OS_STS_FAIL;
        goto done;
      }
    }
    eossts = a_posfileIn->Read(pu8Piece, u32Piece, &sizetRead);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Read failed...");
      goto done;
    }
    if (sizetRead < u32Piece) {
      OSLOG(OS_LOG_ERROR, "Error reading chunk...");
      eossts = OS_STS_FAIL;
      goto done;
    }
    // The room in pu8Out on the way in, the expanded length on the way out. The call is to the
    // overload that works on buffers, not the one that takes a path.
    unsigned int uExpanded = (unsigned int)sizetOutBuffer;
    eossts = Decompress(pu8Out, &uExpanded, pu8Piece, u32Piece, pu8Scratch);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Decompress failed...");
      goto done;
    }
    // Checked before the write, so the output never grows past the size in the header.
    if (u64Written + uExpanded > u64FileSize) {
      OSLOG(OS_LOG_ERROR, "Decompressed size doesn't match original size (%llu != %llu)...",
            (unsigned long long)(u64Written + uExpanded), (unsigned long long)u64FileSize);
      eossts = OS_STS_FAIL;
      goto done;
    }
    eossts = OsFileWriteFully(fdOut, pu8Out, uExpanded) ? OS_STS_SUCCESS : OS_STS_FAIL;
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Write failed...");
      goto done;
    }
    u64Written += uExpanded;
    if (a_pfnCallback) {
      if (a_posfilepackageprogress) a_posfilepackageprogress->u64BytesDone += uExpanded;
      // Called after the piece is written and counted. A cancel goes through done, which removes
      // the partial file.
      eossts = a_pfnCallback(a_posfilepackageprogress);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_DEBUG, "Cancel requested...<%s>", a_szOutPath);
        goto done;
      }
    }
  }
  if (a_pfnCallback) {
    if (a_posfilepackageprogress) a_posfilepackageprogress->u32ItemsDone++;
    // A cancel here removes the output too, although all of it has been written.
    eossts = a_pfnCallback(a_posfilepackageprogress);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "Cancel requested...<%s>", a_szOutPath);
      goto done;
    }
  }
  // Set only when every piece is written and no callback has cancelled; until then it stays 0.
  if (a_pulOutSize) *a_pulOutSize = (unsigned long)u64FileSize;
  eossts = OS_STS_SUCCESS;
done:
  // A close can report a write error that was held back. It must come before the removal below, so
  // that such a file is removed too, and it does not replace an earlier status.
  if (close(fdOut) != 0 && eossts == OS_STS_SUCCESS) eossts = OS_STS_IOERROR;
  OSMEMFREE(pu8Piece);
  OSMEMFREE(pu8Out);
  if (eossts != OS_STS_SUCCESS) OsFsRemoveAt(a_iDir, a_szOutName);
  return eossts;
}
