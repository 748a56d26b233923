// Fuzz target: arbitrary sources for the database compiler. The input is
// cut at the first two NUL bytes into database.dbc, labels.dbc and
// lookup.dbc (missing parts are empty files), which may include each other
// and the fixed includes "a.dbc" and "b.dbc"; the compiler then runs a
// "product" task on them into a temporary destination.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "drv_cdbc.h"
#include "fuzz_files.h"
#include "os_cosmem.h"
#include "tempdir.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

const char* const kDbDef =
    "DB_ID_ADFUNIQUE = 2,\nDB_ID_BRIGHTNESS = 37,\nDB_ID_ADFUNIQUE_ENUM_FALSE = 1,\nDB_ID_ADFUNIQUE_ENUM_TRUE = 2,\n"
    "DB_ID_LANGUAGE_ENUM_EN_USA = OS_LANGUAGE_EN_USA,\nDB_BIN_SEARCH = 0,\nDB_BIN_MACHINE = 1,\n"
    "DB_BIN_BITONAL_FRONT = 2,\nDB_BIN_BITONAL_REAR = 3,\nDB_BIN_COLOR_FRONT = 4,\nDB_BIN_COLOR_REAR = 5,\n"
    "DB_BIN_LAST\nDB_BIN_BIG = 99,\nDB_CONTAINERTYPE_RANGE = 1,\nDB_CONTAINERTYPE_ENUM = 2,\n"
    "DB_CONTAINERTYPE_STRING = 3,\nDB_DATATYPE_LONG = 1,\nDB_DATATYPE_STRING = 2,\nDB_ACCESS_READWRITE = 4,\n"
    "DB_DEVICEDATA_FWADFFLATBED = 0x00000004,\nDB_GROUP_ADF = 0x1,\n";
const char* const kLocale = "OS_LANGUAGE_EN_USA = 99,\n";

std::string s_strSrc, s_strDst, s_strTask;

void WriteFile(const std::string& a_strPath, const char* a_pch, size_t a_sizet) {
  if (!testsupport::WriteWhole(a_strPath, a_pch, a_sizet)) abort();
}

void SetUp() {
  // Below a memory-backed file system where there is one, removed when the
  // run ends; right in it, as each file the compiler opens is reached one
  // folder at a time from the root.
  static const testsupport::TempDir s_tempdir{testsupport::TempDir::InMemory{}};
  if (s_tempdir.path().empty()) abort();
  s_strSrc = s_tempdir / "src";
  s_strDst = s_tempdir / "dst";
  mkdir(s_strSrc.c_str(), 0755);
  mkdir(s_strDst.c_str(), 0755);
  WriteFile(s_strSrc + "/db_def.h", kDbDef, strlen(kDbDef));
  WriteFile(s_strSrc + "/os_coslocale.h", kLocale, strlen(kLocale));
  const char* const aszInclude[] = {"a.dbc", "b.dbc"};
  const char* const aszText[] = {"<db include='b.dbc'><range id='DB_ID_BRIGHTNESS' type='DB_DATATYPE_LONG'></range></db>",
                                 "<labels><item><label>x</label><en_usa>y</en_usa></item></labels>"};
  for (int i = 0; i < 2; i++) WriteFile(s_strSrc + "/" + aszInclude[i], aszText[i], strlen(aszText[i]));
  s_strTask = "<task><source>" + s_strSrc + "</source><destination>" + s_strDst +
              "</destination><target>product</target></task>";
  // What the compiler prints goes nowhere.
  if (!freopen("/dev/null", "w", stdout)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_puch, size_t a_sizet) {
  static bool s_blSetUp = (SetUp(), true);
  (void)s_blSetUp;
  const char* const aszName[] = {"database.dbc", "labels.dbc", "lookup.dbc"};
  const char* pch = (const char*)a_puch;
  size_t sizetLeft = a_sizet;
  for (const char* szName : aszName) {
    const char* pchEnd = (const char*)memchr(pch, '\0', sizetLeft);
    size_t sizetPart = pchEnd ? (size_t)(pchEnd - pch) : sizetLeft;
    WriteFile(s_strSrc + "/" + szName, pch, sizetPart);
    pch += sizetPart;
    sizetLeft -= sizetPart;
    if (sizetLeft) {
      pch++;
      sizetLeft--;
    }
  }
  CDbc cdbc;
  cdbc.DbcEntry(s_strTask.c_str());
  return 0;
}
