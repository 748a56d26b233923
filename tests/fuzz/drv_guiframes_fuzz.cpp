// Fuzz target: any bytes as the UI program's stream, cut into tasks by the
// link's framer and each task run by the dispatcher over a real database.
// A frame must lie within the data and start at its beginning; every reply
// the handlers send must be one whole task that parses, with the two
// placeholders the writer fills in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guiframe.h"
#include "drv_guilink_seam.h"
#include "os_cosxml.h"

namespace {

int CheckReply(const char* a_szText) {
  if (!a_szText) abort();
  const size_t sizet = strlen(a_szText);
  if (strncmp(a_szText, "<task ", 6) != 0 || !strstr(a_szText, "@1111111111111111111") ||
      !strstr(a_szText, "@2222222222222222222") || sizet < 7 || strcmp(a_szText + sizet - 7, "</task>") != 0)
    abort();
  COsXml osxml;
  if (osxml.DocumentLoad(a_szText) != OS_STS_SUCCESS) abort();
  return 0;
}

// One database and bridge for the whole run; the bridge never starts a
// program, its replies go to the check.
struct Fixture {
  DbTestDatabase database;
  CDrvGuiImpl* pdrvguiimpl;
  COsLog* poslog = nullptr;
  Fixture() : database(0, true) {
    pdrvguiimpl = new CDrvGuiImpl(&database.Db(), nullptr, nullptr, "/nonexistent/scanpanel");
    CDrvGuiImpl::SortDispatcherTable();
    DrvGuiSetSendHookForTest(CheckReply);
    // Every refusal writes a log line, which would take nearly all the run.
    poslog = g_poslog;
    g_poslog = nullptr;
  }
  ~Fixture() {
    g_poslog = poslog;
    DrvGuiSetSendHookForTest(nullptr);
    delete pdrvguiimpl;
  }
};

CDrvGuiImpl* Bridge() {
  static Fixture s_fixture;
  return s_fixture.pdrvguiimpl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  CDrvGuiImpl* pdrvguiimpl = Bridge();
  std::string strData((const char*)a_pu8Data, a_sizetData);
  COsXml osxml;
  size_t sizetAt = 0;
  while (sizetAt < strData.size()) {
    size_t sizetFrame = 0;
    long long llId = 0;
    bool blHasId = false;
    const EDRVGUIFRAME edrvguiframe =
        DrvGuiFindFrame(strData.data() + sizetAt, strData.size() - sizetAt, &sizetFrame, &llId, &blHasId);
    if (edrvguiframe != DRV_GUIFRAME_COMPLETE) break;
    if (sizetFrame == 0 || sizetFrame > strData.size() - sizetAt || sizetFrame > DRV_GUIFRAME_MAX) abort();
    if (osxml.DocumentLoad(strData.data() + sizetAt, (int)sizetFrame) == OS_STS_SUCCESS) {
      pdrvguiimpl->DispatchTask(&osxml);
      osxml.DocumentFree();
    }
    sizetAt += sizetFrame;
  }
  return 0;
}
