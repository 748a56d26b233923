// Image file benchmark: an A4 page at 300 dpi in colour (2550 x 3508 x 3
// bytes, about 26 MB) in a named file-backed block, written by COsImage in
// each format case of the table below, beside one memcpy between two mapped
// files of the same size (the floor a writer that copies the bytes can reach)
// and the construction of the object. The services run once, every root in a
// temporary folder. Run with --benchmark_repetitions=N for medians.
//
// A writer is added as one row of s_aimagecase: its name, format, flags and
// the extension of its output (a case that needs other source bytes, e.g. a
// JFIF stream, names its own block maker).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosimage.h"
#include "os_cosmem.h"
#include "os_osservices.h"

namespace {

constexpr unsigned kWidth = 2550;
constexpr unsigned kHeight = 3508;
constexpr size_t kBytes = (size_t)kWidth * kHeight * 3;

std::string s_strTop;

void RemoveTop() {
  OsServicesStop();
  nftw(s_strTop.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// The services in a temporary root, once.
void Start() {
  if (!s_strTop.empty()) return;
  const char* szBase = getenv("TMPDIR");
  std::string strTemplate = std::string(szBase && *szBase ? szBase : "/tmp") + "/qvmimagebench.XXXXXX";
  if (!mkdtemp(&strTemplate[0])) abort();
  s_strTop = strTemplate;
  for (const char* psz : {"QVM_DEBUG", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS"}) unsetenv(psz);
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"}) setenv(psz, s_strTop.c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  setenv("QVM_NOLOGGING", "1", 1);
  OsServicesStart(nullptr);
  if (!g_posmem || !g_poscfg) abort();
  atexit(RemoveTop);
  static std::string s_strLog;  // the store keeps the pointer
  s_strLog = s_strTop + "/log";
  mkdir(s_strLog.c_str(), 0700);
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, s_strLog.c_str());
  // The PDF/raster libraries installed below the model folder, where objects bind them.
  static std::string s_strSystem;
  s_strSystem = s_strTop + "/system";
  const std::string strPdfras = s_strSystem + "/model/lib/pdfras";
  for (const std::string& str : {s_strSystem, s_strSystem + "/model", s_strSystem + "/model/lib", strPdfras})
    mkdir(str.c_str(), 0700);
  if (symlink(QVM_PEER_PDFRAS_WRITER, (strPdfras + "/libpdfras_writer.so").c_str()) ||
      symlink(QVM_PEER_PDFRAS_READER, (strPdfras + "/libpdfras_reader.so").c_str()))
    abort();
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, s_strSystem.c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, "model");
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PDFRASTERSUPPORTED, "1");
}

// A block of that name holding the bytes the maker writes into it.
std::string MakeBlock(const char* a_szName, size_t a_sizetBytes, void (*a_pfnFill)(unsigned char*, size_t)) {
  const std::string strPath = s_strTop + "/" + a_szName;
  void* pv = g_posmem->SharedAlloc(OS_SHAREDALLOC_CREATE, strPath.c_str(), a_sizetBytes, 0, a_sizetBytes,
                                   OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__, nullptr);
  if (!pv) abort();
  a_pfnFill((unsigned char*)pv, a_sizetBytes);
  g_posmem->Free(pv, __FILE__, __LINE__, OS_LOG_MEM, true);
  return strPath;
}

// A scanned page's worth of colour rows: a gradient with some noise.
void FillRgbPage(unsigned char* a_pu8, size_t a_sizetBytes) {
  uint32_t u32 = 1;
  for (size_t ii = 0; ii < a_sizetBytes; ii++) {
    u32 = u32 * 1103515245u + 12345u;
    a_pu8[ii] = (unsigned char)((ii / (kWidth * 3)) / 14 + ((u32 >> 16) & 15));
  }
}

// The colour page as an uncompressed <reportimage>.
std::string RgbPageReport(const std::string& a_strBlock) {
  return "<reportimage><compressionmode>none</compressionmode><imagefilename>" + a_strBlock +
         "</imagefilename><imageformat>rgb_24</imageformat><imagewidth>" + std::to_string(kWidth * 4) +
         "</imagewidth><imageheight>" + std::to_string(kHeight * 4) + "</imageheight><imagesize>" +
         std::to_string(kBytes) + "</imagesize><imageresolutionx>300_dpi</imageresolutionx></reportimage>";
}

// A JFIF stream of the page's size: the APP0 and baseline frame headers the
// writer reads back, entropy-coded-looking bytes, the end marker.
void FillJfifPage(unsigned char* a_pu8, size_t a_sizetBytes) {
  static const unsigned char s_au8Head[] = {
      0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00,
      0xFF, 0xC0, 0x00, 0x11, 0x08, (unsigned char)(kHeight >> 8), (unsigned char)kHeight, (unsigned char)(kWidth >> 8),
      (unsigned char)kWidth, 0x03};
  uint32_t u32 = 7;
  for (size_t ii = 0; ii < a_sizetBytes; ii++) {
    u32 = u32 * 1103515245u + 12345u;
    a_pu8[ii] = (unsigned char)((u32 >> 16) & 0x7F);  // no marker byte
  }
  memcpy(a_pu8, s_au8Head, sizeof(s_au8Head));
  a_pu8[a_sizetBytes - 2] = 0xFF;
  a_pu8[a_sizetBytes - 1] = 0xD9;
}

struct ImageCase {
  const char* szName;
  EOSIMAGEFILEFORMAT eosimagefileformat;
  bool blPlainFile;
  const char* szExtension;
  bool blJfif;  // the source is a JFIF stream, not colour rows
};

const ImageCase s_aimagecase[] = {
    {"tiff_mapped", OS_IMAGEFILE_TIFF, false, ".tif", false},
    {"tiff_plainfile", OS_IMAGEFILE_TIFF, true, ".tif", false},
    {"bmp_flip_bgr", OS_IMAGEFILE_BMP, false, ".bmp", false},
    {"rawdib_bgr", OS_IMAGEFILE_RAWDIB, false, ".dib", false},
    {"jfif_mapped", OS_IMAGEFILE_JFIF, false, ".jpg", true},
    {"jfif_plainfile", OS_IMAGEFILE_JFIF, true, ".jpg", true},
    {"pdfraster_mapped", OS_IMAGEFILE_PDFRASTER, false, ".pdf", false},
    {"pdfraster_plainfile", OS_IMAGEFILE_PDFRASTER, true, ".pdf", false},
};

void BM_ImageCreate(benchmark::State& a_state, const ImageCase* a_pimagecase) {
  Start();
  static const std::string s_strBlock = MakeBlock("page.rgb", kBytes, FillRgbPage);
  static const std::string s_strJfif = MakeBlock("page.jpg", kBytes, FillJfifPage);
  std::string strReport = RgbPageReport(a_pimagecase->blJfif ? s_strJfif : s_strBlock);
  if (a_pimagecase->blJfif) {
    const std::string strNone = "<compressionmode>none</compressionmode>";
    strReport.replace(strReport.find(strNone), strNone.size(), "<compressionmode>jpeg</compressionmode>");
  }
  const std::string strOut = s_strTop + "/out_" + a_pimagecase->szName + a_pimagecase->szExtension;
  COsImage image;
  for (auto _ : a_state) {
    // A new file each time: cutting the last one would wait for its write-back.
    a_state.PauseTiming();
    unlink(strOut.c_str());
    a_state.ResumeTiming();
    if (image.Create(strOut.c_str(), strReport.c_str(), false, false, a_pimagecase->eosimagefileformat,
                     OS_IMAGEPAGE_SINGLE, a_pimagecase->blPlainFile, false, 0, nullptr, nullptr, nullptr,
                     false) != OS_STS_SUCCESS)
      a_state.SkipWithError("Create failed");
    image.Close(false, false, false);
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)kBytes);
}

// The floor: the page's file mapped whole, a new file of its size mapped
// whole, one memcpy.
void BM_MemcpyMappedFiles(benchmark::State& a_state) {
  Start();
  static const std::string s_strBlock = MakeBlock("page.rgb", kBytes, FillRgbPage);
  const std::string strOut = s_strTop + "/out_memcpy.raw";
  for (auto _ : a_state) {
    a_state.PauseTiming();
    unlink(strOut.c_str());
    a_state.ResumeTiming();
    int iIn = open(s_strBlock.c_str(), O_RDONLY);
    int iOut = open(strOut.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (iIn < 0 || iOut < 0 || ftruncate(iOut, (off_t)kBytes)) abort();
    void* pvIn = mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, iIn, 0);
    void* pvOut = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, iOut, 0);
    if (pvIn == MAP_FAILED || pvOut == MAP_FAILED) abort();
    memcpy(pvOut, pvIn, kBytes);
    munmap(pvIn, kBytes);
    munmap(pvOut, kBytes);
    close(iIn);
    close(iOut);
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)kBytes);
}
BENCHMARK(BM_MemcpyMappedFiles)->Unit(benchmark::kMillisecond);

void BM_Construct(benchmark::State& a_state) {
  Start();
  for (auto _ : a_state) {
    COsImage image;
    benchmark::DoNotOptimize(&image);
  }
}
BENCHMARK(BM_Construct)->Unit(benchmark::kMicrosecond);

// One benchmark per row of the table.
const bool s_blRegistered = [] {
  for (const ImageCase& imagecase : s_aimagecase)
    benchmark::RegisterBenchmark((std::string("BM_ImageCreate/") + imagecase.szName).c_str(), BM_ImageCreate,
                                 &imagecase)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
