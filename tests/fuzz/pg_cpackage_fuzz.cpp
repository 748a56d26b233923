// Fuzz target: the payload package's two inputs. The first byte chooses:
//   even: the rest is a script text, opened, then packed from two files that
//         lie beside it, and the package made is opened and unpacked again;
//   odd:  a package file: byte 1 is its version byte, byte 2 the number of
//         256-byte table entries that follow (the rest of the table is zero),
//         and what remains is the contents after the table. It is opened,
//         every field of every file is read, every destination streamed, and
//         it is unpacked.
// Nothing may read out of bounds, and nothing outside the package's own folder
// may appear, change or go (beside it lies a folder with a file, and inside it
// a link to that folder).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "os_cosmem.h"
#include "pg_cpackage.h"
#include "tempdir.h"

namespace {

// Every path below the root but those inside the package's folder, which
// is the package's to shape.
std::vector<std::string> Outside(const std::string& a_strRoot) {
  std::vector<std::string> vec;
  const std::string strPkg = a_strRoot + "/pkg/";
  for (std::string& str : testsupport::FolderTree(a_strRoot))
    if (str.compare(0, strPkg.size(), strPkg) != 0) vec.push_back(std::move(str));
  return vec;
}

void Write(const std::string& a_strPath, const void* a_pv, size_t a_sizet) {
  testsupport::WriteWhole(a_strPath, a_pv, a_sizet);
}

// Reads every field of every file and streams every destination.
void ReadAll(CPackage* a_ppackage) {
  static char s_ach[70000];
  a_ppackage->FileFirst();
  for (int iFile = 0; iFile < 130; iFile++) {
    for (int iField = 0; iField <= 14; iField++) a_ppackage->Get((EPGFIELD)iField, s_ach, 300);
    a_ppackage->Get(PG_FIELD_DATA, s_ach, sizeof(s_ach));
    if (a_ppackage->FileNext() != PG_STS_SUCCESS) break;
  }
  for (EPGDESTINATION e : {PG_DESTINATION_TAPIR, PG_DESTINATION_NONE, PG_DESTINATION_SCANNER}) {
    int iRead = 0, iPercent = 0;
    unsigned char u8Eof = 0;
    for (int i = 0; i < 2000 && iPercent != 100; i++) {
      if (a_ppackage->GetPacket((unsigned char*)s_ach, 4096, &iRead, &iPercent, &u8Eof, e) != PG_STS_SUCCESS) break;
      if (iRead < 0 || iRead > 4096) abort();
    }
    a_ppackage->GetPacket(nullptr, 0, nullptr, nullptr, nullptr, e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = g_posmem ? g_posmem : new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  if (a_sizetData < 1) return 0;
  // Each input's folder below one on a memory-backed file system (made once).
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  std::string strTemplate = s_tempdir / "input.XXXXXX";
  char* szDir = mkdtemp(&strTemplate[0]);
  if (!szDir) return 0;
  std::string strRoot = szDir;
  std::string strPkg = strRoot + "/pkg";
  std::string strKeep = strRoot + "/outside/keep";
  mkdir((strRoot + "/outside").c_str(), 0755);
  Write(strKeep, "keep", 4);
  if (mkdir(strPkg.c_str(), 0755) == 0 && symlink("../outside", (strPkg + "/link").c_str()) == 0) {
    const std::vector<std::string> vecBefore = Outside(strRoot);
    CPackage package;
    if ((a_pu8Data[0] & 1) == 0) {
      Write(strPkg + "/a.bin", "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789", 82);
      Write(strPkg + "/b.bin", "b", 1);
      std::string strScript = strPkg + "/in.script";
      Write(strScript, a_pu8Data + 1, a_sizetData - 1);
      if (package.OpenScript(strScript.c_str()) == PG_STS_SUCCESS) {
        char szPath[600] = "";
        ReadAll(&package);
        if (package.Pack() == PG_STS_SUCCESS) {
          // The package path is the script's stem with the type's extension.
          for (const char* szExt : {".dzpgct", ".dzpgfw", ".dzpglg", ".dzpgcd", ""}) {
            snprintf(szPath, sizeof(szPath), "%s/in%s", strPkg.c_str(), szExt);
            struct stat st;
            if (lstat(szPath, &st) == 0 && S_ISREG(st.st_mode)) break;
          }
          if (package.OpenPackage(szPath) != PG_STS_SUCCESS) abort();  // Pack made what Open refuses
          ReadAll(&package);
          package.Unpack();
        }
      }
    } else if (a_sizetData >= 3) {
      size_t sizetTable = (size_t)(a_pu8Data[2] % 129) * 256;
      size_t sizetHave = a_sizetData - 3 < sizetTable ? a_sizetData - 3 : sizetTable;
      std::string strFile(1 + 32768, '\0');
      strFile[0] = (char)a_pu8Data[1];
      memcpy(&strFile[1], a_pu8Data + 3, sizetHave);
      strFile.append((const char*)a_pu8Data + 3 + sizetHave, a_sizetData - 3 - sizetHave);
      std::string strPath = strPkg + "/in.dzpgfw";
      Write(strPath, strFile.data(), strFile.size());
      if (package.OpenPackage(strPath.c_str()) == PG_STS_SUCCESS) {
        ReadAll(&package);
        package.Unpack();
      }
    }
    package.Close();
    if (Outside(strRoot) != vecBefore || testsupport::ReadWhole(strKeep) != "keep") abort();
  }
  testsupport::RemoveTree(strRoot);
  return 0;
}
