// Fuzz target: any text applied as a profile data file of the group
// "profileall" onto the built-in database: nothing crashes, and afterwards
// every value of the model lies within its list or range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbprofileitem.h"
#include "db_ruleinvariants.h"
#include "fuzz_files.h"
#include "os_cosmem.h"
#include "testpaths.h"
#include "tempdir.h"

namespace {

CDatabase* MakeDatabase() {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  CDatabase* pdatabase = new CDatabase();
  pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, testsupport::DriverSo(), false);
  return pdatabase;
}

// The data file of every run, in a folder of the process's own that goes
// with the process.
std::string s_strFolder;
std::string DataFile() {
  // Below a memory-backed file system where there is one.
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  if (s_tempdir.path().empty()) abort();
  s_strFolder = s_tempdir / "qvmfuzz.XXXXXX";
  if (!mkdtemp(&s_strFolder[0])) abort();
  atexit([] {
    unlink((s_strFolder + "/data.profile").c_str());
    rmdir(s_strFolder.c_str());
  });
  return s_strFolder + "/data.profile";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static CDatabase* s_pdatabase = MakeDatabase();
  static CDbProfileItem* s_pdbprofileitem = new CDbProfileItem(s_pdatabase);
  static const std::string s_strFile = DataFile();
  if (!testsupport::WriteWhole(s_strFile, a_pu8Data, a_sizetData)) abort();
  // Sizes beyond the file are refused; the file's own size is applied.
  s_pdbprofileitem->SetCurrent(nullptr, "profileall", s_strFile.c_str(), (unsigned)a_sizetData + 1, false);
  s_pdbprofileitem->SetCurrent(nullptr, "profileall", s_strFile.c_str(), (unsigned)a_sizetData, false);
  for (int iId = 1; iId <= DB_ID_MAX; iId++)
    for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      CDbDatum* p0 = CDbDatum::Slot(0, iId, iBin);
      if (const char* sz = ruleinvariants::LimitBroken(p0, p0)) {
        fprintf(stderr, "%s\n", ruleinvariants::Where(p0, sz).c_str());
        abort();
      }
    }
  return 0;
}
