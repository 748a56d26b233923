// dev_datafiles.cpp: accumulators.xml and metrics.txt texts, and the names
// (model folder, serial number) that place the device data files.
#include "dev_datafiles.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The content of <a_szName> in the text, or null.
const char* ElementContent(const char* a_szText, const char* a_szName) {
  // The tag is matched literally, brackets included, at its first place in the text, so an element
  // with attributes is not found. The pointer returned lies inside the caller's text and runs on
  // to that text's end, not to the closing tag.
  char szTag[64];
  if (COsString::SStrPrintf(szTag, sizeof(szTag), "<%s>", a_szName) <= 0) return nullptr;
  const char* sz = strstr(a_szText, szTag);
  return sz ? sz + strlen(szTag) : nullptr;
}

// atoi stops at the "<" of the closing tag, so "<paperjamcount>12</paperjamcount>" gives 12
// without the content being cut out first. An empty element gives 0, the same as a missing one.
int64_t ElementNumber(const char* a_szText, const char* a_szName) {
  const char* sz = ElementContent(a_szText, a_szName);
  return sz ? (int64_t)atoi(sz) : 0;
}

// Keeps a configured name to one level when it is joined into a path: a slash, "." or ".." would
// lead elsewhere, and an empty name would drop the level.
bool IsPlainFolderName(const char* a_sz) {
  return a_sz && a_sz[0] && strcmp(a_sz, ".") != 0 && strcmp(a_sz, "..") != 0 && !strchr(a_sz, '/');
}

}  // namespace

bool DevDataSerialNumberIsSafe(const char* a_szSerialnumber) {
  if (!a_szSerialnumber || !a_szSerialnumber[0]) return false;
  size_t i = 0;
  for (; a_szSerialnumber[i]; i++) {
    // isalnum is undefined for negative values, which a plain char may hold for bytes above 127.
    const unsigned char c = (unsigned char)a_szSerialnumber[i];
    // Index 127 would be the 128th character, so at most 127 pass and fit szSerialnumber with
    // their terminator. With '.' and '/' refused, no accepted text can be ".." or hold a path.
    if (i >= 127 || !(isalnum(c) || c == '-' || c == '_')) return false;
  }
  return true;
}

int DevDataAccumulatorsText(const DevDataAccumulators* a_paccumulators, char* a_szOut, size_t a_sizetOut) {
  if (!a_paccumulators || !a_szOut) return -1;
  // The element names must stay the ones DevDataAccumulatorsRead looks for; a name changed on one
  // side alone would make that count read back as 0.
  return COsString::SStrPrintf(a_szOut, a_sizetOut,
                               "<accumulators>\n\t<multifeedcount>%ld</multifeedcount>\n\t<paperjamcount>%ld</"
                               "paperjamcount>\n\t<othererrorcount>%ld</othererrorcount>\n</accumulators>",
                               (long)a_paccumulators->i64Multifeed, (long)a_paccumulators->i64Paperjam,
                               (long)a_paccumulators->i64Othererror);
}

void DevDataAccumulatorsRead(const char* a_szText, DevDataAccumulators* a_paccumulators) {
  if (!a_paccumulators) return;
  // Cleared before the text is looked at, so a null text leaves zeros and not the caller's earlier
  // counts.
  memset(a_paccumulators, 0, sizeof(*a_paccumulators));
  if (!a_szText) return;
  a_paccumulators->i64Multifeed = ElementNumber(a_szText, "multifeedcount");
  a_paccumulators->i64Paperjam = ElementNumber(a_szText, "paperjamcount");
  a_paccumulators->i64Othererror = ElementNumber(a_szText, "othererrorcount");
}

int DevDataMetricsText(unsigned a_uSheets, unsigned a_uImages, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut) return -1;
  return COsString::SStrPrintf(a_szOut, a_sizetOut,
                               "<metrics><sheetcount>%u</sheetcount><imagecount>%u</imagecount></metrics>", a_uSheets,
                               a_uImages);
}

bool DevDataWriteMetrics(unsigned a_uSheets, unsigned a_uImages) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  char szPath[1024];
  char szText[128];
  // The fixed text is 69 characters and two 32-bit counts add at most 20, so 128 bytes hold it.
  const int iText = DevDataMetricsText(a_uSheets, a_uImages, szText, sizeof(szText));
  // szPath serves the failure message below; the write itself goes by folder descriptor and plain
  // name. A folder name too long for szPath still ends the call here.
  if (!szLog || !szLog[0] || iText < 0 ||
      COsString::SStrPrintf(szPath, sizeof(szPath), "%s/metrics.txt", szLog) <= 0) {
    OSLOG(OS_LOG_ERROR, "metrics.txt not written: no log folder...");
    return false;
  }
  // The session's log folder through its held descriptor, another by its
  // path through the chain of trust.
  const int iDir = OsLogFolderOpenDir(szLog, 0, 0);
  // A negative iDir is passed on as the result, so a folder that cannot be opened and a failed
  // replace share one error branch.
  const int iRc = iDir >= 0 ? OsFsReplaceAt(iDir, "metrics.txt", szText, (size_t)iText) : iDir;
  if (iDir >= 0) close(iDir);
  if (iRc != 0) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", szPath);
    return false;
  }
  return true;
}

bool DevDataModelDir(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED && a_pdatabase) {
    if (a_pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) {
      const char* sz = a_pdatabase->ConfigGetString("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
      COsString::SStrCpy(a_szOut, a_sizetOut, sz ? sz : "");
      // A flatbed folder that is configured but not plain fails here, with no fallback to
      // ModelDirectoryReal. The refused text stays in a_szOut, so callers must go by the result.
      return IsPlainFolderName(a_szOut);
    }
    // This key only decides whether the lack of a flatbed folder is logged; either way the
    // ModelDirectoryReal name is used next.
    if (!a_pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON))
      OSLOG(OS_LOG_ASSERT, "***creating a flatbed log, but do not have a modeldir for it***");
  }
  const char* szReal = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL) : nullptr;
  COsString::SStrCpy(a_szOut, a_sizetOut, szReal ? szReal : "");
  return IsPlainFolderName(a_szOut);
}

namespace {

// Every firmware value other than the flatbed's counts as ADF.
EDBCONFIGTARGET ScannerTarget(EDBID_FIRMWARE a_edbidfirmware) {
  return a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
}

}  // namespace

const char* DevDataConfigSerialNumber(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  if (!a_pdatabase) return "";
  const char* sz = a_pdatabase->ConfigEnumGetFirst("serialnumber", ScannerTarget(a_edbidfirmware));
  return sz ? sz : "";
}

const char* DevDataConfigModel(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  if (!a_pdatabase) return "";
  // The flatbed's model is read only when its own folder is configured, matching the choice in
  // DevDataModelDir; otherwise a flatbed gets the ADF model along with the ModelDirectoryReal
  // folder.
  EDBCONFIGTARGET e = DB_CONFIGTARGET_ADF;
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED) {
    if (a_pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON))
      e = DB_CONFIGTARGET_FLATBED;
    else if (!a_pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON))
      OSLOG(OS_LOG_ASSERT, "***creating a flatbed log, but do not have a modeldir for it***");
  }
  const char* sz = a_pdatabase->ConfigGetString("model", e);
  return sz ? sz : "";
}
