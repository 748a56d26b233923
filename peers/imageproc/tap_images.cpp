// tap_images.cpp: what the image-processing stand-in does with images.
//
// "setinput" carries the device's image report (the children of its
// "reportimage"). The component splits the image into N outputs, N being
// the "splitdocumentcount" of the last "setconfig" ("none": 1,
// "intothreeimages": 3, ...) unless the scenario's "split <n>" line says
// otherwise (QVM_TAPIR_SCENARIO, else QVM_SIMSCANNER_SCENARIO). An
// uncompressed input is cut into N bands of rows; a compressed one is copied
// whole into each output. Each output is a new block (a file of its own in
// QVM_TAPIR_BLOCKS, else in a folder the library makes under TMPDIR or /tmp)
// with the input's report, its own "imagefilename", "imageid" (the input's
// with "_<k>"), "imageheight", "imagesize" and a "blankimagecontent"
// measured on its pixels (the input goes through memory once, piece by
// piece, each piece measured and written in the same pass). "getoutput" hands the outputs out one by one,
// then answers "endofoutput"; "imageend" removes a handed-out block ("fail"
// for any other name). A new "setinput" drops the outputs not handed out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "peer_blocks.h"
#include "tap_state.h"

namespace {

const char* const s_aszSplitWords[] = {"none",           "intotwoimages",      "intothreeimages",   "intofourimages",
                                       "intofiveimages", "intosiximages",      "intosevenimages",   "intoeightimages",
                                       "intonineimages", "intotenimages",      "intoelevenimages",  "intotwelveimages",
                                       "intothirteenimages", "intofourteenimages", "intofifteenimages",
                                       "intosixteenimages"};

// The scenario's "split <n>"; 0 when it says nothing. The file is read
// again only when it changed (another file at the name, another size or
// time of change): a scan asks at every image. A file changed within the
// last two seconds is read every time, since a second change within the
// file system's tick keeps the time.
int ScenarioSplit(TapState& a_s) {
  const char* szPath = getenv("QVM_TAPIR_SCENARIO");
  if (!szPath || !*szPath) szPath = getenv("QVM_SIMSCANNER_SCENARIO");
  struct stat st;
  if (!szPath || !*szPath || stat(szPath, &st) != 0) return 0;
  TapScenario& scenario = a_s.m_scenario;
  if (scenario.m_blKnown && scenario.m_u64Dev == (uint64_t)st.st_dev && scenario.m_u64Ino == (uint64_t)st.st_ino &&
      scenario.m_i64Size == (int64_t)st.st_size && scenario.m_i64MtimeSec == (int64_t)st.st_mtim.tv_sec &&
      scenario.m_i64MtimeNsec == (int64_t)st.st_mtim.tv_nsec && strcmp(scenario.m_szPath, szPath) == 0)
    return scenario.m_iSplit;
  FILE* pfile = fopen(szPath, "r");
  if (!pfile) return 0;
  struct stat stOpen;
  const bool blSame = fstat(fileno(pfile), &stOpen) == 0 && stOpen.st_dev == st.st_dev && stOpen.st_ino == st.st_ino;
  int iSplit = 0;
  char szLine[256];
  while (fgets(szLine, sizeof(szLine), pfile)) {
    int i = 0;
    if (sscanf(szLine, " split %d", &i) == 1 && i > 0) iSplit = i;
  }
  fclose(pfile);
  // Kept only when what was read is the file looked at, whole, and settled.
  struct timespec tsNow;
  clock_gettime(CLOCK_REALTIME, &tsNow);
  scenario.m_blKnown = blSame && (int64_t)tsNow.tv_sec - (int64_t)st.st_mtim.tv_sec >= 2 && stOpen.st_size == st.st_size && stOpen.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                       stOpen.st_mtim.tv_nsec == st.st_mtim.tv_nsec && strlen(szPath) < sizeof(scenario.m_szPath);
  if (scenario.m_blKnown) {
    scenario.m_u64Dev = (uint64_t)st.st_dev;
    scenario.m_u64Ino = (uint64_t)st.st_ino;
    scenario.m_i64Size = (int64_t)st.st_size;
    scenario.m_i64MtimeSec = (int64_t)st.st_mtim.tv_sec;
    scenario.m_i64MtimeNsec = (int64_t)st.st_mtim.tv_nsec;
    strcpy(scenario.m_szPath, szPath);
    scenario.m_iSplit = iSplit;
  }
  return iSplit;
}

long NumberOf(const char* a_szReport, const char* a_szName) {
  char sz[64];
  return peer::Element(a_szReport, a_szName, sz, sizeof(sz)) ? atol(sz) : 0;
}

// A copy of a_szReport with the content of <a_szName> replaced.
bool Replace(char* a_szReport, size_t a_sizetReport, const char* a_szName, const char* a_szValue) {
  char szOpen[80], szClose[80];
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szName);
  char* szStart = strstr(a_szReport, szOpen);
  char* szEnd = szStart ? strstr(szStart, szClose) : nullptr;
  if (!szEnd) {
    // Missing: added before the end.
    const size_t n = strlen(a_szReport);
    const int i = snprintf(a_szReport + n, a_sizetReport - n, "\t\t%s%s%s\n", szOpen, a_szValue, szClose);
    return i > 0 && (size_t)i < a_sizetReport - n;
  }
  szStart += strlen(szOpen);
  const size_t sizetOld = (size_t)(szEnd - szStart), sizetNew = strlen(a_szValue);
  const size_t sizetAll = strlen(a_szReport);
  if (sizetAll - sizetOld + sizetNew >= a_sizetReport) return false;
  memmove(szStart + sizetNew, szEnd, strlen(szEnd) + 1);
  memcpy(szStart, a_szValue, sizetNew);
  return true;
}

int FreeBlock(const TapState& a_s) {
  for (size_t i = 0; i < TAP_MAX_BLOCKS; i++)
    if (!a_s.m_ablocks[i].m_blUsed) return (int)i;
  return -1;
}

// Ink or colour, as the scanner measures it: a dark or a coloured pixel.
bool RgbContent(const uint8_t* a_pu8) {
  const int r = a_pu8[0], g = a_pu8[1], b = a_pu8[2];
  const int iMax = r > g ? (r > b ? r : b) : (g > b ? g : b), iMin = r < g ? (r < b ? r : b) : (g < b ? g : b);
  return ((r * 77 + g * 151 + b * 28) >> 8) < 128 || iMax - iMin > 64;
}

uint64_t Word(const uint8_t* a_pu8) {
  uint64_t u64;
  memcpy(&u64, a_pu8, sizeof(u64));
  return u64;
}

// The ink or colour pixels of eight colour pixels (24 bytes): none where
// they are all light (every channel from 192 up: neither dark nor coloured),
// eight or none where they are all one colour (one pixel's answer), else
// pixel by pixel.
unsigned RgbContent8(const uint8_t* a_pu8) {
  constexpr uint64_t kLight = 0xC0C0C0C0C0C0C0C0ULL;
  if ((Word(a_pu8) & Word(a_pu8 + 8) & Word(a_pu8 + 16) & kLight) == kLight) return 0;
  // Period three over the 24 bytes: byte i equals byte i + 3 for i < 21.
  if (Word(a_pu8) == Word(a_pu8 + 3) && Word(a_pu8 + 8) == Word(a_pu8 + 11) && Word(a_pu8 + 13) == Word(a_pu8 + 16))
    return RgbContent(a_pu8) ? 8 : 0;
  unsigned u = 0;
  for (size_t k = 0; k < 24; k += 3) u += RgbContent(a_pu8 + k);
  return u;
}

#if defined(__SSE2__)
// The same for sixteen colour pixels (48 bytes), which are the same two
// tests on three vectors: all light, or all one colour; else each half.
unsigned RgbContent16(const uint8_t* a_pu8) {
  const __m128i xmmLight = _mm_set1_epi8((char)0xC0);
  const __m128i xmm0 = _mm_loadu_si128((const __m128i*)a_pu8), xmm1 = _mm_loadu_si128((const __m128i*)(a_pu8 + 16)),
                xmm2 = _mm_loadu_si128((const __m128i*)(a_pu8 + 32));
  const __m128i xmmAll = _mm_and_si128(_mm_and_si128(xmm0, xmm1), xmm2);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(xmmAll, xmmLight), xmmLight)) == 0xFFFF) return 0;
  // Period three: bytes 0-44 each equal the byte three further on.
  const __m128i xmmSame =
      _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(xmm0, _mm_loadu_si128((const __m128i*)(a_pu8 + 3))),
                                  _mm_cmpeq_epi8(xmm1, _mm_loadu_si128((const __m128i*)(a_pu8 + 19)))),
                    _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(a_pu8 + 29)), xmm2));
  if (_mm_movemask_epi8(xmmSame) == 0xFFFF) return RgbContent(a_pu8) ? 16 : 0;
  return RgbContent8(a_pu8) + RgbContent8(a_pu8 + 24);
}
#endif

// The ink or colour pixels of a_sizet bytes of a_szFormat pixels. Eight
// bytes at a time where the format allows; colour in groups of pixels that
// are all light or all one colour where they are, else pixel by pixel: the
// count is exact either way.
unsigned long long Content(const uint8_t* a_pu8, size_t a_sizet, const char* a_szFormat) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  unsigned long long u64 = 0;
  size_t i = 0;
  if (strcmp(a_szFormat, "bw") == 0) {
    // A clear bit is ink (1 = paper); the padding at a row's end is paper.
    for (; i + 8 <= a_sizet; i += 8) u64 += 64u - (unsigned)__builtin_popcountll(Word(a_pu8 + i));
    for (; i < a_sizet; i++) u64 += 8u - (unsigned)__builtin_popcount(a_pu8[i]);
  } else if (strcmp(a_szFormat, "gray_8") == 0) {
    for (; i + 8 <= a_sizet; i += 8) u64 += (unsigned)__builtin_popcountll(~Word(a_pu8 + i) & kHigh);
    for (; i < a_sizet; i++) u64 += a_pu8[i] < 128;
  } else {
#if defined(__SSE2__)
    for (; i + 48 <= a_sizet; i += 48) u64 += RgbContent16(a_pu8 + i);
#endif
    for (; i + 24 <= a_sizet; i += 24) u64 += RgbContent8(a_pu8 + i);
    for (; i + 2 < a_sizet; i += 3) u64 += RgbContent(a_pu8 + i);
  }
  return u64;
}

// Reads a_sizet bytes at a_u64At of a_iFd; false at an error or the end.
bool ReadAt(int a_iFd, uint8_t* a_pu8, size_t a_sizet, uint64_t a_u64At) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t n = pread(a_iFd, a_pu8 + sizetDone, a_sizet - sizetDone, (off_t)(a_u64At + sizetDone));
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

bool WriteAll(int a_iFd, const uint8_t* a_pu8, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t n = write(a_iFd, a_pu8 + sizetDone, a_sizet - sizetDone);
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

// The input: its open file and its size. Its bytes go through in pieces
// (see WriteBlock), so no copy of the whole page is ever held.
struct Input {
  int iFd = -1;
  size_t sizet = 0;
  ~Input() {
    if (iFd >= 0) close(iFd);
  }
};

bool OpenInput(const char* a_szName, Input* a_pinput) {
  a_pinput->iFd = open(a_szName, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (a_pinput->iFd < 0 || fstat(a_pinput->iFd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  a_pinput->sizet = (size_t)st.st_size;
  return true;
}

// Writes one output block: a_sizet bytes of the input from a_u64From, one
// piece at a time through the state's piece buffer, each piece measured
// (when a_pu64Content is given) while it is in the cache, then written.
// The bytes pass through memory once, as in a copy. False when it cannot.
bool WriteBlock(TapState& a_s, const char* a_szName, const Input& a_input, uint64_t a_u64From, size_t a_sizet,
                const char* a_szFormat, unsigned long long* a_pu64Content) {
  // Whole pixels of every format, and whole groups of eight colour pixels.
  constexpr size_t kPiece = 24 * 32768;
  if (a_s.m_vecPiece.size() < kPiece) a_s.m_vecPiece.resize(kPiece);
  uint8_t* pu8 = a_s.m_vecPiece.data();
  const int iFd = open(a_szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (iFd < 0) return false;
  bool blOk = true;
  for (size_t sizetDone = 0; blOk && sizetDone < a_sizet;) {
    const size_t sizetPiece = a_sizet - sizetDone < kPiece ? a_sizet - sizetDone : kPiece;
    blOk = ReadAt(a_input.iFd, pu8, sizetPiece, a_u64From + sizetDone);
    if (blOk && a_pu64Content) *a_pu64Content += Content(pu8, sizetPiece, a_szFormat);
    blOk = blOk && WriteAll(iFd, pu8, sizetPiece);
    sizetDone += sizetPiece;
  }
  blOk = close(iFd) == 0 && blOk;
  if (!blOk) unlink(a_szName);
  return blOk;
}

// Output k of a_iCount of the input; false when it cannot be made.
bool MakeOutput(TapState& a_s, const char* a_szInput, const Input& a_input, int a_iK, int a_iCount) {
  const int iBlock = FreeBlock(a_s);
  if (iBlock < 0) return false;
  TapBlock& block = a_s.m_ablocks[iBlock];
  char szFormat[16] = "", szCompression[16] = "", szId[TAP_NAME] = "", szValue[TAP_PATH];
  peer::Element(a_szInput, "imageformat", szFormat, sizeof(szFormat));
  peer::Element(a_szInput, "compressionmode", szCompression, sizeof(szCompression));
  peer::Element(a_szInput, "imageid", szId, sizeof(szId));
  const long lHeightUnits = NumberOf(a_szInput, "imageheight");
  const long lDpi = NumberOf(a_szInput, "imageresolutionx");
  const long lRows = lDpi > 0 ? (long)((double)lHeightUnits * (double)lDpi / 1200.0) : 0;
  size_t sizetFrom = 0, sizetBytes = a_input.sizet;
  long lHeight = lHeightUnits;
  const bool blRaw = strcmp(szCompression, "none") == 0;
  if (blRaw && lRows > 0 && a_input.sizet % (size_t)lRows == 0) {
    const size_t sizetRow = a_input.sizet / (size_t)lRows;
    const long lFirst = lRows * a_iK / a_iCount, lEnd = lRows * (a_iK + 1) / a_iCount;
    sizetFrom = (size_t)lFirst * sizetRow;
    sizetBytes = (size_t)(lEnd - lFirst) * sizetRow;
    lHeight = (lEnd - lFirst) * 1200 / lDpi;
  }
  const int iName = snprintf(block.m_szName, sizeof(block.m_szName), "%s/tap%d_%08llu.img", a_s.m_szBlockDir,
                             (int)getpid(), ++a_s.m_u64Images);
  if (iName < 0 || (size_t)iName >= sizeof(block.m_szName)) return false;
  unsigned long long u64Content = 0;
  if (!WriteBlock(a_s, block.m_szName, a_input, sizetFrom, sizetBytes, szFormat, blRaw ? &u64Content : nullptr))
    return false;
  const unsigned long long u64Pixels =
      strcmp(szFormat, "bw") == 0 ? sizetBytes * 8 : strcmp(szFormat, "gray_8") == 0 ? sizetBytes : sizetBytes / 3;
  const int iBlank = blRaw && u64Pixels ? (int)((u64Content * 100 + u64Pixels - 1) / u64Pixels)
                                        : (int)NumberOf(a_szInput, "blankimagecontent");
  snprintf(block.m_szReport, sizeof(block.m_szReport), "%s", a_szInput);
  bool blOk = Replace(block.m_szReport, sizeof(block.m_szReport), "imagefilename", block.m_szName);
  snprintf(szValue, sizeof(szValue), "%s_%d", szId, a_iK + 1);
  blOk = blOk && Replace(block.m_szReport, sizeof(block.m_szReport), "imageid", szValue);
  snprintf(szValue, sizeof(szValue), "%ld", lHeight);
  blOk = blOk && Replace(block.m_szReport, sizeof(block.m_szReport), "imageheight", szValue);
  snprintf(szValue, sizeof(szValue), "%zu", sizetBytes);
  blOk = blOk && Replace(block.m_szReport, sizeof(block.m_szReport), "imagesize", szValue);
  snprintf(szValue, sizeof(szValue), "%d", iBlank);
  blOk = blOk && Replace(block.m_szReport, sizeof(block.m_szReport), "blankimagecontent", szValue);
  if (!blOk) {
    unlink(block.m_szName);
    return false;
  }
  block.m_blUsed = true;
  block.m_blDelivered = false;
  a_s.m_aiOutputs[a_s.m_sizetOutputs++] = iBlock;
  return true;
}

void DropWaiting(TapState& a_s) {
  for (size_t i = a_s.m_sizetNext; i < a_s.m_sizetOutputs; i++) {
    TapBlock& block = a_s.m_ablocks[a_s.m_aiOutputs[i]];
    unlink(block.m_szName);
    block.m_blUsed = false;
  }
  a_s.m_sizetOutputs = a_s.m_sizetNext = 0;
}

}  // namespace

void TapSetConfig(TapState& a_s, const char* a_szTask) {
  char szWord[TAP_NAME];
  if (!peer::Element(a_szTask, "splitdocumentcount", szWord, sizeof(szWord))) return;
  for (size_t i = 0; i < sizeof(s_aszSplitWords) / sizeof(s_aszSplitWords[0]); i++)
    if (strcmp(szWord, s_aszSplitWords[i]) == 0) a_s.m_iSplit = (int)i + 1;
}

void TapSetInput(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  DropWaiting(a_s);
  const char* szStart = strstr(a_szTask, "<setinput>");
  const char* szEnd = szStart ? strstr(szStart, "</setinput>") : nullptr;
  char szName[TAP_PATH];
  Input input;
  if (!szEnd || !peer::PrepareBlockDir(a_s.m_szBlockDir, sizeof(a_s.m_szBlockDir), &a_s.m_blOwnBlockDir,
                                        "QVM_TAPIR_BLOCKS", "qvmtap") || !peer::Element(szStart, "imagefilename", szName, sizeof(szName)) ||
      !OpenInput(szName, &input)) {
    a_reply.Status("fail");
    return;
  }
  static thread_local char t_szInput[TAP_REPORT];
  szStart += strlen("<setinput>");
  const size_t sizet = (size_t)(szEnd - szStart);
  if (sizet >= sizeof(t_szInput) - 256) {
    a_reply.Status("fail");
    return;
  }
  memcpy(t_szInput, szStart, sizet);
  t_szInput[sizet] = 0;
  const int iScenario = ScenarioSplit(a_s);
  int iCount = iScenario ? iScenario : a_s.m_iSplit > 0 ? a_s.m_iSplit : 1;
  if (iCount > (int)TAP_MAX_OUTPUTS) iCount = (int)TAP_MAX_OUTPUTS;
  for (int k = 0; k < iCount; k++) {
    if (!MakeOutput(a_s, t_szInput, input, k, iCount)) {
      DropWaiting(a_s);
      a_reply.Status("nomemory");
      return;
    }
  }
  a_reply.Status("success");
}

void TapGetOutput(TapState& a_s, peer::Reply& a_reply) {
  if (a_s.m_sizetNext >= a_s.m_sizetOutputs) {
    a_s.m_sizetOutputs = a_s.m_sizetNext = 0;
    a_reply.Status("endofoutput");
    return;
  }
  TapBlock& block = a_s.m_ablocks[a_s.m_aiOutputs[a_s.m_sizetNext++]];
  block.m_blDelivered = true;
  a_reply.Status("success");
  a_reply.Append("\t<reportimage>%s</reportimage>\n", block.m_szReport);
}

void TapImageEnd(TapState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szName[TAP_PATH];
  if (peer::Element(a_szTask, "imagefilename", szName, sizeof(szName))) {
    for (TapBlock& block : a_s.m_ablocks) {
      if (!block.m_blUsed || !block.m_blDelivered || strcmp(block.m_szName, szName) != 0) continue;
      unlink(block.m_szName);
      block.m_blUsed = false;
      a_reply.Status("success");
      return;
    }
  }
  a_reply.Status("fail");
}

void TapFreeBlocks(TapState& a_s, bool a_blDelivered) {
  DropWaiting(a_s);
  if (!a_blDelivered) return;
  for (TapBlock& block : a_s.m_ablocks) {
    if (!block.m_blUsed) continue;
    unlink(block.m_szName);
    block.m_blUsed = false;
  }
}

void TapUnloadBlocks(TapState& a_s) {
  TapFreeBlocks(a_s, true);
  if (a_s.m_blOwnBlockDir) rmdir(a_s.m_szBlockDir);
  a_s.m_szBlockDir[0] = 0;
}
