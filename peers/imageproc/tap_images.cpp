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
// measured on its pixels. "getoutput" hands the outputs out one by one,
// then answers "endofoutput"; "imageend" removes a handed-out block ("fail"
// for any other name). A new "setinput" drops the outputs not handed out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "peer_blocks.h"
#include "tap_state.h"

namespace {

const char* const s_aszSplitWords[] = {"none",           "intotwoimages",      "intothreeimages",   "intofourimages",
                                       "intofiveimages", "intosiximages",      "intosevenimages",   "intoeightimages",
                                       "intonineimages", "intotenimages",      "intoelevenimages",  "intotwelveimages",
                                       "intothirteenimages", "intofourteenimages", "intofifteenimages",
                                       "intosixteenimages"};

// The scenario's "split <n>"; 0 when it says nothing.
int ScenarioSplit() {
  const char* szPath = getenv("QVM_TAPIR_SCENARIO");
  if (!szPath || !*szPath) szPath = getenv("QVM_SIMSCANNER_SCENARIO");
  FILE* pfile = szPath && *szPath ? fopen(szPath, "r") : nullptr;
  if (!pfile) return 0;
  int iSplit = 0;
  char szLine[256];
  while (fgets(szLine, sizeof(szLine), pfile)) {
    int i = 0;
    if (sscanf(szLine, " split %d", &i) == 1 && i > 0) iSplit = i;
  }
  fclose(pfile);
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
unsigned long long Content(const uint8_t* a_pu8, size_t a_sizet, const char* a_szFormat) {
  unsigned long long u64 = 0;
  if (strcmp(a_szFormat, "bw") == 0) {
    // A clear bit is ink (1 = paper); the padding at a row's end is paper.
    for (size_t i = 0; i < a_sizet; i++) u64 += 8u - (unsigned)__builtin_popcount(a_pu8[i]);
  } else if (strcmp(a_szFormat, "gray_8") == 0) {
    for (size_t i = 0; i < a_sizet; i++) u64 += a_pu8[i] < 128;
  } else {
    for (size_t i = 0; i + 2 < a_sizet; i += 3) {
      const int r = a_pu8[i], g = a_pu8[i + 1], b = a_pu8[i + 2];
      const int iMax = r > g ? (r > b ? r : b) : (g > b ? g : b), iMin = r < g ? (r < b ? r : b) : (g < b ? g : b);
      u64 += ((r * 77 + g * 151 + b * 28) >> 8) < 128 || iMax - iMin > 64;
    }
  }
  return u64;
}

// Writes one output block; false when it cannot.
bool WriteBlock(const char* a_szName, const uint8_t* a_pu8, size_t a_sizet) {
  const int iFd = open(a_szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (iFd < 0) return false;
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t n = write(iFd, a_pu8 + sizetDone, a_sizet - sizetDone);
    if (n <= 0) break;
    sizetDone += (size_t)n;
  }
  const bool blOk = close(iFd) == 0 && sizetDone == a_sizet;
  if (!blOk) unlink(a_szName);
  return blOk;
}

bool ReadInput(const char* a_szName, std::vector<uint8_t>* a_pvec) {
  FILE* pfile = fopen(a_szName, "rb");
  if (!pfile) return false;
  uint8_t au8[65536];
  size_t n;
  while ((n = fread(au8, 1, sizeof(au8), pfile)) > 0) a_pvec->insert(a_pvec->end(), au8, au8 + n);
  const bool blOk = !ferror(pfile);
  fclose(pfile);
  return blOk;
}

// Output k of a_iCount of the input; false when it cannot be made.
bool MakeOutput(TapState& a_s, const char* a_szInput, const std::vector<uint8_t>& a_vecData, int a_iK, int a_iCount) {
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
  size_t sizetFrom = 0, sizetBytes = a_vecData.size();
  long lHeight = lHeightUnits;
  if (strcmp(szCompression, "none") == 0 && lRows > 0 && a_vecData.size() % (size_t)lRows == 0) {
    const size_t sizetRow = a_vecData.size() / (size_t)lRows;
    const long lFirst = lRows * a_iK / a_iCount, lEnd = lRows * (a_iK + 1) / a_iCount;
    sizetFrom = (size_t)lFirst * sizetRow;
    sizetBytes = (size_t)(lEnd - lFirst) * sizetRow;
    lHeight = (lEnd - lFirst) * 1200 / lDpi;
  }
  const int iName = snprintf(block.m_szName, sizeof(block.m_szName), "%s/tap%d_%08llu.img", a_s.m_szBlockDir,
                             (int)getpid(), ++a_s.m_u64Images);
  if (iName < 0 || (size_t)iName >= sizeof(block.m_szName)) return false;
  if (!WriteBlock(block.m_szName, a_vecData.data() + sizetFrom, sizetBytes)) return false;
  const unsigned long long u64Content = strcmp(szCompression, "none") == 0
                                            ? Content(a_vecData.data() + sizetFrom, sizetBytes, szFormat)
                                            : 0;
  const unsigned long long u64Pixels =
      strcmp(szFormat, "bw") == 0 ? sizetBytes * 8 : strcmp(szFormat, "gray_8") == 0 ? sizetBytes : sizetBytes / 3;
  const int iBlank = strcmp(szCompression, "none") == 0 && u64Pixels
                         ? (int)((u64Content * 100 + u64Pixels - 1) / u64Pixels)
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
  std::vector<uint8_t> vecData;
  if (!szEnd || !peer::PrepareBlockDir(a_s.m_szBlockDir, sizeof(a_s.m_szBlockDir), &a_s.m_blOwnBlockDir,
                                        "QVM_TAPIR_BLOCKS", "qvmtap") || !peer::Element(szStart, "imagefilename", szName, sizeof(szName)) ||
      !ReadInput(szName, &vecData)) {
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
  const int iScenario = ScenarioSplit();
  int iCount = iScenario ? iScenario : a_s.m_iSplit > 0 ? a_s.m_iSplit : 1;
  if (iCount > (int)TAP_MAX_OUTPUTS) iCount = (int)TAP_MAX_OUTPUTS;
  for (int k = 0; k < iCount; k++) {
    if (!MakeOutput(a_s, t_szInput, vecData, k, iCount)) {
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
