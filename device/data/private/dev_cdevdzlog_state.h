// dev_cdevdzlog_state.h: the state of a CDevDzlog and the steps of a build,
// shared by its sources; private to device/data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dev_cdevdzlog.h"
#include "dev_types.h"
#include "os_cossync.h"

class CDatabase;
class CDevData;
class CDevImpl;
class COsThread;
struct DeviceLog;

constexpr int DEV_DZLOG_PATHSIZE = 512;
constexpr int DEV_DZLOG_TEXTSIZE = 1024;
constexpr int DEV_DZLOG_LOGRECORDS = 15;
// The steps of a build, as the progress report names them.
enum EDEVDZLOGSTEP : int {
  DEV_DZLOGSTEP_UNDEFINED = 0,
  DEV_DZLOGSTEP_PCINFO = 1,
  DEV_DZLOGSTEP_SCANNERLOGS = 2,
  DEV_DZLOGSTEP_GENERATE = 3,
  DEV_DZLOGSTEP_FINISHED = 4,
};

// Everything a begin zeroes. The fields the build only reads are written
// before its thread starts; the rest are read and written under lLock.
struct DevDzlogRun {
  EDEVSTS edevstsStatus;  // DEV_STS_NOTCOMPLETE while building, then the result
  bool blCancel;
  char szPackage[DEV_DZLOG_PATHSIZE];
  char szText[DEV_DZLOG_TEXTSIZE];
  bool blSaveImages;
  bool blResourceLocked;
  char szWork[DEV_DZLOG_PATHSIZE];   // the folder "dzlog_data" of this build
  // Where the work folder used to lie, one name for every build (the
  // package stores the build's folder as it stored that one), and the
  // folder in which the build makes its own.
  char szWorkNominal[DEV_DZLOG_PATHSIZE];
  char szWorkBase[DEV_DZLOG_PATHSIZE];
  // The build's own folder around szWork, held (-1 when none), its path,
  // and the folder it was made in, held to remove it from there.
  int iWorkParentFd;
  char szWorkParent[1024];
  int iWorkParentBaseFd;
  // The work folder as this process holds it open ("/proc/self/fd/N"):
  // scripts, their outputs and the comment go through it, so a folder put
  // in its place by someone else is never written to or run from.
  char szWorkHeld[64];
  int iWorkFd;  // the held folder's descriptor, -1 when none
  uint64_t u64WorkDev, u64WorkIno;
  char szModel[DEV_DZLOG_PATHSIZE];  // the model folder name
  CDatabase* pdatabaseLogs;          // set when scanner logs are fetched
  bool blOwnThread;                  // built on the thread "SaveLogProgress"
  DeviceLog* pdevicelog;             // DEV_DZLOG_LOGRECORDS records until clean-up
  long lLogCount;
  bool blGenerate;
  bool blDesktopCopy;
  int iStep;
  int iStepsTotal;
  int iStepsSoFar;
  uint32_t u32ItemCountTotal;
  uint32_t u32ItemCountSoFar;
  uint64_t u64ItemSizeTotal;
  uint64_t u64ItemSizeSoFar;
  char szItem[DEV_DZLOG_PATHSIZE];  // the file the package writer handles now
};

struct DevDzlogState {
  volatile OsSpinLockWord lLock;
  CDevImpl* pdevimpl;
  CDatabase* pdatabase;
  CDevData* pdevdata;
  COsThread* posthread;  // made at the first threaded begin, kept
  DevDzlogRun run;
};

// Internal results of the steps: OS_STS_SUCCESS, OS_STS_FAIL, OS_STS_CANCEL.
namespace devdzlog {

// Under the lock: the next step with its totals, the so-far values 0.
void BeginStep(DevDzlogState* a_p, int a_iStep, uint32_t a_u32Count, uint64_t a_u64Size);
// Adds to the so-far values; OS_STS_CANCEL when a cancel was asked for.
EOSSTS ItemCompleted(DevDzlogState* a_p, uint32_t a_u32Count, uint64_t a_u64Size);
bool CancelRequested(DevDzlogState* a_p);
// The pause of the design, ended early by a cancel.
void Pause(DevDzlogState* a_p);
// True while the work folder's path still names the folder this build made
// and holds (checked without following a link).
bool WorkStillHeld(const DevDzlogRun& a_run);
// A configuration key of section 1 ("" when unset).
const char* Key(unsigned int a_uTag);
// The brand's short company name in lower case (127 characters at most).
void CompanyShort(char* a_sz, size_t a_sizet);

// Step 1: the comment, the RODA debug copy and the six reports into the
// work folder (a_blCounting: only the totals).
EOSSTS Collect(DevDzlogState* a_p, bool a_blCounting);
// Step 2 (a_blCleanup false): the scanner logs; clean-up (true): their
// files marked for deletion and the records.
EOSSTS ScannerLogs(DevDzlogState* a_p, bool a_blCleanup);
// Step 3: the package, written under a temporary name and renamed.
EOSSTS Generate(DevDzlogState* a_p);
// Unpacks a scanner's diagnostic zip into its own folder with the password
// of its kind ("trace" or "service") derived from the brand configuration's
// input; without an input the zip stays unopened. The zip reader's entry
// checks hold: nothing is written outside that folder.
// OS_STS_SUCCESS; OS_STS_EMPTY no password input; the reader's failure.
EOSSTS UnpackScannerZip(const char* a_szZip, const char* a_szKind);

}  // namespace devdzlog
