// scanprobe.h: CScanprobe, the scanprobe program: prints the identity of the
// attached scanner of one model (found from the program's own name or
// folder) in one of three layouts, or builds the diagnostic-log package
// through the driver or by its own collection. One thread.
#pragma once

#include <cstddef>
#include <string>

#include "os_def.h"

class COsThread;
class COsZip;

// Exit codes of the program.
enum ESCANPROBEEXIT : int {
  SCANPROBE_EXIT_SUCCESS = 0,
  SCANPROBE_EXIT_HELP = -1,         // usage printed (the shell sees 255)
  SCANPROBE_EXIT_NOSCANNER = 1,     // no connected scanner of the model
  SCANPROBE_EXIT_NOMODEL = 2,       // the model cannot be derived
  SCANPROBE_EXIT_NOOBJECT = 10,     // an object or the work folder could not be made
  SCANPROBE_EXIT_NODRIVER = 11,     // the driver did not load; or no data / no final zip
  SCANPROBE_EXIT_DRIVERFAILED = 12, // the driver's sequence failed
};

// The options and the identity read (texts cut to their fields).
struct ScanprobeState {
  bool blLsusb;                 // "-lsusb"
  bool blGeneral;               // "-a"
  bool blDzlog;                 // "-dzlog"
  bool blFull;                  // "-full"
  char szModelName[128];        // mfgdir.modeldir, lower case
  char szPackage[512];          // "-dzlog=<file>"
  char szComment[1024];         // "-comment=<text>"
  bool blSaveImages;            // "-saveimages"
  bool blProgress;              // false with "-noprogress"
  int iSimulation;              // "-simulation=<n>"
  char szCompany[128];          // companyname of the device library's BRAND
  char szFriendlyName[128];
  char szModel[64];
  char szManufacturer[128];
  char szVid[8];
  char szPid[8];
  char szSerialNumber[32];      // as the driver client read it (31 characters)
  char szOwnPath[512];
  char szLibraryFolder[512];
  char szDevicePath[512];
  char szDriverPath[512];
};

class CScanprobe {
 public:
  // All fields zeroed; progress on.
  CScanprobe();
  ~CScanprobe();
  CScanprobe(const CScanprobe&) = delete;
  CScanprobe& operator=(const CScanprobe&) = delete;

  // Sets the options: 0 to go on; -1 after printing the usage text (a help
  // option anywhere: to standard output; an argument that is no option, or
  // a flag followed by more characters: to standard error, after a line
  // naming it).
  int ParseArguments(int a_iArgc, const char* const* a_aszArgv);
  // Runs the requested job; the exit code.
  int Process();
  // The model name and the library paths from the own path: 0, or 2 when
  // the model cannot be derived.
  int GetDlls();
  // "0x" plus at least 4 hex digits, lower case ("0x4B" gives "0x004b"),
  // within a_sizetText; 0.
  static int FixVidPid(char* a_szText, size_t a_sizetText);
  // The serial number through the driver: 0, 10, 11 or 12.
  int SerialNumber();
  // The diagnostic-log package: 0, 10, 11 or 12.
  int GetDzlog();
  // The identity in the chosen layout, to standard output.
  void PrintIdentity();

  // Collects the system reports into a_szFolder (the comment into
  // text.log first); 0 or the last script's status.
  int SaveLogProcessCollect(const char* a_szFolder, bool a_blSkip, bool a_blSimulation, const char* a_szComment);
  // Runs one generated script writing a_szOutput in a_szFolder; its status.
  int SaveLogProcessCollectViaBatch(const char* a_szFolder, const char* a_szOutput, COsThread* a_posthread,
                                    const char* a_szBody, int a_iWeight);
  // The collection's progress hook: 0 (continue).
  int SaveLogUpdateItemCompleted(int a_iCount, int a_iTotal);

  // The options and values read (for the tests).
  const ScanprobeState& State() const { return m_state; }
  // Sets the own path in place of the program's (for the tests).
  void SetOwnPath(const char* a_szPath);

 private:
  // Reads the identity from the device configuration and the BRAND; false
  // when no connected scanner of the model was found.
  bool ReadIdentity();
  // The own package (the driver not used): 0, 10 or 11.
  int OwnPackage();
  // The package: the inner zips that exist stored under the work folder's
  // name with type "5", written under a temporary name and renamed.
  EOSSTS WritePackage(COsZip* a_poszip, const char* a_szPackage, const std::string& a_strWorkName,
                      const std::string* a_astrZip, const char* const* a_aszStored, int a_iZips);
  ScanprobeState m_state;
};
