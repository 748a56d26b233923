// dev_cdevdata.h: the device-data object behind the DataEntry entry point,
// one per driver session or one made by DataEntry alone. It serialises the
// DataEntry tasks given to it and keeps the device data files of the
// scanners: accumulators.xml, metrics.txt and the scan history.
#pragma once

#include <cstdint>

#include "dev_cdevdatalog.h"
#include "dev_types.h"

class CDatabase;
class CDev;
struct DevDataState;
struct DeviceLog;

class CDevData {
 public:
  // Builds the task processor over the database and the device it is given
  // (either may be null; the DataEntry entry point passes two nulls; it owns
  // neither). IsValid() is false when the processor could not be made.
  CDevData(CDatabase* a_pdatabase, CDev* a_pdev);
  ~CDevData();
  CDevData(const CDevData&) = delete;
  CDevData& operator=(const CDevData&) = delete;
  bool IsValid() const;

  // The caller's copy of a reply: takes the text and answers the copy the
  // caller keeps for its thread (never null).
  typedef const char* (*PFNKEEPREPLY)(const char* a_szReply);
  // Processes one task under the object's spin lock (blocks while another
  // thread's task runs). The reply is built in one buffer of the object, so
  // it is handed to a_pfnKeep while the lock is still held, and *a_pszReply
  // receives what a_pfnKeep answers: the next task of another thread cannot
  // change it. True when the task ends the caller's instance: its command
  // element is interfaceclose (OsTaskCommandHolds), or it is an open that
  // failed.
  bool DataEntry(const char* a_szTask, const char** a_pszReply, PFNKEEPREPLY a_pfnKeep);

  // ---- The online file (device open to session end) ----
  // Publishes the scanner's serial number (setting SERIALNUMBER) in the model
  // configuration, makes the user's place of its device data
  // (dev_dataplace.h) and, for an image-acquisition caller or one that
  // watches the buttons, holds the file "online" there with exclusive use.
  // Failures are logged.
  void CreateOnlineFile(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase);
  // Closes the firmware's online file (nothing when none is held).
  void DestroyOnlineFile(EDBID_FIRMWARE a_edbidfirmware);

  // ---- Written by the scan thread at its end (no spin lock; the user's
  //      data lock guards the files, dev_datalock.h) ----
  // Adds the scan's multifeeds, paper jams and errors to the accumulators
  // of the firmware's device (each only when its flag is set and the count
  // is not 0); counts whose lock is held elsewhere are kept in a file of
  // the user's and written at a later write (DevDataIncrementAccumulators).
  void IncrementAccumulators(EDBID_FIRMWARE a_edbidfirmware, bool a_blMultifeed, int a_iMultifeeds,
                             bool a_blPaperJam, int a_iPaperJams, bool a_blError, int a_iErrors,
                             CDatabase* a_pdatabase);
  // metrics.txt of the scan, device.xml refreshed (UpdateDeviceXml with the
  // object's device), then one record of the scan history: the
  // closing status, the start time (seconds), multifeeds, images and pages
  // (sheets) of the scan.
  void CreateScanHistory(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, EDEVSTS a_edevsts,
                         int64_t a_i64StartTime, int a_iMultifeeds, int a_iImages, int a_iPages);
  // Writes the history XML of the history file a_szInput into a_szOutput
  // (replaced whole), with only the records that start after a_i64Since
  // (seconds; 0 every record). 0 when a record was written, 14 when none
  // was (also for an empty input name), 1 on failure (no output left). The
  // XML names the history file a_szShown when given (the input read through
  // a held folder), else a_szInput.
  long UnpackScanHistory(const char* a_szOutput, const char* a_szInput, int64_t a_i64Since,
                         const char* a_szShown = nullptr);

  // ---- The device information log and device.xml (dev_cdevdata_log.cpp;
  //      on the caller's thread, under the user's data lock) ----
  // Rewrites device.xml of the firmware's scanner (written to a temporary
  // name and renamed) when the gathering asked the device successfully and
  // the device is on line; else the old file stays. Failures are logged.
  void UpdateDeviceXml(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, CDev* a_pdev);
  // Fills the record with the information log of the kind: its text into
  // the record's buffer (made at least 65,536 bytes), the length as data
  // size, the two title strings. Refreshes device.xml when a live meter
  // changed. False when the data lock or memory could not be had.
  bool GetLog(EGLI_TYPE a_egli, DeviceLog* a_pdevicelog, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
              CDev* a_pdev);

  // ---- Debug settings of the sibling components (dev_cdevdata.cpp) ----
  // The RODA driver name of this driver: 0 with the name, 14 without one.
  long GetRodaName(char* a_szName, unsigned a_uSize);
  // The RODA front end's log file when its logging is on and the file lies
  // outside RootModelDirectory: 0 with the path, 14 none, 1 failure.
  long GetFileSetScanIni(char* a_szPath, unsigned a_uSize);

 private:
  DevDataState* m_pstate;
};
