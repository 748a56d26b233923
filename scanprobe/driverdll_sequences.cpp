// driverdll_sequences.cpp: the task sequences of the driver client: the
// serial number, the diagnostic-log package with its progress, and the
// device-list export (no caller in the program).
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driverdll.h"
#include "driverdll_impl.h"
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_costime.h"

namespace {

// Used twice: as the callername argument of interfaceopen, and as the last path element of the
// device-list export under the log directory.
constexpr char kCaller[] = "scanprobe";
constexpr char kPackageSuffix[] = ".dzlog.zip";
// How long the progress poll rests between two questions: the driver builds
// the package on its own threads.
constexpr int kPollMilliseconds = 100;

const DriverDllArgument s_aargumentOpen[] = {{"callername", kCaller, false}};
const DriverDllArgument s_aargumentSession[] = {{"monitorbuttonevents", "false", false},
                                                {"language", "auto", false},
                                                {"ui", "none", false},
                                                {"skipresourceunlock", "true", false}};
const DriverDllArgument s_aargumentSerial[] = {{"id", "serialnumber", false}};
// Asked again and again while a package is being built. It carries the same id as the begin task
// in DzlogWithProgress; only the action differs.
const DriverDllArgument s_aargumentStatus[] = {{"id", "dzlogprogress", false}, {"action", "status", false}};

// Expands to two arguments, the array and its element count, so s_aargumentSession passes a count
// of 4. It needs a real array: on a pointer the division would give a wrong count.
#define DRIVERDLL_ARGS(a) a, sizeof(a) / sizeof(a[0])

// The length test comes first because the lengths are unsigned: a shorter name would otherwise be
// compared from before its start. For "a.DZLOG.ZIP" (11 characters) and ".dzlog.zip" (10) the
// comparison starts at index 1 and matches.
bool EndsWithNoCase(const char* a_sz, const char* a_szEnd) {
  const size_t sizet = strlen(a_sz), sizetEnd = strlen(a_szEnd);
  return sizet >= sizetEnd && !strcasecmp(a_sz + sizet - sizetEnd, a_szEnd);
}

// The package's path: the name given (".dzlog.zip" added unless it ends so),
// or the desktop folder with the model name.
void PackagePath(char* a_szOut, size_t a_sizetOut, const char* a_szPackage, const char* a_szModel) {
  // A null and an empty name both count as not given and fall through to the desktop path.
  if (a_szPackage && a_szPackage[0]) {
    OsCopyCut(a_szOut, a_sizetOut, a_szPackage);
    // "run1" becomes "run1.dzlog.zip", while "RUN1.DZLOG.ZIP" stays as it is.
    if (!EndsWithNoCase(a_szOut, kPackageSuffix)) COsString::SStrCat(a_szOut, a_sizetOut, kPackageSuffix);
    return;
  }
  COsFile::PathSet(a_szOut, a_sizetOut, g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORY) : "");
  COsFile::PathAppend(a_szOut, a_sizetOut, a_szModel ? a_szModel : "");
  COsString::SStrCat(a_szOut, a_sizetOut, kPackageSuffix);
}

}  // namespace

// The one way a sequence here talks to the driver. It fills the shared task builder from the
// start, so tasks can't be nested or prepared ahead. With a count of 0 the argument pointer is
// never read and may be null.
int CDriverDll::Send(const char* a_szCommand, const DriverDllArgument* a_pargument, size_t a_sizetArguments,
                     bool a_blSimulate) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return OS_STS_FAIL;
  COsXmlTask& task = m_pimpl->osxmltask;
  task.StartTask(0, 0, nullptr);
  task.StartCommand(a_szCommand, 1);
  for (size_t i = 0; i < a_sizetArguments; i++) {
    if (a_pargument[i].blSafe)
      task.AddArgumentSafe(a_pargument[i].szName, a_pargument[i].szValue);
    else
      task.AddArgument(a_pargument[i].szName, a_pargument[i].szValue, false);
  }
  // The simulate command sits inside the outer command, after its arguments, and has to be
  // finalized before the outer command is.
  if (a_blSimulate) {
    // The driver simulates a scanner of the model.
    task.StartCommand("simulate", 2);
    task.AddArgument("simulation", "once", false);
    task.AddArgument("simmodel", "", false);
    task.FinalizeCommand("simulate");
  }
  task.FinalizeCommand(a_szCommand);
  task.FinalizeTask(false);
  // The reply text is valid only until the next driver call, so it is read into the reply fields
  // at once. Callers work from those fields and the returned status.
  return Process(DriverEntry(&task));
}

// Steps are undone in reverse order: sessionend goes out only if sessionbegin worked,
// interfaceclose whenever interfaceopen did. iStatus holds the latest step, iResult the first
// failure.
int CDriverDll::GetSerialNumber() {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return OS_STS_FAIL;
  // Emptied first, so that a failed run can't leave the number of an earlier one behind.
  m_pimpl->reply.szSerialNumber[0] = '\0';
  int iStatus = Send("interfaceopen", DRIVERDLL_ARGS(s_aargumentOpen), false);
  if (iStatus != 0) {
    OSLOG(OS_LOG_ERROR, "<interfaceopen> failed <%d>", iStatus);
    return iStatus;
  }
  int iResult = 0;
  iStatus = Send("sessionbegin", DRIVERDLL_ARGS(s_aargumentSession), false);
  if (iStatus != 0) {
    OSLOG(OS_LOG_ERROR, "<sessionbegin> failed <%d>", iStatus);
    iResult = iStatus;
  } else {
    iStatus = Send("get", DRIVERDLL_ARGS(s_aargumentSerial), false);
    if (iStatus != 0) {
      OSLOG(OS_LOG_ERROR, "<serialnumber> failed <%d>", iStatus);
      iResult = iStatus;
    }
    // Sent even when the get failed, because the session is open by then.
    iStatus = Send("sessionend", nullptr, 0, false);
    if (iStatus != 0) {
      OSLOG(OS_LOG_ERROR, "<sessionend> failed");
      // A later failure never replaces an earlier one: if get gave 1 and sessionend gives 3, the
      // result stays 1.
      if (!iResult) iResult = iStatus;
    }
  }
  iStatus = Send("interfaceclose", nullptr, 0, false);
  if (iStatus != 0 && !iResult) iResult = iStatus;
  return iResult;
}

// Two results come back: the return value tells whether the driver could be used, the exit code
// how the package went. The exit code is written only on failure, so the caller must set it to 0
// beforehand.
int CDriverDll::GetDzlog(const char* a_szDevice, int a_iSimulation, const char* a_szModel, const char* a_szPackage,
                         const char* a_szComment, bool a_blSaveImages, bool a_blProgress, int* a_piExitCode) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return OS_STS_FAIL;
  int iExitCode = 0;
  // A caller that doesn't want the exit code may pass null; the local takes its place, and the
  // code below can write without testing.
  if (!a_piExitCode) a_piExitCode = &iExitCode;
  // Simulation 1 ignores a given device. With 2 a device is required, and with other values a
  // missing one leads to simulation.
  const char* szDevice = a_iSimulation == 1 ? nullptr : a_szDevice;
  const bool blNoDevice = !szDevice || !szDevice[0];
  if (a_iSimulation == 2 && blNoDevice) {
    if (a_blProgress) printf("Scanner not found...\n");
    *a_piExitCode = 11;
    // No task has been sent yet, so there is nothing to close.
    return 1;
  }
  if (a_blProgress && blNoDevice) printf("***SIMULATION***\n");

  char szPackage[512];
  PackagePath(szPackage, sizeof(szPackage), a_szPackage, a_szModel);
  // The status word of the reply that failed, for the console.
  auto show = [&](const char* a_szFormat) {
    if (!a_blProgress) return;
    char szStatus[64];
    OsCopyCut(szStatus, sizeof(szStatus), GetStatusText());
    DisplayProgress(a_szFormat, szStatus);
    printf("\n");
  };

  // Only interfaceopen carries the simulate command; the later tasks of the sequence go out
  // without it.
  int iStatus = Send("interfaceopen", DRIVERDLL_ARGS(s_aargumentOpen), blNoDevice);
  if (iStatus != 0) {
    show("Error accessing driver: <%s>");
    OSLOG(OS_LOG_ERROR, "<interfaceopen> failed <%d>", iStatus);
    *a_piExitCode = 11;
    return iStatus;
  }
  int iResult = 0;
  iStatus = Send("sessionbegin", DRIVERDLL_ARGS(s_aargumentSession), false);
  if (iStatus != 0) {
    // Shown before interfaceclose is sent, since that reply brings its own status word.
    show("Error accessing scanner: <%s>");
    OSLOG(OS_LOG_ERROR, "<sessionbegin> failed <%d>", iStatus);
    *a_piExitCode = 12;
    iResult = iStatus;
  } else {
    // Both variants return 0 even when the driver refuses the package, so a non-zero result after
    // this point comes from sessionend or interfaceclose.
    iResult = a_blProgress ? DzlogWithProgress(szPackage, a_szComment, a_blSaveImages, a_piExitCode)
                           : DzlogAtOnce(szPackage, a_szComment, a_blSaveImages, a_piExitCode);
    iStatus = Send("sessionend", nullptr, 0, false);
    if (iStatus != 0) {
      OSLOG(OS_LOG_ERROR, "<sessionend> failed");
      if (!iResult) iResult = iStatus;
    }
  }
  iStatus = Send("interfaceclose", nullptr, 0, false);
  if (iStatus != 0 && !iResult) iResult = iStatus;
  return iResult;
}

int CDriverDll::DzlogAtOnce(const char* a_szPackage, const char* a_szComment, bool a_blSaveImages,
                            int* a_piExitCode) {
  const DriverDllArgument aargument[] = {{"id", "dzlog", false},
                                         {"filename", a_szPackage, true},
                                         {"text", a_szComment ? a_szComment : "", true},
                                         {"saveimages", a_blSaveImages ? "true" : "false", true}};
  const int iStatus = Send("export", DRIVERDLL_ARGS(aargument), false);
  if (iStatus != 0) {
    // The driver ran and refused the package: that is the answer, as with
    // the progress display (no package of another kind instead).
    OSLOG(OS_LOG_ERROR, "<export> failed <%d>", iStatus);
    *a_piExitCode = 12;
  }
  return 0;
}

// Begins the package with one task, then asks for its state until the driver reports something
// other than "notcomplete".
int CDriverDll::DzlogWithProgress(const char* a_szPackage, const char* a_szComment, bool a_blSaveImages,
                                  int* a_piExitCode) {
  const DriverDllArgument aargument[] = {{"id", "dzlogprogress", false},
                                         {"action", "begin", false},
                                         {"filename", a_szPackage, true},
                                         {"text", a_szComment ? a_szComment : "", true},
                                         {"saveimages", a_blSaveImages ? "true" : "false", true}};
  // The driver ran and refused the package: that is the answer (exit 12),
  // as without the progress display.
  auto fail = [&](int) {
    char szStatus[64];
    OsCopyCut(szStatus, sizeof(szStatus), GetStatusText());
    DisplayProgress("Error creating DZLOG: <%s>", szStatus);
    printf("\n");
    *a_piExitCode = 12;
    // The 0 lets GetDzlog end the session and close the interface as usual; the failure travels in
    // the exit code alone.
    return 0;
  };
  int iStatus = Send("export", DRIVERDLL_ARGS(aargument), false);
  if (iStatus != 0) {
    OSLOG(OS_LOG_ERROR, "<export> failed <%d>", iStatus);
    return fail(iStatus);
  }
  // A reference, not a copy: each Send in the loop refreshes the values read through it.
  const DriverDllReply& reply = m_pimpl->reply;
  for (;;) {
    iStatus = Send("export", DRIVERDLL_ARGS(s_aargumentStatus), false);
    if (iStatus != 0) return fail(iStatus);
    // Any other word ends the loop, an empty one included; whether it means success is decided
    // after the loop.
    if (strcmp(reply.szProgressStatus, "notcomplete") != 0) break;
    // The step counter tells how many are done, so one is added to show the current step: 2 of 5
    // done reads "Step 3 of 5". The second pair is item sizes, not item counts.
    DisplayProgress("Step %llu of %llu: %llu of %llu", (unsigned long long)reply.au64Progress[DRIVERDLL_STEPSSOFAR] + 1,
                    (unsigned long long)reply.au64Progress[DRIVERDLL_STEPSTOTAL],
                    (unsigned long long)reply.au64Progress[DRIVERDLL_ITEMSIZESOFAR],
                    (unsigned long long)reply.au64Progress[DRIVERDLL_ITEMSIZETOTAL]);
    COsTime::Sleep(kPollMilliseconds);
  }
  char szFinal[64];
  OsCopyCut(szFinal, sizeof(szFinal), reply.szProgressStatus);
  DisplayProgress("DZLOG completed...%s", szFinal);
  printf("\n");
  // Just the exact word "success" names the file; any other final word gives exit code 12.
  if (!strcmp(szFinal, "success"))
    printf("File is: %s\n", a_szPackage);
  else
    *a_piExitCode = 12;
  return 0;
}

// ---- Device-list export (no caller in the program) ----

int CDriverDll::GetDeviceListOrLogGeneralXml(bool a_blDeviceList) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return OS_STS_FAIL;
  DriverDllReply& reply = m_pimpl->reply;
  // Cleared before interfaceopen because the test below relies on what this reply brings; values
  // from an earlier run would pass it wrongly.
  reply.szVersionDriver[0] = reply.szVersionDriverSimple[0] = '\0';
  reply.szDataFileId[0] = reply.szDataFileName[0] = '\0';
  reply.iDataSize = 0;
  int iStatus = Send("interfaceopen", DRIVERDLL_ARGS(s_aargumentOpen), false);
  if (iStatus != 0) {
    OSLOG(OS_LOG_ERROR, "<interfaceopen> failed <%d>", iStatus);
    return iStatus;
  }
  int iResult = 0;
  // Both version fields must have been filled, otherwise no export is sent and the result is 3.
  // The interface is closed either way.
  if (reply.szVersionDriver[0] && reply.szVersionDriverSimple[0]) {
    COsFile::PathSet(m_pimpl->szExportPath, sizeof(m_pimpl->szExportPath),
                     g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "");
    COsFile::PathAppend(m_pimpl->szExportPath, sizeof(m_pimpl->szExportPath), kCaller);
    const DriverDllArgument aargument[] = {{"id", a_blDeviceList ? "devicelist" : "loggeneralxml", false},
                                           {"filename", m_pimpl->szExportPath, true}};
    iStatus = Send("export", DRIVERDLL_ARGS(aargument), false);
    if (iStatus != 0) {
      OSLOG(OS_LOG_DEBUG, "<get>/<export> failed <%d>", iStatus);
      iResult = iStatus;
    }
  } else {
    OSLOG(OS_LOG_ERROR, "driver version is not new enough");
    iResult = 3;
  }
  iStatus = Send("interfaceclose", nullptr, 0, false);
  if (iStatus != 0 && !iResult) iResult = iStatus;
  return iResult;
}

// The order matters: the export's reply supplies the file name that LoadAndParseDeviceList then
// opens.
bool CDriverDll::GetConnectedDevice() {
  if (GetDeviceListOrLogGeneralXml(true) != 0) {
    OSLOG(OS_LOG_ERROR, "Unable to set <devicelist>");
    return false;
  }
  return LoadAndParseDeviceList(SCANPROBE_CONNECTEDDEVICE);
}

bool CDriverDll::LoadAndParseDeviceList(ESCANPROBE a_escanprobe) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return false;
  // The driver's device list: a few kilobytes per scanner; a larger file is
  // no such list.
  constexpr size_t kDeviceListMax = 16 * 1024 * 1024;
  const char* szFile = m_pimpl->reply.szDataFileName;
  // Read and removed through its folder held by the chain of trust, never
  // through a link at its name.
  OsFsCallerDir cd;
  std::string str;
  long lRead = OsFsOpenCallerDir(szFile, 0, &cd);
  // Reading is tried only if the folder was opened, so the single test of lRead below covers both
  // failures.
  if (lRead == 0) lRead = OsFsReadAt(cd.iDir, cd.szName, 0, kDeviceListMax, &str);
  // The file is removed even if reading it failed. This needs the folder handle and so comes
  // before the close.
  if (cd.iDir >= 0) OsFsRemoveAt(cd.iDir, cd.szName);
  if (cd.iDir >= 0) close(cd.iDir);
  if (lRead < 0) {
    OSLOG(OS_LOG_ERROR, "Could not open file <%s>", szFile);
    return false;
  }
  return ParseDeviceList(a_escanprobe, str.c_str());
}

bool CDriverDll::ParseDeviceList(ESCANPROBE a_escanprobe, const char* /*a_szText*/) {
  return a_escanprobe == SCANPROBE_CONNECTEDDEVICE;
}

#undef DRIVERDLL_ARGS
