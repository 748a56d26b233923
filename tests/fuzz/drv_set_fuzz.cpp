// Fuzz target: arbitrary children of a set element, sent through DriverEntry
// in an opened and begun session over the simulated scanner (installed once
// below a temporary root, as drv_session_fuzz does). Each input goes as a
// single set, then as the first set of a setmany whose last set is always
// refused: every reply must carry a status, and a setmany answered
// "badvalue" must leave the settings' values as they were before it.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "drv_siminstall.h"
#include "os_cosxml.h"
#include "os_osservices.h"
#include "testpaths.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

const char kHead[] = "<task id='00000000000000000007' reply='00000000000000000000'>";
const char kOpen[] =
    "<task id='00000000000000000001' reply='00000000000000000000'>"
    "<interfaceopen><callername>fuzz</callername></interfaceopen></task>";
const char kBegin[] = "<task id='00000000000000000002' reply='00000000000000000000'><sessionbegin></sessionbegin></task>";
// A set that the model always refuses (the setting is not available).
const char kRefused[] = "<set><id>autocoloramount</id><valuecurrent>1</valuecurrent></set>";
// The settings whose gets a refused setmany must leave alone.
const char* const kWatched[] = {"contrast", "binarizationmode", "imageformat", "imagecroppingregion",
                                "barcodesearchregion"};

DrvEntryProc s_pfnDriverEntry;

std::string Entry(const std::string& a_strTask) {
  const char* sz = s_pfnDriverEntry(a_strTask.c_str());
  if (!sz || !strstr(sz, "<status>")) abort();
  return sz;
}

// The gets of the watched settings, without the task heads (their ids) and
// without current lists and ranges: the database's RestoreAll lets the
// access rules run, which may rebuild a list or range that an earlier set
// narrowed (of a setting the setmany never touched), so only the values are
// compared.
std::string Watched() {
  std::string str;
  for (const char* sz : kWatched) {
    std::string strReply = Entry(std::string(kHead) + "<get><id>" + sz + "</id></get></task>");
    const size_t at = strReply.find('>');
    strReply = at == std::string::npos ? strReply : strReply.substr(at);
    for (const char* szTag : {"enum", "range"}) {
      const std::string strOpen = std::string("<") + szTag + ">", strClose = std::string("</") + szTag + ">";
      for (size_t i = strReply.find(strOpen); i != std::string::npos; i = strReply.find(strOpen, i)) {
        const size_t j = strReply.find(strClose, i);
        strReply.erase(i, j == std::string::npos ? std::string::npos : j + strClose.size() - i);
      }
    }
    str += strReply;
  }
  return str;
}

void SetUp() {
  s_pfnDriverEntry = DrvFuzzLoadDriver("qvmsetfuzz", testsupport::FuzzDriverSo(), testsupport::PeerSimscanner(), nullptr);
  if (!strstr(s_pfnDriverEntry(kOpen), "<status>success</status>") ||
      !strstr(s_pfnDriverEntry(kBegin), "<status>success</status>"))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static const bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  const std::string strBody(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  // Only a set's children: an input that could end the set element or name
  // another command is not this target's.
  for (const char* sz : {"<set", "set>", "task", "session", "interface", "datafile"})
    if (strBody.find(sz) != std::string::npos) return 0;
  if (strBody.find('\0') != std::string::npos) return 0;
  Entry(std::string(kHead) + "<set>" + strBody + "</set></task>");
  const std::string strBefore = Watched();
  const std::string strReply = Entry(std::string(kHead) + "<setmany><set>" + strBody + "</set>" + kRefused +
                                     "</setmany></task>");
  if (strstr(strReply.c_str(), "<status>badvalue</status>")) {
    const std::string strAfter = Watched();
    if (strAfter != strBefore) {
      fprintf(stderr, "gets before the setmany:\n%s\ngets after:\n%s\n", strBefore.c_str(), strAfter.c_str());
      abort();
    }
  }
  return 0;
}
