// Fuzz target: any bytes as the driver-assistant program's stream, cut into
// tasks by the link's framer and each task loaded and dispatched through
// the link's dispatch template over a real database, as the reader and the
// dispatcher do. A frame must lie within the data and start at its
// beginning; every task the handlers queue must be one whole task that
// parses, with the placeholders the writer fills in; every user input
// handed to the caller must be one well-formed element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_rulesmodel.h"
#include "db_testdb.h"
#include "drv_guiframe.h"
#include "os_cosxml.h"
#include "private/drv_cdrvassistant_impl.h"

namespace {

int CheckTask(const char* a_szText) {
  if (!a_szText) abort();
  const size_t sizet = strlen(a_szText);
  if (strncmp(a_szText, "<task ", 6) != 0 || !strstr(a_szText, "@1111111111111111111") ||
      !strstr(a_szText, "@2222222222222222222") || sizet < 7 || strcmp(a_szText + sizet - 7, "</task>") != 0)
    abort();
  COsXml osxml;
  if (osxml.DocumentLoad(a_szText) != OS_STS_SUCCESS) abort();
  return 0;
}

EDEVSTS CheckPush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  if (!a_szText) abort();
  if (a_blToOutput) {
    if (a_edevsts != DEV_STS_USERINPUT || strlen(a_szText) >= 1024) abort();
    COsXml osxml;
    if (osxml.DocumentLoad(a_szText) != OS_STS_SUCCESS) abort();
  }
  return DEV_STS_SUCCESS;
}

struct Fixture {
  DbTestDatabase database;
  CDrvAssistantImpl* pdrvassistantimpl;
  COsXml osxml;
  COsLog* poslog = nullptr;
  Fixture() : database(0, true) {
    DbRulesConfigure(database.Db(), DbRulesModel{});
    database.Db().UpdateLabels();
    pdrvassistantimpl = new CDrvAssistantImpl(&database.Db(), nullptr, "/nonexistent/guidepost");
    DrvAssistantSetSendHookForTest(CheckTask);
    DrvAssistantSetPushHookForTest(CheckPush);
    osxml.DispatchAddObject("this", "CDrvAssistantImpl", pdrvassistantimpl);
    if (osxml.DispatchLoad(s_szDispatch) != OS_STS_SUCCESS) abort();
    // Every refusal writes a log line, which would take nearly all the run.
    poslog = g_poslog;
    g_poslog = nullptr;
  }
  ~Fixture() {
    g_poslog = poslog;
    DrvAssistantSetSendHookForTest(nullptr);
    DrvAssistantSetPushHookForTest(nullptr);
    delete pdrvassistantimpl;
  }
};

Fixture& TheFixture() {
  static Fixture s_fixture;
  return s_fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  Fixture& fixture = TheFixture();
  // The answers are taken in every show state the link may be in.
  DrvAssistantMarkReadyForTest(fixture.pdrvassistantimpl,
                               a_sizetData ? a_pu8Data[0] % DRVASSISTANT_SHOWSTATE_LAST : 0);
  std::string strData((const char*)a_pu8Data, a_sizetData);
  size_t sizetAt = a_sizetData ? 1 : 0;
  while (sizetAt < strData.size()) {
    size_t sizetFrame = 0;
    long long llId = 0;
    bool blHasId = false;
    const EDRVGUIFRAME edrvguiframe =
        DrvGuiFindFrame(strData.data() + sizetAt, strData.size() - sizetAt, &sizetFrame, &llId, &blHasId);
    if (edrvguiframe != DRV_GUIFRAME_COMPLETE) break;
    if (sizetFrame == 0 || sizetFrame > strData.size() - sizetAt || sizetFrame > DRV_GUIFRAME_MAX) abort();
    if (fixture.osxml.DocumentLoad(strData.data() + sizetAt, (int)sizetFrame) == OS_STS_SUCCESS) {
      char szId[1024] = "";
      fixture.osxml.NodeRewind();
      if (fixture.osxml.NodeGetProperty("id", szId, (int)sizeof(szId)) == OS_STS_SUCCESS) fixture.osxml.Dispatch(szId);
      fixture.osxml.DocumentFree();
    }
    sizetAt += sizetFrame;
  }
  return 0;
}
