// Fuzz target: path texts and handler names of any shape. No path operation
// may write past the size it is given, and the mangled-name builder must
// refuse what it cannot form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  if (a_sizetData < 2) return 0;
  // First byte: destination size; the rest split at 0x01 into two texts.
  size_t sizetDst = (size_t)(a_pu8Data[0] % 96) + 1;
  std::string strAll((const char*)a_pu8Data + 1, a_sizetData - 1);
  for (char& c : strAll)
    if (!c) c = ' ';
  size_t sizetCut = strAll.find('\x01');
  std::string strA = strAll.substr(0, sizetCut);
  std::string strB = sizetCut == std::string::npos ? "" : strAll.substr(sizetCut + 1);

  // Exactly sized heap buffers, so that any overrun is caught.
  std::vector<char> vDst(sizetDst);
  auto Reset = [&]() {
    size_t n = strA.size() < sizetDst - 1 ? strA.size() : sizetDst - 1;
    memcpy(vDst.data(), strA.data(), n);
    vDst[n] = 0;
  };

  Reset();
  COsFile::PathNormalize(vDst.data(), '/');
  Reset();
  COsFile::PathNormalize(vDst.data(), '\\');
  COsFile::PathSet(vDst.data(), sizetDst, strB.c_str());
  Reset();
  COsFile::PathAppend(vDst.data(), sizetDst, strB.c_str());
  Reset();
  size_t sizetFolder = 0;
  char* szName = nullptr;
  COsFile::PathSplit(vDst.data(), &sizetFolder, &szName);
  if (szName && (szName < vDst.data() || szName > vDst.data() + sizetDst)) __builtin_trap();
  Reset();
  COsFile::PathRemoveTrailingSlash(vDst.data());
  COsFile::GetSafeFileName(vDst.data(), sizetDst, strB.c_str());
  Reset();
  COsFile::PathAppendDll(vDst.data(), sizetDst);
  Reset();
  COsFile::PathAppendExe(vDst.data(), sizetDst);

  static COsFile* s_posfile = new COsFile;
  (void)s_posfile->SharedLibraryGetProc(strA.c_str(), nullptr, OS_FILEMANGLE_XMLCALLBACK);
  (void)s_posfile->SharedLibraryGetProc(strB.c_str(), nullptr, OS_FILEMANGLE_SIMCALLBACK);
  return 0;
}
