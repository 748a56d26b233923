// sim_window.cpp: the windows the driver configures. Each "windowadd" is
// kept by its "windowid" (a later one of the same id replaces it) with what
// the scanner needs to make its image: "cameraid", "imageformat" (bw,
// gray_8, rgb_24), "imageresolutionx" (leading digits), the frame
// "imageoffsetx", "imageoffsety", "imagewidth", "imageheight" (1/1200 inch),
// "compressionmode" (jpeg or anything else: none) and
// "compressionjpegquality" (percent, or draft, good, better, best,
// superior). Missing values keep the defaults of
// SimWindowDefault. "setwindoworder" lists the "windowid"s whose images a
// sheet gives, in order.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_pattern.h"
#include "sim_state.h"

namespace {

// The content of <a_szName> inside the command element only.
bool Value(const char* a_szCommand, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  return peer::Element(a_szCommand, a_szName, a_szOut, a_sizetOut) && a_szOut[0];
}

// "compressionjpegquality": a number (percent) or one of the named steps.
int JpegQuality(const char* a_sz) {
  static const struct {
    const char* m_szName;
    int m_iQuality;
  } s_asteps[] = {{"draft", 40}, {"good", 50}, {"better", 80}, {"best", 90}, {"superior", 100}};
  for (const auto& step : s_asteps)
    if (strcmp(step.m_szName, a_sz) == 0) return step.m_iQuality;
  const int i = atoi(a_sz);
  return i < 1 ? 1 : i > 100 ? 100 : i;
}

void ReadWindow(const char* a_szCommand, SimWindow& a_window) {
  char sz[SIM_VALUE];
  if (Value(a_szCommand, "imageformat", sz, sizeof(sz))) {
    if (strcmp(sz, "gray_8") == 0)
      a_window.m_iFormat = simpattern::FORMAT_GRAY;
    else if (strncmp(sz, "rgb_24", 6) == 0)
      a_window.m_iFormat = simpattern::FORMAT_RGB;
    else
      a_window.m_iFormat = simpattern::FORMAT_BW;
  }
  if (Value(a_szCommand, "imageresolutionx", sz, sizeof(sz)) && atoi(sz) > 0 && atoi(sz) <= 1200)
    a_window.m_iDpi = atoi(sz);
  const struct {
    const char* m_szName;
    long* m_pl;
    long m_lMin;
  } alengths[] = {{"imageoffsetx", &a_window.m_lX, 0},
                  {"imageoffsety", &a_window.m_lY, 0},
                  {"imagewidth", &a_window.m_lWidth, 12},
                  {"imageheight", &a_window.m_lHeight, 12}};
  for (const auto& length : alengths) {
    // Up to 60 inches: a page the pattern can fill without growing past
    // what a scanner of this kind delivers.
    if (Value(a_szCommand, length.m_szName, sz, sizeof(sz)) && atol(sz) >= length.m_lMin && atol(sz) <= 72000)
      *length.m_pl = atol(sz);
  }
  if (Value(a_szCommand, "compressionmode", sz, sizeof(sz))) a_window.m_blJpeg = strncmp(sz, "jpeg", 4) == 0;
  if (Value(a_szCommand, "compressionjpegquality", sz, sizeof(sz))) a_window.m_iQuality = JpegQuality(sz);
}

}  // namespace

void SimWindowAdd(SimState& a_s, const char* a_szTask) {
  const char* szCommand = strstr(a_szTask, "<windowadd>");
  char szId[SIM_WINDOW_ID], szCamera[16] = "front";
  if (!szCommand || !Value(szCommand, "windowid", szId, sizeof(szId))) return;
  Value(szCommand, "cameraid", szCamera, sizeof(szCamera));
  SimWindow* pwindow = nullptr;
  for (size_t i = 0; i < a_s.m_sizetWindowDefs && !pwindow; i++)
    if (strcmp(a_s.m_awindowdefs[i].m_szId, szId) == 0) pwindow = &a_s.m_awindowdefs[i];
  if (!pwindow) {
    if (a_s.m_sizetWindowDefs >= SIM_MAX_WINDOWS) {
      a_s.m_u32Dropped++;
      return;
    }
    pwindow = &a_s.m_awindowdefs[a_s.m_sizetWindowDefs++];
  }
  SimWindowDefault(*pwindow, szId, szCamera);
  ReadWindow(szCommand, *pwindow);
}

void SimWindowOrder(SimState& a_s, const char* a_szTask) {
  const char* sz = strstr(a_szTask, "<setwindoworder>");
  const char* szEnd = sz ? strstr(sz, "</setwindoworder>") : nullptr;
  a_s.m_sizetOrder = 0;
  if (!sz || !szEnd) return;
  while ((sz = strstr(sz, "<windowid>")) != nullptr && sz < szEnd) {
    char szId[SIM_NAME];
    if (peer::Element(sz, "windowid", szId, sizeof(szId)) && szId[0]) {
      if (a_s.m_sizetOrder < SIM_MAX_WINDOWS)
        snprintf(a_s.m_aszOrder[a_s.m_sizetOrder++], SIM_NAME, "%s", szId);
      else
        a_s.m_u32Dropped++;
    }
    sz += 10;
  }
}
