// Fuzz target: arbitrary bytes as an image file, through COsImage::Open
// (recognised by its first bytes, and as raw bytes), the header and data
// accessors and Save into a private temporary folder. Nothing may read past
// the file, whatever its header claims; the accessors never hand out more
// than the file holds; Save leaves either one complete copy or nothing.
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "os_cosimage.h"
#include "os_cosmem.h"
#include "tempdir.h"

namespace {

size_t FileSize(const std::string& a_strPath) {
  struct stat st;
  return stat(a_strPath.c_str(), &st) == 0 ? (size_t)st.st_size : (size_t)-1;
}

size_t Entries(const std::string& a_strDir) { return testsupport::FolderTree(a_strDir).size(); }

// Header and data through the accessors, bounded by the file: the query
// forms, one header copy and the data in a few steps.
void Access(COsImage* a_posimage, size_t a_sizetFile, std::vector<char>* a_pvec) {
  unsigned long ulHeader = 0, ulImage = 0, ul = 0;
  if (a_posimage->GetHeaderData(nullptr, 0, &ulHeader) != OS_STS_SUCCESS) abort();
  if (a_posimage->GetImageData(nullptr, 0, 0, &ulImage) != OS_STS_SUCCESS) abort();
  if (ulHeader <= a_pvec->size() &&
      a_posimage->GetHeaderData(a_pvec->data(), a_pvec->size(), &ul) == OS_STS_SUCCESS && ul != ulHeader)
    abort();
  size_t sizetGot = 0;
  for (unsigned long ulOffset = 0; ulOffset < ulImage && ulOffset <= a_sizetFile;) {
    if (a_posimage->GetImageData(a_pvec->data(), ulOffset, a_pvec->size(), &ul) != OS_STS_SUCCESS || !ul) break;
    if (ul > a_pvec->size()) abort();
    sizetGot += ul;
    ulOffset += ul;
  }
  if (sizetGot > a_sizetFile) abort();
  a_posimage->GetImageData(a_pvec->data(), ulImage, 10, &ul);
  a_posimage->GetImageData(a_pvec->data(), ulImage + 1, 10, &ul);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  // One object for the whole run: each Open lets go of the view before.
  static COsImage* s_posimage = new COsImage();
  // Each input's folder below one on a memory-backed file system (made once).
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  std::string strTemplate = s_tempdir / "input.XXXXXX";
  char* szDir = mkdtemp(&strTemplate[0]);
  if (!szDir) return 0;
  const std::string strDir = szDir;
  const std::string strFile = strDir + "/in.img";
  const std::string strSaved = strDir + "/saved.img";
  if (testsupport::WriteWhole(strFile, a_pu8Data, a_sizetData)) {
    std::vector<char> vec(4096 + a_sizetData / 3);
    char szReport[2048];
    for (int iPass = 0; iPass < 2; iPass++) {
      EOSIMAGEFILEFORMAT eos = iPass ? OS_IMAGEFILE_RAW : OS_IMAGEFILE_UNDEFINED;
      if (s_posimage->Open(strFile.c_str(), szReport, sizeof(szReport), &eos) != OS_STS_SUCCESS) continue;
      if (iPass == 0 && !memchr(szReport, '\0', sizeof(szReport))) abort();
      Access(s_posimage, a_sizetData, &vec);
      // Save copies header and data whole (a DIB would gain 14 bytes) or
      // leaves nothing.
      if (s_posimage->Save(strSaved.c_str()) == OS_STS_SUCCESS) {
        if (FileSize(strSaved) > a_sizetData) abort();
        unlink(strSaved.c_str());
      }
      if (Entries(strDir) != 1) abort();
      s_posimage->Close(false, false, false);
    }
  }
  testsupport::RemoveTree(strDir);
  return 0;
}
