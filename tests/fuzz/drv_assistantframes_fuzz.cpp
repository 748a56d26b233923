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
#include "drv_linkframesfuzz.h"
#include "os_cosxml.h"
#include "private/drv_cdrvassistant_impl.h"

namespace {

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
  DrvFuzzQuietLog quietlog;
  Fixture() : database(0, true) {
    DbRulesConfigure(database.Db(), DbRulesModel{});
    database.Db().UpdateLabels();
    pdrvassistantimpl = new CDrvAssistantImpl(&database.Db(), nullptr, "/nonexistent/guidepost");
    DrvAssistantSetSendHookForTest(DrvFuzzCheckTask);
    DrvAssistantSetPushHookForTest(CheckPush);
    osxml.DispatchAddObject("this", "CDrvAssistantImpl", pdrvassistantimpl);
    if (osxml.DispatchLoad(s_szDispatch) != OS_STS_SUCCESS) abort();
    quietlog.Start();
  }
  ~Fixture() {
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
  // The first byte chose the show state; the stream follows it.
  const std::string strData(a_sizetData ? (const char*)a_pu8Data + 1 : "", a_sizetData ? a_sizetData - 1 : 0);
  DrvFuzzEachFrame(strData.data(), strData.size(), fixture.osxml, [](COsXml& a_osxml) {
    char szId[1024] = "";
    a_osxml.NodeRewind();
    if (a_osxml.NodeGetProperty("id", szId, (int)sizeof(szId)) == OS_STS_SUCCESS) a_osxml.Dispatch(szId);
  });
  return 0;
}
