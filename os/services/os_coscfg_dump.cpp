// os_coscfg_dump.cpp: the configuration dump: environment, system
// information, every key of the store and the state texts, written to
// "qvmoscfg.txt" for diagnosis. Values of secret keys never appear in clear.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"

// Dump settles the folder and the file name, opens the file through a held directory and then
// writes its sections in a fixed order, from the environment to the state texts. COsCfg::Dump is
// the entry that checks for a store and passes the call on. Secrets are recognised in two ways:
// keys of the main section by tag number, local items and configuration file text by name. For
// file text, OsCfgMaskSecrets splits it into lines, MaskedLine judges each name, and
// MaskedElements handles XML inside values.
extern char** environ;

namespace {

// The kind selects both the getter and the print format in Dump. A wrong kind in the table would
// ask for a text as a number or the reverse.
enum EOSDUMPKIND : int { DUMP_TEXT = 1, DUMP_MEMORY = 2, DUMP_LOAD = 3, DUMP_NUMBER = 4 };

struct OsCfgDumpItem {
  EOSCFGINFO eoscfginfo;
  // Spelled by the macro from the constant itself, so the label in the dump cannot drift from the
  // identifier.
  const char* szName;
  int iKind;
};

#define OSDUMPITEM(name, kind) {name, #name, kind}
// The rows are printed in this order. A new row needs the kind that fits its value: text, 64-bit
// memory size, load or plain number.
const OsCfgDumpItem s_aoscfgdumpitem[] = {
    OSDUMPITEM(OS_CFGINFO_OS_BUILDSTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_OS_NAMESTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_OS_NAMERAWSTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_OS_VERSIONSTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_OS_KERNELVERSIONSTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_OS_USERNAME, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_MEM_TOTALPHYSICAL, DUMP_MEMORY),
    OSDUMPITEM(OS_CFGINFO_MEM_AVAILABLEPHYSICAL, DUMP_MEMORY),
    OSDUMPITEM(OS_CFGINFO_MEM_TOTALVIRTUAL, DUMP_MEMORY),
    OSDUMPITEM(OS_CFGINFO_MEM_AVAILABLEVIRTUAL, DUMP_MEMORY),
    OSDUMPITEM(OS_CFGINFO_MEM_TOTALPAGEFILE, DUMP_MEMORY),
    OSDUMPITEM(OS_CFGINFO_MEM_AVAILABLEPAGEFILE, DUMP_MEMORY),
    OSDUMPITEM(OS_CFGINFO_MEM_LOAD, DUMP_LOAD),
    OSDUMPITEM(OS_CFGINFO_CPU_CACHESIZE, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_FAMILY, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_3DNOW, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_FPU, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_HYPERTHREADING, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_MMX, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_POPCNT, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_SSE, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_SSE2, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_SSE3, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_SSE41, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_SSE42, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_IS_SSE4A, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_LEVEL, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_MACHINEBITS, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_MHZ, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_MODEL, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_MODELSTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_CPU_PROCESSBITS, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_STEPPING, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_TOTAL, DUMP_NUMBER),
    OSDUMPITEM(OS_CFGINFO_CPU_VENDORSTRING, DUMP_TEXT),
    OSDUMPITEM(OS_CFGINFO_CPU_HYPERVENDORSTRING, DUMP_TEXT),
};

// A fixed width, so the mask does not reveal how long the value is.
const char s_szMasked[] = "********";

// Linear search up to the entry with a null name. If a number occurs twice the first name wins,
// and an unknown number gives null, which Dump replaces with a hexadecimal label.
const char* TagName(unsigned int a_uTag) {
  for (const OsCfgLookup* p = s_oscfgtaglookup; p->szName; p++)
    if (p->uNumber == a_uTag) return p->szName;
  return nullptr;
}

bool IsSecretTag(unsigned int a_uTag) {
  // The list ends at a zero, so tag number 0 can never be marked as secret.
  for (const unsigned int* pu = s_auOsCfgSecretTags; *pu; pu++)
    if (*pu == a_uTag) return true;
  return false;
}

// A name that says it holds a password or secret (the caller's own table
// marks none, so its keys are judged by name).
bool IsSecretName(const char* a_szName) {
  // A local column without a name arrives here as null and is then not treated as secret by name.
  if (!a_szName) return false;
  for (const unsigned int* pu = s_auOsCfgSecretTags; *pu; pu++) {
    const char* sz = TagName(*pu);
    // The names of the secret tags themselves count first, compared whole and without regard to
    // case. The search below then catches longer names, such as "ProxyPasswordOld".
    if (sz && !strcasecmp(sz, a_szName)) return true;
  }
  return strcasestr(a_szName, "password") || strcasestr(a_szName, "secret");
}

// The value as the dump may show it: a non-empty secret is masked.
const char* Shown(const char* a_szValue, bool a_blSecret) {
  // Null becomes empty text, so the result can go straight to "%s". An empty secret stays empty,
  // which lets the reader see that it is not set.
  if (!a_szValue) return "";
  return a_blSecret && *a_szValue ? s_szMasked : a_szValue;
}

// A value that is an XML fragment (an encryption profile) keeps its
// elements, but the content of every element whose name says it holds a
// password is masked.
std::string MaskedElements(const char* a_szValue) {
  // Works through the opening tags from left to right. "<a><password>abc</password></a>" becomes
  // "<a><password>********</password></a>": <a> is passed over, and the three characters between
  // the password tag and the next "</" are replaced.
  std::string str = a_szValue ? a_szValue : "";
  for (size_t at = str.find('<'); at != std::string::npos; at = str.find('<', at + 1)) {
    const size_t end = str.find('>', at);
    if (end == std::string::npos) break;
    // Everything between the angle brackets, attributes included, so a tag with "password" in an
    // attribute counts too.
    const std::string strName = str.substr(at + 1, end - at - 1);
    if (strName.empty() || strName[0] == '/' || !strcasestr(strName.c_str(), "password")) continue;
    const size_t close = str.find("</", end);
    if (close == std::string::npos) break;
    // Empty content is left as it is, just as Shown does for an empty value.
    if (close > end + 1) str.replace(end + 1, close - end - 1, s_szMasked);
    // Continues behind the opening tag. The replacement changes only text after this position, so
    // the index remains valid in the altered string.
    at = end;
  }
  return str;
}

// One "name=value" line (its line break excluded) as a copy may show it: a
// secret name's value is masked whole, any other value keeps its elements
// but not their passwords. A line without "=" stays as it is.
std::string MaskedLine(const std::string& a_strLine) {
  // The first "=" separates name and value; further ones belong to the value.
  const size_t sizetEq = a_strLine.find('=');
  if (sizetEq == std::string::npos) return a_strLine;
  const size_t sizetFirst = a_strLine.find_first_not_of(" \t");
  // The blanks around the name are trimmed for the comparison and kept in the output. In "
  // Password = abc" the "=" is at 11 and the name runs from 2 to 9, so the line becomes "
  // Password =********".
  const size_t sizetLast = a_strLine.find_last_not_of(" \t", sizetEq == 0 ? 0 : sizetEq - 1);
  // False when nothing but blanks stands before the "=". The name is then empty and the value goes
  // through MaskedElements.
  const bool blNamed = sizetFirst < sizetEq && sizetLast != std::string::npos;
  const std::string strName = blNamed ? a_strLine.substr(sizetFirst, sizetLast - sizetFirst + 1) : "";
  const std::string strValue = a_strLine.substr(sizetEq + 1);
  // A value of blanks alone is not masked, so an unset secret can still be told from a set one.
  const bool blSecret = IsSecretName(strName.c_str()) && strValue.find_first_not_of(" \t\r") != std::string::npos;
  return a_strLine.substr(0, sizetEq + 1) + (blSecret ? s_szMasked : MaskedElements(strValue.c_str()));
}

// A file buffer prints up to its first zero byte, its secrets masked.
void PrintFileBuffer(COsFile* a_posfile, const char* a_szMember, const char* a_szText) {
  // a_szText must not be null, because a std::string is built from it.
  a_posfile->Printf("%-36s= <%s>\r\n", a_szMember, OsCfgMaskSecrets(a_szText).c_str());
}

}  // namespace

// Changes values and keeps the layout: each line goes through MaskedLine, and its break is copied
// as found. "a=1\r\npassword=x" becomes "a=1\r\npassword=********", with no break added at the
// end.
std::string OsCfgMaskSecrets(const std::string& a_strText) {
  std::string strOut;
  strOut.reserve(a_strText.size());
  for (size_t sizetAt = 0; sizetAt < a_strText.size();) {
    size_t sizetEnd = a_strText.find('\n', sizetAt);
    if (sizetEnd == std::string::npos) sizetEnd = a_strText.size();
    // A "\r" before the break stays with the break.
    const size_t sizetText = sizetEnd > sizetAt && a_strText[sizetEnd - 1] == '\r' ? sizetEnd - 1 : sizetEnd;
    strOut += MaskedLine(a_strText.substr(sizetAt, sizetText - sizetAt));
    // Copies the "\r", if there is one, and the "\n". The last line may have no "\n", and the
    // extra 1 is then left out so that nothing past the end is counted.
    strOut.append(a_strText, sizetText, sizetEnd - sizetText + (sizetEnd < a_strText.size() ? 1 : 0));
    sizetAt = sizetEnd + 1;
  }
  return strOut;
}

EOSSTS COsCfgImpl::Dump(const char* a_szFolder) {
  // In this state no file is written, and the caller still gets success.
  if (COsLog::GetHopeless()) return OS_STS_SUCCESS;
  char szFolder[512];
  // A folder that does not fit is refused: its cut name is another folder.
  if (snprintf(szFolder, sizeof(szFolder), "%s",
               a_szFolder ? a_szFolder : Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY)) >= (int)sizeof(szFolder)) {
    OSLOGCFG(OS_LOG_ERROR, "folder too long...<%.64s>", a_szFolder ? a_szFolder : "");
    return OS_STS_IOERROR;
  }
  // The folder and its missing parents are made as the file layer makes
  // shared folders (01777); "", "/" and "." are always there.
  int iMade = 0;
  // strspn skips the leading dots and slashes; if nothing follows, there is no folder to make.
  // "/var/log" stops at the "v" and is made, while "../.." is left alone.
  if (szFolder[strspn(szFolder, "./")]) {
    iMade = OsLogFolderOpenDir(szFolder, OS_FSDIR_MAKE, 01777);
    // The descriptor only proves that the folder exists. The file's directory is opened again
    // further down, by which time the name may lie in another folder.
    if (iMade >= 0) close(iMade);
  }
  if (iMade < 0) {
    OSLOGCFG(OS_LOG_ERROR, "Error creating...<%s>", szFolder);
    return OS_STS_IOERROR;
  }
  size_t n = strlen(szFolder);
  // An empty folder gets no slash, since "/qvmoscfg.txt" would land in the root directory instead
  // of the current one. A folder that already ends in a slash gets no second one.
  const char* szSlash = (n && szFolder[n - 1] != '/') ? "/" : "";
  char szFile[1024];
  int iFile;
  char szEnvDir[512] = "";
  // A non-empty QVM_OSCFGDIR takes precedence over the folder passed in, and the file name then
  // carries the local time. That directory is not created here; the folder made above is the other
  // one.
  if (COsCfg::ExistEnv("QVM_OSCFGDIR") == OS_STS_SUCCESS &&
      COsCfg::GetEnv("QVM_OSCFGDIR", nullptr, sizeof(szEnvDir), szEnvDir) == OS_STS_SUCCESS && szEnvDir[0]) {
    OsTimeRecord ostimerecord;
    char szTime[32] = "";
    COsTime::GetLocalTime(&ostimerecord);
    COsTime::GetStringTime(&ostimerecord, szTime, (int)sizeof(szTime));
    iFile = snprintf(szFile, sizeof(szFile), "%s/qvmoscfg_%s.txt", szEnvDir, szTime);
  } else if (m_eoscfgentity == OS_CFGENTITY_UTILITY || m_eoscfgentity == OS_CFGENTITY_APPUTILITY) {
    iFile = snprintf(szFile, sizeof(szFile), "%s%sqvmoscfg_%s.txt", szFolder, szSlash, m_szModelDirectoryReal);
  } else {
    iFile = snprintf(szFile, sizeof(szFile), "%s%sqvmoscfg.txt", szFolder, szSlash);
  }
  // A cut name would put the dump beside the folder meant.
  if (iFile < 0 || (size_t)iFile >= sizeof(szFile)) {
    OSLOGCFG(OS_LOG_ERROR, "Error creating...<%.256s>", szFolder);
    return OS_STS_BADARG;
  }

  COsFile* posfile = new (std::nothrow) COsFile();
  if (!posfile) {
    OSLOGCFG(OS_LOG_ERROR, "OsMemNew failed...<%s>", szFile);
    return OS_STS_FAIL;
  }
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posfile, (int)sizeof(COsFile), "COsFile");
  // The dump's folder is held (the session's log folder through its
  // descriptor), and the dump is never written through a link at its name.
  OsFsCallerDir dir;
  // Zero means that dir now holds an open directory and the bare file name. A negative value is an
  // error code, which OsFsStatus turns into a status.
  const int iDir = OsLogFolderOpenFileDir(szFile, &dir);
  const EOSSTS eosstsOpen = iDir < 0 ? OsFsStatus(iDir)
                                     : posfile->OpenAt(dir.iDir, dir.szName, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE,
                                                       OS_FILESHARE_READ);
  // Closed before the status is looked at, so the directory descriptor is released whether or not
  // the file could be opened.
  if (iDir == 0) close(dir.iDir);
  if (eosstsOpen != OS_STS_SUCCESS) {
    OSLOGCFG(OS_LOG_ERROR, "Error creating...<%s>", szFile);
    OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posfile);
    delete posfile;
    return OS_STS_IOERROR;
  }

  posfile->Printf("\r\n*** Environmentals ***************************************\r\n\r\n");
  for (char** psz = environ; psz && *psz; psz++) posfile->Printf("%s\r\n", *psz);

  posfile->Printf("\r\n*** CFG Info *********************************************\r\n\r\n");
  for (const OsCfgDumpItem& item : s_aoscfgdumpitem) {
    char szName[64];
    snprintf(szName, sizeof(szName), "%s......................................", item.szName);
    // Cuts name and dots to 38 characters so that the values line up. OS_CFGINFO_MEM_LOAD has 19
    // characters and gets 19 dots; the longest name in the table has 33.
    szName[38] = 0;
    switch (item.iKind) {
      case DUMP_TEXT: posfile->Printf("%s%s\r\n", szName, COsCfg::InfoGetString(item.eoscfginfo, 0, false)); break;
      case DUMP_MEMORY:
        posfile->Printf("%s%llu\r\n", szName, (unsigned long long)COsCfg::InfoGetLongLong(item.eoscfginfo, 0, false));
        break;
      case DUMP_LOAD: posfile->Printf("%s%lu\r\n", szName, COsCfg::InfoGetLong(item.eoscfginfo, 0, false)); break;
      // Takes the DUMP_NUMBER rows. The value is fetched as 64 bits and printed as an int.
      default: posfile->Printf("%s%d\r\n", szName, (int)COsCfg::InfoGetLongLong(item.eoscfginfo, 0, false)); break;
    }
  }

  posfile->Printf("\r\n*** OS Library Items *************************************\r\n");
  posfile->Printf("\r\nOS_CFGSECTION_MAIN\r\n");
  // The range is written out as a number, so a main tag above 311 shows up in the dump only after
  // this bound is raised.
  for (unsigned int uTag = 1; uTag <= 311; uTag++) {
    char szLabel[16];
    const char* szName = TagName(uTag);
    if (!szName) {
      // Numbers without a name are still listed; tag 17 would appear as 0x000011. szName then
      // points into szLabel, which lives as long as the pass through the loop.
      snprintf(szLabel, sizeof(szLabel), "0x%06x", uTag);
      szName = szLabel;
    }
    posfile->Printf("%-48s <%s>\r\n", szName, Shown(Get(OS_CFGSECTION_MAIN, uTag), IsSecretTag(uTag)));
  }
  posfile->Printf("\r\n");
  posfile->Printf("OS_CFGSECTION_SUPPORTEDSIZES");
  posfile->Printf("\r\n");
  for (unsigned int u = 0; u <= 50; u++) {
    char szLabel[8];
    snprintf(szLabel, sizeof(szLabel), "N%02u", u);
    // Counts on the tags from OS_CFGTAG_N0 onwards being consecutive, since the 51 entries N00 to
    // N50 are reached by adding the index.
    posfile->Printf("%-48s <%s>\r\n", szLabel, Get(OS_CFGSECTION_SUPPORTEDSIZES, OS_CFGTAG_N0 + u));
  }
  posfile->Printf("\r\n");
  posfile->Printf("OS_CFGSECTION_QVM_ALL");
  posfile->Printf("\r\n");
  for (unsigned int uTag = OS_CFGTAG_JPEGQUANTIZATION_Y_00; uTag <= OS_CFGTAG_JPEGQUANTIZATION_CBCR_100; uTag++) {
    // The tags alternate between Y and CBCR, one pair for each step of 5. The integer division
    // comes first: offset 6 gives 3 and so Y_15, offset 7 also gives 3 and so CBCR_15. Inserting a
    // tag into this range would shift the labels.
    unsigned int uStep = (uTag - OS_CFGTAG_JPEGQUANTIZATION_Y_00) / 2 * 5;
    char szLabel[64];
    snprintf(szLabel, sizeof(szLabel), "OS_CFGTAG_JPEGQUANTIZATION_%s_%02u",
             (uTag - OS_CFGTAG_JPEGQUANTIZATION_Y_00) % 2 ? "CBCR" : "Y", uStep);
    posfile->Printf("%-48s <%s>\r\n", szLabel, Get(OS_CFGSECTION_QVM_ALL, uTag));
  }

  if (m_pszLocalData) {
    posfile->Printf("\r\n*** Local Items *************************************\r\n");
    // Row 0 and column 0 are left out; the numbers in the lookup tables are OS_CFG_LOCALBASE plus
    // the row or column.
    for (unsigned int uRow = 1; uRow < m_uLocalSections; uRow++) {
      const char* szSection = nullptr;
      for (const OsCfgLookup* p = m_poscfglookupLocalSection; p->szName; p++)
        if (p->uNumber == OS_CFG_LOCALBASE + uRow) szSection = p->szName;
      if (szSection) posfile->Printf("\r\n[%s]\r\n", szSection);
      else posfile->Printf("\r\n[0x%06x]\r\n", uRow);
      for (unsigned int uColumn = 1; uColumn < m_uLocalTags; uColumn++) {
        const char* szTag = nullptr;
        for (const OsCfgLookup* p = m_poscfglookupLocalTag; p->szName; p++)
          if (p->uNumber == OS_CFG_LOCALBASE + uColumn) szTag = p->szName;
        char szLabel[16];
        if (!szTag) snprintf(szLabel, sizeof(szLabel), "0x%06x", uColumn);
        // The values form one flat array, row after row. With 10 tags per section, row 2 and
        // column 3 are at index 23.
        const char* szValue = m_pszLocalData[uRow * m_uLocalTags + uColumn];
        // A secret name masks the whole value. Any other value, such as an encryption profile,
        // still has its password elements masked.
        const std::string strValue = MaskedElements(Shown(szValue, IsSecretName(szTag)));
        posfile->Printf("%-48s <%s>\r\n", szTag ? szTag : szLabel, strValue.c_str());
      }
    }
  } else {
    posfile->Printf("\r\n*** There are no local items ************************\r\n");
  }

  posfile->Printf("\r\n*** Directories *************************************\r\n");
  posfile->Printf("\r\n");
  posfile->Printf("---\r\n");
  // One group per row; a null name closes the group.
  struct {
    const char* szMember;
    // Null for the group breaks and for the two file data rows, which the loop below recognises by
    // name and sends to PrintFileBuffer to have their secrets masked.
    const char* szText;
  } const aText[] = {
      {"m_szSystemDirectory", m_szSystemDirectory},
      {"m_szHomeDirectory", m_szHomeDirectory},
      {"m_szLibraryPath", m_szLibraryPath},
      {nullptr, nullptr},
      {"m_szLegacyRootWriteableDirectory", m_szLegacyRootWriteableDirectory},
      {"m_szLegacyRootCommonDirectory", m_szLegacyRootCommonDirectory},
      {"m_szLegacyRootModelDirectory", m_szLegacyRootModelDirectory},
      {"m_szLegacyCommonDirectory", m_szLegacyCommonDirectory},
      {"m_szLegacyDeviceDirectory", m_szLegacyDeviceDirectory},
      {"m_szLegacyUserDirectory", m_szLegacyUserDirectory},
      {nullptr, nullptr},
      {"m_szUserRootWriteableDirectory", m_szUserRootWriteableDirectory},
      {"m_szUserRootCommonDirectory", m_szUserRootCommonDirectory},
      {"m_szUserRootModelDirectory", m_szUserRootModelDirectory},
      {nullptr, nullptr},
      {"m_szSharedRootWriteableDirectory", m_szSharedRootWriteableDirectory},
      {"m_szSharedRootCommonDirectory", m_szSharedRootCommonDirectory},
      {"m_szSharedRootModelDirectory", m_szSharedRootModelDirectory},
      {"m_szSharedCommonDirectory", m_szSharedCommonDirectory},
      {"m_szSharedDeviceDirectory", m_szSharedDeviceDirectory},
      {"m_szSharedUserDirectory", m_szSharedUserDirectory},
      {nullptr, nullptr},
      {"m_szRootWriteableDirectory", m_szRootWriteableDirectory},
      {"m_szRootCommonDirectory", m_szRootCommonDirectory},
      {"m_szRootModelDirectory", m_szRootModelDirectory},
      {"m_szCommonDirectory", m_szCommonDirectory},
      {"m_szUserDirectory", m_szUserDirectory},
      {"m_szDriverDirectory", m_szDriverDirectory},
      {"m_szLogDirectory", m_szLogDirectory},
      {"m_szFwDirectory", m_szFwDirectory},
      {"m_szTapirDirectory", m_szTapirDirectory},
      {"m_szUiDirectory", m_szUiDirectory},
      {"m_szTmpDirectory", m_szTmpDirectory},
      {nullptr, nullptr},
      {"m_szSimulatorFilename", m_szSimulatorFilename},
      {nullptr, nullptr},
      {"m_szConfigFilenameConstIni", m_szConfigFilenameConstIni},
      {"m_szSharedConfigFilenameConstIni", m_szSharedConfigFilenameConstIni},
      {"m_szLegacyConfigFilenameConstIni", m_szLegacyConfigFilenameConstIni},
      {"m_szLogFilename", m_szLogFilename},
      {"m_szGuiFilename", m_szGuiFilename},
      {nullptr, nullptr},
      {"m_szDesktopDirectory", m_szDesktopDirectory},
      {"m_szSharedDesktopDirectory", m_szSharedDesktopDirectory},
      {"m_szMultimediaDirectory", m_szMultimediaDirectory},
      {nullptr, nullptr},
      {"m_szApplication", m_szApplication},
      {nullptr, nullptr},
      {"m_szFudge", m_szFudge},
      {"m_szRootDirectory", m_szRootDirectory},
      {"m_szModelDirectory", m_szModelDirectory},
      {"m_szModelDirectoryReal", m_szModelDirectoryReal},
      {"m_szProgramFileName", m_szProgramFileName},
      {"m_szLibraryName", m_szLibraryName ? m_szLibraryName : ""},
      {"m_szLogTimeStamp", m_szLogTimeStamp},
      {nullptr, nullptr},
      {"m_szTmp", m_szTmp},
      {"m_szFileData", nullptr},
      {"m_szFileDataLegacy", nullptr},
      {nullptr, nullptr},
      {"m_szLogDebug", m_szLogDebug},
      {"m_szLogFilter", m_szLogFilter},
      {"m_szDebugDisplayLength", m_szDebugDisplayLength},
      {"m_szForceSocketMonitorTimeout", m_szForceSocketMonitorTimeout},
      {"m_szForceUsbMonitorTimeout", m_szForceUsbMonitorTimeout},
      {"m_szUiTimeout", m_szUiTimeout},
      {nullptr, nullptr},
      {"m_szCompanyName", m_szCompanyName},
      {"m_szCompanyNameShort", m_szCompanyNameShort},
      {"m_szCopyright", m_szCopyright},
      {"m_szProductFamily", m_szProductFamily},
      {"m_szProductName", m_szProductName},
      {"m_szServiceName", m_szServiceName},
      {"m_szDefaultLanguageOnNoMatch", m_szDefaultLanguageOnNoMatch},
      {nullptr, nullptr},
  };
  for (const auto& t : aText) {
    // The null name has to be tested first, because strcmp must not be given a null pointer.
    if (!t.szMember) posfile->Printf("---\r\n");
    else if (!strcmp(t.szMember, "m_szFileData")) PrintFileBuffer(posfile, t.szMember, m_szFileData);
    else if (!strcmp(t.szMember, "m_szFileDataLegacy")) PrintFileBuffer(posfile, t.szMember, m_szFileDataLegacy);
    else posfile->Printf("%-36s= <%s>\r\n", t.szMember, t.szText);
  }

  posfile->Close();
  // Carries the same address as the "new" line logged above, so the two can be paired in the log.
  OSLOGCFG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posfile);
  delete posfile;
  return OS_STS_SUCCESS;
}

EOSSTS COsCfg::Dump(const char* a_szFolder) {
  // Without a store there is nothing to dump and the call fails. A null folder is fine:
  // COsCfgImpl::Dump then takes the log directory from the store.
  if (OsLogStateMissing(m_poscfgimpl, OS_LOG_ASSERT, "os_coscfg", __LINE__, nullptr)) return OS_STS_FAIL;
  return m_poscfgimpl->Dump(a_szFolder);
}

#undef OSDUMPITEM
