// Fuzz target: arbitrary <reportimage> texts handed to COsImage::Create over
// a small named source block. The first byte picks the format, page role and
// flags; the rest is the text, to which the block's name is added as a last
// <imagefilename> (an earlier one in the text wins). Outputs go to a private
// temporary folder and are removed after each run; whatever the text says,
// nothing may be read past the block (the sanitizers watch) and nothing may
// appear outside that folder. The services start once, every root in the
// same temporary folder.
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosimage.h"
#include "os_cosmem.h"
#include "os_osservices.h"
#include "tempdir.h"

namespace {

std::string s_strTop;
std::string s_strOut;
std::string s_strBlock;
std::string s_strLog;

void RemoveTop() {
  OsServicesStop();
  nftw(s_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void SetUp() {
  // Below a memory-backed file system where there is one.
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  if (s_tempdir.path().empty()) abort();
  std::string strTemplate = s_tempdir / "qvmimagefuzz.XXXXXX";
  if (!mkdtemp(&strTemplate[0])) abort();
  s_strTop = strTemplate;
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS",
                          "QVM_OSSERVICESARGUMENTSUNICODE", "QVM_OSSERVICESARGUMENTSDISABLED"})
    unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, s_strTop.c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  setenv("QVM_NOLOGGING", "1", 1);
  OsServicesStart(nullptr);
  if (!g_posmem || !g_poscfg) abort();
  atexit(RemoveTop);
  // The log folder, where a failed block dumps the memory map, in the
  // temporary folder too.
  s_strLog = s_strTop + "/log";
  if (mkdir(s_strLog.c_str(), 0700)) abort();
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, s_strLog.c_str());
  s_strOut = s_strTop + "/out";
  if (mkdir(s_strOut.c_str(), 0700)) abort();
  // 64 KiB starting like a TIFF file, then noise.
  s_strBlock = s_strTop + "/block.raw";
  const size_t sizetBlock = 65536;
  void* pv = g_posmem->SharedAlloc(OS_SHAREDALLOC_CREATE, s_strBlock.c_str(), sizetBlock, 0, sizetBlock,
                                   OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__, nullptr);
  if (!pv) abort();
  uint32_t u32 = 12345;
  for (size_t ii = 0; ii < sizetBlock; ii++) {
    u32 = u32 * 1103515245u + 12345u;
    ((unsigned char*)pv)[ii] = (unsigned char)(u32 >> 16);
  }
  memcpy(pv, "II", 2);
  g_posmem->Free(pv, __FILE__, __LINE__, OS_LOG_MEM, true);
}

// Empties the output and log folders; aborts when anything appeared beside
// them.
void CheckAndClean() {
  for (const std::string& strDir : {s_strOut, s_strLog, s_strTop}) {
    DIR* pdir = opendir(strDir.c_str());
    if (!pdir) abort();
    while (struct dirent* pent = readdir(pdir)) {
      const std::string strName = pent->d_name;
      if (strName == "." || strName == "..") continue;
      if (strDir != s_strTop) {
        unlink((strDir + "/" + strName).c_str());
      } else if (strName != "out" && strName != "log" && strName != "block.raw" && pent->d_type != DT_DIR) {
        abort();  // a file written outside the output folder
      }
    }
    closedir(pdir);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  if (!a_sizetData) return 0;
  const uint8_t u8Options = a_pu8Data[0];
  const std::string strText = std::string(reinterpret_cast<const char*>(a_pu8Data + 1), a_sizetData - 1) +
                              "<imagefilename>" + s_strBlock + "</imagefilename>";
  // Formats 1 to 3 (the TIFF writers and the choice), roles 1 to 4.
  const EOSIMAGEFILEFORMAT eosformat = (EOSIMAGEFILEFORMAT)(1 + u8Options % 3);
  const EOSIMAGEMULTIPAGE eosrole = (EOSIMAGEMULTIPAGE)(1 + (u8Options >> 2) % 4);
  const bool blKeep = u8Options & 0x10;
  const bool blPlain = u8Options & 0x20;
  const bool blIcc = u8Options & 0x40;
  const unsigned long ulOffset = (u8Options & 0x80) ? 100 : 0;
  {
    COsImage image;
    const std::string strName = s_strOut + (eosformat == OS_IMAGEFILE_BYEXTENSION ? "/image" : "/image.tif");
    image.Create(strName.c_str(), strText.c_str(), false, blKeep, eosformat, eosrole, blPlain, blIcc, ulOffset,
                 nullptr, nullptr, nullptr, false);
    if (eosformat == OS_IMAGEFILE_MULTIPAGETIFF && eosrole == OS_IMAGEPAGE_FIRST)
      image.Create(strName.c_str(), strText.c_str(), false, blKeep, eosformat, OS_IMAGEPAGE_LAST, false, false, 0,
                   nullptr, nullptr, nullptr, false);
    image.Close(false, false, false);
  }
  CheckAndClean();
  return 0;
}
