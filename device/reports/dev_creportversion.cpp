// dev_creportversion.cpp: the version strings of the answering side.
#include "dev_creportversion.h"

#include <cstdio>
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"

// Turns a reported version number into dotted text for the version store; the remaining handlers
// are generated by macros. The versionnumber handler gets the database from the callback, has
// FormatVersionNumber fill a local buffer, and stores the text only when that returned true.
#define DPSOURCE "dp_creportversion.cpp"

bool CReportVersion::FormatVersionNumber(const char* a_szContent, char* a_szVersion, size_t a_sizetVersion) {
  if (!a_szVersion || a_sizetVersion < DEV_VERSION_NUMBERSIZE) return false;
  a_szVersion[0] = '\0';
  if (!a_szContent) return false;
  // strnlen stops at the limit, so an overlong text is not read to its end. A text of exactly
  // DEV_VERSION_NUMBERSIZE characters is refused too, since its terminating zero would not fit.
  if (strnlen(a_szContent, DEV_VERSION_NUMBERSIZE) >= DEV_VERSION_NUMBERSIZE) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "Version number too long, not stored...<%.64s>", a_szContent);
    return false;
  }
  if (strchr(a_szContent, '.')) {
    COsString::SStrCpy(a_szVersion, a_sizetVersion, a_szContent);
    return true;
  }
  const int iV = DevReportNumber(a_szContent);
  int iLength = snprintf(a_szVersion, a_sizetVersion, "%d.%d", iV / 1000000, (iV % 1000000) / 10000);
  // The last pair is tested first, so a third part of 0 is still written when a fourth follows;
  // 15110300 has no fourth and gives "15.11.3".
  if (iV % 100 != 0)
    snprintf(a_szVersion + iLength, a_sizetVersion - (size_t)iLength, ".%d.%d", (iV % 10000) / 100, iV % 100);
  else if ((iV % 10000) / 100 != 0)
    snprintf(a_szVersion + iLength, a_sizetVersion - (size_t)iLength, ".%d", (iV % 10000) / 100);
  return true;
}

CReportVersion::CReportVersion() = default;
CReportVersion::~CReportVersion() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportVersion, EnterReportversion)
DEV_REPORT_DEFINE_ACCEPT(CReportVersion, ExitReportversion)

#define DEV_REPORTVERSION_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportVersion, EnterReportversion, __VA_ARGS__)
DEV_REPORTVERSION_CHILDREN(DEV_REPORTVERSION_DEFINE)
#undef DEV_REPORTVERSION_DEFINE

long CReportVersion::EnterReportversionVersionnumber(OsXmlCallback* a_p) {
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  if (!pdatabase) return 0;
  char szVersion[DEV_VERSION_NUMBERSIZE];
  if (!FormatVersionNumber(DevReportContent(a_p), szVersion, sizeof szVersion)) return 0;
  // The one number fills two slots; reportversionuser has a row for the firmware slot as well.
  DevStoreVersion(pdatabase, DEV_VERSION_NUMBER, szVersion);
  DevStoreVersion(pdatabase, DEV_VERSION_FIRMWARE, szVersion);
  return 0;
}

DEV_REPORT_FORWARDER(CReportVersion, EnterReportversionVersionnumber)

#undef DPSOURCE
