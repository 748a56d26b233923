// Fuzz target: arbitrary bytes read as a compressed stream, as a split-file
// stream and as a package container's records; nothing may read or write
// out of bounds. The bytes, or a large text grown from them (high-entropy or
// repetitive, 32 KiB to 128 KiB), also go through the split-file writer with
// each method and must read back unchanged (the high-entropy text of each
// size once a run: it is the same for every input).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"
#include "fuzz_files.h"
#include "os_fs.h"
#include "tempdir.h"

namespace {

// One input in this many of those asking for a repetitive large text gets
// it (by a hash of the input, which the fuzzer does not steer as it does a
// byte's value); the others go through the writer as they are. Its block
// sorts cost some hundred times a small input's work, and the fuzzer soon
// made most inputs ask for one (about 13 inputs per CPU-second).
constexpr uint32_t kRepetitiveEvery = 32;

// The size (0 to 2, below) of the large text an input asks for and gets; -1 none.
int LargeSize(const uint8_t* a_pu8Data, size_t a_sizetData) {
  if (a_sizetData < 3 || (a_pu8Data[0] & 15) != 15) return -1;
  if (!(a_pu8Data[1] & 1)) {
    uint32_t u32Hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < a_sizetData; i++) u32Hash = (u32Hash ^ a_pu8Data[i]) * 16777619u;
    if ((u32Hash >> 16) % kRepetitiveEvery != 0) return -1;
  }
  return (a_pu8Data[0] >> 4) % 3;
}

// Input of the writer: the bytes as they are, or, when the first byte's four
// low bits are set, a large text grown from the rest (its size from the
// first byte, its kind from the second): half a block of the compressor
// (64 KiB), one block or two, which take every path of the block loop; more
// blocks only repeat them at a block sort's cost each. (One input in 16 of
// random bytes: the block sorts of a large text cost some hundred times a
// small input's work, and with one in four they were most of the target's
// time, a dozen inputs a second.) The high-entropy text depends on its
// size alone: the generator's seed only moved the window of one sequence,
// and the writer meets such bytes alike wherever they start.
std::string WriterInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  const int iLarge = LargeSize(a_pu8Data, a_sizetData);
  if (iLarge < 0) return std::string((const char*)a_pu8Data, a_sizetData);
  size_t sizetLarge = (size_t)32768 << iLarge;
  std::string str(sizetLarge, '\0');
  if (a_pu8Data[1] & 1) {
    uint32_t u32 = 0;
    for (char& c : str) {
      u32 = u32 * 1103515245u + 12345u;
      c = (char)(u32 >> 24);
    }
  } else {
    for (size_t i = 0; i < sizetLarge; i++) str[i] = (char)a_pu8Data[2 + i % (a_sizetData - 2)];
  }
  return str;
}

// Writes a_strPlain through the split-file writer with each method; a stream
// that reads back must give the same bytes. (The target's own files are
// written and read without stdio streams and reached through the held
// folder: a stream's buffer and a walk to the folder for every input were
// work of the target's, not of the code it fuzzes.)
void WriterRoundTrip(const std::string& a_strDir, int a_iDir, const std::string& a_strPlain) {
  const std::string strBack = a_strDir + "/back";
  if (!testsupport::WriteWhole(a_strDir + "/plain", a_strPlain.data(), a_strPlain.size())) return;
  for (EOSFILECOMPRESSION e : {OS_FILECOMPRESSION_BWT, OS_FILECOMPRESSION_PACKBITS}) {
    COsFile out;
    if (out.OpenAt(a_iDir, "stream", OS_FILEOPEN_CREATE, OS_FILEACCESS_READWRITE, OS_FILESHARE_READ) != OS_STS_SUCCESS)
      return;
    unsigned long ulWritten = 0;
    EOSSTS eossts = COsFileImpl::Compress(&out, &ulWritten, a_iDir, "plain", e, nullptr, nullptr, nullptr);
    out.Close();
    if (eossts != OS_STS_SUCCESS) continue;
    COsFile in;
    if (in.OpenAt(a_iDir, "stream", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) != OS_STS_SUCCESS)
      return;
    unsigned long ulSize = 0;
    if (COsFileImpl::DecompressAt(a_iDir, "back", &ulSize, &in, 0, nullptr, nullptr) == OS_STS_SUCCESS) {
      if (testsupport::ReadWhole(strBack) != a_strPlain) abort();  // the writer lost or changed data
    } else {
      abort();  // the writer made a stream its own reader refuses
    }
    in.Close();
  }
  remove(strBack.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  static const std::string s_strDir = s_tempdir.path().empty() ? "/tmp" : s_tempdir.path();
  static const int s_iDir = OsFsOpenDir(OS_FSBASE_CALLER, s_strDir.c_str(), 0, 0);
  if (a_sizetData == 0 || a_sizetData > (1u << 20)) return 0;
  // Compressed stream, into an output of a few blocks (made once: exactly
  // sized, so any overrun is still seen).
  static std::vector<unsigned char> out(4 * 65536), scratch(0x110000);
  unsigned int uLen = (unsigned)out.size();
  COsFileImpl::Decompress(out.data(), &uLen, a_pu8Data, (unsigned)a_sizetData, scratch.data());
  // The same bytes as a split stream and as a package: each record's data
  // is read with the split reader.
  const std::string restored = s_strDir + "/out";
  if (!testsupport::WriteWhole(s_strDir + "/in", a_pu8Data, a_sizetData)) return 0;
  COsFile file;
  if (file.OpenAt(s_iDir, "in", OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) != OS_STS_SUCCESS) return 0;
  unsigned long ulSize = 0;
  COsFileImpl::DecompressAt(s_iDir, "out", &ulSize, &file, 0, nullptr, nullptr);
  if (a_sizetData >= 24 && memcmp(a_pu8Data, "QVMPKG01", 8) == 0) {
    uint64_t u64At = 24;
    for (int i = 0; i < 16 && u64At + 304 <= a_sizetData; i++) {
      uint64_t u64Size = 0;
      memcpy(&u64Size, a_pu8Data + u64At, 8);
      if (u64Size) {
        file.SetFilePointer64(OS_FILEPOINTER_BEGIN, u64At + 304);
        COsFileImpl::DecompressAt(s_iDir, "out", &ulSize, &file, (unsigned long)u64Size, nullptr, nullptr);
      }
      if (u64Size > a_sizetData) break;
      u64At += 304 + u64Size;
    }
  }
  file.Close();
  remove(restored.c_str());
  // The round trip of a high-entropy text, which the size alone makes, runs
  // once for each size: again it reads back the same (its sorts were nearly
  // all of the target's time, ten inputs a second).
  static bool s_ablEntropyDone[3] = {};
  const int iLarge = LargeSize(a_pu8Data, a_sizetData);
  bool* pblDone = iLarge >= 0 && (a_pu8Data[1] & 1) ? &s_ablEntropyDone[iLarge] : nullptr;
  if (pblDone && *pblDone) return 0;
  WriterRoundTrip(s_strDir, s_iDir, WriterInput(a_pu8Data, a_sizetData));
  if (pblDone) *pblDone = true;
  return 0;
}
