// Fuzz target: arbitrary bytes as a zip archive, extracted into a private
// temporary folder that is removed afterwards. The reader must neither read
// beyond what it checked nor write outside the folder.
#include <ftw.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "os_coszip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsZip* s_poszip = new COsZip();  // its 64 MiB of buffers made once
  char szDir[] = "/tmp/qvmzipfuzz.XXXXXX";
  if (!mkdtemp(szDir)) return 0;
  std::string strZip = std::string(szDir) + "/in.zip";
  std::string strOut = std::string(szDir) + "/out";
  FILE* f = fopen(strZip.c_str(), "wb");
  if (f) {
    if (a_sizetData) fwrite(a_pu8Data, 1, a_sizetData, f);
    fclose(f);
    if (mkdir(strOut.c_str(), 0755) == 0) {
      s_poszip->Decompress(strZip.c_str(), nullptr, strOut.c_str(), nullptr, nullptr, false);
      s_poszip->Decompress(strZip.c_str(), "pw", strOut.c_str(), nullptr, nullptr, true);
    }
  }
  nftw(szDir, [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
  return 0;
}
