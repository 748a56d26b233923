// Fuzz target: arbitrary bytes read as a compressed stream, as a split-file
// stream and as a package container's records; nothing may read or write
// out of bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosfile_impl.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static std::string s_strDir = [] {
    char sz[] = "/tmp/qvmfuzz.XXXXXX";
    return std::string(mkdtemp(sz) ? sz : "/tmp");
  }();
  if (a_sizetData == 0 || a_sizetData > (1u << 20)) return 0;
  // Compressed stream, into an output of a few blocks.
  std::vector<unsigned char> out(4 * 65536), scratch(0x110000);
  unsigned int uLen = (unsigned)out.size();
  COsFileImpl::Decompress(out.data(), &uLen, a_pu8Data, (unsigned)a_sizetData, scratch.data());
  // The same bytes as a split stream and as a package: each record's data
  // is read with the split reader.
  std::string in = s_strDir + "/in", restored = s_strDir + "/out";
  FILE* pfile = fopen(in.c_str(), "wb");
  if (!pfile) return 0;
  fwrite(a_pu8Data, 1, a_sizetData, pfile);
  fclose(pfile);
  COsFile file;
  if (file.Open(in.c_str(), OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) != OS_STS_SUCCESS) return 0;
  unsigned long ulSize = 0;
  COsFileImpl::Decompress(restored.c_str(), &ulSize, &file, 0, nullptr, nullptr);
  if (a_sizetData >= 24 && memcmp(a_pu8Data, "QVMPKG01", 8) == 0) {
    uint64_t u64At = 24;
    for (int i = 0; i < 16 && u64At + 304 <= a_sizetData; i++) {
      uint64_t u64Size = 0;
      memcpy(&u64Size, a_pu8Data + u64At, 8);
      if (u64Size) {
        file.SetFilePointer64(OS_FILEPOINTER_BEGIN, u64At + 304);
        COsFileImpl::Decompress(restored.c_str(), &ulSize, &file, (unsigned long)u64Size, nullptr, nullptr);
      }
      if (u64Size > a_sizetData) break;
      u64At += 304 + u64Size;
    }
  }
  file.Close();
  remove(restored.c_str());
  return 0;
}
