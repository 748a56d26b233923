// drv_linkframesfuzz.h: what the fuzz targets of the driver's two program
// links (the UI program's and the driver assistant's) share: the check of a
// task the handlers queue, the log kept quiet for the run, and the cut of a
// stream into frames as the links' readers make it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "drv_guiframe.h"
#include "os_coslog.h"
#include "os_cosxml.h"

// A task the handlers queue must be one whole task that parses, with the
// two placeholders the writer fills in; aborts otherwise. 0 (the hooks'
// "sent").
inline int DrvFuzzCheckTask(const char* a_szText) {
  if (!a_szText) abort();
  const size_t sizet = strlen(a_szText);
  if (strncmp(a_szText, "<task ", 6) != 0 || !strstr(a_szText, "@1111111111111111111") ||
      !strstr(a_szText, "@2222222222222222222") || sizet < 7 || strcmp(a_szText + sizet - 7, "</task>") != 0)
    abort();
  COsXml osxml;
  if (osxml.DocumentLoad(a_szText) != OS_STS_SUCCESS) abort();
  return 0;
}

// No log from Start until it ends: every refusal writes a log line, which
// would take nearly all the run. A fixture starts it once its set-up (which
// still logs) is done.
class DrvFuzzQuietLog {
 public:
  DrvFuzzQuietLog() = default;
  ~DrvFuzzQuietLog() {
    if (m_blQuiet) g_poslog = m_poslog;
  }
  DrvFuzzQuietLog(const DrvFuzzQuietLog&) = delete;
  DrvFuzzQuietLog& operator=(const DrvFuzzQuietLog&) = delete;
  void Start() {
    if (m_blQuiet) return;
    m_poslog = g_poslog;
    g_poslog = nullptr;
    m_blQuiet = true;
  }

 private:
  COsLog* m_poslog = nullptr;
  bool m_blQuiet = false;
};

// Cuts a_sizetData bytes at a_pchData into frames as the link's reader does;
// each frame that loads into a_osxml is handed to a_fn(a_osxml), and freed
// after. Stops at the first incomplete frame; aborts on a frame that does
// not lie within the data.
template <typename Fn>
void DrvFuzzEachFrame(const char* a_pchData, size_t a_sizetData, COsXml& a_osxml, Fn a_fn) {
  size_t sizetAt = 0;
  while (sizetAt < a_sizetData) {
    size_t sizetFrame = 0;
    long long llId = 0;
    bool blHasId = false;
    if (DrvGuiFindFrame(a_pchData + sizetAt, a_sizetData - sizetAt, &sizetFrame, &llId, &blHasId) !=
        DRV_GUIFRAME_COMPLETE)
      break;
    if (sizetFrame == 0 || sizetFrame > a_sizetData - sizetAt || sizetFrame > DRV_GUIFRAME_MAX) abort();
    if (a_osxml.DocumentLoad(a_pchData + sizetAt, (int)sizetFrame) == OS_STS_SUCCESS) {
      a_fn(a_osxml);
      a_osxml.DocumentFree();
    }
    sizetAt += sizetFrame;
  }
}
