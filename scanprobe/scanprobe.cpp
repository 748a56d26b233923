// scanprobe.cpp: CScanprobe's command line, the model's libraries, the identity
// of the attached scanner and its three print layouts.
#include "scanprobe.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driverdll.h"
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_cosusb.h"
#include "os_cosxml.h"

namespace {

// The usage text names the options a user types by hand; -saveimages,
// -simulation= and -full are left out of it on purpose (docs/scanprobe.md
// describes them).
const char* const s_aszUsage[] = {
    "Usage: scanprobe [-lsusb | -a | -dzlog [-comment] [-noprogress]]",
    "",
    "       -lsusb             Optionally display info in lsub format",
    "",
    "       -a                 Optionally display all info in a general format",
    "",
    "       -dzlog[=filename]  Create an DZLOG.ZIP file of your driver's log files.",
    "                          If a filename isn't specified the DZLOG.ZIP is made",
    "                          on your desktop.",
    "",
    "       -comment=\"text\"    A comment to include with the DZLOG.ZIP file",
    "",
    "       -noprogress        don't show DZLOG progress as it runs",
    "",
};

void PrintUsage(FILE* a_pfile) {
  for (const char* szLine : s_aszUsage) fprintf(a_pfile, "%s\r\n", szLine);
  fflush(a_pfile);
}

// The length comes from the literal, so trailing text is accepted: "-h" also matches "-help".
// Options that must match whole are compared with strcmp instead.
bool StartsWith(const char* a_sz, const char* a_szLiteral) { return !strncmp(a_sz, a_szLiteral, strlen(a_szLiteral)); }

// Lowers the text in place. The cast to unsigned char matters because tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
void Lower(char* a_sz) {
  for (; *a_sz; a_sz++) *a_sz = (char)tolower((unsigned char)*a_sz);
}

// A folder name taken from the program's name or folder: one plain
// component (no "." or "..", no hidden name), else refused.
bool PlainComponent(const char* a_sz) {
  char szSafe[128];
  // Comparing the cleaned name with the input turns a cleaning function into a check: a name that
  // would need any change is refused, not quietly replaced by a different folder name. An empty
  // name fails before the call.
  return a_sz[0] && COsCfg::GetSafeName(szSafe, sizeof(szSafe), a_sz) && !strcmp(szSafe, a_sz);
}

// "<folder>/<name>" with ".so" appended unless it ends so (any case).
// Whether the installed file a_szPath is there, through the chain of trust
// (a final link counts where the rule allows it).
bool InstalledThere(const char* a_szPath) {
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &cd) != 0) return false;
  struct stat st;
  // The stat is made relative to the folder already held open, so the path is not walked a second
  // time. The descriptor belongs to this function once the open succeeds and is closed whatever
  // the stat gives.
  const bool bl = OsFsStatAt(cd.iDir, cd.szName, &st) == 0;
  close(cd.iDir);
  return bl;
}

void LibraryPath(char* a_szOut, size_t a_sizetOut, const char* a_szFolder, const char* a_szName) {
  COsFile::PathSet(a_szOut, a_sizetOut, a_szFolder);
  COsFile::PathAppend(a_szOut, a_sizetOut, a_szName);
  COsFile::PathAppendDll(a_szOut, a_sizetOut);
}

// The content of <a_szTag> of the text into the field (empty when missing
// or longer than the field).
void Content(const char* a_szXml, const char* a_szTag, char* a_szField, size_t a_sizetField) {
  // Each buffer takes a tag of up to 60 characters, since the closing form adds "</", ">" and the
  // terminator. The longest tag used here, devicefriendlyname, needs 22 bytes.
  char szOpen[64], szClose[64];
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szTag);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szTag);
  if (!COsXml::GetContent(a_szXml, szOpen, szClose, a_szField, a_sizetField, true, false)) a_szField[0] = '\0';
}

}  // namespace

CScanprobe::CScanprobe() {
  // Zeroing by memset is valid only while ScanprobeState holds plain data; a member with a
  // constructor, such as std::string, would be corrupted. The zeroes also make every text empty
  // and select the short layout of PrintIdentity.
  memset(&m_state, 0, sizeof(m_state));
  m_state.blProgress = true;
}

CScanprobe::~CScanprobe() = default;

// Call this before GetDlls or Process: GetDlls falls back to the configured application path only
// while this field is empty, and then keeps what it stored there.
void CScanprobe::SetOwnPath(const char* a_szPath) {
  COsString::SStrCpy(m_state.szOwnPath, sizeof(m_state.szOwnPath), a_szPath);
}

int CScanprobe::ParseArguments(int a_iArgc, const char* const* a_aszArgv) {
  // Help wins, wherever it stands.
  for (int i = 1; i < a_iArgc && a_aszArgv && a_aszArgv[i]; i++) {
    const char* sz = a_aszArgv[i];
    // This pass runs before any option is stored, so a help request leaves the state untouched
    // even when it follows other options or a wrong one.
    if (StartsWith(sz, "-?") || StartsWith(sz, "--?") || StartsWith(sz, "-h") || StartsWith(sz, "--h")) {
      PrintUsage(stdout);
      return SCANPROBE_EXIT_HELP;
    }
  }
  // A flag is taken whole; an option with a value by its name and "=". Any
  // other argument is refused with the usage, so that a mistyped option
  // (-x, --lsusb, -abc) is not taken for another or silently dropped.
  for (int i = 1; i < a_iArgc && a_aszArgv && a_aszArgv[i]; i++) {
    const char* sz = a_aszArgv[i];
    if (!strcmp(sz, "-lsusb")) {
      // The two layout flags clear each other, so the last one given wins: "-a -lsusb" prints the
      // lsusb layout.
      m_state.blLsusb = true;
      m_state.blGeneral = false;
    } else if (!strcmp(sz, "-a")) {
      m_state.blGeneral = true;
      m_state.blLsusb = false;
    } else if (!strcmp(sz, "-dzlog") || StartsWith(sz, "-dzlog=")) {
      m_state.blDzlog = true;
      // Index 6 is the character just after "-dzlog": either "=" or the terminator, as the
      // condition above admits nothing else. A plain "-dzlog" therefore leaves the package name as
      // it was.
      if (sz[6] == '=') OsCopyCut(m_state.szPackage, sizeof(m_state.szPackage), sz + 7);
    } else if (!strcmp(sz, "-full")) {
      m_state.blFull = true;
    } else if (StartsWith(sz, "-comment=")) {
      OsCopyCut(m_state.szComment, sizeof(m_state.szComment), sz + 9);
    } else if (!strcmp(sz, "-saveimages")) {
      m_state.blSaveImages = true;
    } else if (!strcmp(sz, "-noprogress")) {
      m_state.blProgress = false;
    } else if (StartsWith(sz, "-simulation=")) {
      // The value starts after the 12 characters of "-simulation=". Text without leading digits
      // gives 0, the same as not giving the option.
      m_state.iSimulation = atoi(sz + 12);
    } else {
      fprintf(stderr, "scanprobe: unknown option <%s>\r\n", sz);
      PrintUsage(stderr);
      return SCANPROBE_EXIT_HELP;
    }
  }
  return 0;
}

int CScanprobe::FixVidPid(char* a_szText, size_t a_sizetText) {
  if (!a_szText) return 0;
  // Only text with a "0x" prefix is padded; other text, empty included, is just lowered.
  if (a_szText[0] == '0' && (a_szText[1] == 'x' || a_szText[1] == 'X')) {
    // Each round inserts one zero after "0x" until the length is 6. For "0x4B" the length is 4, so
    // 3 bytes ("4B" and the terminator) move right, giving "0x04B", then "0x004B". The second
    // condition keeps room for the added digit and the terminator.
    for (size_t sizet = strlen(a_szText); sizet < 6 && sizet + 1 < a_sizetText; sizet++) {
      memmove(a_szText + 3, a_szText + 2, sizet - 1);
      a_szText[2] = '0';
    }
  }
  Lower(a_szText);
  return 0;
}

int CScanprobe::GetDlls() {
  ScanprobeState& s = m_state;
  // Cleared first so that a failed derivation leaves no model name or library path from an earlier
  // call.
  s.szModelName[0] = s.szLibraryFolder[0] = s.szDevicePath[0] = s.szDriverPath[0] = '\0';
  if (!s.szOwnPath[0])
    COsString::SStrCpy(s.szOwnPath, sizeof(s.szOwnPath),
                       g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION) : "");
  char szFolder[512];
  COsString::SStrCpy(szFolder, sizeof(szFolder), s.szOwnPath);
  char* pcSlash = strrchr(szFolder, '/');
  // The name points into szFolder itself. Cutting at the slash afterwards leaves both halves
  // usable: the folder before it and the name behind it. Without a slash the whole text is the
  // name and only the file name form can apply.
  const char* szName = pcSlash ? pcSlash + 1 : szFolder;
  if (pcSlash) *pcSlash = '\0';
  char szMfg[128] = "", szModel[128] = "";

  // Folder layout: .../<mfgdir>/<modeldir>/lib/scanprobe beside driver.so.
  char szDriver[512];
  LibraryPath(szDriver, sizeof(szDriver), szFolder, "driver");
  const char* szLib = strrchr(szFolder, '/');
  // All conditions must hold for the folder layout; a program merely named scanprobe without a
  // driver beside it, or outside a folder named lib, falls through to the file name form and is
  // refused there for lack of two dots.
  if (pcSlash && (!strcasecmp(szName, "scanprobe") || !strcasecmp(szName, "scanprobe.exe")) &&
      InstalledThere(szDriver) && szLib && !strcmp(szLib + 1, "lib")) {
    char szUp[512];
    // Works on a copy and peels components from the end: "/opt/acme/m100/lib" becomes
    // "/opt/acme/m100", giving model "m100", then "/opt/acme", giving manufacturer "acme".
    COsString::SStrCpy(szUp, sizeof(szUp), szFolder);
    *strrchr(szUp, '/') = '\0';
    char* pcModel = strrchr(szUp, '/');
    if (pcModel) {
      COsString::SStrCpy(szModel, sizeof(szModel), pcModel + 1);
      *pcModel = '\0';
      const char* pcMfg = strrchr(szUp, '/');
      COsString::SStrCpy(szMfg, sizeof(szMfg), pcMfg ? pcMfg + 1 : szUp);
    }
  } else {
    // File name: scanprobe.<mfgdir>.<modeldir> (no executable extension here).
    const char* pcFirst = strchr(szName, '.');
    // Only the first two dots separate. "scanprobe.acme.m100" gives "acme" and "m100", while
    // "scanprobe.acme.m100.b" gives the model "m100.b".
    const char* pcSecond = pcFirst ? strchr(pcFirst + 1, '.') : nullptr;
    if (!pcSecond) {
      OSLOG(OS_LOG_ERROR, "file not of the form: scanprobe.mfgdir.modeldir (%s)", s.szOwnPath);
      return SCANPROBE_EXIT_NOMODEL;
    }
    const size_t sizetMfg = (size_t)(pcSecond - pcFirst - 1);
    // A manufacturer part of 128 characters or more is not copied; szMfg stays empty and the check
    // below refuses it.
    if (sizetMfg < sizeof(szMfg)) {
      memcpy(szMfg, pcFirst + 1, sizetMfg);
      szMfg[sizetMfg] = '\0';
    }
    COsString::SStrCpy(szModel, sizeof(szModel), pcSecond + 1);
  }
  // The names become folder names: nothing may climb out of the system folder.
  if (!PlainComponent(szMfg) || !PlainComponent(szModel)) {
    OSLOG(OS_LOG_ERROR, "file not of the form: scanprobe.mfgdir.modeldir (%s)", s.szOwnPath);
    return SCANPROBE_EXIT_NOMODEL;
  }
  Lower(szMfg);
  Lower(szModel);
  // Two parts of at most 63 characters, the dot and the terminator fill the 128 bytes exactly.
  snprintf(s.szModelName, sizeof(s.szModelName), "%.63s.%.63s", szMfg, szModel);
  COsFile::PathSet(s.szLibraryFolder, sizeof(s.szLibraryFolder),
                   g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY) : "");
  // Both libraries are taken from the configured system folder, as "<system>/<model>/lib", even
  // when a driver was found beside the program. The manufacturer is not part of this path, only of
  // the model name.
  COsFile::PathAppend(s.szLibraryFolder, sizeof(s.szLibraryFolder), szModel);
  COsFile::PathAppend(s.szLibraryFolder, sizeof(s.szLibraryFolder), "lib");
  LibraryPath(s.szDevicePath, sizeof(s.szDevicePath), s.szLibraryFolder, "device");
  LibraryPath(s.szDriverPath, sizeof(s.szDriverPath), s.szLibraryFolder, "driver");
  return 0;
}

bool CScanprobe::ReadIdentity() {
  ScanprobeState& s = m_state;
  // The returned text is owned here and must be released with OSMEMFREE once the fields are copied
  // out. A null result is what Process reports as a missing library or scanner.
  char* szDevice = COsUsb::DeviceConfigOnline(s.szDevicePath, nullptr, nullptr);
  if (!szDevice) return false;
  Content(szDevice, "devicefriendlyname", s.szFriendlyName, sizeof(s.szFriendlyName));
  Content(szDevice, "model", s.szModel, sizeof(s.szModel));
  Content(szDevice, "mfg", s.szManufacturer, sizeof(s.szManufacturer));
  Content(szDevice, "vid", s.szVid, sizeof(s.szVid));
  Content(szDevice, "pid", s.szPid, sizeof(s.szPid));
  FixVidPid(s.szVid, sizeof(s.szVid));
  FixVidPid(s.szPid, sizeof(s.szPid));
  OSMEMFREE(szDevice);

  // The company is optional: without a BRAND entry it stays empty and the identity still counts as
  // read.
  s.szCompany[0] = '\0';
  COsResource* posresource = OSMEMNEW(COsResource);
  if (posresource && posresource->Open(s.szDevicePath, "BRAND", OS_RESOURCETYPE_DATA) == OS_STS_SUCCESS) {
    // The entry is not terminated: a bounded copy first.
    char szBrand[4096];
    // At most 4095 bytes are taken, leaving one for the terminator that the text search needs. A
    // companyname beyond that point is not found.
    const size_t sizet = (size_t)posresource->GetSize() < sizeof(szBrand) - 1 ? (size_t)posresource->GetSize()
                                                                              : sizeof(szBrand) - 1;
    memcpy(szBrand, posresource->GetPointer(), sizet);
    szBrand[sizet] = '\0';
    Content(szBrand, "companyname", s.szCompany, sizeof(s.szCompany));
    posresource->Close();
  }
  OSMEMDELETE(posresource);
  return true;
}

int CScanprobe::SerialNumber() {
  CDriverDll* pdriverdll = OSMEMNEW(CDriverDll);
  if (!pdriverdll) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return SCANPROBE_EXIT_NOOBJECT;
  }
  // Needs the driver path set by GetDlls. When the open fails the object is deleted without Close;
  // after a successful open, both outcomes below pass through Close.
  if (!pdriverdll->Open(m_state.szDriverPath)) {
    OSLOG(OS_LOG_ERROR, "LoadDll failed...<%s>", m_state.szDriverPath);
    OSMEMDELETE(pdriverdll);
    return SCANPROBE_EXIT_NODRIVER;
  }
  int iResult = SCANPROBE_EXIT_SUCCESS;
  if (pdriverdll->GetSerialNumber() != 0) {
    OSLOG(OS_LOG_ERROR, "unable to get device info");
    iResult = SCANPROBE_EXIT_DRIVERFAILED;
  } else {
    OsCopyCut(m_state.szSerialNumber, sizeof(m_state.szSerialNumber), pdriverdll->GetSerialNumberText());
  }
  pdriverdll->Close();
  OSMEMDELETE(pdriverdll);
  return iResult;
}

void CScanprobe::PrintIdentity() {
  const ScanprobeState& s = m_state;
  // If both flags were set, the lsusb layout would win. With neither, only the product id and
  // serial number are printed.
  if (s.blLsusb) {
    printf("  idVendor           %s %s\r\n", s.szVid, s.szCompany);
    printf("  idProduct          %s\r\n", s.szPid);
    printf("  iManufacturer          10 %s\r\n", s.szManufacturer);
    printf("  iProduct               11 %s\r\n", s.szModel);
    printf("  iSerial                12 %s\r\n", s.szSerialNumber);
  } else if (s.blGeneral) {
    printf("Company: %s\r\n", s.szCompany);
    printf("Name: %s\r\n", s.szFriendlyName);
    printf("VID: %s\r\n", s.szVid);
    printf("PID: %s\r\n", s.szPid);
    printf("Manufacturer: %s\r\n", s.szManufacturer);
    printf("Model: %s\r\n", s.szModel);
    printf("Serial: %s\r\n", s.szSerialNumber);
  } else {
    printf("ProductID: %s\r\n", s.szPid);
    printf("iSerialNumber: %s\r\n", s.szSerialNumber);
  }
  fflush(stdout);
}

int CScanprobe::Process() {
  const int iDlls = GetDlls();
  // The result of GetDlls is deliberately not checked before this: GetDzlog can fall back to its
  // own collection when the driver does not open, so a package does not require a known model.
  if (m_state.blDzlog) return GetDzlog();
  if (iDlls != 0) {
    if (m_state.blProgress) printf("Error accessing driver...\n");
    fprintf(stderr,
            "scanprobe: the model is not known: no driver.so beside the program in a model's lib folder, and the "
            "program is not named scanprobe.<maker>.<model> (%s)\n",
            m_state.szOwnPath);
    return iDlls;
  }
  if (!ReadIdentity()) {
    // ReadIdentity gives one false for two causes, so the library file is looked up afterwards to
    // choose the message. The exit code is the same for both.
    if (!InstalledThere(m_state.szDevicePath))
      fprintf(stderr, "scanprobe: the device library of the model %s is missing: %s\n", m_state.szModelName,
              m_state.szDevicePath);
    else
      fprintf(stderr, "scanprobe: no attached scanner of the model %s\n", m_state.szModelName);
    return SCANPROBE_EXIT_NOSCANNER;
  }
  const int iResult = SerialNumber();
  // Printed even when the serial number could not be read: the other fields are already known, and
  // the serial shows empty. The exit code and the message on standard error still tell of the
  // failure.
  PrintIdentity();
  if (iResult == SCANPROBE_EXIT_NODRIVER)
    fprintf(stderr, "scanprobe: the driver library did not load: %s\n", m_state.szDriverPath);
  else if (iResult == SCANPROBE_EXIT_DRIVERFAILED)
    fprintf(stderr, "scanprobe: the driver did not read the serial number\n");
  return iResult;
}
