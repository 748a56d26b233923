// Fuzz target: any bytes as the UI program's stream, cut into tasks by the
// link's framer and each task run by the dispatcher over a real database.
// A frame must lie within the data and start at its beginning; every reply
// the handlers send must be one whole task that parses, with the two
// placeholders the writer fills in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "drv_linkframesfuzz.h"
#include "os_cosxml.h"

namespace {

// One database and bridge for the whole run; the bridge never starts a
// program, its replies go to the check.
struct Fixture {
  DbTestDatabase database;
  CDrvGuiImpl* pdrvguiimpl;
  DrvFuzzQuietLog quietlog;
  Fixture() : database(0, true) {
    pdrvguiimpl = new CDrvGuiImpl(&database.Db(), nullptr, nullptr, "/nonexistent/scanpanel");
    CDrvGuiImpl::SortDispatcherTable();
    DrvGuiSetSendHookForTest(DrvFuzzCheckTask);
    quietlog.Start();
  }
  ~Fixture() {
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
  const std::string strData((const char*)a_pu8Data, a_sizetData);
  COsXml osxml;
  DrvFuzzEachFrame(strData.data(), strData.size(), osxml,
                   [pdrvguiimpl](COsXml& a_osxml) { pdrvguiimpl->DispatchTask(&a_osxml); });
  return 0;
}
