// dev_cdevtapir.h: CDevTapir, the driver's front to the image-processing
// component, for the scanner side (firmware 1) and the flatbed side
// (firmware 2). A side's component is the shared library "tapir" of the
// model's lib folder, either loaded into this process (its TapEntry called
// directly) or hosted by the program "rimexe" of the same folder and reached
// over the project's socket.
//
// Results are 0 for success and 1 for failure unless said otherwise; a side
// without the component answers 0 and does nothing. No operation takes a
// lock: callers use one CDevTapir from one thread at a time (the caller's
// thread under the interface lock, or the scan thread). Operations that talk
// to the component block until it answers (a hosted component: at most
// 600 s per task, less when the host ends).
#pragma once

#include "db_types.h"
#include "dev_types.h"
#include "os_def.h"

class CDatabase;
class CDevTapirImpl;
class COsXmlTask;
struct OsMemList;

class CDevTapir {
 public:
  // Stores the database (not owned) and works out the component's log
  // settings (TAPIR_LOGDEBUG from the key Debug, TAPIR_LOGPATH the folder
  // "tapir" beside the driver's log folder, created now). The variables are
  // not set here: a hosted component gets them in its own process, one
  // loaded into this process at Load.
  explicit CDevTapir(CDatabase* a_pdatabase);
  // Frees the parsers and buffers; Unload must have run for loaded sides.
  ~CDevTapir();
  CDevTapir(const CDevTapir&) = delete;
  CDevTapir& operator=(const CDevTapir&) = delete;

  // Decides which sides have a component (its library file exists). Does not
  // load anything.
  void CheckForTapirInterfaceOpen();
  // Loads the side's component: in process, or by starting rimexe (three
  // attempts 1 s apart; blocks until the host has connected and proved it is
  // the child started, or has failed). 0 also for a side without component.
  long Load(EDBID_FIRMWARE a_edbidfirmware);
  // Ends the session and closes the interface of the sides named (1, 2 or 3),
  // frees the library or ends the host (1 s, then stopped).
  long Unload(EDBID_FIRMWARE a_edbidfirmware);
  // True while the side's component can answer (a host process still runs).
  bool CheckRimexe(EDBID_FIRMWARE a_edbidfirmware);

  long InterfaceOpen(EDBID_FIRMWARE a_edbidfirmware);
  // sessionbegin, then querysupport, whose inquiry goes to the database.
  long SessionBegin(EDBID_FIRMWARE a_edbidfirmware);
  long SessionEnd(EDBID_FIRMWARE a_edbidfirmware);
  long InterfaceClose(EDBID_FIRMWARE a_edbidfirmware);
  long ResourceBegin(EDBID_FIRMWARE a_edbidfirmware);
  long ResourceEnd(EDBID_FIRMWARE a_edbidfirmware);
  // Sent only while the component takes part in the scan (CheckForTapirSetupScan).
  long SetupBegin(EDBID_FIRMWARE a_edbidfirmware, bool a_blSetupScan);
  long SetupEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blCancel);
  void CheckForTapirSetupScan(EDBID_FIRMWARE a_edbidfirmware, bool a_blDownloadOnly);
  long ScanBegin(EDBID_FIRMWARE a_edbidfirmware, int a_iCacheSize);
  long ScanEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blWasScanning);
  // The device's image report: setinput / setbaffle / settoggle to the side
  // its "<cameraid>" names.
  long SetInput(const char* a_szReport);
  long SetBaffle(const char* a_szReport);
  long SetToggle(const char* a_szReport);
  // Device status: 0 success, 11 custom learning failed (both copy the
  // reply's content into a_szDest, at most a_iDestSize - 1 characters), 13
  // end of output, 15 no memory, 1 otherwise. a_szDest is emptied first.
  long GetOutput(EDBID_FIRMWARE a_edbidfirmware, char* a_szDest, int a_iDestSize);
  long ImageEnd(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName);
  // Device status of the reply; its "reportmessage" lands in the database.
  long MessageRelay(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText);
  // Reads the component's version texts into the database.
  long GetVersion();
  // The free memory the side's host reports ("flatbed": the flatbed's side,
  // anything else the scanner's), one value per <freememory>, at most
  // OS_MEMLIST_VALUES (later ones are dropped). DEV_STS_SUCCESS (count 0 for
  // a side without component); DEV_STS_LOWMEMORY, DEV_STS_ENDOFOUTPUT or
  // DEV_STS_ECDOCUSTOMLEARNFAIL for those reply words; DEV_STS_FAIL otherwise.
  EDEVSTS GetFreeMemory(const char* a_szSide, OsMemList* a_posmemlist);
  // The caller's text as the whole task; the reply text, or a fixed fail
  // reply for a side without component. Valid until the next task.
  const char* TapPassThrough(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText);
  // Numbers and sends a task, traced at level 128 as DRV2TAP/TAP2DRV; the
  // reply text (canned success for a side without component, canned fail on
  // failure, null for a broken call mode). Valid until the next task.
  const char* TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask);

  bool HaveAdf();
  bool HaveFlatbed();
  bool IsUsedToScan();

 private:
  CDevTapirImpl* m_p;
};
